/*
 * Applies network messages about state that host and clients share: party supplies, object
 * collections, resource networks, build lists, pause, speed and screen fades. On a client the
 * receivers look up the host's object numbers through Named, check indices and ranges, and then
 * change the local world; a message naming an unknown object has no effect. On the host the
 * receivers take requests, drop a client that speaks for another player in a pause or menu
 * message, and pass the rest to the game. InstallSharedStateReceivers ties each receiver to its
 * message and side.
 */
#include "units/SharedStateReceivers.h"

#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/store/BuildList.h"
#include "objects/record/Object.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ResNetwork.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/ops/ObjectUtilities.h"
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

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace km {
namespace {

using receivers::Skip;
using receivers::Named;

// Far beyond the speed table's largest step: a factor above it names no speed of the game.
constexpr float kMaxSpeedFactor = 64.0f;

// The record line of every network, while the network log is on.
void LogNetworks()
{
    // Tested first so that the walk over all networks costs nothing while the log is off.
    if (!NetLogOn())
        return;
    for (size_t i = 0; i < gResNetworks.networks.size(); ++i)
        net_logNwRecord(static_cast<int32_t>(i));
}

template <int16_t Id>
using Msg = NetMsg<Id>;

// 41 and 42: a party's supply or supply bound.
template <int16_t Id>
void Supply(const Msg<Id>& m)
{
    if (!IsValidParty(m.party))
        return Skip(Id, "party", m.party);
    // The message id picks the field at compile time: the bound goes to sSupplyReserved, the other
    // message to sSupplyUsed.
    int16_t& value = Id == NETMSG_SETPARTYSUPPLYBOUND ? g_Parties[m.party].sSupplyReserved : g_Parties[m.party].sSupplyUsed;
    value = m.value;
}

// The collection index of 175-178: 0 to 2.
bool CollectionIndex(int16_t id, int16_t index)
{
    if (index >= 0 && index < kObjectCollections)
        return true;
    Skip(id, "collection", index);
    return false;
}

// The member is looked up only once the owner is known, and the collection changes only when both
// exist here.
void OnColAdd(const NetMsgContext&, const Msg<NETMSG_COL_ADD>& m)
{
    if (!CollectionIndex(NETMSG_COL_ADD, m.index))
        return;
    _OBJECT* owner = Named(m.owner);
    _OBJECT* member = owner ? Named(m.member) : nullptr;
    if (member)
        do_col_add(member, owner, m.index, false);
}

void OnColRemove(const NetMsgContext&, const Msg<NETMSG_COL_REMOVE>& m)
{
    if (!CollectionIndex(NETMSG_COL_REMOVE, m.index))
        return;
    _OBJECT* owner = Named(m.owner);
    _OBJECT* member = owner ? Named(m.member) : nullptr;
    // Owner and member stand in the opposite order to do_col_add, and both are plain object
    // pointers, so the compiler would not notice a swap.
    if (member)
        do_col_remove(owner, member, m.index, false);
}

void OnColClear(const NetMsgContext&, const Msg<NETMSG_COL_CLEAR>& m)
{
    if (!CollectionIndex(NETMSG_COL_CLEAR, m.index))
        return;
    if (_OBJECT* owner = Named(m.owner))
        do_col_clear(m.index, owner, false);
}

void OnColRemoveAt(const NetMsgContext&, const Msg<NETMSG_COL_REMOVEAT>& m)
{
    if (!CollectionIndex(NETMSG_COL_REMOVEAT, m.index))
        return;
    _OBJECT* owner = Named(m.owner);
    if (!owner)
        return;
    const CObjectSet* set = do_col_getList(m.index, owner);
    // The position is checked against the client's own set, which may differ from the host's: with
    // 3 entries only 0 to 2 pass, and a missing set passes nothing.
    if (!set || m.position < 0 || m.position >= static_cast<int32_t>(set->size()))
        return Skip(NETMSG_COL_REMOVEAT, "collection entry", m.position);
    do_col_removeAt(m.index, owner, m.position, false);
}

void OnColCollapse(const NetMsgContext&, const Msg<NETMSG_COL_COLLAPSE>& m)
{
    if (!CollectionIndex(NETMSG_COL_COLLAPSE, m.index))
        return;
    if (_OBJECT* owner = Named(m.owner))
        do_col_reset(owner, m.index, false);
}

void OnNetworkAddObject(const NetMsgContext&, const Msg<NETMSG_NW_ADDOBJECT>& m)
{
    _OBJECT* obj = Named(m.objNr);
    const float x = m.x, y = m.y;
    if (!obj)
        return;
    // The finite test is needed besides the range test, because every comparison with NaN is false
    // and a NaN would slip through the latter. Exactly 32768 is already refused.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) >= 32768.0f || std::fabs(y) >= 32768.0f)
        return Skip(NETMSG_NW_ADDOBJECT, "position off the map for object", obj->sObjNr);
    // The host's position is taken over before the object joins, so that the network is built from
    // the same place as on the host.
    obj->fX = x;
    obj->fY = y;
    SectorGridHooks& s = GetObjectHooks().sectors;
    // The sector grids must follow the changed position. Each is told only if the object's flag
    // says it is entered there, and only if the hook is installed.
    if ((obj->lAttrs3 & ATTR3_IN_PARTY_SECTORS) && s.moveObject)
        s.moveObject(SECTORS_PARTY, obj->sParty, obj);
    if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && s.moveObjectRef)
        s.moveObjectRef(SECTORS_OBJECTS, obj);
    if ((obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) && s.moveObject)
        s.moveObject(SECTORS_SHARED, obj->sParty, obj);
    gResNetworks.addObject(obj);
    LogNetworks();
}

void OnNetworkDeleteObject(const NetMsgContext&, const Msg<NETMSG_NW_DELETEOBJECT>& m)
{
    if (_OBJECT* obj = Named(m.objNr)) {
        gResNetworks.removeObject(obj);
        LogNetworks();
    }
}

void OnGpeAdd(const NetMsgContext&, const Msg<NETMSG_GPE_ADD>& m)
{
    // Only the low byte of the kind is passed on.
    if (_OBJECT* obj = Named(m.objNr))
        ObjectGpeAdd(obj, m.kind & 0xff, m.time, m.value, 0, false);
}

void OnGpeRemove(const NetMsgContext&, const Msg<NETMSG_GPE_REMOVE>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        ObjectGpeRemove(obj, m.kind & 0xff);
}

void OnGpeSetValue(const NetMsgContext&, const Msg<NETMSG_GPE_SETVALUE>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        ObjectGpeSetValue(m.kind, obj, m.value);
}

// 250 and 251: a unit joins or leaves a factory's build list; a client keeps no parameter of its own.
template <int16_t Id>
void OnBuildList(const NetMsgContext&, const Msg<Id>& m)
{
    constexpr bool add = Id == NETMSG_ADDUNIT2BUILDLIST;
    _OBJECT* factory = Named(m.objNr);
    const int16_t row = m.row;
    if (!factory)
        return;
    // Row 0 is refused as well, so the valid rows run from 1 to the row count less one.
    if (row <= 0 || row >= g_ItemDb.getRowCount())
        return Skip(Id, "type row", row);
    if (add) {
        // A full list ends in a log line, and the order menu is not marked as changed.
        if (!AddUnit2BuildList(0, factory, row, 0))
            return Skip(Id, "build list full for type row", row);
    } else {
        SubUnitFromBuildList(row, 0, factory);
    }
    g_lHudState |= HUD_ORDER_MENU_CHANGED;
}

// 32: the stock of the local party changed; the order menu refreshes while the HUD shows its
// first panel. The amounts themselves come with the networks' own messages.
void OnSetPartyResources(const NetMsgContext&, const Msg<NETMSG_SETPARTYRESOURCES>& m)
{
    if (!IsValidParty(m.party))
        return Skip(NETMSG_SETPARTYRESOURCES, "party", m.party);
    // The low part of the HUD state must be 1, and the stock must be the local party's; other
    // parties' changes leave the menu alone.
    if ((g_lHudState & HUD_STATE_BYTE) == 1 && m.party == ObjLocalParty())
        g_lHudState |= HUD_ORDER_MENU_REFRESH;
}

// 163: the host's script faded the screen; a client shows the same fade.
void OnScreenCommand(const NetMsgContext&, const Msg<NETMSG_SCREENCMD>& m)
{
    // The fade starts from the colour shown at this moment, so a command that arrives in the
    // middle of another fade makes no jump. That colour must be read before the target and the
    // timer are replaced.
    const auto fadeTo = [](uint32_t target, int32_t period) {
        g_screenFade.lStartColor = g_screenFade.getColor();
        g_screenFade.lTargetColor = target;
        g_screenFade.timer.init(period, false);
    };
    switch (m.command) {
    // Start and target are both black, so the screen is black at once, with no transition.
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
    // The one command that takes its colour and duration from the message; 1 and 2 always use
    // 2000.
    case 3:
        g_screenFade.setTarget(m.colour, m.ticks);
        break;
    default:
        Skip(NETMSG_SCREENCMD, "screen command", m.command);
        break;
    }
}

// 73: the host paused or resumed and says at which tick; a replay keeps the viewer's own pause.
void OnPauseGame(const NetMsgContext&, const Msg<NETMSG_PAUSEGAME>& m)
{
    if (css_isReplaying())
        return;
    g_bPaused = m.paused != 0;
    UpdateGameClock(0);
    // A tick of 0 cannot go through UpdateGameClock, since 0 is also what the calls without a host
    // tick pass. Both tick counters are therefore set back directly.
    if (m.tick != 0) {
        UpdateGameClock(m.tick);
    } else {
        g_lGameTick = 0;
        g_lPrevGameTick = 0;
    }
    UpdateGameClock(0);
}

// A client's request that names another player breaks the rules: that client is dropped.
bool FromSender(const NetMsgContext& context, int16_t player, const char* name)
{
    // Compares the player written in the message with the one the connection belongs to. On a
    // mismatch the client is dropped, and the caller must do nothing more with the message.
    if (player == context.player)
        return true;
    char reason[128];
    std::snprintf(reason, sizeof reason, "%s names player %d, sent by player %d", name, player, context.player);
    css_dropClient(context.from, reason);
    return false;
}

// The host answers a pause with its own player, the flag and its tick, which every client takes.
void OnHostPauseGame(const NetMsgContext& context, const Msg<NETMSG_PAUSEGAME>& m)
{
    if (FromSender(context, m.player, "NETMSG_PAUSEGAME"))
        do_game_setPause(m.paused != 0);
}

void OnHostSetInMenu(const NetMsgContext& context, const Msg<NETMSG_SETINMENU>& m)
{
    if (!FromSender(context, m.player, "NETMSG_SETINMENU"))
        return;
    // The check above has made m.player equal to the sender's own number, so it indexes the
    // sender's record and no one else's.
    PlayerRecord& record = gPlayers[m.player];
    record.bInMenu = m.inMenu != 0 ? 1 : 0;
    if (NetIsDedicated())
        GameLogPrintf(record.bInMenu ? "Player '%s' is a lamer, and configures in-game...\n"
                                     : "Player '%s' has finally left the menu...\n",
                      record.strName);
}

// A client asks for one step of the speed table up (1.0) or down (anything else); the host's
// answer carries the new factor and its tick.
void OnHostSetGameSpeed(const NetMsgContext&, const Msg<NETMSG_SETGAMESPEED>& m)
{
    SetGameSpeed(m.factor == 1.0f ? 1 : -1);
}

void OnSetGameSpeed(const NetMsgContext&, const Msg<NETMSG_SETGAMESPEED>& m)
{
    const float factor = m.factor;
    // A factor of exactly 64 is still accepted. The log takes an integer, so 70.0 is written as
    // 7000; the clamp keeps huge factors within 32 bits, and a factor that is not finite is
    // written as -1.
    if (!std::isfinite(factor) || factor <= 0.0f || factor > kMaxSpeedFactor)
        return Skip(NETMSG_SETGAMESPEED, "speed factor out of range, in hundredths",
                    std::isfinite(factor) ? static_cast<int32_t>(std::clamp(factor * 100.0f, -2.0e9f, 2.0e9f)) : -1);
    speedFactor = factor;
    UpdateGameClock(0);
    // Unlike in a pause message, a tick of 0 leaves the tick counters as they are.
    if (m.tick != 0)
        UpdateGameClock(m.tick);
    UpdateGameClock(0);
}

} // namespace

// The first argument chooses the side: true for the host, false for a client. Pause and speed are
// registered for both, as a request on the host and as its answer on the client.
void InstallSharedStateReceivers()
{
    net_on<NETMSG_PAUSEGAME>(true, OnHostPauseGame);
    net_on<NETMSG_SETINMENU>(true, OnHostSetInMenu);
    net_on<NETMSG_SETGAMESPEED>(true, OnHostSetGameSpeed);
    net_on<NETMSG_SETGAMESPEED>(false, OnSetGameSpeed);
    // The generic parameter keeps the message's type, from which Supply deduces the id and so the
    // field.
    net_on<NETMSG_SETPARTYSUPPLY>(false, [](const NetMsgContext&, const auto& m) { Supply(m); });
    net_on<NETMSG_SETPARTYSUPPLYBOUND>(false, [](const NetMsgContext&, const auto& m) { Supply(m); });
    net_on<NETMSG_SETPARTYPOWERSUPPLY>(false, [](const NetMsgContext&, const auto& m) {
        // The party indexes gPartyPowerSupply, so it must be checked before the write.
        if (!IsValidParty(m.party))
            return Skip(NETMSG_SETPARTYPOWERSUPPLY, "party", m.party);
        gPartyPowerSupply[m.party] = m.value;
    });
    net_on<NETMSG_COL_ADD>(false, OnColAdd);
    net_on<NETMSG_COL_REMOVE>(false, OnColRemove);
    net_on<NETMSG_COL_CLEAR>(false, OnColClear);
    net_on<NETMSG_COL_REMOVEAT>(false, OnColRemoveAt);
    net_on<NETMSG_COL_COLLAPSE>(false, OnColCollapse);
    net_on<NETMSG_NW_ADDOBJECT>(false, OnNetworkAddObject);
    net_on<NETMSG_NW_DELETEOBJECT>(false, OnNetworkDeleteObject);
    net_on<NETMSG_GPE_ADD>(false, OnGpeAdd);
    net_on<NETMSG_GPE_REMOVE>(false, OnGpeRemove);
    net_on<NETMSG_GPE_SETVALUE>(false, OnGpeSetValue);
    // The level script's start on the host ended: the client's world ticks from now on.
    net_on<NETMSG_INITEND>(false, [](const NetMsgContext&, const auto&) { g_lLevelStartWait = 0; });
    net_on<NETMSG_SCREENCMD>(false, OnScreenCommand);
    net_on<NETMSG_ADDUNIT2BUILDLIST>(false, OnBuildList<NETMSG_ADDUNIT2BUILDLIST>);
    net_on<NETMSG_SUBUNITFROMBUILDLIST>(false, OnBuildList<NETMSG_SUBUNITFROMBUILDLIST>);
    net_on<NETMSG_PAUSEGAME>(false, OnPauseGame);
    net_on<NETMSG_SETPARTYRESOURCES>(false, OnSetPartyResources);
}

} // namespace km
