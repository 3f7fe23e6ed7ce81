// "pathobject" and "probeobject": the invisible route object and probe a value owns, the path
// requests and their state, the probe's placement among static obstacles and its target rating.
#include "gamescript/ScriptVarPathProbe.h"

#include "control/CirclePush.h"
#include "gamescript/GameScriptValue.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarObjectArray.h"
#include "kmgen_lib/csb.h"
#include "objects/combat/CombatEstimates.h"
#include "objects/commands/CmdProcess.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <vector>

using km::_OBJECT;

namespace {

// Backs two script values that each hold a game object by handle: a route object, ordered to move
// so that its path can be measured, and a probe, from whose place targets are rated. Requesting or
// creating anew first marks the former object for deletion, as the destructor of the shared base
// does. The object may vanish between calls, so functions that read it go through liveObject and
// have an answer for none. A route is not ready when PathRequest returns; scripts poll
// PathGetState before they read length or points. ProbeCalcValue leaves its result in fields that
// scripts read as members.
constexpr int32_t kMobileUnitClass = 3;
constexpr int16_t COL_CLASS = 98;
constexpr int32_t kRouteTime = -20000;
constexpr int32_t kRouteOptions = 0x900;
constexpr int32_t kProbeSquare = 256;
constexpr float kProbeRadius = 32.0f;

// These are the positions of the names in registerMembers, so the two lists must change together.
enum ProbeMember : int32_t { PM_X, PM_Y, PM_VALUE, PM_BEST_OPSID, PM_BEST_GROUP };

bool IsMobileUnitType(int16_t row)
{
    return g_ItemDb.getInt(row, COL_CLASS) == kMobileUnitClass;
}

// Element 0 is the x offset and element 1 the y offset. Callers subtract them from the wanted
// point to get the position at which the object is created.
int16_t TypeOffset(int16_t row, int16_t element)
{
    return static_cast<int16_t>(g_ItemDb.getInt(row, km::COL_OFFSET, element));
}

// A packed point: x the low 16 bits, y the high 16 bits, both signed.
int32_t PackPoint(int32_t x, int32_t y)
{
    // x is masked so that the sign bits of a negative x do not overwrite y: (-1, 2) packs to
    // 0x0002FFFF.
    return static_cast<int32_t>((static_cast<uint32_t>(x) & 0xFFFFu) | (static_cast<uint32_t>(y) << 16));
}

int32_t PointX(int32_t packed)
{
    // The cast to int16_t brings the sign back: 0xFFFF becomes -1.
    return static_cast<int16_t>(static_cast<uint32_t>(packed) & 0xFFFFu);
}

int32_t PointY(int32_t packed)
{
    // The shift is unsigned and the cast restores the sign, so 0xFFFE0000 yields -2.
    return static_cast<int16_t>(static_cast<uint32_t>(packed) >> 16);
}

bool ReadHandle(km::_datastream& stream, km::CObjHandle& out)
{
    uint8_t bytes[km::CObjHandle::kStoredSize];
    if (!stream.readBlock(bytes, sizeof bytes))
        return false;
    // A number outside the main pool names no object; the rest of the record still counts.
    if (!out.read(bytes, sizeof bytes))
        out.clear();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The owned object.

CScriptVarOwnedObject::~CScriptVarOwnedObject()
{
    releaseObject();
}

_OBJECT* CScriptVarOwnedObject::liveObject() const
{
    return hObject.isAlive() ? hObject.getObject() : nullptr;
}

// Only sets the delete mark and leaves hObject as it is; a caller that makes a new object stores
// the new handle itself. Without a live object nothing happens.
void CScriptVarOwnedObject::releaseObject()
{
    if (_OBJECT* obj = liveObject())
        obj->bDeleteMark = 1;
}

int32_t CScriptVarOwnedObject::getValue() const
{
    return ScriptObjectValue(liveObject());
}

bool CScriptVarOwnedObject::setValue(int32_t value)
{
    // Only the handle changes; the object named before is not marked. From here on the destructor
    // acts on the new object.
    hObject.set(ScriptObjectOf(value));
    return true;
}

bool CScriptVarOwnedObject::setFloatValue(float value)
{
    // A float goes to lNumber and does not touch the handle, so getValue still answers with the
    // object.
    lNumber = ScriptFloatToInt(value);
    return true;
}

bool CScriptVarOwnedObject::save(km::_datastream& stream) const
{
    uint8_t bytes[km::CObjHandle::kStoredSize];
    hObject.write(bytes);
    stream.writeBlock(bytes, sizeof bytes);
    return true;
}

bool CScriptVarOwnedObject::load(km::_datastream& stream)
{
    // Read into a local first, so that a short record leaves the old handle in place.
    km::CObjHandle read;
    if (!ReadHandle(stream, read))
        return false;
    hObject = read;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The probe's members and saved form.

bool CScriptVarProbeObject::registerMembers(CScriptClassInfo* info)
{
    // One flag per name in the same order; the 1 marks fValue as the float member.
    static constexpr uint8_t kFloats[kMemberCount] = {0, 0, 1, 0, 0};
    GameScriptDefineMembers(info, {"x", "y", "fValue", "sBestOpsId", "sBestGroup"}, kFloats);
    return true;
}

int32_t CScriptVarProbeObject::getMemberValue(int32_t member) const
{
    const _OBJECT* probe = liveObject();
    // Without a live probe the stored rating reads as 0 too, although the fields still hold it.
    if (!probe)
        return 0;
    switch (member) {
    case PM_X:
        return ScriptFloatToInt(static_cast<float>(probe->sOffsetX) + probe->fX);
    case PM_Y:
        return ScriptFloatToInt(static_cast<float>(probe->sOffsetY) + probe->fY);
    case PM_VALUE:
        // The integer view of the rating; getMemberFloatValue returns it with its fraction.
        return ScriptFloatToInt(fValue);
    case PM_BEST_OPSID:
        return sBestOpsId;
    case PM_BEST_GROUP:
        return sBestGroup;
    default:
        return 0;
    }
}

float CScriptVarProbeObject::getMemberFloatValue(int32_t member) const
{
    if (member == PM_VALUE)
        return liveObject() ? fValue : 0.0f;
    // The other members pass through the integer view, so x and y come without a fraction here as
    // well.
    return static_cast<float>(getMemberValue(member));
}

bool CScriptVarProbeObject::setMemberValue(int32_t member, int32_t value)
{
    if (member != PM_X && member != PM_Y)
        return false;
    _OBJECT* probe = liveObject();
    // Writing x or y without a probe is accepted and has no effect; false is kept for members that
    // cannot be written.
    if (!probe)
        return true;
    // The offset is taken off so that reading returns what was written: x = 100 with an offset of
    // 16 stores fX = 84, and getMemberValue adds the 16 again.
    if (member == PM_X)
        probe->fX = static_cast<float>(value - probe->sOffsetX);
    else
        probe->fY = static_cast<float>(value - probe->sOffsetY);
    // The sector entries depend on the position and must follow each move, or searches by sector
    // would look for the probe in its old place.
    km::UpdateObjectSectors(probe);
    return true;
}

bool CScriptVarProbeObject::save(km::_datastream& stream) const
{
    // The handle comes first, then value, opsid and group; load must read them in this order.
    CScriptVarOwnedObject::save(stream);
    stream.writeFloat(fValue);
    stream.writeLong(sBestOpsId);
    stream.writeShort(sBestGroup);
    return true;
}

bool CScriptVarProbeObject::load(km::_datastream& stream)
{
    km::CObjHandle read;
    float value = 0.0f;
    int32_t opsId = 0;
    int16_t group = 0;
    // All four parts go into locals and are stored only when the whole record was read, so a short
    // one leaves the value unchanged.
    if (!ReadHandle(stream, read) || !stream.readFloat(value) || !stream.readLong(opsId) ||
        !stream.readShort(group))
        return false;
    hObject = read;
    fValue = value;
    sBestOpsId = opsId;
    sBestGroup = group;
    return true;
}

// ---------------------------------------------------------------------------------------------
// pathobject member functions.

namespace {

int32_t PathGetLength(CScriptVarPathObject& path)
{
    const _OBJECT* obj = path.liveObject();
    return obj ? km::do_path_getStoredLength(obj) : 0;
}

int32_t PathGetPos(CScriptVarPathObject& path, int32_t atLength)
{
    const _OBJECT* obj = path.liveObject();
    // No route object gives 0, which a script cannot tell from the point (0, 0).
    if (!obj)
        return 0;
    int32_t x = 0, y = 0;
    km::do_path_getPointAtDistance(obj, static_cast<float>(atLength), x, y);
    // Without points the routine answers INT_MAX in both, which packs to -1.
    return PackPoint(x, y);
}

GameScriptResult PathRequest(const GameScriptCall& call, CScriptVarPathObject& path, int32_t group,
                             int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // The former object is given up before the arguments are checked, so a request with a zero
    // argument serves to cancel a route.
    path.releaseObject();
    // Zero counts as not given for coordinates too, so a route cannot start or end at x = 0 or y =
    // 0.
    if (group == 0 || x1 == 0 || y1 == 0 || x2 == 0 || y2 == 0) {
        path.hObject.clear();
        return GameScriptResult::none();
    }
    const int16_t row = ScriptTypeRow(group);
    if (!IsMobileUnitType(row))
        return call.fail("path request for non mobile-unit-group: %d, get rid of that. will cause problems. ",
                         group);
    // x1 and y1 name the point the route starts from; the type's offsets turn it into the object's
    // position.
    _OBJECT* obj = km::CreateObject(
        0, row, static_cast<float>(x1 - TypeOffset(row, 0)), static_cast<float>(y1 - TypeOffset(row, 1)),
        nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
    // Stored before the null test, so a failed creation also replaces the handle of the object
    // released above.
    path.hObject.set(obj);
    if (!obj)
        return GameScriptResult::none();
    km::do_obj_setActive(false, obj, false);
    // This only gives the order. Progress shows in the pending route count and the outcome in
    // sPathPoints, both of which PathGetState reads.
    km::do_move_routeTo(obj, kRouteTime, x2, y2, 1, kRouteOptions, nullptr, nullptr);
    obj->lAttrs4 |= km::ATTR4_NO_EVENTS;
    return GameScriptResult::none();
}

int32_t PathFastCheck(int32_t from, int32_t to, int32_t group)
{
    // Needs no route object and answers at once. Both points arrive packed: 0x00200010 is x = 16,
    // y = 32.
    return km::do_map_canTravel(PointX(from), PointY(from), PointX(to), PointY(to), ScriptTypeRow(group)) ? 1
                                                                                                          : 0;
}

int32_t PathGetState(CScriptVarPathObject& path)
{
    const _OBJECT* obj = path.liveObject();
    if (!obj)
        return -1;
    // Pending requests are tested first, because a route still being searched may have no points
    // yet and would be reported as not found.
    if (km::GetPendingRouteCount(obj->sObjNr) > 0)
        return 0;
    return obj->sPathPoints > 0 ? 1 : -1;
}

// ---------------------------------------------------------------------------------------------
// probeobject member functions.

// Whether a circle of the probe's radius around (x, y) touches a static obstacle of the party in
// the square the probe would stand in.
bool TouchesStaticObstacle(int32_t x, int32_t y, int16_t row, int16_t party)
{
    // (x, y) is the probe's point and x0, y0 the corner of its square. With x = 1000 and an offset
    // of 128 the square runs from 872 to 1128.
    const int32_t x0 = x - TypeOffset(row, 0), y0 = y - TypeOffset(row, 1);
    const int32_t box[4] = {x0, y0, x0 + kProbeSquare, y0 + kProbeSquare};
    // The buffer is static, so the next call overwrites it and the function must not run on two
    // threads at once. Only the first n circles belong to the current call.
    static float circles[km::kMaxObstacleCircles][3];
    const int16_t n =
        km::CPushCircleFuncs::getStaticCircles(box, circles, km::kMaxObstacleCircles, -1, party, 1);
    const float probe[3] = {static_cast<float>(x), static_cast<float>(y), kProbeRadius};
    // Circles that merely meet, with an overlap of exactly 0, do not block the spot.
    for (int16_t i = 0; i < n; ++i)
        if (km::GetCircleOverlap(probe, circles[i]) > 0.0f)
            return true;
    return false;
}

GameScriptResult ProbeCreate(const GameScriptCall& call, CScriptVarProbeObject& probe, int32_t group,
                             int32_t party, int32_t x, int32_t y, int32_t mode)
{
    probe.releaseObject();
    const int16_t row = ScriptTypeRow(group);
    // Group 0 passes without the unit class check, whereas PathRequest treats it as a cancelled
    // request.
    if (group != 0 && !IsMobileUnitType(row))
        return call.fail(
            "probe object requested with non mobile-unit-group: %d, get rid of that. will cause problems. ",
            group);
    const int16_t sParty = ScriptTypeRow(party);
    // A blocked spot is an ordinary outcome, not a script error: the value is left without an
    // object, and its members then read as 0.
    if (TouchesStaticObstacle(x, y, row, sParty)) {
        probe.hObject.clear();
        return GameScriptResult::none();
    }
    probe.hObject.set(km::do_obj_createProbe(x - TypeOffset(row, 0), y - TypeOffset(row, 1), row, sParty,
                                             static_cast<int16_t>(mode)));
    return GameScriptResult::none();
}

float ProbeGetDmgReceiving(CScriptVarProbeObject& probe, int32_t group, int32_t flying)
{
    const _OBJECT* obj = probe.liveObject();
    // A missing probe gives 0, the same as a rating of zero, so scripts have to check for the
    // probe separately.
    return obj ? km::do_stat_rateGroup(obj, ScriptTypeRow(group), flying != 0) : 0.0f;
}

float ProbeGetDmgDealing(CScriptVarProbeObject&)
{
    return 0.0f;
}

int32_t ProbeCalcValue(CScriptVarProbeObject& probe, CScriptVarObject* unitValue, int32_t mode, float speed,
                       CScriptVarObjectArray* targetList, float involatility, float pushDx, float pushDy,
                       int32_t debug)
{
    _OBJECT* at = probe.liveObject();
    // Without a probe the stored results are left alone; they read as 0 anyway until the value has
    // a live object.
    if (!at)
        return 0;
    _OBJECT* unit = unitValue ? unitValue->liveObject() : nullptr;
    // Without a unit the results are reset, so that an earlier rating is not taken for the answer
    // to this call.
    if (!unit) {
        probe.fValue = 0.0f;
        probe.sBestGroup = 0;
        probe.sBestOpsId = 0;
        return 0;
    }
    // The list's live objects as they are now; an element without one stays in its place.
    std::vector<_OBJECT*> targets;
    // A missing list is passed on as an empty one.
    if (targetList) {
        targets.reserve(static_cast<size_t>(targetList->getCount()));
        for (int32_t i = 0; i < targetList->getCount(); ++i) {
            const CScriptVarObject* element = targetList->elementObject(i);
            targets.push_back(element ? element->liveObject() : nullptr);
        }
    }
    const km::TargetEvaluation r =
        km::do_stat_evaluateTargets(unit, mode, at, targets, speed, involatility, pushDx, pushDy, debug != 0);
    // The return value is 0 in every case; scripts get the outcome from fValue, sBestGroup and
    // sBestOpsId. The group is cut to 16 bits, the width in which save stores it.
    probe.fValue = static_cast<float>(r.value);
    probe.sBestGroup = static_cast<int16_t>(r.bestGroup);
    probe.sBestOpsId = r.bestGoid;
    return 0;
}

} // namespace

// In these bindings the last string has one entry per script argument, in the order of the C++
// parameters after the value itself, so a changed signature needs a changed string.
GAME_SCRIPT_FUNCTION(pathobject_path_getLength, PathGetLength, "()", "")
GAME_SCRIPT_FUNCTION(pathobject_path_getPos, PathGetPos, "(sAtLength)\t\t\t// returns a pt2d", "*")
GAME_SCRIPT_FUNCTION(pathobject_path_request, PathRequest, "(sGroup, x1,y1,x2,y2)", "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(pathobject_path_fastCheck, PathFastCheck,
                     "(pt2DFrom,pt2DTo,sGroup)\t\t\t// 0 ... no way there..., 1 path there...", "*,*,*")
GAME_SCRIPT_FUNCTION(pathobject_path_getState, PathGetState,
                     "()\t\t\t// 0 - in progress, 1 - path found, -1 - can't find path", "")
GAME_SCRIPT_FUNCTION(probeobject_create, ProbeCreate, "(sGroup,sParty, x,y, mode)", "*,*,*,*,*")
GAME_SCRIPT_FUNCTION(probeobject_getDmgReceiving, ProbeGetDmgReceiving, "(sGroup,bFlying)", "*,*")
GAME_SCRIPT_FUNCTION(probeobject_getDmgDealing, ProbeGetDmgDealing, "()", "")
GAME_SCRIPT_FUNCTION(probeobject_calcValue, ProbeCalcValue,
                     "(object, iMode, fSpeed, targetobjects[], fInvolatility, fLastPushForwardDx, "
                     "fLastPushForwardDy, bDebug)",
                     "object&,*,*,array.object&,*,*,*,*")
