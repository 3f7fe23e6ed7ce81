// The receivers of the host's party, building, animation, effect and notification messages, and
// the host's receivers of the party race, upgrade and view requests.
#include "units/ObjectMessageReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/BuildingModel.h"
#include "objects/Effects.h"
#include "objects/GameEvents.h"
#include "objects/Object.h"
#include "objects/ObjectOps.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectUtilities.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "units/BuildingComplex.h"

#include <cmath>
#include <cstdio>
#include <cstdint>

namespace km {
namespace {

namespace b = km::bytes;

// The races the data knows (0 to 3).
constexpr int16_t kRaceCount = 4;
constexpr int16_t kAnimChannels = 4;
constexpr int16_t STATE_SELF_DESTRUCTION = 110;

void Skip(int16_t id, const char* why, int32_t value)
{
    const NetMsgInfo* info = NetMsgFind(id);
    NetLogPrintf("%s (%d): %s %d, message skipped\n", info && info->name ? info->name : "?", id, why, value);
}

// The client object a message names by host number; null after the network-log line.
_OBJECT* Named(const uint8_t* body)
{
    const int16_t number = net_clientObject(b::getI16(body));
    return number >= 0 ? MainObject(number) : nullptr;
}

_OBJECT* Current()
{
    const int16_t number = net_updateObject();
    return number >= 0 ? MainObject(number) : nullptr;
}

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

// The host keeps each player's view, which keeps the objects in it processed every tick; 8 and -1
// (no player) are only ignored.
void OnTellViewport(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    const int16_t player = b::getI16(msg + 2);
    if (player == kMaxPlayers || player == -1)
        return;
    if (player != context.player)
        return Drop(context, NETMSG_CLIENTTELLVIEWPORT, "player", player);
    int32_t* view = gPlayers[player].rcView;
    for (int i = 0; i < 4; ++i)
        view[i] = b::getI16(msg + 4 + 2 * i);
}

} // namespace

void InstallObjectMessageReceivers()
{
    for (const bool host : {false, true}) {
        net_setHandler(host, NETMSG_SETPARTYRACE, OnPartyRace);
        net_setHandler(host, NETMSG_UPGRADEUPGRADESLOT, OnUpgradeSlot);
    }
    net_setHandler(true, NETMSG_CLIENTTELLVIEWPORT, OnTellViewport);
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
    net_setHandler(false, NETMSG_ASSIGNOBJECTEFFECTS,
                   [](const NetMsgContext& c, const uint8_t* m, int32_t s) { OnEffects(c, m, s, true); });
    net_setHandler(false, NETMSG_DEASSIGNOBJECTEFFECTS,
                   [](const NetMsgContext& c, const uint8_t* m, int32_t s) { OnEffects(c, m, s, false); });
    net_setHandler(false, NETMSG_SETCURRBUILDSTATUS, OnBuildStatus);
}

} // namespace km
