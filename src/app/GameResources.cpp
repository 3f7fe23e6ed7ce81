// The named resource lists the data loading reaches through hooks.
#include "app/GameResources.h"

GameResourceHooks& GetGameResourceHooks()
{
    static GameResourceHooks hooks;
    return hooks;
}
