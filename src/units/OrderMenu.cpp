// The order menu's buttons: building them from the selected type's items, their availability, the
// click routines and the host's side of the requests a client's clicks send.
#include "units/OrderMenu.h"

#include "control/PartyRelations.h"
#include "control/Selection.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "objects/store/BuildList.h"
#include "objects/commands/CmdGroups.h"
#include "objects/ops/GroupQueries.h"
#include "objects/ops/ObjectOps.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/ResNetwork.h"
#include "objects/ops/StateSync.h"
#include "services/FrameHooks.h"
#include "services/GameData.h"
#include "services/MouseCommands.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"
#include "units/BuildingComplex.h"
#include "units/DamageSmoke.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"
#include "units/ObjectStateOps.h"
#include "units/ObjectSteps.h"

#include "gfx/PureGfx.h"

#include <vector>

namespace km {

namespace {

namespace b = km::bytes;

constexpr int16_t COL_COMMANDER = 102;
// Multiplied with the supply column in CheckSupplyForType, so the supply needed covers everything
// one job turns out, not a single unit.
constexpr int16_t COL_UNITS_A_JOB = 27;
constexpr int32_t kMenuClassBuild = 6;
constexpr int32_t kMenuClassUpgrade = 7;
// Kept unsigned because it is bit 31; SelectionReady casts lAttrs3 the same way before testing it.
constexpr uint32_t ATTR3_CLIENT_READY = 0x80000000u;
// Either bit alone is enough to make an object unready where the game logic runs.
constexpr int32_t ATTR3_NOT_READY = 0x2000 | 0x4000;

OrderMenuHooks g_menuHooks;

int32_t Col(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

_OBJECT* Selected()
{
    return GetFirstSelected();
}

// The first selected object, the second when the first is a commander.
_OBJECT* Reference()
{
    return static_cast<_OBJECT*>(GetFirstSelectedObject());
}

// The object whose type the menu is built from: a type with column 487 hands it to its leader.
// The leader is taken once, so a leader whose own type has the column ends there.
_OBJECT* MenuOwner(_OBJECT* obj)
{
    if (obj && Col(obj->sGroup, COL_MENU_LEADER) != 0)
        if (_OBJECT* leader = GetCmdGroupLeader(obj))
            return leader;
    return obj;
}

bool PartyMayBuild(int16_t party, int16_t row)
{
    // enabledTypes may be shorter than the type table; a row past its end counts as not allowed
    // instead of being read out of bounds.
    if (!IsValidParty(party) || row < 0)
        return false;
    const std::vector<bool>& enabled = g_Parties[party].enabledTypes;
    return static_cast<size_t>(row) < enabled.size() && enabled[static_cast<size_t>(row)];
}

int16_t UpgradeState(int16_t party, int16_t upgrade)
{
    // An invalid party, a negative number or an index past the list all read as 0, the same value
    // UpdateOrderMenuAvailability asks for before it lights an upgrade button.
    if (!IsValidParty(party) || upgrade < 0)
        return 0;
    const std::vector<int16_t>& states = g_Parties[party].upgradeStates;
    return static_cast<size_t>(upgrade) < states.size() ? states[static_cast<size_t>(upgrade)] : int16_t{0};
}

bool CostFits(int16_t row, const CPrice& available)
{
    return GetTypeCost(row).isLE(available);
}

// The amounts the reference object may spend: its network's, or its party's over all networks.
CPrice AvailableResources(const _OBJECT* obj)
{
    // The result only feeds the state of the buttons. Payment in RequestBuildUnit comes from one
    // network and is refused when the factory has none.
    if (const CResNetwork* network = gResNetworks.get(obj->sResNetworkNr))
        return network->amounts;
    return gResNetworks.getPartyTotal(obj->sParty);
}

// What CreateItem needs to make one button. The row also picks the icon set and, through its menu
// class, the availability rule; the code is stored in the button's counters.
struct ItemRoutines
{
    int16_t row;
    int16_t code;
    ObjectRoutine draw;
    ObjectRoutine click;
};

// The button of each item kind; a kind not listed makes none.
bool RoutinesOfKind(int16_t kind, ItemRoutines& out)
{
    // Three kinds share MENU_CODE_ORDER and differ by their click routine. Research alone uses the
    // frame row, which makes CreateItem take the upgrade icons for its size.
    switch (kind) {
    case ORDER_ITEM_BUILD_UNIT:
        out = {ROW_ORDER_MENU_ITEM, MENU_CODE_ORDER, DrawOrderMenuItem, OrderItemBuildUnit};
        return true;
    case ORDER_ITEM_PLACE_BUILDING:
        out = {ROW_ORDER_MENU_ITEM, MENU_CODE_ORDER, DrawOrderMenuItem, OrderItemPlaceBuilding};
        return true;
    case ORDER_ITEM_RESEARCH:
        out = {ROW_ORDER_MENU_FRAME, MENU_CODE_ORDER, DrawUpgradeMenuItem, OrderItemResearch};
        return true;
    case ORDER_ITEM_RELEASE_SQUAD:
        out = {ROW_ORDER_MENU_ITEM, MENU_CODE_RELEASE_SQUAD, DrawOrderMenuItem, OrderItemReleaseSquad};
        return true;
    case ORDER_ITEM_SPECIAL_ACTION:
        out = {ROW_ORDER_MENU_ITEM, MENU_CODE_SPECIAL_ACTION, DrawOrderMenuItem, OrderItemSpecialAction};
        return true;
    case ORDER_ITEM_BUY_SILO_ROCKET:
        out = {ROW_ORDER_MENU_ITEM, MENU_CODE_SILO_ROCKET, DrawOrderMenuItem, OrderItemBuySiloRocket};
        return true;
    case ORDER_ITEM_RELEASE_ALL:
        out = {ROW_ORDER_MENU_ITEM, MENU_CODE_RELEASE_ALL, DrawOrderMenuItem, OrderItemReleaseAll};
        return true;
    default:
        return false;
    }
}

// The button's size: frame 0 of its icon set; a missing set leaves the frame's usual size.
void SizeFromIconSet(_OBJECT* item, bool upgrade)
{
    int16_t width = upgrade ? 64 : 128;
    int16_t height = 64;
    if (PureGfx* icon = GetMenuIconFrame(upgrade)) {
        width = icon->sWidth;
        height = icon->sHeight;
    }
    item->sSize = width;
    item->sSize2 = height;
}

_OBJECT* CreateItem(const ItemRoutines& r, int16_t position, int16_t value)
{
    // The callers ignore a null result, so a menu that finds no room for a button simply lacks it.
    if (!gInterfaceList || !gInterfacePool || !gInterfacePool->last())
        return nullptr;
    _OBJECT* item = AllocObject(gInterfacePool, 0, r.row, 0.0f, 0.0f, nullptr, r.draw, gInterfaceList);
    if (!item)
        return nullptr;
    item->pfnClick = r.click;
    item->pfnMouseEnter = OrderMenuItemEnter;
    item->pfnMouseLeave = OrderMenuItemLeave;
    SizeFromIconSet(item, r.row == ROW_ORDER_MENU_FRAME);
    // The three counters are all a button remembers of its item. The click routines and the
    // availability pass read kMenuValue back as the type row, upgrade or action, so the slots must
    // keep these meanings.
    item->sCnt[kMenuPosition] = position;
    item->sCnt[kMenuCode] = r.code;
    item->sCnt[kMenuValue] = value;
    // A new button starts disabled, so it cannot be used before an availability pass has judged it
    // against the current resources.
    item->bSelectable = 0;
    return item;
}

void CreatePreferredTargetButton(_OBJECT* obj, int16_t position)
{
    if (Col(do_group_getMainGroup(obj), COL_PREF_TARGET_BUTTON) == 0)
        return;
    const CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    if (!group)
        return;
    // A preferred target type set on the group wins; only when that is 0 does the type of a
    // preferred target object stand in. With neither, no button is made.
    int16_t row = CCmdGroup::getPrefTargetRow(group);
    if (row == 0)
        if (const _OBJECT* target = CCmdGroup::getPreferredTargetObject(group))
            row = target->sGroup;
    // There is no click routine here: the button shows the target's type, and its value is that
    // type's row.
    if (row != 0)
        CreateItem({ROW_ORDER_MENU_ITEM, MENU_CODE_PREF_TARGET, DrawOrderMenuItem, nullptr}, position, row);
}

// Calls f for the order buttons in the interface list and passes over other interface objects. The
// next node is read after f returns, so f must not remove the item it is given.
template <class F> void ForEachMenuItem(F&& f)
{
    if (!gInterfaceList)
        return;
    for (CObjectList::Node* node = gInterfaceList->first(); node; node = node->pNext) {
        auto* item = static_cast<_OBJECT*>(node->pObj);
        if (IsOrderMenuButton(item))
            f(item);
    }
}

// Every selected object can take orders now.
bool SelectionReady(const CObjectList* selection)
{
    for (const CObjectList::Node* node = selection->first(); node; node = node->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(node->pObj);
        // A client judges by the one ready bit and skips the checks below, which apply only where
        // the game logic runs.
        if (ObjIsClient()) {
            if (!(static_cast<uint32_t>(obj->lAttrs3) & ATTR3_CLIENT_READY))
                return false;
            continue;
        }
        if (obj->bDead || obj->bDeleteMark || (obj->lAttrs3 & ATTR3_NOT_READY))
            return false;
        // An object outside any network (negative number) passes. One inside must belong to its
        // party's main network: with main network 1, a selected object in network 3 makes the
        // whole selection unready.
        if (obj->sResNetworkNr >= 0) {
            const int16_t main = IsValidParty(obj->sParty) ? g_Parties[obj->sParty].sResNetwork : int16_t{-1};
            if (main < 0 || obj->sResNetworkNr != main)
                return false;
        }
        // Objects still being set up or built take no orders yet, even when they are alive and in
        // the right network.
        if (obj->sState == CMD_INIT_YOURSELF || obj->sState == CMD_INIT_BUILD || obj->sState == CMD_BUILDING)
            return false;
    }
    return true;
}

bool LocalRole()
{
    return !ObjIsClient();
}

// A menu request names its object by the host's number and the uid.
template <int16_t Id>
void WriteObjectRequest(const _OBJECT* obj, NetMsg<Id> msg = {})
{
    msg.objNr = obj->sHostObjNr;
    // The host applies the same cast to its own uid before comparing, so a uid with the top bit
    // set still matches although the field is signed.
    msg.uid = static_cast<int32_t>(obj->uid);
    net_postImm(msg);
}

} // namespace

OrderMenuHooks& GetOrderMenuHooks()
{
    return g_menuHooks;
}

bool IsOrderMenuButton(const _OBJECT* obj)
{
    return obj && (obj->sGroup == ROW_ORDER_MENU_ITEM || obj->sGroup == ROW_ORDER_MENU_FRAME);
}

void BuildOrderMenu(_OBJECT* obj)
{
    obj = MenuOwner(obj);
    // MenuOwner passes null through, so an empty selection ends here as well. Objects of another
    // party get no menu, and the old one is removed in both cases.
    if (!obj || obj->sParty != ObjLocalParty()) {
        ClearOrderMenu();
        return;
    }
    ClearOrderMenu();
    const int16_t row = obj->sGroup;
    // Each item takes four entries of the column, the value at 4*i and the kind at 4*i+2. With 8
    // entries there are two items, the second with its value at 6-2=4 and its kind at 6; leftover
    // entries that do not fill a group of four are ignored.
    const int32_t items = g_ItemDb.getCount(row, COL_ORDER_ITEMS) / 4;
    int16_t position = 0;
    for (int32_t i = 0; i < items; ++i) {
        const auto value = static_cast<int16_t>(Col(row, COL_ORDER_ITEMS, static_cast<int16_t>(4 * i)));
        const auto kind = static_cast<int16_t>(Col(row, COL_ORDER_ITEMS, static_cast<int16_t>(4 * i + 2)));
        ItemRoutines r{};
        if (!RoutinesOfKind(kind, r))
            continue;
        // Only for these kinds is the value an index into the party's enabled types. A disabled
        // one is left out and the following buttons move up.
        const bool typed =
            kind == ORDER_ITEM_BUILD_UNIT || kind == ORDER_ITEM_PLACE_BUILDING || kind == ORDER_ITEM_RESEARCH;
        if (typed && !PartyMayBuild(obj->sParty, value))
            continue;
        // An action that answers -1 gets no button but keeps its position. If the first of three
        // items does so, the others still stand at 1 and 2 and do not jump when it becomes
        // available.
        if (kind == ORDER_ITEM_SPECIAL_ACTION &&
            do_obj_callRequest(obj, nullptr, REQ_ACTION_STATUS, value).asInt() == -1) {
            ++position;
            continue;
        }
        CreateItem(r, position++, value);
    }
    CreatePreferredTargetButton(obj, position);
}

bool CheckSupplyForType(int16_t row, int16_t party)
{
    const int32_t need = Col(row, COL_SUPPLY) * Col(row, COL_UNITS_A_JOB);
    // A type that needs no supply passes before the party is even looked at.
    if (need == 0)
        return true;
    if (!IsValidParty(party))
        return false;
    const PartyRecord& record = g_Parties[party];
    // Supply reserved counts like supply used, and reaching the limit exactly is allowed. With
    // supply 2, 3 units a job, 40 used and 4 reserved, the need is 6 and a limit of 50 still fits,
    // while 49 does not.
    return party_getSupplyLimit(record) >= record.sSupplyUsed + record.sSupplyReserved + need;
}

void UpdateOrderMenuAvailability()
{
    CObjectList* selection = GetSelectionList();
    _OBJECT* ref = Reference();
    if (!selection || !ref)
        return;
    // One unready object disables the buttons for the whole selection, whatever the resources are.
    if (!SelectionReady(selection)) {
        ForEachMenuItem([](_OBJECT* item) { item->bSelectable = 0; });
        return;
    }
    const CPrice available = AvailableResources(ref);
    const int16_t party = ref->sParty;
    ForEachMenuItem([&](_OBJECT* item) {
        const int16_t value = item->sCnt[kMenuValue];
        // A free unit of this type overrides cost and supply, and for the upgrade class also the
        // upgrade state.
        const bool free = party_countFreeUnits(party, value) > 0;
        // The class comes from the button's own row, not from the type it stands for, so buttons
        // of the same row are judged by the same rule.
        switch (Col(item->sGroup, COL_MENU_CLASS)) {
        case kMenuClassBuild:
            item->bSelectable = (CostFits(value, available) && CheckSupplyForType(value, party)) || free;
            break;
        case kMenuClassUpgrade:
            item->bSelectable =
                (CostFits(value, available) && UpgradeState(party, value) == 0 && ref->sCnt[0] == 0) || free;
            break;
        // Other classes keep the state they already have.
        default:
            break;
        }
    });
}

// Shared by the local click and the host's handling of a client's request, so both go through the
// same payment rules. True means the unit was queued or, on a client, that the request was sent.
bool RequestBuildUnit(int16_t row, _OBJECT* factory)
{
    if (!factory)
        return false;
    CResNetwork* network = gResNetworks.get(factory->sResNetworkNr);
    if (!network)
        return false;
    const bool free = party_countFreeUnits(factory->sParty, row) > 0;
    if (!free && !CostFits(row, network->amounts))
        return false;
    // The client changes neither its list nor its amounts. The host runs this routine again with
    // its own figures and may still refuse, so true is no promise here.
    if (ObjIsClient()) {
        net_postImm(NetMsg<NETMSG_ADDUNIT2BUILDLIST>{.objNr = factory->sHostObjNr, .row = row});
        return true;
    }
    // Queueing comes before paying: when the list refuses the unit, nothing has been taken and
    // nothing needs refunding.
    if (!AddUnit2BuildList(0, factory, row, 0))
        return false;
    g_lHudState |= HUD_ORDER_MENU_CHANGED;
    // A free unit is used up in place of the price; only when none could be taken are the amounts
    // reduced and, on a host, the new amounts sent out.
    if (!party_takeFreeUnit(factory->sParty, row)) {
        network->amounts.sub(GetTypeCost(row));
        if (ObjIsHost())
            gResNetworks.sendUpdate(network->number);
    }
    return true;
}

void OrderItemBuildUnit(_OBJECT* item)
{
    if (RequestBuildUnit(item->sCnt[kMenuValue], Selected()))
        item->bSelected = 1;
}

void OrderItemPlaceBuilding(_OBJECT* item)
{
    const _OBJECT* ref = Reference();
    if (!ref)
        return;
    // For a reference object of class 5 the item upgrades that object directly, with no placement
    // on the map.
    if (Col(ref->sGroup, COL_CLASS) == 5) {
        OrderItemUpgradeSlot(item);
        return;
    }
    item->bSelected = 1;
    // The chosen building's type row becomes the order mode and stays set after this click
    // returns.
    sOrderMode = item->sCnt[kMenuValue];
}

void OrderItemUpgradeSlot(_OBJECT* item)
{
    // The slot and the value are taken into locals first, because deselecting and clearing the
    // menu below would lose both before do_obj_upgradeSlot needs them.
    _OBJECT* slot = Selected();
    if (!slot)
        return;
    const int16_t value = item->sCnt[kMenuValue];
    sOrderMode = 0;
    if (ObjIsClient())
        cui_deselectAll();
    UnlockAllObjects();
    // The item itself goes with the menu: nothing of it is read after this.
    ClearOrderMenu();
    do_obj_upgradeSlot(slot, value);
}

void OrderItemResearch(_OBJECT* item)
{
    _OBJECT* lab = Reference();
    // A lab that is already researching ignores the click. HostBuyUpgrade repeats the test, since
    // the lab may have become busy by the time a request arrives.
    if (!lab || lab->sActionMode == kActionModeResearching)
        return;
    const int16_t value = item->sCnt[kMenuValue];
    if (LocalRole()) {
        ResearchUpgrade(value, lab, true);
        return;
    }
    WriteObjectRequest(lab, NetMsg<NETMSG_BUYUPGRADE>{.objNr = 0, .uid = 0, .value = value});
}

void OrderItemReleaseSquad(_OBJECT*)
{
    _OBJECT* obj = Selected();
    if (!obj)
        return;
    if (LocalRole()) {
        do_col_releaseDown(0, obj);
        return;
    }
    WriteObjectRequest<NETMSG_RELEASESQUAD>(obj);
}

void OrderItemReleaseAll(_OBJECT*)
{
    _OBJECT* obj = Selected();
    if (!obj)
        return;
    if (LocalRole())
        do_col_releaseAll(obj);
    else
        WriteObjectRequest<NETMSG_RELEASEALLUNITS>(obj);
}

void OrderItemSpecialAction(_OBJECT* item)
{
    _OBJECT* obj = Selected();
    if (!obj)
        return;
    const int16_t value = item->sCnt[kMenuValue];
    if (LocalRole()) {
        // The action goes to the object whose type supplied the button, which for a type with the
        // leader column is the group's leader and not the selected object.
        do_obj_callRequest(MenuOwner(obj), nullptr, REQ_ACTION_DO, value);
        return;
    }
    WriteObjectRequest(obj, NetMsg<NETMSG_CLICKSPECIALACTION>{.objNr = 0, .uid = 0, .value = value});
}

void OrderItemBuySiloRocket(_OBJECT*)
{
    // The purchase is made for the local party, so no selected object is looked up.
    do_party_buySiloRocket(ObjLocalParty());
}

// Searches the object's own type and that of its menu owner, because a member's menu may have been
// built from its leader. obj must not be null. With anyValue, an item of the right kind is enough
// and value is ignored.
bool TypeOffersOrderItem(const _OBJECT* obj, int16_t kind, int16_t value, bool anyValue)
{
    const _OBJECT* owner = MenuOwner(const_cast<_OBJECT*>(obj));
    for (const _OBJECT* o : {obj, owner}) {
        const int32_t items = g_ItemDb.getCount(o->sGroup, COL_ORDER_ITEMS) / 4;
        for (int32_t i = 0; i < items; ++i)
            if (Col(o->sGroup, COL_ORDER_ITEMS, static_cast<int16_t>(4 * i + 2)) == kind &&
                (anyValue || Col(o->sGroup, COL_ORDER_ITEMS, static_cast<int16_t>(4 * i)) == value))
                return true;
    }
    return false;
}

// ---- the host's side ----

namespace {

// The object a menu request names, when it is still there, of the sender's party and its type
// offers the item; else null with a network log line.
_OBJECT* RequestedObject(const char* name, int16_t player, int16_t number, const int32_t* uid, int16_t kind,
                         int16_t value, bool anyValue)
{
    // The number comes from a message, so its range is checked before it is used to look up an
    // object.
    _OBJECT* obj = number >= 0 && number < kMainObjects ? MainObject(number) : nullptr;
    // A number can pass to a new object after the old one is gone; comparing the uid catches that.
    // Messages that carry no uid pass null and are matched by number alone.
    if (!obj || obj->sObjNr != number || obj->bDead || obj->bDeleteMark ||
        (uid && static_cast<int32_t>(obj->uid) != *uid)) {
        NetLogPrintf("%s: uniqueid invalid...\n", name);
        return nullptr;
    }
    // A player number outside the table is given party -1, so gPlayers is never indexed with it.
    const int16_t party = player >= 0 && player < kMaxPlayers ? gPlayers[player].sParty : int16_t{-1};
    if (obj->sParty != party) {
        NetLogPrintf("[E] %s: object %d is not of player %d's party, dropped\n", name, number, player);
        return nullptr;
    }
    if (!TypeOffersOrderItem(obj, kind, value, anyValue)) {
        NetLogPrintf("[E] %s: object %d offers no item %d of kind %d, dropped\n", name, number, value, kind);
        return nullptr;
    }
    return obj;
}

} // namespace

void HostAddUnitToBuildList(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_ADDUNIT2BUILDLIST";
    // The size must be checked before read, which takes the fields straight from the payload.
    if (!net_bodyWhole(kName, NETMSG_ADDUNIT2BUILDLIST, payload, size))
        return;
    const auto m = NetMsg<NETMSG_ADDUNIT2BUILDLIST>::read(payload);
    const int16_t row = m.row;
    if (_OBJECT* factory = RequestedObject(kName, player, m.objNr, nullptr, ORDER_ITEM_BUILD_UNIT, row, false)) {
        // The price is tested again here against the host's amounts; a client whose figures were
        // out of date gets no unit, only a log line on the host.
        if (!RequestBuildUnit(row, factory))
            NetLogPrintf("%s: object %d cannot pay for type row %d\n", kName, factory->sObjNr, row);
    }
}

void HostSubUnitFromBuildList(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_SUBUNITFROMBUILDLIST";
    if (!net_bodyWhole(kName, NETMSG_SUBUNITFROMBUILDLIST, payload, size))
        return;
    const auto m = NetMsg<NETMSG_SUBUNITFROMBUILDLIST>::read(payload);
    const int16_t row = m.row;
    // Cancelling has no menu item of its own, so the factory must offer the build item for that
    // same type.
    if (_OBJECT* factory = RequestedObject(kName, player, m.objNr, nullptr, ORDER_ITEM_BUILD_UNIT, row, false)) {
        if (!SubUnitFromBuildListAndRefund(factory, row))
            NetLogPrintf("%s: object %d has no unit of type row %d to cancel\n", kName, factory->sObjNr, row);
    }
}

void HostBuyUpgrade(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_BYUPGRADE";
    if (!net_bodyWhole(kName, NETMSG_BUYUPGRADE, payload, size))
        return;
    const auto m = NetMsg<NETMSG_BUYUPGRADE>::read(payload);
    const int16_t value = m.value;
    _OBJECT* lab = RequestedObject(kName, player, m.objNr, &m.uid, ORDER_ITEM_RESEARCH, value, false);
    // A second request that arrives while the lab is busy is dropped without a log line, so a
    // repeated click does not start the research twice.
    if (lab && lab->sActionMode != kActionModeResearching)
        ResearchUpgrade(value, lab, true);
}

void HostReleaseSquad(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_RELEASESQUAD";
    if (!net_bodyWhole(kName, NETMSG_RELEASESQUAD, payload, size))
        return;
    const auto m = NetMsg<NETMSG_RELEASESQUAD>::read(payload);
    // Only the kind of item matters for a release: anyValue is true and the 0 is not compared.
    if (_OBJECT* obj = RequestedObject(kName, player, m.objNr, &m.uid, ORDER_ITEM_RELEASE_SQUAD, 0, true))
        do_col_releaseDown(m.value, obj);
}

void HostClickSpecialAction(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_CLICKSPECIALACTION";
    if (!net_bodyWhole(kName, NETMSG_CLICKSPECIALACTION, payload, size))
        return;
    const auto m = NetMsg<NETMSG_CLICKSPECIALACTION>::read(payload);
    const int16_t value = m.value;
    // Here the value must match an item exactly, so a request cannot name an action that the type
    // does not list.
    if (_OBJECT* obj = RequestedObject(kName, player, m.objNr, &m.uid, ORDER_ITEM_SPECIAL_ACTION, value, false))
        do_obj_callRequest(obj, nullptr, REQ_ACTION_DO, value);
}

void HostReleaseAllUnits(int16_t player, const uint8_t* payload, int32_t size)
{
    constexpr const char* kName = "NETMSG_RELEASEALLUNITS";
    if (!net_bodyWhole(kName, NETMSG_RELEASEALLUNITS, payload, size))
        return;
    const auto m = NetMsg<NETMSG_RELEASEALLUNITS>::read(payload);
    // As with the squad release, it is enough that the type has an item of this kind.
    if (_OBJECT* obj = RequestedObject(kName, player, m.objNr, &m.uid, ORDER_ITEM_RELEASE_ALL, 0, true))
        do_col_releaseAll(obj);
}

void InstallOrderMenu()
{
    RegisterHandlerRoutine("DrawOrderMenuItem", &DrawOrderMenuItem);
    RegisterHandlerRoutine("OrderMenuItemEnter", &OrderMenuItemEnter);
    RegisterHandlerRoutine("OrderMenuItemLeave", &OrderMenuItemLeave);
    RegisterHandlerRoutine("OrderItemBuildUnit", &OrderItemBuildUnit);
    RegisterHandlerRoutine("OrderItemPlaceBuilding", &OrderItemPlaceBuilding);
    // With nothing selected this passes null, which makes BuildOrderMenu clear the menu.
    GetStateSyncHooks().BuildOrderMenu = [] { BuildOrderMenu(GetFirstSelected()); };
    GetFrameHooks().units.updateOrderMenuState = UpdateOrderMenuAvailability;
    InstallBuildListRefund();
}

} // namespace km
