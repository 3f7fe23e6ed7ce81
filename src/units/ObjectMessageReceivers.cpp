// The receivers of the host's party, building, animation, effect and notification messages, and

// the host's receivers of the party race, upgrade and view requests.
#include "units/ObjectMessageReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "map/FogOfWarMap.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/AnimStates.h"
#include "objects/BuildingModel.h"
#include "objects/DrawModeEffects.h"
#include "objects/EffectActions.h"
#include "objects/Effects.h"
#include "objects/Emitters.h"
#include "objects/GameEvents.h"
#include "objects/Object.h"
#include "objects/ObjectOps.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectTimers.h"
#include "objects/ObjectUtilities.h"
#include "objects/PlayerInputMode.h"
#include "objects/StateSync.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "units/BuildingComplex.h"
#include "units/ReceiverSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

namespace km {
namespace {

namespace b = km::bytes;
using receivers::Skip;
using receivers::Named;
using receivers::Current;

// The races the data knows (0 to 3).
constexpr int16_t kRaceCount = 4;
constexpr int16_t kAnimChannels = 4;
constexpr int16_t STATE_SELF_DESTRUCTION = 110;
// The timers a message may name (0 to 6).
constexpr uint8_t kMessageTimers = 7;
// The kind of effect object no host message may make.
constexpr int16_t kRefusedEffectKind = -32763;

// A client's request for another party or player breaks the rules: that client is dropped.
void Drop(const NetMsgContext& context, int16_t id, const char* what, int32_t value)
{
    const NetMsgInfo* info = NetMsgFind(id);
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s: %s %d of player %d", info && info->name ? info->name : "?", what,
                  value, context.player);
    css_dropClient(context.from, reason);
}

int16_t SenderParty(const NetMsgContext& context)
{
    return context.player >= 0 && context.player < kMaxPlayers ? gPlayers[context.player].sParty : int16_t(-1);
}

void OnPartyRace(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t party = b::getI16(msg + 2), race = b::getI16(msg + 4);
    if (css_isHost() && party != SenderParty(context))
        return Drop(context, NETMSG_SETPARTYRACE, "party", party);
    if (!IsValidParty(party))
        return Skip(NETMSG_SETPARTYRACE, "party", party);
    if (race < 0 || race >= kRaceCount)
        return Skip(NETMSG_SETPARTYRACE, "race", race);
    g_Parties[party].sRace = race;
}

void OnBuildComplex(const NetMsgContext&, const uint8_t* msg, int32_t size)
{
    BuildComplexMsg complex;
    if (!ReadBuildComplexMsg(msg + 2, static_cast<size_t>(size), complex))
        return Skip(NETMSG_BUILDCOMPLEX, "fields of size", size);
    OnBuildComplexMsg(complex);
}

void OnBuildEffect(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        do_complex_startBuild(obj, b::getI16(msg + 4), (msg[6] & 0xff) != 0);
}

void OnUpgradeSlot(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t number = b::getI16(msg + 2), row = b::getI16(msg + 8);
    if (css_isHost()) {
        // The host's object check comes before any lookup; another party's building is refused.
        if (number < 0 || number >= kMainObjects)
            return Drop(context, NETMSG_UPGRADEUPGRADESLOT, "object", number);
        if (!OnUpgradeSlotMsg(number, b::getU32(msg + 4), row, SenderParty(context)))
            NetLogPrintf("NETMSG_UPGRADEUPGRADESLOT: object %d of player %d not upgraded to %d\n", number,
                         context.player, row);
        return;
    }
    if (!Named(msg + 2))
        return;
    if (!OnUpgradeSlotMsg(number, b::getU32(msg + 4), row, -1))
        Skip(NETMSG_UPGRADEUPGRADESLOT, "type row", row);
}

void OnDeleteAllTiles(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        do_obj_deleteTiles(obj);
}

bool Channel(int16_t id, int16_t channel)
{
    if (channel >= 0 && channel < kAnimChannels)
        return true;
    Skip(id, "animation channel", channel);
    return false;
}

// The writer's order: channel, start, end, speed, mode.
void OnAnimStart(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t channel = b::getI16(msg + 4);
    if (!Channel(NETMSG_DO_ANIMSTART, channel))
        return;
    if (_OBJECT* obj = Named(msg + 2))
        do_anim_start(obj, channel, b::getI16(msg + 6), b::getI16(msg + 8), b::getI16(msg + 10), b::getI16(msg + 12),
                      false);
}

void OnAnimInit(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t channel = b::getI16(msg + 4);
    if (!Channel(NETMSG_DO_ANIMINIT, channel))
        return;
    if (_OBJECT* obj = Named(msg + 2))
        do_anim_init(obj, channel, b::getI16(msg + 6));
}

void OnComplexType(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    if (!obj)
        return;
    obj->szCType[0] = static_cast<char>(msg[4]);
    obj->szCType[1] = msg[4] ? static_cast<char>(msg[5]) : '\0';
    obj->szCType[2] = '\0';
}

void OnDirVector(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    const float x = b::getF32(msg + 4), y = b::getF32(msg + 8);
    if (!obj)
        return;
    if (!std::isfinite(x) || !std::isfinite(y))
        return Skip(NETMSG_STARTOBJECTDYING, "direction not finite for object", obj->sObjNr);
    do_obj_setDirVector(obj, x, y);
}

void OnKillObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        do_obj_kill(obj, b::getI16(msg + 4) != 0);
}

void OnDestroyYourself(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    // Only while an update object is current, as the host's sequence always names one first.
    if (!Current())
        return Skip(NETMSG_DESTROYYOURSELF, "no current update object for object", b::getI16(msg + 2));
    if (_OBJECT* obj = Named(msg + 2)) {
        obj->sState = STATE_SELF_DESTRUCTION;
        obj->lStateTime = 0;
    }
}

void OnPartyColour(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t party = b::getI16(msg + 2);
    if (!IsValidParty(party))
        return Skip(NETMSG_PARTYCOLORSSET, "party", party);
    do_party_setColor(false, party, b::getU32(msg + 4));
}

// Both coordinates are read as their low 16 bits.
void OnScrollCentre(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t party = b::getI16(msg + 2);
    if (!IsValidParty(party))
        return Skip(NETMSG_SETSCROLLCENTERPOS, "party", party);
    SetScrollCenterPos(b::getI16(msg + 4), party, b::getI16(msg + 8));
}

// The party's own client uncovers the circle in sight (the message's order: radius, then hold
// time); the fog map cuts the radius to the map and the hold time to 0-127.
void OnOpenFog(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t party = b::getI16(msg + 2);
    if (!IsValidParty(party))
        return Skip(NETMSG_OPENFOW, "party", party);
    const int32_t x = b::getI32(msg + 4), y = b::getI32(msg + 8);
    if (x < 0 || y < 0 || x >= 32768 || y >= 32768)
        return Skip(NETMSG_OPENFOW, "place off the map for party", party);
    if (party != ObjLocalParty())
        return;
    if (CFogOfWarMap* fog = g_Parties[party].pFogOfWar)
        CFogOfWarMap::revealCircle(b::getI16(msg + 14), fog, static_cast<float>(x), static_cast<float>(y),
                                   static_cast<float>(b::getI16(msg + 12)), false);
}

void OnGameEvent(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t party = b::getI16(msg + 2);
    const int32_t x = b::getI32(msg + 4), y = b::getI32(msg + 8), hostNr = b::getI32(msg + 12);
    const int16_t kind = b::getI16(msg + 16), param = b::getI16(msg + 18);
    if (!IsValidParty(party))
        return Skip(NETMSG_ADDGAMEEVENT, "party", party);
    if (hostNr == -1)
        return GameEventAdd(kind, y, party, &gGameEvents, x, param);
    if (hostNr < 0 || hostNr >= kMainObjects)
        return Skip(NETMSG_ADDGAMEEVENT, "object", hostNr);
    const int16_t number = net_clientObject(static_cast<int16_t>(hostNr));
    if (_OBJECT* obj = number >= 0 ? MainObject(number) : nullptr)
        GameEventAddForObject(party, kind, obj->goid, &gGameEvents, param);
}

void OnEffects(const NetMsgContext&, const uint8_t* msg, int32_t, bool on)
{
    _OBJECT* obj = Named(msg + 2);
    if (!obj)
        return;
    const int32_t bits = b::getI32(msg + 4);
    if (on)
        AssignObjectEffects(bits, obj);
    else
        DeassignObjectEffects(bits, obj);
}

void OnBuildStatus(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        obj->lBuildTime = b::getI32(msg + 4);
}

// A client's placement key (a developer's tool) asks for an object of its own party at a point;
// the host makes it announced, so that it reaches every client.
void OnHostAddObject(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t row = b::getI16(msg + 8), party = b::getI16(msg + 10);
    if (party != SenderParty(context))
        return Drop(context, NETMSG_ADDOBJECT, "party", party);
    if (row < 0 || row >= g_ItemDb.getRowCount())
        return Skip(NETMSG_ADDOBJECT, "type row", row);
    const int16_t state = gNewObjectState;
    const int32_t announce = gAnnounceNewObjects;
    gNewObjectState = b::getI16(msg + 16);
    gAnnounceNewObjects = 1;
    CreateObject(party, row, b::getI16(msg + 12), b::getI16(msg + 14), UseTypeRoutine, UseTypeRoutine, kFromType,
                 kFromType, kFromType, gObjectList, gObjectPool);
    gNewObjectState = state;
    gAnnounceNewObjects = announce;
}

// The host keeps each player's view, which keeps the objects in it processed every tick; 8 and -1
// (no player) are only ignored.
void OnTellViewport(const NetMsgContext& context, const NetMsg<NETMSG_CLIENTTELLVIEWPORT>& m)
{
    if (m.player == kMaxPlayers || m.player == -1)
        return;
    if (m.player != context.player)
        return Drop(context, NETMSG_CLIENTTELLVIEWPORT, "player", m.player);
    int32_t* view = gPlayers[m.player].rcView;
    view[0] = m.left;
    view[1] = m.top;
    view[2] = m.right;
    view[3] = m.bottom;
}

// 230-233: the object, then a timer 0 to 6.
_OBJECT* TimerOf(int16_t id, const uint8_t* msg)
{
    if (msg[4] >= kMessageTimers) {
        Skip(id, "timer", msg[4]);
        return nullptr;
    }
    return Named(msg + 2);
}

void OnTimer(int16_t id, const uint8_t* msg)
{
    _OBJECT* obj = TimerOf(id, msg);
    if (!obj)
        return;
    const int32_t timer = msg[4];
    switch (id) {
    case NETMSG_TIMER_START: do_timer_start(obj, timer, b::getI32(msg + 5), msg[9] != 0, false); break;
    case NETMSG_TIMER_STOP: do_timer_stop(obj, timer, false); break;
    case NETMSG_TIMER_PAUSE: do_timer_pause(obj, timer, false); break;
    default: do_timer_resume(obj, timer, false); break;
    }
}

bool TypeRow(int16_t id, int16_t row)
{
    if (row >= 0 && row < g_ItemDb.getRowCount())
        return true;
    Skip(id, "type row", row);
    return false;
}

// 255, 258-260 as the host records them: the object, its uid, then the values.
void OnTargetGroup(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t row = b::getI16(msg + 8);
    if (!TypeRow(NETMSG_SETPREFERREDTARGETGROUP, row))
        return;
    if (_OBJECT* obj = Named(msg + 2))
        do_obj_setPreferredTargetGroup(obj, row, true);
}

void OnGroundTarget(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        do_obj_setGroundTarget(b::getI16(msg + 10), obj, b::getI16(msg + 12), b::getI16(msg + 8), true);
}

void OnGroundLine(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        do_obj_setGroundLine(b::getI16(msg + 10), obj, b::getI16(msg + 12), b::getI16(msg + 8), true);
}

void OnPreferredTarget(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    if (!obj)
        return;
    _OBJECT* target = nullptr;
    if (b::getI16(msg + 8) != -1 && !(target = Named(msg + 8)))
        return;
    do_obj_setPreferredTarget(obj, target, true);
}

// The host writes the upgrade before its state.
void OnUpgradeState(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t party = b::getI16(msg + 2);
    if (!IsValidParty(party))
        return Skip(NETMSG_SETUPGRADESTATE, "party", party);
    party_setUpgradeState(party, b::getI16(msg + 6), b::getI16(msg + 4));
}

void OnEffectObject(const uint8_t* msg, uint32_t typeWord)
{
    const int16_t kind = b::getI16(msg + 6);
    if (kind == kRefusedEffectKind)
        return Skip(NETMSG_ADDOTAO_PARAM, "effect kind", kind);
    AddOtao(typeWord, b::getI16(msg + 2), b::getI16(msg + 4), kind);
}

void OnEffectParent(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (b::getI16(msg + 2) == -1) {
        gEffectParent = nullptr;
        return;
    }
    if (_OBJECT* parent = Named(msg + 2))
        gEffectParent = parent;
}

void OnCastFree(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const float x = b::getF32(msg + 2), y = b::getF32(msg + 6);
    const int16_t row = b::getI16(msg + 10);
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) >= 32768.0f || std::fabs(y) >= 32768.0f)
        return Skip(NETMSG_FXE_CAST_FREE, "place off the map for row", row);
    if (TypeRow(NETMSG_FXE_CAST_FREE, row))
        do_fx_castFree(x, y, row, b::getI16(msg + 12), false);
}

// The host writes the column before the row.
void OnDrawModeEffect(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t row = b::getI16(msg + 6);
    if (!TypeRow(NETMSG_DME_SET, row))
        return;
    if (_OBJECT* obj = Named(msg + 2))
        do_dme_set(true, obj, b::getI16(msg + 4), row, false);
}

// The messages that name an object and one or two values, and the routine each runs.
template <typename Apply> void ObjectMessage(int16_t id, Apply apply)
{
    net_setHandler(false, id, [apply](const NetMsgContext&, const uint8_t* msg, int32_t) {
        if (_OBJECT* obj = Named(msg + 2))
            apply(obj, msg + 4);
    });
}

} // namespace

void InstallObjectMessageReceivers()
{
    for (const int16_t id : {NETMSG_TIMER_START, NETMSG_TIMER_STOP, NETMSG_TIMER_PAUSE, NETMSG_TIMER_RESUME})
        net_setHandler(false, id, [id](const NetMsgContext&, const uint8_t* msg, int32_t) { OnTimer(id, msg); });
    net_setHandler(false, NETMSG_SETPREFERREDTARGETGROUP, OnTargetGroup);
    net_setHandler(false, NETMSG_SETUPGRADESTATE, OnUpgradeState);
    net_setHandler(false, NETMSG_SETGROUNDTARGET, OnGroundTarget);
    net_setHandler(false, NETMSG_SETGROUNDLINE, OnGroundLine);
    net_setHandler(false, NETMSG_SETPREFERREDTARGET, OnPreferredTarget);
    net_setHandler(false, NETMSG_ADDOTAO,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t) { OnEffectObject(msg, kNoTypeWord); });
    net_setHandler(false, NETMSG_ADDOTAO_PARAM, [](const NetMsgContext&, const uint8_t* msg, int32_t) {
        OnEffectObject(msg, b::getU32(msg + 8));
    });
    net_setHandler(false, NETMSG_SETOTAOPARENT, OnEffectParent);
    net_setHandler(false, NETMSG_FXE_CAST_FREE, OnCastFree);
    net_setHandler(false, NETMSG_DME_SET, OnDrawModeEffect);
    ObjectMessage(NETMSG_FXE_CAST, [](_OBJECT* obj, const uint8_t* v) { do_fx_start(obj, b::getI16(v), false); });
    ObjectMessage(NETMSG_FXE_STOP, [](_OBJECT* obj, const uint8_t* v) { do_fx_stop(obj, b::getI16(v)); });
    ObjectMessage(NETMSG_DME_RESET, [](_OBJECT* obj, const uint8_t*) { do_dme_reset(obj); });
    ObjectMessage(NETMSG_EMITTER_START,
                  [](_OBJECT* obj, const uint8_t* v) { do_emit_start(b::getI16(v), obj, b::getI16(v + 2)); });
    ObjectMessage(NETMSG_EMITTER_STOP, [](_OBJECT* obj, const uint8_t* v) { do_emit_stop(obj, b::getI16(v)); });
    ObjectMessage(NETMSG_PEMITTER_START,
                  [](_OBJECT* obj, const uint8_t* v) { do_pem_start(b::getI16(v), obj, b::getI16(v + 2)); });
    ObjectMessage(NETMSG_PEMITTER_STOP, [](_OBJECT* obj, const uint8_t* v) { do_pem_stop(obj, b::getI16(v)); });
    ObjectMessage(NETMSG_ANIMSTATE_SET,
                  [](_OBJECT* obj, const uint8_t* v) { do_animstate_set(false, obj, b::getI16(v)); });
    ObjectMessage(NETMSG_TG_ANIMSTATE_START, [](_OBJECT* obj, const uint8_t* v) {
        obj->sBuildStage = b::getI16(v + 2);
        do_tg_animStateStart(obj, b::getI16(v), b::getI16(v + 2));
    });
    ObjectMessage(NETMSG_TG_ANIMSTATE_STOP,
                  [](_OBJECT* obj, const uint8_t* v) { do_tg_animStateStop(obj, b::getI16(v)); });
    ObjectMessage(NETMSG_TG_KILLBASEGROUND, [](_OBJECT* obj, const uint8_t*) { do_ctrl_killBaseGround(obj); });
    ObjectMessage(NETMSG_INIT_DOASFRAMES, [](_OBJECT* obj, const uint8_t*) { do_animstate_advance(obj, true); });
    // The route server's debug maps are never sent and never run.
    for (const int16_t id : {NETMSG_DBG_SETROUTEMAP, NETMSG_DBG_SETADDMAP})
        net_setHandler(false, id, [id](const NetMsgContext&, const uint8_t*, int32_t) {
            Skip(id, "debug map, not executed; offset", 0);
        });
    for (const bool host : {false, true}) {
        net_setHandler(host, NETMSG_SETPARTYRACE, OnPartyRace);
        net_setHandler(host, NETMSG_UPGRADEUPGRADESLOT, OnUpgradeSlot);
    }
    net_on<NETMSG_CLIENTTELLVIEWPORT>(true, OnTellViewport);
    net_setHandler(true, NETMSG_ADDOBJECT, OnHostAddObject);
    net_setHandler(false, NETMSG_BUILDCOMPLEX, OnBuildComplex);
    net_setHandler(false, NETMSG_ADDBUILDEFFECT, OnBuildEffect);
    net_setHandler(false, NETMSG_DELETEALLTILES, OnDeleteAllTiles);
    net_setHandler(false, NETMSG_DO_ANIMSTART, OnAnimStart);
    net_setHandler(false, NETMSG_DO_ANIMINIT, OnAnimInit);
    net_setHandler(false, NETMSG_SETCOMPLEXTYPE, OnComplexType);
    net_setHandler(false, NETMSG_STARTOBJECTDYING, OnDirVector);
    net_setHandler(false, NETMSG_KILLOBJECT, OnKillObject);
    net_setHandler(false, NETMSG_DESTROYYOURSELF, OnDestroyYourself);
    net_setHandler(false, NETMSG_PARTYCOLORSSET, OnPartyColour);
    net_setHandler(false, NETMSG_ADDGAMEEVENT, OnGameEvent);
    net_setHandler(false, NETMSG_SETSCROLLCENTERPOS, OnScrollCentre);
    net_setHandler(false, NETMSG_OPENFOW, OnOpenFog);
    net_setHandler(false, NETMSG_ASSIGNOBJECTEFFECTS,
                   [](const NetMsgContext& c, const uint8_t* m, int32_t s) { OnEffects(c, m, s, true); });
    net_setHandler(false, NETMSG_DEASSIGNOBJECTEFFECTS,
                   [](const NetMsgContext& c, const uint8_t* m, int32_t s) { OnEffects(c, m, s, false); });
    net_setHandler(false, NETMSG_SETCURRBUILDSTATUS, OnBuildStatus);
}

} // namespace km
