// The game's data bases.
#include "services/GameData.h"

km::CItemDb g_ItemDb;
km::CTextItemDb g_TextDb;
km::CTextItemDb g_MiscTextDb;
