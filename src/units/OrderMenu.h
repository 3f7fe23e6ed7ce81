// The order menu at the left edge of the screen: one HUD button for each order the selected
// object's type offers, their availability, drawing and click routines, and the host's side of
// the requests a client's clicks send.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

struct PureGfx;

namespace km {

// Type columns the menu reads.
constexpr int16_t COL_ORDER_ITEMS = 84; // four elements an item: value, -, kind, -
constexpr int16_t COL_TYPE_ICON = 99;   // frame, icon set number
constexpr int16_t COL_PREF_TARGET_BUTTON = 108;
constexpr int16_t COL_MENU_CLASS = 115;  // of the buttons' own rows: 6 build, 7 upgrade
constexpr int16_t COL_MENU_LEADER = 487; // the menu is the command-group leader's

// The item kinds of column 84.
enum OrderItemKind : int16_t {
    ORDER_ITEM_BUILD_UNIT = 2,
    ORDER_ITEM_PLACE_BUILDING = 3,
    ORDER_ITEM_RESEARCH = 4,
    ORDER_ITEM_RELEASE_SQUAD = 5,
    ORDER_ITEM_SPECIAL_ACTION = 6,
    ORDER_ITEM_BUY_SILO_ROCKET = 7,
    ORDER_ITEM_RELEASE_ALL = 8,
};

// The kind code a button keeps in sCnt[6].
enum OrderMenuCode : int16_t {
    MENU_CODE_ORDER = 0, // build, place, research
    MENU_CODE_PREF_TARGET = 1,
    MENU_CODE_RELEASE_SQUAD = 2,
    MENU_CODE_SPECIAL_ACTION = 3,
    MENU_CODE_SILO_ROCKET = 4,
    MENU_CODE_RELEASE_ALL = 5,
};
// sCnt slots of a button.
constexpr int kMenuPosition = 0;
constexpr int kMenuCode = 6;
constexpr int kMenuValue = 7;

// Effect bits of a button.
constexpr int32_t MENU_EFFECT_NOT_ALLOWED = 0x200000;
constexpr int32_t MENU_EFFECT_NOT_NOW = 0x400000;
constexpr int32_t MENU_EFFECT_HOVER = 0x800000;

constexpr int16_t kActionModeResearching = 1014;
constexpr int32_t kSoundMenuHover = 1272;

// What the menu shows through later parts; an empty entry leaves that part out (the hover then
// shows the label only).
// Filled by ConnectHudPanels (app/HudPanelsConnect.cpp).
struct OrderMenuHooks
{
    // The cost panel of the type with the party's network resources at (x, y).
    std::function<void(int16_t row, int32_t x, int32_t y)> showCostPanel;
    // A GUI frame around the button.
    std::function<void(int32_t x1, int32_t y1, int32_t x2, int32_t y2)> drawGuiFrame;
    // True while a screenshot is being taken: the buttons are left out of it.
    std::function<bool()> takingScreenshot;
};
OrderMenuHooks& GetOrderMenuHooks();

// Whether the HUD object is one of the menu's buttons.
bool IsOrderMenuButton(const _OBJECT* obj);

// Rebuilds the menu for the object (its leader's for a type with column 487); another party's
// object, or none, only clears it.
void BuildOrderMenu(_OBJECT* obj);
// Which buttons can be clicked now (once a frame, before drawing).
void UpdateOrderMenuAvailability();
// True when the party's supply limit allows one more object of the type.
bool CheckSupplyForType(int16_t row, int16_t party);

void DrawOrderMenuItem(_OBJECT* item);
void DrawUpgradeMenuItem(_OBJECT* item);
void OrderMenuItemEnter(_OBJECT* item);
void OrderMenuItemLeave(_OBJECT* item);

void OrderItemBuildUnit(_OBJECT* item);
void OrderItemPlaceBuilding(_OBJECT* item);
void OrderItemUpgradeSlot(_OBJECT* item);
void OrderItemResearch(_OBJECT* item);
void OrderItemReleaseSquad(_OBJECT* item);
void OrderItemReleaseAll(_OBJECT* item);
void OrderItemSpecialAction(_OBJECT* item);
void OrderItemBuySiloRocket(_OBJECT* item);

// The build request behind a unit button: a client asks the host (250) and answers true; the host
// and single player queue the unit and pay (a free unit or the network's resources) and answer
// true. False when the factory is in no network or the cost cannot be paid.
bool RequestBuildUnit(int16_t row, _OBJECT* factory);

// Whether the object's type (or its leader's, for a type with column 487) offers the item.
bool TypeOffersOrderItem(const _OBJECT* obj, int16_t kind, int16_t value, bool anyValue = false);

// The host's side of the menu's requests; each takes the payload after the message id. A short
// message, an object that is gone, of another party than the sender's or whose type does not
// offer the item changes nothing (network log). `InstallHostRequests` registers them.
void HostAddUnitToBuildList(int16_t player, const uint8_t* payload, int32_t size); // 250
void HostSubUnitFromBuildList(int16_t player, const uint8_t* payload, int32_t size); // 251
void HostBuyUpgrade(int16_t player, const uint8_t* payload, int32_t size);         // 256
void HostReleaseSquad(int16_t player, const uint8_t* payload, int32_t size);       // 273
void HostClickSpecialAction(int16_t player, const uint8_t* payload, int32_t size); // 274
void HostReleaseAllUnits(int16_t player, const uint8_t* payload, int32_t size);    // 276

// The HUD icon of a type: kind 0 takes the frame (column 99 [0] for -1) of the set numbered by
// column 99 [1]; null for a set number outside 1-10, a missing set or an empty frame.
PureGfx* GetTypeIcon(int16_t row, int32_t kind, int32_t frame);
// Frame 0 of the buttons' icon set ("GUI_HUp_Icons" for upgrades, else "GUI_HU_Icons"), which
// gives a button its size; null while the set is missing.
PureGfx* GetMenuIconFrame(bool upgrade);
// The named sets the buttons draw are looked up again (the resource lists were rebuilt; tests).
void ForgetOrderMenuGraphics();

// Registers the routines and fills the hooks that rebuild the menu and update
// it every frame.
void InstallOrderMenu();

} // namespace km
