// An object's relation to the local player.
#include "objects/queries/ObjectRelation.h"

#include "objects/record/Object.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"

// Turns the relation matrix entry between the local party and the object's party into a class,
// then lets the item data base lower 1 to 2. Outside the matrix only an equal party counts as own;
// the rest is neutral.
int32_t GetRelationToPlayer(bool useSecondParty, const km::_OBJECT* obj)
{
    if (obj == nullptr)
        return 0;
    ShellGameServices& shell = GetShellGame();
    const int32_t p = shell.objectParty(obj, useSecondParty);
    const int32_t local = km::ObjLocalParty();
    const int32_t n = shell.relationCount();
    const bool inMatrix = local >= 0 && p >= 0 && local < n && p < n;
    const uint8_t entry = inMatrix ? shell.relationGet(local, p) : uint8_t(0);
    int32_t cls;
    if (p == local || (inMatrix && (entry == 16 || entry == 17))) {
        cls = 1;
    } else {
        // Entry ' ' is hostile only seen from the lower party number, '!' only from the higher.
        const bool hostile = inMatrix && p > 0 && local > 0 &&
                             (entry == 0 || (entry == ' ' && local < p) || (entry == '!' && p < local));
        cls = hostile ? 3 : 2;
    }
    if (cls == 1 && g_ItemDb.getInt(obj->sGroup, ITEMDB_COL_OWN_SIDE_RELATION) == 0)
        cls = 2;
    return cls;
}
