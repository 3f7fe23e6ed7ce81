#include "units/SharedStateReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/BuildList.h"
#include "objects/Object.h"
#include "objects/ObjectGpe.h"
#include "objects/ObjectHooks.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectTimers.h"
#include "objects/ResNetwork.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/ObjectUtilities.h"
#include "services/GameSpeed.h"
#include "services/ColorFade.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "services/ShellState.h"
#include "services/ShellRoutines.h"
#include "units/ObjectSteps.h"
#include "units/ReceiverSupport.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace km {
namespace {

namespace b = km::bytes;
using receivers::Skip;
using receivers::Named;

// Far beyond the speed table's largest step: a factor above it names no speed of the game.
constexpr float kMaxSpeedFactor = 64.0f;

// The record line of every network, while the network log is on.
void LogNetworks()
{
    if (!NetLogOn())
        return;
    for (size_t i = 0; i < gResNetworks.networks.size(); ++i)
        net_logNwRecord(static_cast<int32_t>(i));
}

// 41 and 42: a party's supply or supply bound.
void Supply(int16_t id, const uint8_t* msg, bool bound)
{
    const int16_t party = b::getI16(msg + 2);
    if (!IsValidParty(party))
        return Skip(id, "party", party);
    int16_t& value = bound ? g_Parties[party].sSupplyReserved : g_Parties[party].sSupplyUsed;
    value = b::getI16(msg + 4);
}

// The collection index of 175-178: 0 to 2.
bool CollectionIndex(int16_t id, int16_t index)
{
    if (index >= 0 && index < kObjectCollections)
        return true;
    Skip(id, "collection", index);
    return false;
}

void OnColAdd(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t index = b::getI16(msg + 4);
    if (!CollectionIndex(NETMSG_COL_ADD, index))
        return;
    _OBJECT* owner = Named(msg + 2);
    _OBJECT* member = owner ? Named(msg + 6) : nullptr;
    if (member)
        do_col_add(member, owner, index, false);
}

void OnColRemove(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t index = b::getI16(msg + 4);
    if (!CollectionIndex(NETMSG_COL_REMOVE, index))
        return;
    _OBJECT* owner = Named(msg + 2);
    _OBJECT* member = owner ? Named(msg + 6) : nullptr;
    if (member)
        do_col_remove(owner, member, index, false);
}

void OnColClear(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t index = b::getI16(msg + 4);
    if (!CollectionIndex(NETMSG_COL_CLEAR, index))
        return;
    if (_OBJECT* owner = Named(msg + 2))
        do_col_clear(index, owner, false);
}

void OnColRemoveAt(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t index = b::getI16(msg + 4);
    if (!CollectionIndex(NETMSG_COL_REMOVEAT, index))
        return;
    _OBJECT* owner = Named(msg + 2);
    if (!owner)
        return;
    const int16_t position = b::getI16(msg + 6);
    const CObjectSet* set = do_col_getList(index, owner);
    if (!set || position < 0 || position >= static_cast<int32_t>(set->size()))
        return Skip(NETMSG_COL_REMOVEAT, "collection entry", position);
    do_col_removeAt(index, owner, position, false);
}

void OnColCollapse(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t index = b::getI16(msg + 4);
    if (!CollectionIndex(NETMSG_COL_COLLAPSE, index))
        return;
    if (_OBJECT* owner = Named(msg + 2))
        do_col_reset(owner, index, false);
}

void OnNetworkAddObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    const float x = b::getF32(msg + 4), y = b::getF32(msg + 8);
    if (!obj)
        return;
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) >= 32768.0f || std::fabs(y) >= 32768.0f)
        return Skip(NETMSG_NW_ADDOBJECT, "position off the map for object", obj->sObjNr);
    obj->fX = x;
    obj->fY = y;
    SectorGridHooks& s = GetObjectHooks().sectors;
    if ((obj->lAttrs3 & ATTR3_IN_PARTY_SECTORS) && s.moveObject)
        s.moveObject(SECTORS_PARTY, obj->sParty, obj);
    if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && s.moveObjectRef)
        s.moveObjectRef(SECTORS_OBJECTS, obj);
    if ((obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) && s.moveObject)
        s.moveObject(SECTORS_SHARED, obj->sParty, obj);
    gResNetworks.addObject(obj);
    LogNetworks();
}

void OnNetworkDeleteObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2)) {
        gResNetworks.removeObject(obj);
        LogNetworks();
    }
}

void OnGpeAdd(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        ObjectGpeAdd(obj, b::getI16(msg + 4) & 0xff, b::getI32(msg + 6), b::getI32(msg + 10), 0, false);
}

void OnGpeRemove(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        ObjectGpeRemove(obj, b::getI16(msg + 4) & 0xff);
}

void OnGpeSetValue(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        ObjectGpeSetValue(msg[4], obj, b::getI32(msg + 5));
}

// 250 and 251: a unit joins or leaves a factory's build list; a client keeps no parameter of its own.
void OnBuildList(int16_t id, const uint8_t* msg, bool add)
{
    _OBJECT* factory = Named(msg + 2);
    const int16_t row = b::getI16(msg + 4);
    if (!factory)
        return;
    if (row <= 0 || row >= g_ItemDb.getRowCount())
        return Skip(id, "type row", row);
    if (add) {
        if (!AddUnit2BuildList(0, factory, row, 0))
            return Skip(id, "build list full for type row", row);
    } else {
        SubUnitFromBuildList(row, 0, factory);
    }
    g_lHudState |= HUD_ORDER_MENU_CHANGED;
}

// 32: the stock of the local party changed; the order menu refreshes while the HUD shows its
// first panel. The amounts themselves come with the networks' own messages.
void OnSetPartyResources(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t party = b::getI16(msg + 2);
    if (!IsValidParty(party))
        return Skip(NETMSG_SETPARTYRESOURCES, "party", party);
    if ((g_lHudState & HUD_STATE_BYTE) == 1 && party == ObjLocalParty())
        g_lHudState |= HUD_ORDER_MENU_REFRESH;
}

// 163: the host's script faded the screen; a client shows the same fade.
void OnScreenCommand(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t command = b::getI16(msg + 2);
    const uint32_t colour = static_cast<uint32_t>(b::getI32(msg + 4));
    const int32_t ticks = b::getI32(msg + 8);
    const auto fadeTo = [](uint32_t target, int32_t period) {
        g_screenFade.lStartColor = g_screenFade.getColor();
        g_screenFade.lTargetColor = target;
        g_screenFade.timer.init(period, false);
    };
    switch (command) {
    case 0:
        g_screenFade.lTargetColor = CColorFade::kOpaqueBlack;
        g_screenFade.lStartColor = CColorFade::kOpaqueBlack;
        g_screenFade.timer.reset();
        break;
    case 1:
        fadeTo(0, 2000);
        break;
    case 2:
        fadeTo(CColorFade::kOpaqueBlack, 2000);
        break;
    case 3:
        g_screenFade.setTarget(colour, ticks);
        break;
    default:
        Skip(NETMSG_SCREENCMD, "screen command", command);
        break;
    }
}

// 73: the host paused or resumed and says at which tick; a replay keeps the viewer's own pause.
void OnPauseGame(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (css_isReplaying())
        return;
    g_bPaused = b::getI16(msg + 4) != 0;
    const int32_t tick = b::getI32(msg + 6);
    UpdateGameClock(0);
    if (tick != 0) {
        UpdateGameClock(tick);
    } else {
        g_lGameTick = 0;
        g_lPrevGameTick = 0;
    }
    UpdateGameClock(0);
}

// A client's request that names another player breaks the rules: that client is dropped.
bool FromSender(const NetMsgContext& context, int16_t player, const char* name)
{
    if (player == context.player)
        return true;
    char reason[128];
    std::snprintf(reason, sizeof reason, "%s names player %d, sent by player %d", name, player, context.player);
    css_dropClient(context.from, reason);
    return false;
}

// The host answers a pause with its own player, the flag and its tick, which every client takes.
void OnHostPauseGame(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    if (FromSender(context, b::getI16(msg + 2), "NETMSG_PAUSEGAME"))
        do_game_setPause(b::getI16(msg + 4) != 0);
}

void OnHostSetInMenu(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = b::getI16(msg + 2);
    if (!FromSender(context, player, "NETMSG_SETINMENU"))
        return;
    PlayerRecord& record = gPlayers[player];
    record.bInMenu = b::getI16(msg + 4) != 0 ? 1 : 0;
    if (NetIsDedicated())
        GameLogPrintf(record.bInMenu ? "Player '%s' is a lamer, and configures in-game...\n"
                                     : "Player '%s' has finally left the menu...\n",
                      record.strName);
}

// A client asks for one step of the speed table up (1.0) or down (anything else); the host's
// answer carries the new factor and its tick.
void OnHostSetGameSpeed(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    SetGameSpeed(b::getF32(msg + 2) == 1.0f ? 1 : -1);
}

void OnSetGameSpeed(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const float factor = b::getF32(msg + 2);
    if (!std::isfinite(factor) || factor <= 0.0f || factor > kMaxSpeedFactor)
        return Skip(NETMSG_SETGAMESPEED, "speed factor out of range, in hundredths",
                    std::isfinite(factor) ? static_cast<int32_t>(factor * 100.0f) : -1);
    speedFactor = factor;
    UpdateGameClock(0);
    if (const int32_t tick = b::getI32(msg + 6); tick != 0)
        UpdateGameClock(tick);
    UpdateGameClock(0);
}

} // namespace

void InstallSharedStateReceivers()
{
    net_setHandler(true, NETMSG_PAUSEGAME, OnHostPauseGame);
    net_setHandler(true, NETMSG_SETINMENU, OnHostSetInMenu);
    net_setHandler(true, NETMSG_SETGAMESPEED, OnHostSetGameSpeed);
    net_setHandler(false, NETMSG_SETGAMESPEED, OnSetGameSpeed);
    net_setHandler(false, NETMSG_SETPARTYSUPPLY,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t) { Supply(NETMSG_SETPARTYSUPPLY, msg, false); });
    net_setHandler(false, NETMSG_SETPARTYSUPPLYBOUND, [](const NetMsgContext&, const uint8_t* msg, int32_t) {
        Supply(NETMSG_SETPARTYSUPPLYBOUND, msg, true);
    });
    net_setHandler(false, NETMSG_SETPARTYPOWERSUPPLY, [](const NetMsgContext&, const uint8_t* msg, int32_t) {
        const int16_t party = b::getI16(msg + 2);
        if (!IsValidParty(party))
            return Skip(NETMSG_SETPARTYPOWERSUPPLY, "party", party);
        gPartyPowerSupply[party] = b::getI16(msg + 4);
    });
    net_setHandler(false, NETMSG_COL_ADD, OnColAdd);
    net_setHandler(false, NETMSG_COL_REMOVE, OnColRemove);
    net_setHandler(false, NETMSG_COL_CLEAR, OnColClear);
    net_setHandler(false, NETMSG_COL_REMOVEAT, OnColRemoveAt);
    net_setHandler(false, NETMSG_COL_COLLAPSE, OnColCollapse);
    net_setHandler(false, NETMSG_NW_ADDOBJECT, OnNetworkAddObject);
    net_setHandler(false, NETMSG_NW_DELETEOBJECT, OnNetworkDeleteObject);
    net_setHandler(false, NETMSG_GPE_ADD, OnGpeAdd);
    net_setHandler(false, NETMSG_GPE_REMOVE, OnGpeRemove);
    net_setHandler(false, NETMSG_GPE_SETVALUE, OnGpeSetValue);
    // The level script's start on the host ended: the client's world ticks from now on.
    net_setHandler(false, NETMSG_INITEND,
                   [](const NetMsgContext&, const uint8_t*, int32_t) { g_lLevelStartWait = 0; });
    net_setHandler(false, NETMSG_SCREENCMD, OnScreenCommand);
    net_setHandler(false, NETMSG_ADDUNIT2BUILDLIST, [](const NetMsgContext&, const uint8_t* msg, int32_t) {
        OnBuildList(NETMSG_ADDUNIT2BUILDLIST, msg, true);
    });
    net_setHandler(false, NETMSG_SUBUNITFROMBUILDLIST, [](const NetMsgContext&, const uint8_t* msg, int32_t) {
        OnBuildList(NETMSG_SUBUNITFROMBUILDLIST, msg, false);
    });
    net_setHandler(false, NETMSG_PAUSEGAME, OnPauseGame);
    net_setHandler(false, NETMSG_SETPARTYRESOURCES, OnSetPartyResources);
}

} // namespace km
