// The small routines that the object walkers call for every object of a list or command group:
// filters that drop objects from a list, collectors that add them, counters and actions.
//
// Every routine has the walkers' context form: (object, WalkerArgs*), summed by the walker. Pass
// them to ForEachGroupMember (objects/store/ObjectScratch.h) or to ForEachObject below.
#pragma once
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>

namespace km {

class CObjectList;

// What a routine is given: the list it filters or fills, another object, and up to three values.
// Routines that add up positions keep their sums in a and b.
struct WalkerArgs
{
    CObjectList* list = nullptr;
    _OBJECT* other = nullptr;
    int32_t a = 0;
    int32_t b = 0;
    int32_t c = 0;
};

// Calls routine(object, context) for every object of the list, oldest first; the sum. The routine
// may remove the object it is given.
int32_t ForEachObject(CObjectList* list, int32_t (*routine)(_OBJECT* obj, void* context), void* context);

// What the routines need of the behaviours built elsewhere. An empty entry means that part is not
// there: the routine that needs it does nothing and answers as for an object that does not qualify.
// The entries whose routines the object model has start filled with them.
// Filled by InstallCombat (units/CombatBinding.cpp), InstallDefaultTick
// (units/DefaultTickBinding.cpp), InstallBuildListRefund (units/ObjectStateOps.cpp).
struct ObjectWalkerServices
{
    // Fires an event column on the object; force skips the type's event routine.
    std::function<bool(_OBJECT* obj, int32_t event, bool force)> do_event_fire = km::do_event_fire;
    std::function<void(int16_t row, int32_t event, _OBJECT* obj)> PlayUnitVoice;
    std::function<bool(_OBJECT* obj)> do_obj_isFirstSquadObject;
    // Changes the party; record: the host tells the clients.
    std::function<void(int16_t party, _OBJECT* obj, bool record)> do_obj_setParty;
    std::function<int32_t(_OBJECT* obj, int16_t row)> countInBuildList;
    std::function<bool(_OBJECT* obj)> do_obj_isOperatable;
    std::function<bool(_OBJECT* obj, int16_t attackerRow)> do_obj_canBeAttackedBy;
    std::function<void(_OBJECT* obj, int32_t value)> AssignObjectEffects;
    std::function<void(_OBJECT* obj)> clearStatusEffectParams;
    // Adds the object to a collection (0-2) of the owner; the host tells the clients.
    std::function<void(_OBJECT* owner, int32_t collection, _OBJECT* obj)> do_col_add =
        [](_OBJECT* owner, int32_t collection, _OBJECT* obj) { km::do_col_add(obj, owner, collection, true); };
    // Takes the object off the object list of the owner's current command.
    std::function<void(_OBJECT* owner, _OBJECT* obj)> removeFromCurrentCommand;
};
ObjectWalkerServices& GetObjectWalkerServices();

// Event 306 (an order acknowledged) plays the type's voice once for the group.
constexpr int32_t EVENT_ORDER_ACKNOWLEDGED = 306;
// lCmdFlags bits read here.
constexpr int32_t CMDFLAG_ALL_DONE = 1 << 5;
constexpr int32_t CMDFLAG_WAITING = 1 << 19;
constexpr int32_t CMDFLAG_WAIT_LINKS = 1 << 3;
// lEffectBits bit of an object taken on board.
constexpr int32_t EFFECT_ON_BOARD = 1 << 5;

// a = event column, b = force flag. Voice for 306 when the object acts for itself or its type has
// column 102; then the event. 1.
int32_t FireEventCallback(_OBJECT* obj, void* context);
// Party := (party + 1) mod 9, recorded for the clients. 0.
int32_t CyclePartyCallback(_OBJECT* obj, void* context);
// 1 when the object has a command list and not all commands completed.
int32_t HasPendingCommandsCallback(_OBJECT* obj, void* context);
// Inserts into / removes from list. 1.
int32_t InsertIntoListCallback(_OBJECT* obj, void* context);
int32_t RemoveFromListCallback(_OBJECT* obj, void* context);
// Clears the bits a of lCmdFlags. 1.
int32_t ClearCmdFlagsCallback(_OBJECT* obj, void* context);
// The entries of type row a in the object's build list.
int32_t CountInBuildListCallback(_OBJECT* obj, void* context);
// Inserts into list when the goid is a; 1 when inserted.
int32_t InsertIfGoidCallback(_OBJECT* obj, void* context);
// Inserts into list when operatable, of type row a, not marked for removal and (b = -1 or) of
// party b; 1 when inserted.
int32_t InsertIfOperatableCallback(_OBJECT* obj, void* context);
// Takes the object on board of other (capacity a) when it stands within 128; 1 when entered.
int32_t EnterCollectionCallback(_OBJECT* obj, void* context);
// Assigns the effect value a. 1.
int32_t AssignEffectsCallback(_OBJECT* obj, void* context);
// Adds the map x and the screen-lifted map y to the sums a and b. 1.
int32_t SumPositionCallback(_OBJECT* obj, void* context);
// Counts the members of the group list that target this object into lTargetedByCount. 1.
int32_t CountAimersCallback(_OBJECT* obj, void* context);
// 1 unless dead.
int32_t IsAliveCallback(_OBJECT* obj, void* context);
// Draws "%d;(ff:%d)" (place in the group chain, formation slot kind) at the object. 0.
int32_t DrawGroupIndexDebugCallback(_OBJECT* obj, void* context);

// Filters: each removes the object from list unless it qualifies; 1 when removed, else 0.
// Attackable by type row a, not frozen, type column 452 set.
int32_t KeepAttackableCallback(_OBJECT* obj, void* context);
// The object is other.
int32_t RemoveUnlessSelfCallback(_OBJECT* obj, void* context);
// Within b of the point a (cell y in the high, cell x in the low half, cells of 16).
int32_t RemoveIfFartherCallback(_OBJECT* obj, void* context);
// At least b from the point a.
int32_t RemoveIfNearerCallback(_OBJECT* obj, void* context);
// Visible to party a: not invisible for foes, or no real party involved, or the two not hostile.
int32_t RemoveIfHiddenFromPartyCallback(_OBJECT* obj, void* context);
// Holding its position, with at most one link when it waits for links.
int32_t RemoveUnlessWaitingCallback(_OBJECT* obj, void* context);
// Of party a / of type row a; these always answer 0.
int32_t RemoveIfOtherPartyCallback(_OBJECT* obj, void* context);
int32_t RemoveIfOtherTypeCallback(_OBJECT* obj, void* context);

} // namespace km
