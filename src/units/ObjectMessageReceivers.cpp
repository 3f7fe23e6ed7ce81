// The receivers of the host's party, building, animation, effect and notification messages, and

// the host's receivers of the party race, upgrade and view requests.
#include "units/ObjectMessageReceivers.h"

#include "map/FogOfWarMap.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/effects/AnimStates.h"
#include "objects/tick/BuildingModel.h"
#include "objects/effects/DrawModeEffects.h"
#include "objects/effects/EffectActions.h"
#include "objects/effects/Effects.h"
#include "objects/effects/Emitters.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/PlayerInputMode.h"
#include "objects/record/Object.h"
#include "objects/ops/StateSync.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectStore.h"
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

using receivers::Skip;
using receivers::Named;
using receivers::Current;

// The races the data knows (0 to 3).
constexpr int16_t kRaceCount = 4;
// Channels 0 to 3 pass Channel(); 4 is the first number refused.
constexpr int16_t kAnimChannels = 4;
// The value OnDestroyYourself writes into sState.
constexpr int16_t STATE_SELF_DESTRUCTION = 110;
// The timers a message may name (0 to 6).
constexpr uint8_t kMessageTimers = 7;
// The kind of effect object no host message may make.
constexpr int16_t kRefusedEffectKind = -32763;

// A client's request for another party or player breaks the rules: that client is dropped.
void Drop(const NetMsgContext& context, int16_t id, const char* what, int32_t value)
{
    // The lookup may find no entry, or an entry without a name; the reason then starts with "?"
    // instead of reading through a null pointer.
    const NetMsgInfo* info = NetMsgFind(id);
    // snprintf cuts a longer text to 159 characters and its terminator, so a long message name
    // cannot overrun the buffer.
    char reason[160];
    std::snprintf(reason, sizeof reason, "%s: %s %d of player %d", info && info->name ? info->name : "?", what,
                  value, context.player);
    // The connection to drop comes from context.from; the player number only appears in the text.
    css_dropClient(context.from, reason);
}

// Gives the party of the player who sent the message, or -1 when the player number lies outside
// the player table, so callers may compare without checking the number first.
int16_t SenderParty(const NetMsgContext& context)
{
    return context.player >= 0 && context.player < kMaxPlayers ? gPlayers[context.player].sParty : int16_t(-1);
}

// Being a plain alias, it lets templates such as TimerOf deduce the id from the message they are
// handed.
template <int16_t Id>
using Msg = NetMsg<Id>;

// Installed on both sides. The host first compares the party with the sender's own, so a foreign
// party drops the client even when the number is out of range too; a client has no such test and
// only checks the two ranges before writing.
void OnPartyRace(const NetMsgContext& context, const Msg<NETMSG_SETPARTYRACE>& m)
{
    if (css_isHost() && m.party != SenderParty(context))
        return Drop(context, NETMSG_SETPARTYRACE, "party", m.party);
    if (!IsValidParty(m.party))
        return Skip(NETMSG_SETPARTYRACE, "party", m.party);
    // The race is stored as it came, so it must be within 0 to 3 here; a 4 is logged and the party
    // keeps its old race.
    if (m.race < 0 || m.race >= kRaceCount)
        return Skip(NETMSG_SETPARTYRACE, "race", m.race);
    g_Parties[m.party].sRace = m.race;
}

// The raw message is first unpacked into a BuildComplexMsg. When that fails, nothing is built and
// the log line names the row.
void OnBuildComplex(const NetMsgContext&, const Msg<NETMSG_BUILDCOMPLEX>& m)
{
    BuildComplexMsg complex;
    if (!ReadBuildComplexMsg(m, complex))
        return Skip(NETMSG_BUILDCOMPLEX, "fields of row", m.row);
    OnBuildComplexMsg(complex);
}

// Only the low byte of the flag counts: 0x01 turns it on, while a value with only higher bits set,
// such as 0x100, reads as off.
void OnBuildEffect(const NetMsgContext&, const Msg<NETMSG_ADDBUILDEFFECT>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        do_complex_startBuild(obj, m.count, (m.flag & 0xff) != 0);
}

// Both sides end in OnUpgradeSlotMsg but guard it differently. The host checks the number range
// itself and passes the sender's party for the ownership test; a client resolves the object
// through Named and passes -1 for the party.
void OnUpgradeSlot(const NetMsgContext& context, const Msg<NETMSG_UPGRADEUPGRADESLOT>& m)
{
    if (css_isHost()) {
        // The host's object check comes before any lookup; another party's building is refused.
        if (m.objNr < 0 || m.objNr >= kMainObjects)
            return Drop(context, NETMSG_UPGRADEUPGRADESLOT, "object", m.objNr);
        // A false result is only logged and the client stays connected; just an object number
        // outside the table drops it.
        if (!OnUpgradeSlotMsg(m.objNr, m.uid, m.row, SenderParty(context)))
            NetLogPrintf("NETMSG_UPGRADEUPGRADESLOT: object %d of player %d not upgraded to %d\n", m.objNr,
                         context.player, m.row);
        return;
    }
    if (!Named(m.objNr))
        return;
    // On a client the remaining failure is reported as a bad type row, since the object was
    // already found above.
    if (!OnUpgradeSlotMsg(m.objNr, m.uid, m.row, -1))
        Skip(NETMSG_UPGRADEUPGRADESLOT, "type row", m.row);
}

void OnDeleteAllTiles(const NetMsgContext&, const Msg<NETMSG_DELETEALLTILES>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        do_obj_deleteTiles(obj);
}

// Writes the skip line itself under the caller's message id, so a caller only has to return when
// this gives false.
bool Channel(int16_t id, int16_t channel)
{
    if (channel >= 0 && channel < kAnimChannels)
        return true;
    Skip(id, "animation channel", channel);
    return false;
}

// The channel is tested before the object is looked up, so a bad channel is logged even when the
// object is unknown too.
void OnAnimStart(const NetMsgContext&, const Msg<NETMSG_DO_ANIMSTART>& m)
{
    if (!Channel(NETMSG_DO_ANIMSTART, m.channel))
        return;
    if (_OBJECT* obj = Named(m.objNr))
        do_anim_start(obj, m.channel, m.start, m.end, m.speed, m.mode, false);
}

void OnAnimInit(const NetMsgContext&, const Msg<NETMSG_DO_ANIMINIT>& m)
{
    if (!Channel(NETMSG_DO_ANIMINIT, m.channel))
        return;
    if (_OBJECT* obj = Named(m.objNr))
        do_anim_init(obj, m.channel, m.frame);
}

// Stores a code of at most two characters. With type0 = 'A' and type1 = 0 the result is "A"; with
// type0 = 0 the second character is forced to 0 as well, so no stray character stays behind an
// empty code.
void OnComplexType(const NetMsgContext&, const Msg<NETMSG_SETCOMPLEXTYPE>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    obj->szCType[0] = static_cast<char>(m.type0);
    obj->szCType[1] = m.type0 ? static_cast<char>(m.type1) : '\0';
    // The terminator is written each time, so szCType needs room for three characters.
    obj->szCType[2] = '\0';
}

// Sets the direction vector and nothing else: neither the object's state nor its life is touched
// here, whatever the message id suggests.
void OnDirVector(const NetMsgContext&, const Msg<NETMSG_STARTOBJECTDYING>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    // A NaN or an infinity would be carried into later arithmetic on the direction, so the object
    // keeps its old vector instead. The log names the object by its own local number, not by the
    // number in the message.
    if (!std::isfinite(m.x) || !std::isfinite(m.y))
        return Skip(NETMSG_STARTOBJECTDYING, "direction not finite for object", obj->sObjNr);
    do_obj_setDirVector(obj, m.x, m.y);
}

void OnKillObject(const NetMsgContext&, const Msg<NETMSG_KILLOBJECT>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        do_obj_kill(obj, m.silent != 0);
}

void OnDestroyYourself(const NetMsgContext&, const Msg<NETMSG_DESTROYYOURSELF>& m)
{
    // Only while an update object is current, as the host's sequence always names one first.
    if (!Current())
        return Skip(NETMSG_DESTROYYOURSELF, "no current update object for object", m.objNr);
    // The object changed is the one the message names, not the current update object, whose
    // presence is only a condition.
    if (_OBJECT* obj = Named(m.objNr)) {
        obj->sState = STATE_SELF_DESTRUCTION;
        // The state time restarts together with the state; otherwise the new state would begin
        // with the time already counted for the previous one.
        obj->lStateTime = 0;
    }
}

void OnPartyColour(const NetMsgContext&, const Msg<NETMSG_PARTYCOLORSSET>& m)
{
    if (!IsValidParty(m.party))
        return Skip(NETMSG_PARTYCOLORSSET, "party", m.party);
    do_party_setColor(false, m.party, m.colour);
}

// Both coordinates are read as their low 16 bits.
void OnScrollCentre(const NetMsgContext&, const Msg<NETMSG_SETSCROLLCENTERPOS>& m)
{
    if (!IsValidParty(m.party))
        return Skip(NETMSG_SETSCROLLCENTERPOS, "party", m.party);
    // The casts keep the low half only: 70000 becomes 4464 and 40000 becomes -25536. The party
    // stands between the two coordinates in the call, so take care when changing the argument
    // order.
    SetScrollCenterPos(static_cast<int16_t>(m.x), m.party, static_cast<int16_t>(m.y));
}

// The party's own client uncovers the circle in sight; the fog map cuts the radius to the map and
// the hold time to 0-127.
void OnOpenFog(const NetMsgContext&, const Msg<NETMSG_OPENFOW>& m)
{
    if (!IsValidParty(m.party))
        return Skip(NETMSG_OPENFOW, "party", m.party);
    // Coordinates from 0 to 32767 are accepted on each axis; 32768 is the first refused.
    if (m.x < 0 || m.y < 0 || m.x >= 32768 || m.y >= 32768)
        return Skip(NETMSG_OPENFOW, "place off the map for party", m.party);
    // A message for another party is no error, so it is passed over without a log line.
    if (m.party != ObjLocalParty())
        return;
    // A party without a fog map has nothing to uncover.
    if (CFogOfWarMap* fog = g_Parties[m.party].pFogOfWar)
        CFogOfWarMap::revealCircle(m.hold, fog, static_cast<float>(m.x), static_cast<float>(m.y),
                                   static_cast<float>(m.radius), false);
}

// Handles two kinds of notification: with object -1 the event belongs to the place x, y; otherwise
// it is tied to an object through that object's goid, and the coordinates are not used.
void OnGameEvent(const NetMsgContext&, const Msg<NETMSG_ADDGAMEEVENT>& m)
{
    if (!IsValidParty(m.party))
        return Skip(NETMSG_ADDGAMEEVENT, "party", m.party);
    if (m.object == -1)
        return GameEventAdd(m.kind, m.y, m.party, &gGameEvents, m.x, m.param);
    // The range test must come before the cast to 16 bits below: a number such as 65541 would
    // otherwise shrink to 5 and name a different object.
    if (m.object < 0 || m.object >= kMainObjects)
        return Skip(NETMSG_ADDGAMEEVENT, "object", m.object);
    // The message carries the host's object number, which is translated to the local one first. A
    // negative result means there is no local counterpart, and the event is then dropped without a
    // log line.
    const int16_t number = net_clientObject(static_cast<int16_t>(m.object));
    if (_OBJECT* obj = number >= 0 ? MainObject(number) : nullptr)
        GameEventAddForObject(m.party, m.kind, obj->goid, &gGameEvents, m.param);
}

// One body serves both the assign and the deassign message; the id it is instantiated with picks
// the call, and the bits are handed on unchanged.
template <int16_t Id>
void OnEffects(const NetMsgContext&, const Msg<Id>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    if (Id == NETMSG_ASSIGNOBJECTEFFECTS)
        AssignObjectEffects(m.bits, obj);
    else
        DeassignObjectEffects(m.bits, obj);
}

void OnBuildStatus(const NetMsgContext&, const Msg<NETMSG_SETCURRBUILDSTATUS>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        obj->lBuildTime = m.buildTime;
}

// A client's placement key (a developer's tool) asks for an object of its own party at a point;
// the host makes it announced, so that it reaches every client.
void OnHostAddObject(const NetMsgContext& context, const Msg<NETMSG_ADDOBJECT>& m)
{
    // The party must be the sender's own, or the client is dropped; a bad type row further down is
    // only skipped.
    if (m.party != SenderParty(context))
        return Drop(context, NETMSG_ADDOBJECT, "party", m.party);
    if (m.typeRow < 0 || m.typeRow >= g_ItemDb.getRowCount())
        return Skip(NETMSG_ADDOBJECT, "type row", m.typeRow);
    // CreateObject takes no argument for the starting state or the announcement, so both go
    // through globals. The old values are saved here and put back after the call, or objects
    // created later would inherit this request's settings. Keep any early return out of the
    // stretch between.
    const int16_t state = gNewObjectState;
    const int32_t announce = gAnnounceNewObjects;
    gNewObjectState = m.state;
    gAnnounceNewObjects = 1;
    CreateObject(m.party, m.typeRow, m.x, m.y, UseTypeRoutine, UseTypeRoutine, kFromType, kFromType, kFromType,
                 gObjectList, gObjectPool);
    gNewObjectState = state;
    gAnnounceNewObjects = announce;
}

// The host keeps each player's view, which keeps the objects in it processed every tick; 8 and -1
// (no player) are only ignored.
void OnTellViewport(const NetMsgContext& context, const NetMsg<NETMSG_CLIENTTELLVIEWPORT>& m)
{
    // These two values must be let through before the comparison below, which would otherwise
    // treat them as another player's number and drop the client.
    if (m.player == kMaxPlayers || m.player == -1)
        return;
    if (m.player != context.player)
        return Drop(context, NETMSG_CLIENTTELLVIEWPORT, "player", m.player);
    // The number equals the sender's own by now, so a client can only replace its own view.
    int32_t* view = gPlayers[m.player].rcView;
    view[0] = m.left;
    view[1] = m.top;
    view[2] = m.right;
    view[3] = m.bottom;
}

// 230-233: the object, then a timer 0 to 6.
template <int16_t Id>
_OBJECT* TimerOf(const Msg<Id>& m)
{
    // The timer is checked before the object, so a bad timer is logged even for an unknown object.
    // Both failures give null, and the caller needs just one test.
    if (m.index >= kMessageTimers) {
        Skip(Id, "timer", m.index);
        return nullptr;
    }
    return Named(m.objNr);
}

// Each instantiation keeps only its own branch, so duration and repeat are read from the start
// message alone. The last branch takes every remaining id: a further timer message installed with
// this template would resume the timer unless it gets its own branch.
template <int16_t Id>
void OnTimer(const NetMsgContext&, const Msg<Id>& m)
{
    _OBJECT* obj = TimerOf(m);
    if (!obj)
        return;
    if constexpr (Id == NETMSG_TIMER_START)
        do_timer_start(obj, m.index, m.duration, m.repeat != 0, false);
    else if constexpr (Id == NETMSG_TIMER_STOP)
        do_timer_stop(obj, m.index, false);
    else if constexpr (Id == NETMSG_TIMER_PAUSE)
        do_timer_pause(obj, m.index, false);
    else
        do_timer_resume(obj, m.index, false);
}

// The upper limit is asked from the type table on each call, so it follows the data in use. Like
// Channel, it logs the skip itself.
bool TypeRow(int16_t id, int16_t row)
{
    if (row >= 0 && row < g_ItemDb.getRowCount())
        return true;
    Skip(id, "type row", row);
    return false;
}

// 255, 258-260 as the host records them: the object, its uid, then the values.
void OnTargetGroup(const NetMsgContext&, const Msg<NETMSG_SETPREFERREDTARGETGROUP>& m)
{
    // The row is checked first, so the object is not looked up for a row the table does not hold.
    if (!TypeRow(NETMSG_SETPREFERREDTARGETGROUP, m.row))
        return;
    if (_OBJECT* obj = Named(m.objNr))
        do_obj_setPreferredTargetGroup(obj, m.row, true);
}

void OnGroundTarget(const NetMsgContext&, const Msg<NETMSG_SETGROUNDTARGET>& m)
{
    // The routine takes y before the object and x after the radius, which is not the order of the
    // message's fields.
    if (_OBJECT* obj = Named(m.objNr))
        do_obj_setGroundTarget(m.y, obj, m.radius, m.x, true);
}

void OnGroundLine(const NetMsgContext&, const Msg<NETMSG_SETGROUNDLINE>& m)
{
    // Here too the order differs: the second value, the object, the third value, then the first.
    if (_OBJECT* obj = Named(m.objNr))
        do_obj_setGroundLine(m.second, obj, m.third, m.first, true);
}

// A target of -1 hands null to the routine, which means no target. A target number that cannot be
// found ends the receiver instead, so the object keeps the target it has.
void OnPreferredTarget(const NetMsgContext&, const Msg<NETMSG_SETPREFERREDTARGET>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    _OBJECT* target = nullptr;
    if (m.target != -1 && !(target = Named(m.target)))
        return;
    do_obj_setPreferredTarget(obj, target, true);
}

void OnUpgradeState(const NetMsgContext&, const Msg<NETMSG_SETUPGRADESTATE>& m)
{
    // The party is checked before the call; note that the state goes ahead of the upgrade in the
    // argument list.
    if (!IsValidParty(m.party))
        return Skip(NETMSG_SETUPGRADESTATE, "party", m.party);
    party_setUpgradeState(m.party, m.state, m.upgrade);
}

// Shared by the effect-object messages with and without a type word; the refused kind is stopped
// here for both before anything is created.
void OnEffectObject(int16_t x, int16_t y, int16_t kind, uint32_t typeWord)
{
    if (kind == kRefusedEffectKind)
        return Skip(NETMSG_ADDOTAO_PARAM, "effect kind", kind);
    AddOtao(typeWord, x, y, kind);
}

// Sets or clears the global effect parent. Only -1 clears it; an object that cannot be found
// leaves the previous parent in place.
void OnEffectParent(const NetMsgContext&, const Msg<NETMSG_SETOTAOPARENT>& m)
{
    if (m.objNr == -1) {
        gEffectParent = nullptr;
        return;
    }
    if (_OBJECT* parent = Named(m.objNr))
        gEffectParent = parent;
}

void OnCastFree(const NetMsgContext&, const Msg<NETMSG_FXE_CAST_FREE>& m)
{
    // The finite test is needed beside the range test because comparisons with NaN are false, so
    // NaN would pass the limits. Negative places down to just above -32768 are allowed, unlike in
    // OnOpenFog.
    if (!std::isfinite(m.x) || !std::isfinite(m.y) || std::fabs(m.x) >= 32768.0f || std::fabs(m.y) >= 32768.0f)
        return Skip(NETMSG_FXE_CAST_FREE, "place off the map for row", m.row);
    if (TypeRow(NETMSG_FXE_CAST_FREE, m.row))
        do_fx_castFree(m.x, m.y, m.row, m.column, false);
}

void OnDrawModeEffect(const NetMsgContext&, const Msg<NETMSG_DME_SET>& m)
{
    // TypeRow comes first and does its own logging; an effect is set only when both the row and
    // the object are known.
    if (!TypeRow(NETMSG_DME_SET, m.row))
        return;
    if (_OBJECT* obj = Named(m.objNr))
        do_dme_set(true, obj, m.column, m.row, false);
}

// The messages that name an object first, and the routine each runs on it.
// Apply is a lambda without captures; the slot runs one of its own.
template <int16_t Id, typename Apply>
void ObjectMessage(Apply)
{
    // The argument serves only to deduce the type Apply; inside, a fresh Apply{} is made for each
    // message. That is why a lambda with captures would not compile here.
    net_on<Id>(false, [](const NetMsgContext&, const Msg<Id>& m) {
        // Apply runs only on an object that was found, so the lambdas installed below need no null
        // test.
        if (_OBJECT* obj = Named(m.objNr))
            Apply{}(obj, m);
    });
}

} // namespace

// Fills the message slots of both sides: the first argument of net_on is false for the client's
// slot and true for the host's. Several receivers are short lambdas that only put the message's
// fields into the order the routine expects.
void InstallObjectMessageReceivers()
{
    net_on<NETMSG_TIMER_START>(false, OnTimer<NETMSG_TIMER_START>);
    net_on<NETMSG_TIMER_STOP>(false, OnTimer<NETMSG_TIMER_STOP>);
    net_on<NETMSG_TIMER_PAUSE>(false, OnTimer<NETMSG_TIMER_PAUSE>);
    net_on<NETMSG_TIMER_RESUME>(false, OnTimer<NETMSG_TIMER_RESUME>);
    net_on<NETMSG_SETPREFERREDTARGETGROUP>(false, OnTargetGroup);
    net_on<NETMSG_SETUPGRADESTATE>(false, OnUpgradeState);
    net_on<NETMSG_SETGROUNDTARGET>(false, OnGroundTarget);
    net_on<NETMSG_SETGROUNDLINE>(false, OnGroundLine);
    net_on<NETMSG_SETPREFERREDTARGET>(false, OnPreferredTarget);
    // This message has no type word, so kNoTypeWord takes its place and both forms can share
    // OnEffectObject.
    net_on<NETMSG_ADDOTAO>(false, [](const NetMsgContext&, const auto& m) {
        OnEffectObject(m.x, m.y, m.kind, kNoTypeWord);
    });
    net_on<NETMSG_ADDOTAO_PARAM>(false, [](const NetMsgContext&, const auto& m) {
        OnEffectObject(m.x, m.y, m.kind, m.typeWord);
    });
    net_on<NETMSG_SETOTAOPARENT>(false, OnEffectParent);
    net_on<NETMSG_FXE_CAST_FREE>(false, OnCastFree);
    net_on<NETMSG_DME_SET>(false, OnDrawModeEffect);
    ObjectMessage<NETMSG_FXE_CAST>([](_OBJECT* obj, const auto& m) { do_fx_start(obj, m.column, false); });
    ObjectMessage<NETMSG_FXE_STOP>([](_OBJECT* obj, const auto& m) { do_fx_stop(obj, m.column); });
    ObjectMessage<NETMSG_DME_RESET>([](_OBJECT* obj, const auto&) { do_dme_reset(obj); });
    ObjectMessage<NETMSG_EMITTER_START>([](_OBJECT* obj, const auto& m) { do_emit_start(m.column, obj, m.value); });
    ObjectMessage<NETMSG_EMITTER_STOP>([](_OBJECT* obj, const auto& m) { do_emit_stop(obj, m.column); });
    ObjectMessage<NETMSG_PEMITTER_START>([](_OBJECT* obj, const auto& m) { do_pem_start(m.column, obj, m.value); });
    ObjectMessage<NETMSG_PEMITTER_STOP>([](_OBJECT* obj, const auto& m) { do_pem_stop(obj, m.column); });
    ObjectMessage<NETMSG_ANIMSTATE_SET>([](_OBJECT* obj, const auto& m) { do_animstate_set(false, obj, m.followUp); });
    // The stage is stored in the object before the animation starts, so the object already carries
    // the new stage while the start routine runs.
    ObjectMessage<NETMSG_TG_ANIMSTATE_START>([](_OBJECT* obj, const auto& m) {
        obj->sBuildStage = m.stage;
        do_tg_animStateStart(obj, m.column, m.stage);
    });
    ObjectMessage<NETMSG_TG_ANIMSTATE_STOP>([](_OBJECT* obj, const auto& m) { do_tg_animStateStop(obj, m.column); });
    ObjectMessage<NETMSG_TG_KILLBASEGROUND>([](_OBJECT* obj, const auto&) { do_ctrl_killBaseGround(obj); });
    ObjectMessage<NETMSG_INIT_DOASFRAMES>([](_OBJECT* obj, const auto&) { do_animstate_advance(obj, true); });
    // The route server's debug maps are never sent and never run.
    for (const int16_t id : {NETMSG_DBG_SETROUTEMAP, NETMSG_DBG_SETADDMAP})
        net_setHandler(false, id, [id](const NetMsgContext&, const uint8_t*, int32_t) {
            // The id is captured by value because the handler outlives the loop variable. These
            // slots use the raw byte handler, so the map's contents are never unpacked.
            Skip(id, "debug map, not executed; offset", 0);
        });
    // The same two functions go into both slots; they ask css_isHost() themselves to decide which
    // checks apply.
    for (const bool host : {false, true}) {
        net_on<NETMSG_SETPARTYRACE>(host, OnPartyRace);
        net_on<NETMSG_UPGRADEUPGRADESLOT>(host, OnUpgradeSlot);
    }
    // This and the placement request go into the host's slots only, as both are requests that a
    // client sends.
    net_on<NETMSG_CLIENTTELLVIEWPORT>(true, OnTellViewport);
    net_on<NETMSG_ADDOBJECT>(true, OnHostAddObject);
    net_on<NETMSG_BUILDCOMPLEX>(false, OnBuildComplex);
    net_on<NETMSG_ADDBUILDEFFECT>(false, OnBuildEffect);
    net_on<NETMSG_DELETEALLTILES>(false, OnDeleteAllTiles);
    net_on<NETMSG_DO_ANIMSTART>(false, OnAnimStart);
    net_on<NETMSG_DO_ANIMINIT>(false, OnAnimInit);
    net_on<NETMSG_SETCOMPLEXTYPE>(false, OnComplexType);
    net_on<NETMSG_STARTOBJECTDYING>(false, OnDirVector);
    net_on<NETMSG_KILLOBJECT>(false, OnKillObject);
    net_on<NETMSG_DESTROYYOURSELF>(false, OnDestroyYourself);
    net_on<NETMSG_PARTYCOLORSSET>(false, OnPartyColour);
    net_on<NETMSG_ADDGAMEEVENT>(false, OnGameEvent);
    net_on<NETMSG_SETSCROLLCENTERPOS>(false, OnScrollCentre);
    net_on<NETMSG_OPENFOW>(false, OnOpenFog);
    // The template argument repeats the message id because OnEffects chooses between assigning and
    // removing by it.
    net_on<NETMSG_ASSIGNOBJECTEFFECTS>(false, OnEffects<NETMSG_ASSIGNOBJECTEFFECTS>);
    net_on<NETMSG_DEASSIGNOBJECTEFFECTS>(false, OnEffects<NETMSG_DEASSIGNOBJECTEFFECTS>);
    net_on<NETMSG_SETCURRBUILDSTATUS>(false, OnBuildStatus);
}

} // namespace km
