// Object state synchronisation: the snapshot and comparison around a process step, the setters
// that record their own messages on the host, and the client's requests for command-group state.
#include "objects/ops/StateSync.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"

#include <cmath>
#include <cstring>

namespace km {

namespace {

// Keeps clients in step with the host's objects. Around a process step do_obj_syncState first
// takes a snapshot of an object's synced fields and afterwards posts a message for each field that
// differs; its full mode sends the whole state at once. Setters called outside such a step post
// their own messages, and those for the operational and frozen flags hold back while a snapshot is
// open, because the comparison reports lAttrs3 anyway. The command-group setters at the end work
// both ways: a client asks the host, and the host carries out the change and records it for its
// clients.
constexpr uint8_t OBJLONG_OWNER = 3;
constexpr uint8_t OBJLONG_ACTION_MODE = 4;
constexpr uint8_t OBJLONG_SILO = 5;
constexpr uint8_t OBJLONG_EXIT = 8;
constexpr uint8_t OBJLONG_FREEZE_INTERACTION = 160;
constexpr int32_t EVENT_BUILT = 439;
constexpr int32_t EVENT_ATTR29_ON = 448;
constexpr int32_t EVENT_ATTR29_OFF = 449;
constexpr int32_t EVENT_GPE7_ON = 486;
constexpr int32_t EVENT_GPE4_ON = 457;
constexpr int32_t EVENT_GPE4_OFF = 458;
constexpr int32_t EVENT_OPERATIONAL = 393;
constexpr int32_t EVENT_NOT_OPERATIONAL = 394;
constexpr int32_t EVENT_PREFERRED_TARGET = 536;
constexpr int16_t COL_PRODUCER = 104;
constexpr int16_t COL_GPE4_TIME = 531; // of the settings row

StateSyncHooks g_hooks;

// The one snapshot: there is never more than one object between snapshot and comparison.
struct SyncSnapshot
{
    int16_t sADWanted = 0;
    int16_t sDDWanted = 0;
    int32_t bSelectable = 0;
    int16_t sObjHeightWanted = 0;
    uint32_t lAttrs3 = 0;
    uint32_t lAttrs4 = 0;
    int16_t sCurrentWeapon = 0;
    int16_t sOperatingMode = 0;
    int16_t sAimTurnTime = 0;
    int16_t sDriveTurnTime = 0;
    float fNormalSpeed = 0.0f;
    float fAimHeightDiff = 0.0f;
    int16_t sSightRange = 0;
    int16_t sOrigGroup = 0;
    // -1 stands for no target, matching what TargetNumber returns.
    int16_t sTarget = -1;
    int16_t sCnt[9] = {};
};
SyncSnapshot s_snapshot;
// True between a snapshot and its comparison; setters read it to decide whether to leave their
// message to the comparison.
bool s_snapshotOpen = false;

// A handle that no longer resolves gives -1, so losing a target between snapshot and comparison
// shows up as a change and is sent.
int16_t TargetNumber(const _OBJECT* obj)
{
    const _OBJECT* target = obj->hTarget.getObject();
    return target ? target->sObjNr : int16_t(-1);
}

SyncSnapshot Take(const _OBJECT* obj)
{
    SyncSnapshot s;
    s.sADWanted = obj->sADWanted;
    s.sDDWanted = obj->sDDWanted;
    s.bSelectable = obj->bSelectable;
    s.sObjHeightWanted = obj->sObjHeightWanted;
    // Masking both attribute words here means that a change in a bit outside the masks is not seen
    // as a difference and sends nothing.
    s.lAttrs3 = static_cast<uint32_t>(obj->lAttrs3) & kSyncedAttrs3Mask;
    s.lAttrs4 = static_cast<uint32_t>(obj->lAttrs4) & kSyncedAttrs4Mask;
    s.sCurrentWeapon = obj->sCurrentWeapon;
    s.sOperatingMode = obj->sOperatingMode;
    s.sAimTurnTime = obj->sAimTurnTime;
    s.sDriveTurnTime = obj->sDriveTurnTime;
    s.fNormalSpeed = obj->fNormalSpeed;
    s.fAimHeightDiff = obj->fAimHeightDiff;
    s.sSightRange = obj->sSightRange;
    s.sOrigGroup = obj->sOrigGroup;
    s.sTarget = TargetNumber(obj);
    for (int i = 0; i < 9; ++i)
        s.sCnt[i] = obj->sCnt[i];
    return s;
}

template <int16_t Id>
using Msg = NetMsg<Id>;

// Opens the object's update group at its first changed field.
class UpdateGroup
{
public:
    explicit UpdateGroup(const _OBJECT* obj) : m_obj(obj) {}
    template <int16_t Id>
    void field(const Msg<Id>& msg)
    {
        // The field messages carry no object number, so they rely on the header posted just before
        // them. Messages already queued are sent off first, and an object without changes posts
        // nothing at all, not even the header.
        if (!m_open) {
            net_sendQueued();
            net_post(Msg<NETMSG_HOSTOBJUPDATE>{.objNr = m_obj->sObjNr});
            m_open = true;
        }
        net_post(msg);
    }

private:
    const _OBJECT* m_obj;
    bool m_open = false;
};

// Expects a snapshot of the same object taken beforehand: neither the open flag nor the object's
// identity is checked here, so any other order compares against unrelated values.
void Compare(int32_t mask, _OBJECT* obj)
{
    s_snapshotOpen = false;
    const SyncSnapshot& o = s_snapshot;
    // Taking the new values through the same function applies the same masks and target lookup to
    // both sides.
    const SyncSnapshot n = Take(obj);
    UpdateGroup g(obj);
    if (o.sADWanted != n.sADWanted)
        g.field(Msg<NETMSG_SETAIMDIRECTIONWANTED>{.direction = n.sADWanted});
    if (o.sDDWanted != n.sDDWanted)
        g.field(Msg<NETMSG_SETDRIVEDIRECTIONWANTED>{.direction = n.sDDWanted});
    if (o.bSelectable != n.bSelectable)
        g.field(Msg<NETMSG_SETSELECTABLE>{.value = static_cast<int16_t>(n.bSelectable)});
    if (o.sObjHeightWanted != n.sObjHeightWanted)
        g.field(Msg<NETMSG_SETOBJHEIGHTWANTED>{.height = n.sObjHeightWanted});
    if (o.lAttrs3 != n.lAttrs3)
        g.field(Msg<NETMSG_SETATTRS3>{.attrs3 = static_cast<int32_t>(n.lAttrs3)});
    if (o.lAttrs4 != n.lAttrs4)
        g.field(Msg<NETMSG_SETATTRS4>{.attrs4 = static_cast<int32_t>(n.lAttrs4)});
    if (o.sCurrentWeapon != n.sCurrentWeapon)
        g.field(Msg<NETMSG_SETCURRENTWEAPON>{.row = n.sCurrentWeapon});
    if (o.sOperatingMode != n.sOperatingMode)
        g.field(Msg<NETMSG_SETOPERATINGMODE>{.mode = n.sOperatingMode});
    if (o.sAimTurnTime != n.sAimTurnTime)
        g.field(Msg<NETMSG_SETCHANGEAIMDIRSPEED>{.time = n.sAimTurnTime});
    if (o.sDriveTurnTime != n.sDriveTurnTime)
        g.field(Msg<NETMSG_SETCHANGEDRIVEDIRSPEED>{.time = n.sDriveTurnTime});
    if (o.fNormalSpeed != n.fNormalSpeed)
        g.field(Msg<NETMSG_SETNORMALSPEEDWANTED>{.speed = n.fNormalSpeed});
    if (o.fAimHeightDiff != n.fAimHeightDiff)
        g.field(Msg<NETMSG_SETAIMHEIGHTDIFFERENCE>{.difference = n.fAimHeightDiff});
    // One message carries both the type row and the range, so a change in either sends the pair.
    if (o.sSightRange != n.sSightRange || o.sOrigGroup != n.sOrigGroup)
        g.field(Msg<NETMSG_SETSIGHTRANGE>{.row = n.sOrigGroup, .range = n.sSightRange});
    if (o.sTarget != n.sTarget)
        g.field(Msg<NETMSG_AIMONOBJECT>{.objNr = n.sTarget});
    // The position is sent once when the object leaves states 3 and 5. With 3 recorded and the
    // state now 4 it goes out; a change from 3 to 5 sends nothing. The recorded state comes from
    // the last comparison, not from the snapshot.
    if ((obj->sSyncedState == 3 || obj->sSyncedState == 5) && obj->sState != 3 && obj->sState != 5)
        g.field(Msg<NETMSG_SETPOSITION>{.x = obj->fX, .y = obj->fY});
    obj->sSyncedState = obj->sState;
    // Bit c of the mask admits counter c, and the message numbers counters from 1. Mask 5
    // therefore lets counters 0 and 2 through, sent as 1 and 3; a change in an unmasked counter is
    // not reported.
    for (int16_t c = 0; c < 9; ++c)
        if ((mask & (1 << c)) && o.sCnt[c] != n.sCnt[c])
            g.field(Msg<NETMSG_SETSCNT>{.index = static_cast<int16_t>(c + 1), .value = n.sCnt[c]});
}

// Everything a client shows of the object, in the immediate package.
void FullState(_OBJECT* obj)
{
    // The header must come first, since the messages after it do not name the object. Nothing is
    // compared, so this needs no snapshot and leaves an open one alone.
    net_postImm(Msg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_postImm(Msg<NETMSG_SETAIMDIRECTIONWANTED>{.direction = obj->sADWanted});
    net_postImm(Msg<NETMSG_SETDRIVEDIRECTIONWANTED>{.direction = obj->sDDWanted});
    net_postImm(Msg<NETMSG_SETNORMALSPEEDWANTED>{.speed = obj->fNormalSpeed});
    net_postImm(Msg<NETMSG_SETSELECTABLE>{.value = static_cast<int16_t>(obj->bSelectable)});
    net_postImm(Msg<NETMSG_SETOBJHEIGHTWANTED>{.height = obj->sObjHeightWanted});
    net_postImm(Msg<NETMSG_AIMONOBJECT>{.objNr = TargetNumber(obj)});
    for (int16_t c = 0; c < 9; ++c)
        net_postImm(Msg<NETMSG_SETSCNT>{.index = static_cast<int16_t>(c + 1), .value = obj->sCnt[c]});
    // Energy, maximum energy and the progress further down are sent only in this full state; the
    // comparison does not cover them.
    net_postImm(Msg<NETMSG_SETENERGY>{.energy = obj->usEnergy});
    net_postImm(Msg<NETMSG_SETMAXENERGY>{.energy = obj->usMaxEnergy});
    // The same masks as in the snapshot, so a client gets the same set of bits from either route.
    net_postImm(Msg<NETMSG_SETATTRS3>{
        .attrs3 = static_cast<int32_t>(static_cast<uint32_t>(obj->lAttrs3) & kSyncedAttrs3Mask)});
    net_postImm(Msg<NETMSG_SETATTRS4>{
        .attrs4 = static_cast<int32_t>(static_cast<uint32_t>(obj->lAttrs4) & kSyncedAttrs4Mask)});
    net_postImm(Msg<NETMSG_SETOPERATINGMODE>{.mode = obj->sOperatingMode});
    net_postImm(Msg<NETMSG_SETCURRENTWEAPON>{.row = obj->sCurrentWeapon});
    net_postImm(Msg<NETMSG_SETCHANGEAIMDIRSPEED>{.time = obj->sAimTurnTime});
    net_postImm(Msg<NETMSG_SETCHANGEDRIVEDIRSPEED>{.time = obj->sDriveTurnTime});
    net_postImm(Msg<NETMSG_SETAIMHEIGHTDIFFERENCE>{.difference = obj->fAimHeightDiff});
    net_postImm(Msg<NETMSG_SETSIGHTRANGE>{.row = obj->sOrigGroup, .range = obj->sSightRange});
    net_postImm(Msg<NETMSG_SETPROGRESSFACTOR>{.progress = obj->fProgress});
}

// This message names its object itself and so needs no update header. Anywhere but on the host the
// call has no effect.
void WriteObjectLong(const _OBJECT* obj, uint8_t slot, int32_t value)
{
    if (ObjIsHost())
        net_post(Msg<NETMSG_SETOBJECTLONG>{.objNr = obj->sObjNr, .slot = slot, .value = value});
}

// One state message of the object as its own update group.
template <int16_t Id>
void HostUpdate(const _OBJECT* obj, const Msg<Id>& msg)
{
    if (!ObjIsHost())
        return;
    // Header and field are posted back to back so that the field applies to this object. Unlike
    // UpdateGroup, this does not send off the queue first.
    net_post(Msg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_post(msg);
}

// Sets or clears the bits; false when nothing changed.
bool Edge(int32_t& word, int32_t bits, bool set)
{
    // Any one of the bits counts as set. With word 1 and bits 3, a call to set returns false and
    // leaves the word at 1, so pass a single flag when an exact result matters.
    const bool was = (word & bits) != 0;
    if (was == set)
        return false;
    word = set ? (word | bits) : (word & ~bits);
    return true;
}

// A repeated call with the same state stops at the edge test, so event, message and refiling
// happen once per change. The bit is already changed when the event fires, and the message is
// built afterwards, so it includes what handlers did to the word. An event number of 0 means none
// is fired.
void Attr4Setter(_OBJECT* obj, int32_t bit, bool set, int32_t onEvent, int32_t offEvent)
{
    if (!obj || !Edge(obj->lAttrs4, bit, set))
        return;
    const int32_t event = set ? onEvent : offEvent;
    if (event != 0)
        do_event_fire(obj, event, false);
    HostUpdate(obj, Msg<NETMSG_SETATTRS4>{.attrs4 = obj->lAttrs4});
    // Whether a building is a resource network node depends on bits of lAttrs4, so a change to the
    // word can move it into or out of a network.
    if (g_hooks.refileInResNetwork)
        g_hooks.refileInResNetwork(obj);
}

// An object without a group, or with an empty one, is handled as its own only member. The callback
// must leave the list intact, because the next link is read after it returns.
void ForGroupMembers(_OBJECT* obj, void (*f)(_OBJECT*, bool), bool value)
{
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    if (!list || list->lObjectCnt == 0) {
        f(obj, value);
        return;
    }
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        f(static_cast<_OBJECT*>(n->pObj), value);
}

void SetFreezeBit(_OBJECT* m, bool set)
{
    m->lCmdFlags = set ? (m->lCmdFlags | CMDFLAG_FREEZE_INTERACTION) : (m->lCmdFlags & ~CMDFLAG_FREEZE_INTERACTION);
}

// The unnamed parameter is there only to fit the callback type of ForGroupMembers. Each member is
// unlocked with a message of its own, and -1 marks it as locked by no party.
void Unlock(_OBJECT* m, bool)
{
    if (ObjIsHost())
        net_post(Msg<NETMSG_UNLOCKOBJECT>{.objNr = m->sObjNr, .uid = static_cast<int32_t>(m->uid)});
    m->sLockParty = -1;
}

// A client without the execute flag only asks the host, naming the object by the host's number.
template <int16_t Id>
bool ClientAsks(const _OBJECT* obj, bool execute, Msg<Id> msg)
{
    // True tells the caller to stop, because the request has been posted and the change is left to
    // the host. With execute set, a client falls through and carries out the change itself.
    if (!ObjIsClient() || execute)
        return false;
    msg.objNr = obj->sHostObjNr;
    msg.uid = static_cast<int32_t>(obj->uid);
    net_postImm(msg);
    return true;
}

// The host records what it did for its clients, naming the object by its own number.
template <int16_t Id>
void HostRecords(const _OBJECT* obj, Msg<Id> msg)
{
    // Does nothing on a client or outside a network game, so the setters can call it
    // unconditionally after their change. The message is queued, while a client's request goes out
    // immediately.
    if (!ObjIsHost())
        return;
    msg.objNr = obj->sObjNr;
    msg.uid = static_cast<int32_t>(obj->uid);
    net_post(msg);
}

// The menu is rebuilt only for a selected object.
void OrderMenuOf(const _OBJECT* obj)
{
    if (obj->bSelected && g_hooks.BuildOrderMenu)
        g_hooks.BuildOrderMenu();
}

} // namespace

StateSyncHooks& GetStateSyncHooks()
{
    return g_hooks;
}

bool IsSyncSnapshotOpen()
{
    return s_snapshotOpen;
}

// Drops an open snapshot without comparing, so changes made since then are not sent from it.
void ResetSyncSnapshot()
{
    s_snapshotOpen = false;
    s_snapshot = SyncSnapshot{};
}

void do_obj_syncState(int16_t kind, int32_t counterMask, _OBJECT* obj)
{
    if (!obj)
        return;
    switch (kind) {
    case SYNC_SNAPSHOT:
    case SYNC_SNAPSHOT_B:
        // A second snapshot simply replaces the first, which is why two objects cannot be between
        // snapshot and comparison at once.
        s_snapshot = Take(obj);
        s_snapshotOpen = true;
        break;
    case SYNC_COMPARE:
    case SYNC_COMPARE_B: Compare(counterMask, obj); break;
    case SYNC_FULL: FullState(obj); break;
    default: break;
    }
}

void do_obj_setBuilt(bool set, _OBJECT* obj)
{
    // Clearing fires no event, but the message and the refiling still happen.
    Attr4Setter(obj, ATTR4_BUILT, set, EVENT_BUILT, 0);
}

void do_obj_setAttr4Bit29(bool set, _OBJECT* obj)
{
    Attr4Setter(obj, ATTR4_BIT29, set, EVENT_ATTR29_ON, EVENT_ATTR29_OFF);
}

void do_obj_setGpe7State(bool set, _OBJECT* obj, int32_t value)
{
    if (!obj)
        return;
    if (set) {
        // The effect is added on every call, even with the flag already set, so a repeated call
        // passes on its new value; the event fires only when the flag turns on. Clearing an effect
        // that is not flagged does nothing.
        ObjectGpeAdd(obj, GPE_FLAG7, value, 0, 0, true);
        if (Edge(obj->lAttrs4, ATTR4_GPE7, true))
            do_event_fire(obj, EVENT_GPE7_ON, false);
    } else if (Edge(obj->lAttrs4, ATTR4_GPE7, false)) {
        ObjectGpeRemove(obj, GPE_FLAG7);
        do_event_fire(obj, EVENT_GPE7_ENDED, false);
    }
}

void do_obj_setGpe5State(bool set, _OBJECT* obj, int32_t value)
{
    // Unlike the GPE7 setter, a second call to set is ignored entirely, so a new value takes
    // effect only after the state has been cleared.
    if (!obj || !Edge(obj->lAttrs4, ATTR4_GPE5, set))
        return;
    if (set)
        ObjectGpeAdd(obj, GPE_SPEED_B, value, 35, 0, true);
    else
        ObjectGpeRemove(obj, GPE_SPEED_B);
}

void do_obj_addGpe6(_OBJECT* obj, int32_t value)
{
    if (obj)
        ObjectGpeAdd(obj, 6, value, 1, 0, true);
}

void do_obj_setGpe4State(bool set, _OBJECT* obj, int32_t count)
{
    if (!obj)
        return;
    if (!set) {
        if (Edge(obj->lAttrs4, ATTR4_GPE4, false)) {
            ObjectGpeRemove(obj, GPE_DAMAGE);
            do_event_fire(obj, EVENT_GPE4_OFF, false);
        }
        return;
    }
    // The duration comes from the settings row; the caller chooses only the strength.
    const int32_t time = g_ItemDb.getInt(ITEMDB_SETTINGS_ROW, COL_GPE4_TIME);
    if (obj->lAttrs4 & ATTR4_GPE4) {
        // The stronger effect wins. If the slot reports 5, a call with 3 or 5 changes nothing,
        // while a call with 8 removes the old effect, adds the new one and fires the on event
        // again.
        if (GpeSlotsGetValue(GPE_DAMAGE, obj->aStatusEffects) >= count)
            return;
        ObjectGpeRemove(obj, GPE_DAMAGE);
    }
    obj->lAttrs4 |= ATTR4_GPE4;
    ObjectGpeAdd(obj, GPE_DAMAGE, time, count, 2000, true);
    do_event_fire(obj, EVENT_GPE4_ON, false);
}

void do_obj_setOperationalFlag(bool set, _OBJECT* obj)
{
    if (!obj)
        return;
    int32_t word = obj->lAttrs3;
    if (!Edge(word, static_cast<int32_t>(ATTR3_OPERATIONAL), set))
        return;
    // Stored before the events fire, so their handlers already see the new state.
    obj->lAttrs3 = word;
    if (!ObjIsClient()) {
        // Clients fire neither event. Elsewhere a dead object loses the flag silently.
        if (set)
            do_event_fire(obj, EVENT_OPERATIONAL, false);
        else if (!obj->bDead)
            do_event_fire(obj, EVENT_NOT_OPERATIONAL, false);
    }
    // With a snapshot open, the comparison will report the change to lAttrs3, and a message from
    // here would repeat it. An object marked for deletion is not reported.
    if (!s_snapshotOpen && !obj->bDeleteMark)
        HostUpdate(obj, Msg<NETMSG_SETATTRS3>{
                            .attrs3 = static_cast<int32_t>(static_cast<uint32_t>(obj->lAttrs3) & kSyncedAttrs3Mask)});
}

// Works the flag out afresh from do_obj_isOperatable; calling it often is cheap in messages,
// because the setter ignores an unchanged value.
void do_obj_updateActiveFlag(_OBJECT* obj)
{
    if (obj)
        do_obj_setOperationalFlag(do_obj_isOperatable(obj), obj);
}

void do_obj_freeze(bool frozen, _OBJECT* obj)
{
    if (!obj)
        return;
    // There is no test for a change, so freezing a frozen object outside a snapshot sends the
    // message again.
    obj->lAttrs3 = frozen ? (obj->lAttrs3 | ATTR3_FROZEN) : (obj->lAttrs3 & ~ATTR3_FROZEN);
    // A frozen engine or fire is not heard working: its looped sounds let go of it.
    ObjectLaterHooks& later = GetObjectHooks().later;
    if (frozen && (obj->lCmdFlags & CMDFLAG_LOOPSOUND) && later.detachSounds)
        later.detachSounds(obj);
    if (!s_snapshotOpen)
        HostUpdate(obj, Msg<NETMSG_SETATTRS3>{
                            .attrs3 = static_cast<int32_t>(static_cast<uint32_t>(obj->lAttrs3) & kSyncedAttrs3Mask)});
}

// Activating files the object in the sector grids, and deactivating takes it out of the same ones.
// A call that changes nothing returns before the message.
void do_obj_setActive(bool active, _OBJECT* obj, bool record)
{
    if (!obj)
        return;
    SectorGridHooks& s = GetObjectHooks().sectors;
    const bool attr96 = GetObjectTypeInt(obj, COL_TYPE_SECTORS) != 0;
    if (active && (obj->lAttrs3 & ATTR3_INACTIVE)) {
        obj->lAttrs3 &= ~ATTR3_INACTIVE;
        if (s.addObject)
            s.addObject(SECTORS_PARTY, obj->sParty, obj);
        // The two membership bits stay set while the object is inactive; they are how reactivation
        // knows which optional grids to file it in again.
        if ((obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) && s.addObject)
            s.addObject(SECTORS_SHARED, obj->sParty, obj);
        if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && s.addObjectRef)
            s.addObjectRef(SECTORS_OBJECTS, obj);
        if (attr96 && s.addObject)
            s.addObject(SECTORS_TYPE, obj->sParty, obj);
    } else if (!active && !(obj->lAttrs3 & ATTR3_INACTIVE)) {
        obj->lAttrs3 |= ATTR3_INACTIVE;
        // Removal goes by the object's current party, so the party must still be the one it was
        // filed under.
        if (s.removeObject)
            s.removeObject(SECTORS_PARTY, obj->sParty, obj);
        if ((obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) && s.removeObject)
            s.removeObject(SECTORS_SHARED, obj->sParty, obj);
        if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && s.releaseObjectRef)
            s.releaseObjectRef(SECTORS_OBJECTS, obj);
        if (attr96 && s.removeObject)
            s.removeObject(SECTORS_TYPE, obj->sParty, obj);
        // An inactive object must not keep aiming, so its target is dropped along with its grid
        // entries.
        obj->hTarget.clear();
        ClearAimedOnObject(obj);
    } else {
        return;
    }
    // With record false no message is sent, and telling clients is up to the caller.
    if (record)
        HostUpdate(obj, Msg<NETMSG_SETATTRS3>{.attrs3 = obj->lAttrs3});
}

void do_obj_setLockParty(int16_t party, _OBJECT* obj)
{
    if (!obj)
        return;
    obj->sLockParty = party;
    if (ObjIsHost())
        net_post(Msg<NETMSG_LOCKOBJECT>{.objNr = obj->sObjNr, .party = party});
}

void do_obj_lockInput(bool lock, _OBJECT* obj)
{
    if (!obj)
        return;
    if (lock) {
        // The lock is requested even when interaction is already frozen; the test below skips only
        // the freezing.
        if (g_hooks.SetObjectLock)
            g_hooks.SetObjectLock(obj, kLockPartyInput);
        if (obj->lCmdFlags & CMDFLAG_FREEZE_INTERACTION)
            return;
        // One message is sent for the object passed in, although the bit is set on all members of
        // its group here.
        WriteObjectLong(obj, OBJLONG_FREEZE_INTERACTION, 1);
        ForGroupMembers(obj, SetFreezeBit, true);
        return;
    }
    // Unlocking always runs over the whole group, whether or not the freeze bit was set; the bit
    // is cleared and reported only if this object has it.
    ForGroupMembers(obj, Unlock, false);
    if (obj->lCmdFlags & CMDFLAG_FREEZE_INTERACTION) {
        WriteObjectLong(obj, OBJLONG_FREEZE_INTERACTION, 0);
        ForGroupMembers(obj, SetFreezeBit, false);
    }
}

void do_group_setFreezeInteraction(_OBJECT* obj, bool set)
{
    // Only this object's bit decides whether there is anything to do. If it already matches, the
    // other members are left as they are, so the group is expected to share one value.
    if (!obj || ((obj->lCmdFlags & CMDFLAG_FREEZE_INTERACTION) != 0) == set)
        return;
    WriteObjectLong(obj, OBJLONG_FREEZE_INTERACTION, set ? 1 : 0);
    ForGroupMembers(obj, SetFreezeBit, set);
}

void do_obj_setSiloState(int16_t value, _OBJECT* obj)
{
    if (!obj)
        return;
    obj->sSiloState = value;
    WriteObjectLong(obj, OBJLONG_SILO, value);
}

void do_obj_setActionMode(int16_t saved, _OBJECT* obj, int16_t mode, int32_t duration)
{
    if (!obj)
        return;
    // A client takes over just the mode; the saved and previous modes, the timing and the events
    // belong to the other side.
    if (ObjIsClient()) {
        obj->sActionMode = mode;
        return;
    }
    // Going to mode 0 remembers a mode: the one given, or for -1 the one now running. From mode 5,
    // a call with mode 0 and saved -1 stores 5.
    if (mode == 0)
        obj->sActionModeSaved = saved == -1 ? obj->sActionMode : saved;
    WriteObjectLong(obj, OBJLONG_ACTION_MODE, mode);
    // No event fires for an unchanged mode or for going back from 0 to the mode before it. The
    // sequence 5, 0, 5 does not fire 298 again, whereas 5, 0, 3 fires 297.
    if (mode != obj->sActionMode && (obj->sActionMode != 0 || mode != obj->sActionModePrev)) {
        int32_t event = 0;
        switch (mode) {
        case 3: event = 297; break;
        case 4: event = 302; break;
        case 5: event = 298; break;
        case 30: event = 386; break;
        case 31: event = 387; break;
        case 1010: event = 309; break;
        case 1015: event = 301; break;
        default: break;
        }
        if (event != 0)
            do_event_fire(obj, event, false);
    }
    // The old mode must be copied before it is overwritten below. The elapsed time restarts even
    // when the same mode is set again.
    obj->sActionModePrev = obj->sActionMode;
    obj->lActionModeDuration = duration;
    obj->lActionModeElapsed = 0;
    obj->sActionMode = mode;
}

void do_obj_checkOwnerCell(_OBJECT* obj)
{
    // An object without an owner, or one inside its parent, has nothing to check.
    if (!obj || !obj->hOwner.isSet() || (obj->goid & GOID_INSIDE_PARENT))
        return;
    _mrb& grid = gMapLayers.fineGrid;
    if (!grid.getData())
        return;
    // Rounding down matters left of the map edge: x = -8 gives -0.5 and so cell -1, which the
    // range test rejects. A plain cast would give cell 0 and test the wrong cell.
    const auto cx = static_cast<int32_t>(std::floor((obj->fX + static_cast<float>(obj->sOffsetX)) / 16.0f));
    const auto cy = static_cast<int32_t>(std::floor((obj->fY + static_cast<float>(obj->sOffsetY)) / 16.0f));
    if (cx < 0 || cy < 0 || cx >= gMapLayers.cellsX || cy >= gMapLayers.cellsY)
        return;
    // The owner is kept as long as the object stands on a marked cell. A missing grid or a
    // position outside the map also leaves it unchanged.
    if (grid.cell_get(cx, cy) & CELLFLAG_OWNER_MARK)
        return;
    obj->hOwner.clear();
    // Clients are told with -1, meaning no owner.
    WriteObjectLong(obj, OBJLONG_OWNER, -1);
}

void do_obj_updateExitPoint(_OBJECT* obj)
{
    // Applies to types with a nonzero producer column, and leaves the point alone while the exit
    // link is alive.
    if (!obj || GetObjectTypeInt(obj, COL_PRODUCER) == 0 || obj->hExitLink.isAlive())
        return;
    int32_t x = obj->hExitPoint[0], y = obj->hExitPoint[1];
    // The search moves x and y in place. If it fails or ends on the same point, nothing is stored
    // or sent.
    if (!do_map_findFreePos(x, y) || (x == obj->hExitPoint[0] && y == obj->hExitPoint[1]))
        return;
    // The low half of the message carries x and the high half y: x = -1 and y = 2 travel as
    // 0x0002FFFF.
    obj->hExitPoint[0] = static_cast<int16_t>(x);
    obj->hExitPoint[1] = static_cast<int16_t>(y);
    // Two 16-bit halves: a negative x must not spill into y.
    WriteObjectLong(obj, OBJLONG_EXIT,
                    static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                         static_cast<uint16_t>(x)));
}

// Mind the parameter order: y comes before the object and x after the radius. All three numbers
// have the same type, so swapped arguments still compile.
void do_obj_setGroundTarget(int16_t y, _OBJECT* obj, int16_t radius, int16_t x, bool execute)
{
    if (!obj)
        return;
    // The zero number and uid are placeholders; ClientAsks and HostRecords each fill in their own
    // copy, since client and host name the object differently.
    const Msg<NETMSG_SETGROUNDTARGET> msg{.objNr = 0, .uid = 0, .x = x, .y = y, .radius = radius};
    if (ClientAsks(obj, execute, msg))
        return;
    CCmdGroup::setPtA(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), x, y, radius);
    HostRecords(obj, msg);
}

// The parameters arrive as second, third, first, but are stored and sent as first, second, third.
// The request and recording steps are those of the ground target.
void do_obj_setGroundLine(int16_t second, _OBJECT* obj, int16_t third, int16_t first, bool execute)
{
    if (!obj)
        return;
    const Msg<NETMSG_SETGROUNDLINE> msg{.objNr = 0, .uid = 0, .first = first, .second = second, .third = third};
    if (ClientAsks(obj, execute, msg))
        return;
    CCmdGroup::setPtB(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), first, second, third);
    HostRecords(obj, msg);
}

void do_obj_setPreferredTargetGroup(_OBJECT* obj, int16_t row, bool execute)
{
    if (!obj)
        return;
    const Msg<NETMSG_SETPREFERREDTARGETGROUP> msg{.objNr = 0, .uid = 0, .row = row};
    if (ClientAsks(obj, execute, msg))
        return;
    // Fired before the new row is stored, so handlers still find the old one in the group.
    do_event_fire(obj, EVENT_PREFERRED_TARGET, false);
    if (CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership))
        g->sPreferredTargetGroup = row;
    // The menu is rebuilt after the row is stored, so that it can show the new choice.
    OrderMenuOf(obj);
    HostRecords(obj, msg);
}

void do_obj_setPreferredTarget(_OBJECT* obj, _OBJECT* target, bool execute)
{
    if (!obj)
        return;
    // The uid travels with the number to identify the target; no target is sent as number -1 with
    // uid 0, which clears the preference.
    const int32_t targetUid = target ? static_cast<int32_t>(target->uid) : 0;
    // The client names the target by the host's number, the host by its own.
    if (ClientAsks(obj, execute,
                   Msg<NETMSG_SETPREFERREDTARGET>{
                       .objNr = 0, .uid = 0, .target = target ? target->sHostObjNr : int16_t(-1), .targetUid = targetUid}))
        return;
    CCmdGroup::setPreferredTargetObject(GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), target);
    OrderMenuOf(obj);
    HostRecords(obj, Msg<NETMSG_SETPREFERREDTARGET>{
                         .objNr = 0, .uid = 0, .target = target ? target->sObjNr : int16_t(-1), .targetUid = targetUid});
}

} // namespace km
