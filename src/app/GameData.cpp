// The game's data bases.
#include "app/GameData.h"

km::CItemDb g_ItemDb;
