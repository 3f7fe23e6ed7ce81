// The one set of save-game parts, beside its declaration: the areas below the program's top fill
// their pairs here, and the save game reads them.
#include "services/SaveGameHooks.h"

SaveGameHooks& GetSaveGameHooks()
{
    static SaveGameHooks hooks;
    return hooks;
}
