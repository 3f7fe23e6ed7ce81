// Script functions that change the world directly: units and ghost buildings made, resources
// handed out, a party's fog restriction lifted or its view centred, map shapes found and the route
// server emptied.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarObject.h"

#include "control/RouteServer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/LevelObjects.h"
#include "objects/commands/CmdGroups.h"
#include "objects/ops/GroupFormation.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/PlayerInputMode.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "units/GhostBuilding.h"

#include <optional>

using km::_OBJECT;

namespace {

// Carries out script commands that act on the running game, and turns objects made or found into
// script values with ScriptObjectValue. The party commands check the party number and then write
// to its record, its view or the resource networks. AddObject makes its objects one pass at a
// time, joins them to the first one's command group and leaves the finishing of the squad to
// ArrangeSquad. Two pieces of shared state must be given back: the announce flag that AddObject
// raises, and the object list that GetShapeObjectNear locks.
constexpr int16_t COL_DRAW_OFFSET = 9;
constexpr int16_t COL_FORMATION = 31;
constexpr int32_t kShapeRadius = 20;
// Group flags cleared when a squad is to work out its formation later.
constexpr uint32_t kRecomputeCleared = (1u << 2) | (1u << 11) | (1u << 30) | (1u << 31);

// Only switches the restriction off; no call here puts it back. An invalid party changes nothing
// and still returns 1.
int32_t ControlParty(int32_t party)
{
    if (km::IsValidParty(party))
        g_Parties[party].bNoFow = true;
    return 1;
}

int32_t CenterParty(int32_t party, int32_t x, int32_t y)
{
    // The party sits between x and y in the call below, unlike the script's order.
    if (km::IsValidParty(party))
        km::SetScrollCenterPos(x, static_cast<int16_t>(party), y);
    return 1;
}

int32_t AddPartyResource(int32_t party, float blue, float green, float yellow, float red)
{
    if (!km::IsValidParty(party))
        return 1;
    km::CPrice price;
    // The amounts are ordered green, red, blue, yellow, not as the parameters are: blue 10, green
    // 20, yellow 30, red 40 fills 20, 40, 10, 30.
    price.amounts[0] = green;
    price.amounts[1] = red;
    price.amounts[2] = blue;
    price.amounts[3] = yellow;
    km::gResNetworks.addResources(static_cast<int16_t>(party), price);
    return 1;
}

int32_t AddGhostBuilding(int32_t group, int32_t x, int32_t y)
{
    // The position goes through as given, without the draw offset that AddObject subtracts.
    return ScriptObjectValue(km::AddGhostBuilding(static_cast<int16_t>(group), x, y));
}

// One coordinate's scatter from the game's seeded sequence: a draw mod s minus s / 2.
int32_t Scatter(int32_t spread)
{
    // The remainder below would divide by zero.
    if (spread == 0)
        return 0;
    // For non-negative draws a spread of 10 gives -5 to 4, and a spread of 5 gives -2 to 2.
    return km::ProjectRand() % spread - spread / 2;
}

// After the last pass: formation now, or later, and the members' time offsets and slots.
void ArrangeSquad(_OBJECT* obj, int32_t count, bool recompute)
{
    // Placing now takes three things: the caller asked for it, more than one object was requested,
    // and the main group's type has a non-zero formation cell.
    if (recompute && count > 1 && g_ItemDb.getInt(km::do_group_getMainGroup(obj), COL_FORMATION) != 0)
        km::do_group_placeInFormation(obj, false);
    // The deferred way also runs for a single object. It clears the listed flags, marks the group
    // idle and stamps it with the current tick.
    if (!recompute) {
        km::CCmdGroup* group = km::GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
        km::CCmdGroup::clearAttribs(group, kRecomputeCleared);
        km::CCmdGroup::setAttribs(group, km::CMDGROUP_IDLE);
        if (group)
            group->lAttribTime = g_lGameTick;
    }
    if (count > 1) {
        km::do_group_assignTimeOffsets(obj);
        km::do_group_assignSlots(obj);
    }
}

int32_t AddObject(int32_t group, int32_t party, int32_t x, int32_t y, int32_t active, std::optional<int32_t> count,
                  std::optional<int32_t> recompute, std::optional<int32_t> scatter)
{
    // Left-out options mean one object, no scatter and, further down, formation at once.
    const int32_t passes = count.value_or(1);
    const int32_t spread = scatter.value_or(0);
    const int16_t row = static_cast<int16_t>(group);
    // The type's draw offset is taken off first: with an offset of 16, a script x of 100 becomes
    // 84.
    const int32_t baseX = x - g_ItemDb.getInt(row, COL_DRAW_OFFSET, 0);
    const int32_t baseY = y - g_ItemDb.getInt(row, COL_DRAW_OFFSET, 1);
    // Saved so that the old value can be restored after the loop. The loop leaves by break, not
    // return, because a return would skip the restore.
    const int32_t announce = km::gAnnounceNewObjects;
    km::gAnnounceNewObjects = 1;
    _OBJECT* first = nullptr;
    _OBJECT* last = nullptr;
    for (int32_t i = 0; i < passes; ++i) {
        int32_t px = baseX, py = baseY;
        // Each pass scatters from the base position, so offsets do not add up. x draws before y,
        // and changing that order or adding a draw would shift every later result of the seeded
        // sequence.
        if (spread) {
            px += Scatter(spread);
            py += Scatter(spread);
        }
        _OBJECT* obj = km::CreateObject(static_cast<int16_t>(party), row, static_cast<float>(px),
                                        static_cast<float>(py), km::UseTypeRoutine, km::UseTypeRoutine, km::kFromType,
                                        km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
        // Without a free record every later pass fails the same way.
        if (!obj)
            break;
        // The first object leads; later ones are appended to its group.
        if (!first)
            first = obj;
        else
            km::AppendCmdGroup(obj, first, true, true, true);
        if (!active)
            km::do_obj_setActive(false, obj, false);
        last = obj;
    }
    // Stays null when the count is 0 or less or the first creation fails, and then there is no
    // squad to arrange.
    if (last)
        ArrangeSquad(last, passes, recompute.value_or(1) != 0);
    km::gAnnounceNewObjects = announce;
    // The script receives the first object, however many were made.
    return ScriptObjectValue(first);
}

int32_t GetShapeObjectNear(int32_t x, int32_t y)
{
    km::CObjectList* list = km::GetNextFreeObjectPtrs();
    if (!list)
        return 0;
    // From here on each way out has to unlock the list.
    km::LockAndClearObjectPtrs(__LINE__, list, __FILE__);
    _OBJECT* found = nullptr;
    km::CollectPartyObjectsInRadius(list, x, y, kShapeRadius, 0);
    // Runs to the end without a break, so among several shapes in the radius the last in list
    // order is returned, not the closest.
    for (km::CObjectList::Node* node = list->first(); node; node = node->pNext) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        if (obj->sGroup == km::GROUP_3DSHAPE)
            found = obj;
    }
    // Emptied before the unlock, while the list is still held.
    list->clear();
    km::UnlockObjectPtrs(list);
    return ScriptObjectValue(found);
}

int32_t ClearRoutes(std::optional<int32_t> object)
{
    // An argument that resolves to no object removes nothing; only a call without an argument
    // empties the whole server.
    if (object) {
        if (_OBJECT* obj = ScriptObjectOf(*object))
            km::GetRouteServer().removeRequests(obj);
    } else {
        km::GetRouteServer().clear();
    }
    return 1;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_game_controlParty, ControlParty, "(sParty)\t\t\t\t// no fow-restriction", "*")
GAME_SCRIPT_FUNCTION(gsf_game_centerParty, CenterParty, "(sParty, x, y)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_game_addPartyResource, AddPartyResource, "(sParty, sBlue, sGreen, sYellow, sRed)",
                     "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_game_addGhostBuilding, AddGhostBuilding, "(sGroup, sX, sY)", "value,value,value")
GAME_SCRIPT_FUNCTION(gsf_game_addObject, AddObject,
                     "(sGroup, sParty, sX, sY, bActive[, sCnt[, bImmRecomputeFormation = true[,sScatterDxDy = 0]])",
                     "value,value,value,value,value", "value,value,value,value,value,value",
                     "value,value,value,value,value,value,*", "value,value,value,value,value,value,*,*")
GAME_SCRIPT_FUNCTION(gsf_game_getShapeObjectNear, GetShapeObjectNear, "(sX,sY)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_routeServer_clear, ClearRoutes, "([obj])", "", "*")
