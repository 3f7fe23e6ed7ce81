// The click handlers of the game view: which routine a click on a point or an object means for the
// selection, and the table of those routines by number.
//
// Shared seam: the order clicks fill their table entries with SetClickRoutine; an entry still
// empty answers nothing (the plain cursor) and logs once that the routine is missing. Type request
// routines (requests 4 and 10) name an entry by its number (RequestResult::orderRoutine).
#pragma once
#include <cstdint>
#include <functional>

namespace km {

struct _OBJECT;

// Numbers of the click routines (what RequestResult::orderRoutine carries).
enum ClickRoutineId : int16_t {
    CLICK_NONE = 0,
    CLICK_OBJECT = 1,               // HandleObjectClick: select the object
    CLICK_JOIN_GROUP = 2,           // HandleJoinGroupClick: join its group
    CLICK_GROUND_ORDER = 3,         // HandleGroundOrderClick: move there
    CLICK_ATTACK = 4,               // HandleAttackClick
    CLICK_NO_ORDER = 5,             // HandleNoOrderClick
    CLICK_TYPE_ORDER_ITEM = 6,      // HandleTypeOrderItemClick: the type's own order near a target
    CLICK_MINIMAP = 7,              // HandleMinimapOrderClick
    CLICK_BUILD_BUILDING = 8,       // ITIF_BuildBuilding: place the chosen building
    CLICK_FACTORY_DESTINATION = 9,  // ITIF_NewFactoryObjectsDestination (HandleFactoryDestinationClick)
    CLICK_ENTER_TRANSPORTER = 10,   // ITIF_EnterTransporter
    CLICK_ENTER_HUB = 11,           // ITIF_EnterHub
    CLICK_CONTINUE_BUILDING = 12,   // ITIF_ContinueBuilding
    CLICK_REPAIR_UNIT = 13,         // ITIF_RepairUnit
    CLICK_DECONSTRUCT = 14,         // ITIF_Deconstruct
    CLICK_FOUNTAIN_TO_OCCUPY = 15,  // ITIF_NewFountainToOccupy
    CLICK_EXTRACTOR_TO_STATION = 16, // ITIF_ExtractorToStation
    CLICK_REPAIR_OR_ENTER_TRANSPORTER = 17,
    CLICK_REPAIR_OR_EXTRACTOR_TO_STATION = 18,
    CLICK_REPAIR_OR_ENTER_HUB = 19,
    CLICK_ROUTINE_COUNT = 20,
};

// Flags of a click: bit 0 asks for the cursor only, bit 1 gives the order, bit 4 makes a click on
// an object that would get no order select it, bit 5 leaves out the destination marker.
enum : int32_t {
    CLICKF_QUERY = 0x01,
    CLICKF_ORDER = 0x02,
    CLICKF_SELECT_INSTEAD = 0x10,
    CLICKF_NO_MARKER = 0x20,
};

// Cursor numbers the choice itself answers.
constexpr int16_t kCursorPlain = 4;
constexpr int16_t kCursorRefusedBit = 0x100;

// (clicked object or null, map x, map y, click flags) -> a cursor number for a query, a result
// for an order.
using ClickRoutine = int16_t (*)(_OBJECT* target, int32_t x, int32_t y, int32_t flags);

void SetClickRoutine(int16_t id, ClickRoutine routine);
ClickRoutine GetClickRoutine(int16_t id);
// The routine's name as it appears in the log ("HandleObjectClick", ...); "" for ids outside.
const char* ClickRoutineName(int16_t id);
// Every entry empty again, and each logs once more (tests).
void ResetClickRoutines();

// What the choice asks of later subsystems; an empty entry answers no.
// Filled by InstallDefaultTick (units/DefaultTickBinding.cpp).
struct ClickHooks
{
    // The object's group can be carried by a transporter of the type row.
    std::function<bool(_OBJECT* obj, int16_t transporterRow)> isTransportableByGroup;
};
ClickHooks& GetClickHooks();

// What ChooseClickHandler reads besides the two objects; the shell fills it (tests set their own).
struct ClickChoiceInputs
{
    bool forceGuiMouse = false; // the script switch game::forceGUIMouse
    int16_t orderMode = 0;      // the building type waiting to be placed (sOrderMode)
    int16_t localParty = 0;
};

// The handler for the first selected object sel and the object target at the point (either may be
// null): CLICK_NONE while the GUI owns the mouse.
int16_t ChooseClickHandler(_OBJECT* sel, _OBJECT* target, const ClickChoiceInputs& in);

// The modifier bit that appends an order to the queue.
constexpr uint32_t kAppendOrderModifier = 0x20;

// What ResolveClickAt reads: the choice's inputs, the first selected object, the first locked
// object and the modifier word.
struct ClickContext
{
    ClickChoiceInputs choice;
    _OBJECT* firstSelected = nullptr;
    _OBJECT* firstLocked = nullptr;
    uint32_t modifiers = 0;
};

// Asks the chosen handler what it does at the map point: the handler's answer, or kCursorPlain
// when there is no handler, its entry is empty or it answers 0.
int16_t ResolveClickAt(_OBJECT* target, int32_t x, int32_t y, int32_t flags, const ClickContext& context);

} // namespace km
