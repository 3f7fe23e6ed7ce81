#include "units/MotionReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "objects/CmdGroups.h"
#include "objects/CmdList.h"
#include "objects/CmdProcess.h"
#include "objects/DefaultTick.h"
#include "objects/MovCmdQueue.h"
#include "objects/Object.h"
#include "objects/ObjectPath.h"
#include "objects/ObjectSet.h"
#include "objects/ObjectStore.h"
#include "objects/ObjectUtilities.h"
#include "services/GameClock.h"
#include "services/NetMsgIds.h"
#include "units/ReceiverSupport.h"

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
void QueueMovement(_OBJECT& obj, const NetMsgContext& context, int16_t opcode, uint32_t value)
{
    const int32_t offset = obj.lAccumTime + g_lFrameTicks - net_packageLateness(context);
    if (!obj.movQueue.insert(offset, opcode, value))
        NetLogPrintf("movement queue of object %d full, command %d dropped\n", obj.sObjNr, opcode);
}

void OnSetPosition(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Current();
    const float x = b::getF32(msg + 2), y = b::getF32(msg + 6);
    if (!obj)
        return;
    if (!OnMap(x) || !OnMap(y))
        return Skip(NETMSG_SETPOSITION, "position off the map for object", obj->sObjNr);
    QueueMovement(*obj, context, MOVCMD_SETX, MovCmdEntry::FromFloat(x));
    QueueMovement(*obj, context, MOVCMD_SETY, MovCmdEntry::FromFloat(y));
}

void OnSetDriveDirectionWanted(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    // Directions are steps of 32: another value is taken modulo 32.
    const int16_t direction = static_cast<int16_t>(((b::getI16(msg + 2) % 32) + 32) % 32);
    obj->sDDWantedHost = direction;
    QueueMovement(*obj, context, MOVCMD_SETDRIVEDIRECTIONWANTED, MovCmdEntry::FromFloat(direction));
}

void OnDriveToDestination(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Current()) {
        obj->ptWaypoint[0] = b::getI16(msg + 2);
        obj->ptWaypoint[1] = b::getI16(msg + 4);
        obj->sState = 3;
    }
}

void OnAimOnObject(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    const int16_t hostNr = b::getI16(msg + 2);
    if (hostNr == -1)
        return ClearAimedOnObject(obj);
    const int16_t target = net_clientObject(hostNr);
    if (target >= 0)
        SetAimedOnObjectNr(target, obj);
}

void OnSetSpeedWanted(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Current();
    const float speed = b::getF32(msg + 2);
    if (!obj)
        return;
    if (!std::isfinite(speed))
        return Skip(NETMSG_SETNORMALSPEEDWANTED, "speed not finite for object", obj->sObjNr);
    QueueMovement(*obj, context, MOVCMD_SETSPEEDWANTED, MovCmdEntry::FromFloat(speed));
}

// 531: the factor runs from its place in the frame; set at once it would speed up, or slow down,
// all the time an object processed in slices had gathered before the host changed it.
void OnSetSpeedFactor(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Current();
    const float factor = b::getF32(msg + 2);
    if (!obj)
        return;
    if (!std::isfinite(factor))
        return Skip(NETMSG_SETGPESPEEDFACTOR, "speed factor not finite for object", obj->sObjNr);
    QueueMovement(*obj, context, MOVCMD_SETSPEEDFACTOR, MovCmdEntry::FromFloat(factor));
}

void OnStopMoving(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        QueueMovement(*obj, context, MOVCMD_SETSPEEDWANTED, MovCmdEntry::FromFloat(0.0f));
}

void OnSetPositionNow(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2)) {
        const float x = b::getI16(msg + 4), y = b::getI16(msg + 6);
        obj->fX = x;
        obj->fY = y;
        obj->fFlightPos[0] = x;
        obj->fFlightPos[1] = 2.0f * y;
    }
}

void OnAddNavPoints(const NetMsgContext&, const uint8_t* msg, int32_t size)
{
    const int16_t n = b::getI16(msg + 4);
    if (n <= 0 || n > kMaxPathPoints || 4 + 8 * n > size)
        return Skip(NETMSG_ADDNAVPOINTS, "point count", n);
    _OBJECT* obj = Named(msg + 2);
    if (!obj)
        return;
    std::vector<int16_t> points(static_cast<size_t>(2 * n));
    for (int32_t i = 0; i < 2 * n; ++i) {
        const float v = b::getF32(msg + 6 + 4 * i);
        if (!OnMap(v))
            return Skip(NETMSG_ADDNAVPOINTS, "point off the map for object", obj->sObjNr);
        points[static_cast<size_t>(i)] = static_cast<int16_t>(v);
    }
    if (do_path_reserve(obj, n))
        do_path_copyPoints(obj, points.data(), n);
}

void OnCutPath(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        do_path_setSinglePoint(obj, b::getI16(msg + 6), b::getI16(msg + 8));
}

void OnFreeNavPoints(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        do_path_free(obj, false);
}

// The host measured its remaining length at the message's tick; an object processed in slices
// still stands where its last process step left it, and its gathered time moves it further along
// once it runs. The own length is therefore measured where that time brings it by the message's
// place in the frame, or the object would be pushed ahead by everything it had yet to drive.
void OnSetPathPos(const NetMsgContext& context, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    const float remaining = b::getF32(msg + 4);
    if (!obj)
        return;
    if (!std::isfinite(remaining))
        return Skip(NETMSG_SETPATHPOS, "remaining length not finite for object", obj->sObjNr);
    const int32_t at = obj->lAccumTime + g_lFrameTicks - net_packageLateness(context);
    const ObjMotion there = GetCaughtUpMotion(obj, at);
    const float ahead = do_path_getRemainingLengthFrom(obj, there.fX, there.fY, there.sPathPoints) - remaining;
    if (ahead > 0.0f)
        do_path_advance(obj, ahead);
}

void OnFreeCmdList(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (_OBJECT* obj = Named(msg + 2))
        FreeCmdList(obj);
}

void OnChangeCommand(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    if (!obj)
        return;
    const int16_t index = b::getI16(msg + 4);
    CCmdNode* node = GetCommandAt(obj, index);
    if (!node)
        return Skip(NETMSG_CHANGECOMMAND, "command index", index);
    node->sCmd = b::getI16(msg + 6);
    node->lParamX = b::getI32(msg + 8);
}

void OnSetSpeedZero(const NetMsgContext&, const uint8_t*, int32_t)
{
    if (_OBJECT* obj = Current())
        obj->fSpeed = 0.0f;
}

void OnSetParent(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Current();
    if (!obj)
        return;
    const int16_t hostNr = b::getI16(msg + 2);
    if (hostNr == -1)
        return do_obj_setParent(nullptr, obj);
    if (_OBJECT* parent = Named(msg + 2))
        do_obj_setParent(parent, obj);
}

} // namespace

void InstallMotionReceivers()
{
    net_setHandler(false, NETMSG_SETPOSITION, OnSetPosition);
    net_setHandler(false, NETMSG_SETDRIVEDIRECTIONWANTED, OnSetDriveDirectionWanted);
    net_setHandler(false, NETMSG_DRIVETODESTINATION, OnDriveToDestination);
    net_setHandler(false, NETMSG_AIMONOBJECT, OnAimOnObject);
    net_setHandler(false, NETMSG_SETNORMALSPEEDWANTED, OnSetSpeedWanted);
    net_setHandler(false, NETMSG_SPEED_0, OnSetSpeedZero);
    net_setHandler(false, NETMSG_SETGPESPEEDFACTOR, OnSetSpeedFactor);
    net_setHandler(false, NETMSG_SETPARENT, OnSetParent);
    net_setHandler(false, NETMSG_STOPMOVING, OnStopMoving);
    net_setHandler(false, NETMSG_SETPOSITION_IMM, OnSetPositionNow);
    net_setHandler(false, NETMSG_ADDNAVPOINTS, OnAddNavPoints);
    net_setHandler(false, NETMSG_CUTPATH, OnCutPath);
    net_setHandler(false, NETMSG_FREENAVPOINTS, OnFreeNavPoints);
    net_setHandler(false, NETMSG_SETPATHPOS, OnSetPathPos);
    net_setHandler(false, NETMSG_FREECMDLIST, OnFreeCmdList);
    net_setHandler(false, NETMSG_CHANGECOMMAND, OnChangeCommand);
}

} // namespace km
