#include "units/MotionReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/tick/DefaultTick.h"
#include "objects/motion/ObjectPath.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/record/MovCmdQueue.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "units/ReceiverSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace km {
namespace {

namespace b = km::bytes;
using receivers::Skip;
using receivers::Named;
using receivers::Current;

// The longest path a message can carry: 4 + 8 n bytes within one package.
constexpr int32_t kMaxPathPoints = 2047;

// Map coordinates travel as i16 or float; a float outside the i16 range names no place on a map.
bool OnMap(float v)
{
    return std::isfinite(v) && std::fabs(v) < 32768.0f;
}

// A movement command goes into the object's queue at its place within this frame: the frame's
// ticks less the package's lateness. The queue counts from the object's last process step, so an
// object processed in slices adds the time it gathered since then. A full queue drops it.
int32_t PlaceInFrame(const _OBJECT& obj, const NetMsgContext& context)
{
    const int64_t at = int64_t{obj.lAccumTime} + g_lFrameTicks - net_packageLateness(context);
    return static_cast<int32_t>(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX));
}

void QueueMovement(_OBJECT& obj, const NetMsgContext& context, int16_t opcode, uint32_t value)
{
    const int32_t offset = PlaceInFrame(obj, context);
    if (!obj.movQueue.insert(offset, opcode, value))
        NetLogPrintf("movement queue of object %d full, command %d dropped\n", obj.sObjNr, opcode);
}

template <int16_t Id>
using Msg = NetMsg<Id>;

void OnSetPosition(const NetMsgContext& context, const Msg<NETMSG_SETPOSITION>& m)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    if (!OnMap(m.x) || !OnMap(m.y))
        return Skip(NETMSG_SETPOSITION, "position off the map for object", obj->sObjNr);
    QueueMovement(*obj, context, MOVCMD_SETX, MovCmdEntry::FromFloat(m.x));
    QueueMovement(*obj, context, MOVCMD_SETY, MovCmdEntry::FromFloat(m.y));
}

void OnSetDriveDirectionWanted(const NetMsgContext& context, const Msg<NETMSG_SETDRIVEDIRECTIONWANTED>& m)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    // Directions are steps of 32: another value is taken modulo 32.
    const int16_t direction = static_cast<int16_t>(((m.direction % 32) + 32) % 32);
    obj->sDDWantedHost = direction;
    QueueMovement(*obj, context, MOVCMD_SETDRIVEDIRECTIONWANTED, MovCmdEntry::FromFloat(direction));
}

void OnDriveToDestination(const NetMsgContext&, const Msg<NETMSG_DRIVETODESTINATION>& m)
{
    if (_OBJECT* obj = Current()) {
        obj->ptWaypoint[0] = m.x;
        obj->ptWaypoint[1] = m.y;
        obj->sState = 3;
    }
}

void OnAimOnObject(const NetMsgContext&, const Msg<NETMSG_AIMONOBJECT>& m)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    if (m.objNr == -1)
        return ClearAimedOnObject(obj);
    const int16_t target = net_clientObject(m.objNr);
    if (target >= 0)
        SetAimedOnObjectNr(target, obj);
}

void OnSetSpeedWanted(const NetMsgContext& context, const Msg<NETMSG_SETNORMALSPEEDWANTED>& m)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    if (!std::isfinite(m.speed))
        return Skip(NETMSG_SETNORMALSPEEDWANTED, "speed not finite for object", obj->sObjNr);
    QueueMovement(*obj, context, MOVCMD_SETSPEEDWANTED, MovCmdEntry::FromFloat(m.speed));
}

// 531: the factor runs from its place in the frame; set at once it would speed up, or slow down,
// all the time an object processed in slices had gathered before the host changed it.
void OnSetSpeedFactor(const NetMsgContext& context, const Msg<NETMSG_SETGPESPEEDFACTOR>& m)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    if (!std::isfinite(m.factor))
        return Skip(NETMSG_SETGPESPEEDFACTOR, "speed factor not finite for object", obj->sObjNr);
    QueueMovement(*obj, context, MOVCMD_SETSPEEDFACTOR, MovCmdEntry::FromFloat(m.factor));
}

void OnStopMoving(const NetMsgContext& context, const Msg<NETMSG_STOPMOVING>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        QueueMovement(*obj, context, MOVCMD_SETSPEEDWANTED, MovCmdEntry::FromFloat(0.0f));
}

void OnSetPositionNow(const NetMsgContext&, const Msg<NETMSG_SETPOSITION_IMM>& m)
{
    if (_OBJECT* obj = Named(m.objNr)) {
        const float x = m.x, y = m.y;
        obj->fX = x;
        obj->fY = y;
        obj->fFlightPos[0] = x;
        obj->fFlightPos[1] = 2.0f * y;
    }
}

void OnAddNavPoints(const NetMsgContext&, const Msg<NETMSG_ADDNAVPOINTS>& m)
{
    const auto n = static_cast<int32_t>(m.points.count());
    if (n <= 0 || n > kMaxPathPoints)
        return Skip(NETMSG_ADDNAVPOINTS, "point count", n);
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    std::vector<int16_t> points(static_cast<size_t>(2 * n));
    for (int32_t i = 0; i < n; ++i) {
        const NetPathPoint p = m.points.record(static_cast<size_t>(i));
        if (!OnMap(p.x) || !OnMap(p.y))
            return Skip(NETMSG_ADDNAVPOINTS, "point off the map for object", obj->sObjNr);
        points[static_cast<size_t>(2 * i)] = static_cast<int16_t>(p.x);
        points[static_cast<size_t>(2 * i + 1)] = static_cast<int16_t>(p.y);
    }
    if (do_path_reserve(obj, n))
        do_path_copyPoints(obj, points.data(), n);
}

void OnCutPath(const NetMsgContext&, const Msg<NETMSG_CUTPATH>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        do_path_setSinglePoint(obj, m.x, m.y);
}

void OnFreeNavPoints(const NetMsgContext&, const Msg<NETMSG_FREENAVPOINTS>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        do_path_free(obj, false);
}

// The host measured its remaining length at the message's tick; an object processed in slices
// still stands where its last process step left it, and its gathered time moves it further along
// once it runs. The own length is therefore measured where that time brings it by the message's
// place in the frame, or the object would be pushed ahead by everything it had yet to drive.
void OnSetPathPos(const NetMsgContext& context, const Msg<NETMSG_SETPATHPOS>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    if (!std::isfinite(m.remaining))
        return Skip(NETMSG_SETPATHPOS, "remaining length not finite for object", obj->sObjNr);
    const int32_t at = PlaceInFrame(*obj, context);
    const ObjMotion there = GetCaughtUpMotion(obj, at);
    const float ahead = do_path_getRemainingLengthFrom(obj, there.fX, there.fY, there.sPathPoints) - m.remaining;
    if (ahead > 0.0f)
        do_path_advance(obj, ahead);
}

void OnFreeCmdList(const NetMsgContext&, const Msg<NETMSG_FREECMDLIST>& m)
{
    if (_OBJECT* obj = Named(m.objNr))
        FreeCmdList(obj);
}

void OnChangeCommand(const NetMsgContext&, const Msg<NETMSG_CHANGECOMMAND>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    CCmdNode* node = GetCommandAt(obj, m.index);
    if (!node)
        return Skip(NETMSG_CHANGECOMMAND, "command index", m.index);
    node->sCmd = m.cmd;
    node->lParamX = m.paramX;
}

void OnSetSpeedZero(const NetMsgContext&, const Msg<NETMSG_SPEED_0>&)
{
    if (_OBJECT* obj = Current())
        obj->fSpeed = 0.0f;
}

void OnSetParent(const NetMsgContext&, const Msg<NETMSG_SETPARENT>& m)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    if (m.objNr == -1)
        return do_obj_setParent(nullptr, obj);
    if (_OBJECT* parent = Named(m.objNr))
        do_obj_setParent(parent, obj);
}

} // namespace

void InstallMotionReceivers()
{
    net_on<NETMSG_SETPOSITION>(false, OnSetPosition);
    net_on<NETMSG_SETDRIVEDIRECTIONWANTED>(false, OnSetDriveDirectionWanted);
    net_on<NETMSG_DRIVETODESTINATION>(false, OnDriveToDestination);
    net_on<NETMSG_AIMONOBJECT>(false, OnAimOnObject);
    net_on<NETMSG_SETNORMALSPEEDWANTED>(false, OnSetSpeedWanted);
    net_on<NETMSG_SPEED_0>(false, OnSetSpeedZero);
    net_on<NETMSG_SETGPESPEEDFACTOR>(false, OnSetSpeedFactor);
    net_on<NETMSG_SETPARENT>(false, OnSetParent);
    net_on<NETMSG_STOPMOVING>(false, OnStopMoving);
    net_on<NETMSG_SETPOSITION_IMM>(false, OnSetPositionNow);
    net_on<NETMSG_ADDNAVPOINTS>(false, OnAddNavPoints);
    net_on<NETMSG_CUTPATH>(false, OnCutPath);
    net_on<NETMSG_FREENAVPOINTS>(false, OnFreeNavPoints);
    net_on<NETMSG_SETPATHPOS>(false, OnSetPathPos);
    net_on<NETMSG_FREECMDLIST>(false, OnFreeCmdList);
    net_on<NETMSG_CHANGECOMMAND>(false, OnChangeCommand);
}

} // namespace km
