// The order clicks: what a click on an object or a ground point means for the selection (select,
// join, move, attack, no order), hovering answering the cursor to show. Where the game logic runs
// an order goes into the group's command list; a client sends a request the host executes for the
// first object of the player's selection set.
//
// Every click routine takes (clicked object or null, map x, map y, click flags): CLICKF_QUERY asks
// only for the cursor, CLICKF_ORDER performs; a performed click answers 0 or a refusal cursor.
#pragma once
#include <cstdint>
#include <functional>

namespace km {

struct _OBJECT;

// Cursor numbers the click routines answer.
enum OrderCursor : int16_t {
    CURSOR_OWN_OBJECT = 1,
    CURSOR_MOVE = 2,
    CURSOR_ATTACK = 3,
    CURSOR_NO_ORDER = 4,
    CURSOR_BUILD = 5,
    CURSOR_REPAIR = 6,
    CURSOR_CENTRE_VIEW = 13,
    CURSOR_ENTER = 14,
    CURSOR_JOIN = 15,
    CURSOR_WORK = 21,
    CURSOR_RALLY_POINT = 26,
    CURSOR_LOWER_ENTER = 28,
    CURSOR_UPPER_REPAIR = 29,
    CURSOR_LOWER_DELIVER = 30,
    CURSOR_UPPER_REPAIR_STATION = 31,
    CURSOR_JOIN_PART = 32,
    CURSOR_GROUP_FULL = 33,
    CURSOR_MINIMAP_MOVE = 34,
    CURSOR_MINIMAP_RALLY = 35,
    CURSOR_OBJECT_LOCKED_FOR_ALL = 36,
    CURSOR_JOIN_COMMANDER = 37,
    CURSOR_GROUND_BLOCKED = 258,
    CURSOR_NO_REPAIR = 262,
    CURSOR_JOIN_REFUSED = 271,
    CURSOR_LOCKED_BY_OTHER = 275,
};

// Bits of a command group's attribute word the clicks test and set.
constexpr uint32_t CMDGROUP_NO_JOIN = 1u << 22;
constexpr uint32_t CMDGROUP_NO_REPAIR = 1u << 24;
constexpr uint32_t CMDGROUP_NO_GROUND_ORDERS = 1u << 26;
constexpr uint32_t CMDGROUP_BIT28 = 1u << 28;
constexpr uint32_t CMDGROUP_COMMANDER_TOOK = 0xc0000000u;
// lCmdFlags: the object takes no part in group joining.
constexpr int32_t CMDFLAG_NO_JOINING = 0x8000;

constexpr int32_t kEventSelectionAnnounced = 293;
constexpr int32_t kEventAttackOrdered = 536;
constexpr int32_t kGroundOrderSwallowDistance = 32;
constexpr int16_t kGroundWeaponRadius = 256;

// The last ground order: point and the goid of the first selected object that gave it (a second
// click within 32 by the same group only moves the point).
struct LastGroundOrder
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t goid = -1;
};
extern LastGroundOrder gLastGroundOrder;
// Building orders accepted since a building type was chosen for placement (the shell ends the
// placement after one unless the append modifier is held).
extern int16_t gBuildingsPlaced;

// A factory's rally point on a map point.
constexpr int16_t kRallyModePoint = 20;

// What the order clicks need of the view; an empty entry means "not there": the hover answers as
// usual, a click gives no order.
// Filled by ConnectSelection (app/GameMouse.cpp).
struct OrderClickHooks
{
    // The map point of a screen point on the mini map (relative to the mini map's corner).
    std::function<bool(int32_t x, int32_t y, int32_t& mapX, int32_t& mapY)> miniMapToMapPos;
};
OrderClickHooks& GetOrderClickHooks();

// The click routines (filling the click-handler table by their numbers).
int16_t HandleObjectClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t HandleJoinGroupClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t HandleGroundOrderClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t HandleAttackClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t HandleNoOrderClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
// The order item of the acting object's type (column 114) with no object.
int16_t HandleTypeOrderItemClick(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
// A click on the mini map (the HUD's mini-map object): a ground move, a rally point or the view
// centred there.
int16_t HandleMinimapOrderClick(_OBJECT* miniMap, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_BuildBuilding(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_NewFactoryObjectsDestination(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_NewFountainToOccupy(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_ExtractorToStation(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_ContinueBuilding(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_RepairUnit(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_Deconstruct(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_EnterTransporter(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_EnterHub(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
// The upper half of the target's drawn rectangle (0.5 included) repairs it, the lower half gives
// the second order.
int16_t ITIF_RepairOrEnterTransporter(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_RepairOrExtractorToStation(_OBJECT* target, int32_t x, int32_t y, int32_t flags);
int16_t ITIF_RepairOrEnterHub(_OBJECT* target, int32_t x, int32_t y, int32_t flags);

// The selection's ground move (single player and host: the command list; a client: request 200).
void IssueGroundOrder(int32_t x, int32_t y);
// Joins the object's group, or the part of it that fits, to the other object's group: the first
// member left behind (null for none), or the object itself after a commander pick-up.
_OBJECT* GroupWithObject(_OBJECT* obj, _OBJECT* other);
// The selection becomes the object's command group (single player and host).
void SelectObjectLocally(_OBJECT* obj);
// Event 293 on the object (forced) and its type's voice for it.
void AnnounceSelection(_OBJECT* obj);
// The object's group gets the target to attack on the player's order: the player's own marked
// target decides between marking a target of group rows and confirming it. The voice and the marks
// are the local player's alone (the host carrying out a client's order shows neither).
void SetObjectAttackTarget(_OBJECT* obj, _OBJECT* target, int16_t player);
// The local player's record in the player table (0 in a game of one player, which has no number).
int16_t LocalPlayerRecord();
// The factory's rally point: the target object, or the map point (clamped into the map, then moved
// to a free place when one is near); the host tells the clients the point.
void SetObjectDestination(_OBJECT* factory, int32_t x, int32_t y, _OBJECT* target);

// The host's side of request 200: the first object of the player's selection set moves to the
// point as one sequence. The payload follows the id; a foreign player field, a short message or
// a selection whose first object the player may not order changes nothing (network log).
void HostNewDestination(int16_t player, const uint8_t* payload, int32_t size);

// The object a host request of the player acts for: the first object of the player's selection
// set while the player may order it; null (with a network-log line) otherwise.
_OBJECT* HostRequestActor(int16_t player, const char* name);

// Fills the click-handler table with the routines above.
void InstallOrderClicks();

} // namespace km
