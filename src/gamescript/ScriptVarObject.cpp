// "object": the token form of objects in script values, following the leader, the 28 members
// with their network records, and the saved form.
#include "gamescript/ScriptVarObject.h"

#include "gamescript/GameScriptValue.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/csb.h"
#include "net/NetMessages.h"
#include "objects/combat/Damage.h"
#include "objects/ops/GroupQueries.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/store/SquadWords.h"
#include "objects/ops/StateSync.h"
#include "gamescript/GameScriptServices.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <algorithm>
#include <cmath>

using km::_OBJECT;

namespace {

// Token bits that name the pool: every token has one of them, no other script number needs to.
constexpr uint32_t kTokenPoolBits = 0x6000u;

// The values are positions in the name list of registerMembers, counted from 0, so both must keep
// the same order. The five M_SQ_ entries must also stay together and in the order of the squad
// words, because the word's index is computed as the distance from M_SQ_IMPULSE.
enum Member : int32_t {
    M_DRIVE_DIRECTION,
    M_AIM_DIRECTION,
    M_X,
    M_Y,
    M_ANIM_CNT,
    M_OPS_ID,
    M_PARTY,
    M_GROUP,
    M_ATTRIBS3,
    M_SELECTED,
    M_ENERGY,
    M_LOCKED_FOR_THREAD,
    M_SORT_VALUE,
    M_UNIQUE_ID,
    M_OBJ_NR,
    M_COLOR,
    M_ACTIVE,
    M_TARGET_OBJECT,
    M_FIRST_SQUAD_GROUP_OBJECT,
    M_FORMATION_LEADER,
    M_DEST_X,
    M_DEST_Y,
    M_SQ_IMPULSE,
    M_SQ_BATTLE_ZONE,
    M_SQ_STATE,
    M_SQ_PRIORITY,
    M_SQ_PURPOSE,
    M_SQUAD_GROUP,
};

// Tests by address whether the object lies in the first kMainObjects entries of the object array.
// Null and objects of other pools fail, which keeps them out of script values.
bool IsMain(const _OBJECT* obj)
{
    return obj && obj >= km::gObjectArray && obj < km::gObjectArray + km::kMainObjects;
}

// fX is relative to the object's offset, and scripts see the sum: offset 100 and fX 20 read as
// 120. The setter for "x" subtracts the same offset, so the two must stay in step.
int32_t MapX(const _OBJECT* obj)
{
    return ScriptFloatToInt(static_cast<float>(obj->sOffsetX) + obj->fX);
}

int32_t MapY(const _OBJECT* obj)
{
    return ScriptFloatToInt(static_cast<float>(obj->sOffsetY) + obj->fY);
}

// The path's destination (its first stored point; the points are walked from the last).
int32_t DestX(const _OBJECT* obj)
{
    return obj->sPathPoints > 0 && obj->aPathPoints ? obj->aPathPoints[0] : MapX(obj);
}

// Coordinates are stored in pairs, so index 1 is the y of the same point whose x DestX takes. An
// object without a path is its own destination.
int32_t DestY(const _OBJECT* obj)
{
    return obj->sPathPoints > 0 && obj->aPathPoints ? obj->aPathPoints[1] : MapY(obj);
}

// Takes the first member in the group's order that is not dead and whose type is the group's main
// one. Members of other types are passed over, and the result is null when none fits.
_OBJECT* FirstSquadGroupObject(_OBJECT* obj)
{
    const int16_t mainGroup = km::do_group_getMainGroup(obj);
    for (_OBJECT* member : km::GroupMembers(obj))
        if (!member->bDead && member->sGroup == mainGroup)
            return member;
    return nullptr;
}

// One state message of the object as its own update group.
template <int16_t Id>
void RecordHostObjUpdate(const _OBJECT* obj, const NetMsg<Id>& msg)
{
    // The state message itself carries no object number, so the message naming the object has to
    // go out directly before it.
    net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
    net_post(msg);
}

// Directions index tables of 32 entries.
int16_t Direction(int32_t value)
{
    // Keeps the low five bits, so values wrap around in both directions: 33 becomes 1 and -1
    // becomes 31.
    return static_cast<int16_t>(value & 31);
}

// Gives back false so that a setter can raise the error and refuse the write in one return
// statement.
bool ReadOnly(const char* text)
{
    ScriptRaiseError("%s", text);
    return false;
}

} // namespace

// The flag is added only to a real token. No object is therefore plain 0, and a script's test for
// zero works whether or not the value follows its leader.
int32_t ScriptObjectValue(const _OBJECT* obj, bool followLeader)
{
    const uint32_t token = km::ObjectToScriptToken(obj);
    if (!token)
        return 0;
    return static_cast<int32_t>(followLeader ? token | km::kScriptTokenFollowLeader : token);
}

// The flag is no part of the token and has to be removed before the lookup. Objects outside the
// main pool come back as null, just like a token that names nothing.
_OBJECT* ScriptObjectOf(int32_t value)
{
    const uint32_t token = static_cast<uint32_t>(value) & ~km::kScriptTokenFollowLeader;
    if (!token)
        return nullptr;
    _OBJECT* obj = km::ScriptTokenToObject(token);
    return IsMain(obj) ? obj : nullptr;
}

// Looks at the form only: 0 is accepted as no object, while a plain number such as 5 has no pool
// bit and is refused. A token that passes may still name an object that is gone.
bool IsScriptObjectToken(int32_t value)
{
    const uint32_t token = static_cast<uint32_t>(value) & ~km::kScriptTokenFollowLeader;
    return token == 0 || (token & kTokenPoolBits) != 0;
}

bool CScriptVarObject::registerMembers(CScriptClassInfo* info)
{
    GameScriptDefineMembers(info, {"sDriveDirection",
                                   "sAimDirection",
                                   "x",
                                   "y",
                                   "sAnimCnt",
                                   "sOpsId",
                                   "sParty",
                                   "sGroup",
                                   "lObjAttribs3",
                                   "bSelected",
                                   "sEnergy",
                                   "lLockedForThreadId",
                                   "lSortValue",
                                   "lUniqueId",
                                   "sObjNr",
                                   "lColor",
                                   "bActive",
                                   "targetObject",
                                   "firstSquadGroupObject",
                                   "oFormationLeader",
                                   "sMostProbableDestX",
                                   "sMostProbableDestY",
                                   "sq_iImpulseId",
                                   "sq_iBattleZoneId",
                                   "sq_iState",
                                   "sq_iPriority",
                                   "sq_iPurpose",
                                   "sSquadGroup"});
    return true;
}

CScriptVarObject::~CScriptVarObject()
{
    bPointToLeader = false;
    lLeaderGoid = -1;
}

// Called before each use of the live object. While the handle still points to the object with the
// remembered id, nothing happens; otherwise the id is looked up again and the handle moved to
// whichever object now carries it. When no object has the id, the handle stays as it was.
void CScriptVarObject::followLeader() const
{
    if (!bPointToLeader)
        return;
    const _OBJECT* current = hObject.getObject();
    // The inside-parent bit is masked here as in setObject, so that a change of that bit alone
    // does not look like a change of leader.
    if (current && (current->goid & ~km::GOID_INSIDE_PARENT) == lLeaderGoid)
        return;
    if (_OBJECT* leader = km::gObjectUidMap.getObject(lLeaderGoid))
        hObject.set(leader);
}

// The leader has to be followed first, or the handle could be judged by an object that has already
// passed the role on.
_OBJECT* CScriptVarObject::liveObject() const
{
    followLeader();
    return hObject.getAliveObject();
}

// Reads are more lenient than writes: an object that is dead or marked for deletion still gives
// its members as long as the handle finds it. The fallback needs no followLeader of its own, since
// liveObject has just run it.
_OBJECT* CScriptVarObject::readableObject() const
{
    if (_OBJECT* obj = liveObject())
        return obj;
    _OBJECT* obj = hObject.getObject();
    return obj && (obj->bDead || obj->bDeleteMark) ? obj : nullptr;
}

// The flag is stored even for an empty value. The id goes to -1 together with the handle, so no
// earlier leader remains to be looked up.
void CScriptVarObject::setObject(const _OBJECT* obj, bool followLeaderFlag)
{
    bPointToLeader = followLeaderFlag;
    if (!IsMain(obj)) {
        hObject.clear();
        lLeaderGoid = -1;
        return;
    }
    hObject.set(obj);
    lLeaderGoid = obj->goid & ~km::GOID_INSIDE_PARENT;
}

// A dead object reads as 0 here although its members can still be read, so a script can test the
// value itself to learn whether the object lives.
int32_t CScriptVarObject::getValue() const
{
    return ScriptObjectValue(liveObject(), bPointToLeader);
}

// A number without token form, or a token of an object outside the main pool, raises an error and
// leaves the old reference in place. Zero and stale tokens are accepted and empty the value.
bool CScriptVarObject::setValue(int32_t value)
{
    if (!IsScriptObjectToken(value)) {
        ScriptRaiseError("invalid object assignment. object o = 0x%08X.", static_cast<uint32_t>(value));
        return false;
    }
    const bool follow = (static_cast<uint32_t>(value) & km::kScriptTokenFollowLeader) != 0;
    const uint32_t token = static_cast<uint32_t>(value) & ~km::kScriptTokenFollowLeader;
    _OBJECT* obj = token ? km::ScriptTokenToObject(token) : nullptr;
    if (obj && !IsMain(obj)) {
        // Markers and interface objects are no game objects a script may hold.
        ScriptRaiseError("invalid object assignment. object o = 0x%08X.", static_cast<uint32_t>(value));
        return false;
    }
    // A stale token names no object.
    setObject(obj, follow);
    return true;
}

bool CScriptVarObject::setFloatValue(float value)
{
    lNumber = ScriptFloatToInt(value);
    return true;
}

// No readable object and a member number out of range both read as 0, without an error.
int32_t CScriptVarObject::getMemberValue(int32_t member) const
{
    _OBJECT* obj = readableObject();
    if (!obj || member < 0 || member >= kMemberCount)
        return 0;
    const km::CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup;
    switch (member) {
    case M_DRIVE_DIRECTION:
        return obj->sDDir;
    case M_AIM_DIRECTION:
        return obj->sADir;
    case M_X:
        return MapX(obj);
    case M_Y:
        return MapY(obj);
    case M_ANIM_CNT:
        return obj->sAnimFrame;
    case M_OPS_ID:
        // The id is given as stored, with the inside-parent bit, unlike the masked one kept in
        // lLeaderGoid.
        return obj->goid;
    case M_PARTY:
        return obj->sParty;
    case M_GROUP:
        return obj->sGroup;
    case M_ATTRIBS3:
        return obj->lAttrs3;
    case M_SELECTED:
        return obj->bSelected;
    case M_ENERGY:
        return obj->usEnergy;
    case M_LOCKED_FOR_THREAD:
        return static_cast<int32_t>(obj->pCmdOwner);
    case M_SORT_VALUE:
        return obj->lSortScore;
    case M_UNIQUE_ID:
        return static_cast<int32_t>(obj->uid);
    case M_OBJ_NR:
        return obj->sObjNr;
    case M_COLOR:
        return static_cast<int32_t>(obj->clrOverride);
    case M_ACTIVE:
        return (obj->lAttrs3 & km::ATTR3_INACTIVE) ? 0 : 1;
    case M_TARGET_OBJECT:
        return ScriptObjectValue(obj->hAimedOn.getObject());
    case M_FIRST_SQUAD_GROUP_OBJECT:
        return ScriptObjectValue(FirstSquadGroupObject(obj));
    case M_FORMATION_LEADER: {
        const auto& leader = GetGameScriptServices().objects.formationLeader;
        // The query is supplied from outside and may not be set; calling it then would fail, so
        // the gap is reported and the script gets no object.
        if (!leader) {
            GameScriptServiceMissing("object.oFormationLeader", "the formation leader query");
            return 0;
        }
        return ScriptObjectValue(leader(obj));
    }
    case M_DEST_X:
        return DestX(obj);
    case M_DEST_Y:
        return DestY(obj);
    case M_SQ_IMPULSE:
    case M_SQ_BATTLE_ZONE:
    case M_SQ_STATE:
    case M_SQ_PRIORITY:
    case M_SQ_PURPOSE:
        // M_SQ_STATE, for example, lies two after M_SQ_IMPULSE and so reads word 2.
        return km::GetSquadWords(group)[static_cast<size_t>(member - M_SQ_IMPULSE)];
    case M_SQUAD_GROUP:
        return km::do_group_getMainGroup(obj);
    default:
        return 0;
    }
}

// Writing to an empty or dead object, or to an unknown member, does nothing and still counts as
// success, so the script carries on. False comes only from ReadOnly, along with its error.
bool CScriptVarObject::setMemberValue(int32_t member, int32_t value)
{
    _OBJECT* obj = liveObject();
    if (!obj || member < 0 || member >= kMemberCount)
        return true;
    // Only the host announces changes; elsewhere the same write stays local.
    const bool host = km::ObjIsHost();
    switch (member) {
    case M_DRIVE_DIRECTION:
        obj->sDDir = Direction(value);
        break;
    case M_AIM_DIRECTION:
        obj->sADir = Direction(value);
        break;
    case M_X:
        // Turns the map coordinate back into one relative to the offset: 120 with an offset of 100
        // stores 20. The sectors are updated afterwards because they depend on the new position.
        obj->fX = static_cast<float>(value) - static_cast<float>(obj->sOffsetX);
        km::UpdateObjectSectors(obj);
        break;
    case M_Y:
        obj->fY = static_cast<float>(value) - static_cast<float>(obj->sOffsetY);
        km::UpdateObjectSectors(obj);
        break;
    case M_ANIM_CNT:
        obj->sAnimFrame = static_cast<int16_t>(value);
        break;
    case M_OPS_ID:
        return ReadOnly("object.sOpsId can't be set (readonly).");
    case M_PARTY:
        return ReadOnly("object.sParty can't be set (readonly). Use object[].cmdGroupSetParty instead...");
    case M_GROUP:
        // A row outside the data base would index past every type table.
        if (value < 0 || value >= g_ItemDb.getRowCount()) {
            log_printf("[W] object.sGroup: type row %d is not in the item data base; not stored\n", value);
            break;
        }
        obj->sGroup = static_cast<int16_t>(value);
        break;
    case M_ATTRIBS3: {
        // Exclusive or leaves the bits that differ: 5 (0101) replaced by 6 (0110) gives 3 (0011).
        // A message goes out only if one of the sent bits is among them, and it then carries the
        // state of all sent bits, not just the changed ones.
        const uint32_t changed = static_cast<uint32_t>(obj->lAttrs3 ^ value);
        obj->lAttrs3 = value;
        if (host && (changed & kSentAttrs3)) {
            RecordHostObjUpdate(obj, NetMsg<NETMSG_SETATTRS3>{
                                         .attrs3 = static_cast<int32_t>(static_cast<uint32_t>(value) & kSentAttrs3)});
        }
        break;
    }
    case M_SELECTED:
        obj->bSelected = value;
        break;
    case M_ENERGY: {
        // The energy is 16 bits wide: more would wrap to a small value.
        const auto energy = static_cast<uint16_t>(std::clamp(value, 0, 65535));
        obj->usEnergy = energy;
        if (host) {
            RecordHostObjUpdate(obj, NetMsg<NETMSG_SETENERGY>{.energy = static_cast<uint16_t>(energy)});
        }
        // Comes last, so that the new energy is stored and its message posted before the check
        // acts on it.
        km::do_obj_checkDestroyed(obj);
        break;
    }
    case M_LOCKED_FOR_THREAD:
        obj->pCmdOwner = static_cast<uint32_t>(value);
        break;
    case M_SORT_VALUE:
        obj->lSortScore = value;
        break;
    // These two are ignored without an error, unlike the read-only members that go through
    // ReadOnly.
    case M_UNIQUE_ID:
    case M_OBJ_NR:
        break;
    case M_COLOR:
        // Writing the colour it already has posts no message, so a script may set it repeatedly at
        // no network cost.
        if (obj->clrOverride == static_cast<uint32_t>(value))
            break;
        obj->clrOverride = static_cast<uint32_t>(value);
        if (host) {
            // This message has the object number in itself and so needs no HOSTOBJUPDATE in front.
            net_post(NetMsg<NETMSG_SETOBJECTLONG>{.objNr = obj->sObjNr, .slot = 0, .value = value});
        }
        break;
    case M_ACTIVE: {
        const bool active = (obj->lAttrs3 & km::ATTR3_INACTIVE) == 0;
        // Both sides are compared as truth values, so writing 5 to an active object changes
        // nothing. A real change goes through do_obj_setActive instead of flipping the attribute
        // bit here.
        if (active != (value != 0))
            km::do_obj_setActive(value != 0, obj, true);
        break;
    }
    case M_TARGET_OBJECT:
        return ReadOnly("object.targetObject can't be set (readonly).");
    case M_FIRST_SQUAD_GROUP_OBJECT:
        return ReadOnly("object.firstSquadGroupObject can't be set (readonly).");
    case M_FORMATION_LEADER:
        return ReadOnly("object.oFormationLeader can't be set (readonly).");
    case M_DEST_X:
    case M_DEST_Y:
        return ReadOnly("object.sMostProbableDestX/Y can't be set (readonly).");
    case M_SQ_IMPULSE:
    case M_SQ_BATTLE_ZONE:
    case M_SQ_STATE:
    case M_SQ_PRIORITY:
    case M_SQ_PURPOSE:
        // The words belong to the command group, not the object, so the value is also read through
        // the other objects of that group. An object without a group gets one here, whereas
        // reading never creates one.
        km::SetSquadWord(km::GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership), member - M_SQ_IMPULSE, value);
        break;
    case M_SQUAD_GROUP:
        return ReadOnly("object.sSquadGroup can't be set (readonly).");
    default:
        break;
    }
    return true;
}

// Writes the handle as a block of fixed size and then the flag; load relies on exactly this order
// and size.
bool CScriptVarObject::save(km::_datastream& stream) const
{
    uint8_t handle[km::CObjHandle::kStoredSize];
    hObject.write(handle);
    stream.writeBlock(handle, sizeof handle);
    stream.writeBool(bPointToLeader);
    return true;
}

bool CScriptVarObject::load(km::_datastream& stream)
{
    uint8_t handle[km::CObjHandle::kStoredSize];
    bool flag = false;
    if (!stream.readBlock(handle, sizeof handle) || !stream.readBool(flag))
        return false;
    // The handle is decoded into a local first, so data that is cut short or refused leaves the
    // current reference and flag untouched.
    km::CObjHandle read;
    if (!read.read(handle, sizeof handle))
        return false;
    hObject = read;
    bPointToLeader = flag;
    return true;
}
