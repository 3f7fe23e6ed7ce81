#include "units/MapAndViewReceivers.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/geometry.h"
#include "net/NetExecute.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "objects/Object.h"
#include "objects/ObjectFootprint.h"
#include "objects/ObjectUtilities.h"
#include "objects/PartyColors.h"
#include "services/NetMsgIds.h"
#include "services/ScreenState.h"
#include "units/ReceiverSupport.h"

#include <cstdint>

namespace km {
namespace {

namespace b = km::bytes;
using receivers::Named;
using receivers::Skip;

void OnPartyColoursReset(const NetMsgContext&, const uint8_t*, int32_t)
{
    for (int16_t party = 0; party < kPartyColorCount; ++party)
        do_party_setColor(false, party, g_StdPartyColors[party]);
}

// The host's writer adds 100 to the instant form's switch, so 100 itself turns the instant bars
// off; any other value is the sliding bars' switch.
void OnSetCinescope(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int16_t value = b::getI16(msg + 2);
    if (value >= 100)
        g_cinescope.bInstant = value > 100 ? 1 : 0;
    else
        g_cinescope.sDirection = value != 0 ? 1 : -1;
}

// A missile's heading: the aim point relative to the object, the drive and aim direction, and the
// direction's vector (y doubled) as its drive and its flight velocity, as the host set them.
void OnSetWeaponData(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* obj = Named(msg + 2);
    if (!obj)
        return;
    const int16_t direction = static_cast<int16_t>(((b::getI16(msg + 8) % 32) + 32) % 32);
    obj->fAimX = static_cast<float>(b::getI16(msg + 4)) - obj->fX;
    obj->fAimY2 = 2.0f * (static_cast<float>(b::getI16(msg + 6)) - obj->fY);
    obj->sDDir = obj->sADir = direction;
    obj->vDir[0] = obj->fFlightVel[0] = GetDir32Sin(direction);
    obj->vDir[1] = obj->fFlightVel[1] = 2.0f * GetDir32Cos(direction);
}

// The grid itself: the setter a level runs would send the message back.
void OnSetBuildGrid(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int32_t x = b::getI32(msg + 2), y = b::getI32(msg + 6);
    if (x < 0 || y < 0)
        return Skip(NETMSG_SETBUILDGRID, "position off the map at x", x);
    _mrb* grid = GetOpsIdGrid();
    if (!grid)
        return Skip(NETMSG_SETBUILDGRID, "no build grid for placement id", b::getI16(msg + 10));
    grid->cell_set(x / kOpsIdCellWidth, y / kOpsIdCellHeight, static_cast<uint16_t>(b::getI16(msg + 10)));
}

// 600 and 601: the rectangle (clipped to the map) or, with -1 for the cell, the named object's
// footprint; -1 names no object.
void OnCollisionMap(int16_t id, const uint8_t* msg)
{
    const int16_t hostNr = b::getI16(msg + 2);
    _OBJECT* obj = nullptr;
    if (hostNr != -1 && !(obj = Named(msg + 2)))
        return;
    const int32_t value = b::getI32(msg + 4);
    const int16_t x = b::getI16(msg + 8), y = b::getI16(msg + 10), w = b::getI16(msg + 12), h = b::getI16(msg + 14);
    const bool footprint = x == -1 && y == -1;
    if (footprint && !obj)
        return Skip(id, "footprint without an object, cell", x);
    if (!footprint && (w <= 0 || h <= 0))
        return Skip(id, "rectangle of width", w);
    if (id == NETMSG_ORCOLLISIONMAP)
        OrCollisionMap(x, y, obj, value, w, h);
    else
        AndCollisionMap(x, obj, y, value, w, h);
}

void OnEffectHeight(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    _OBJECT* effect = receivers::LastEffectObject();
    if (!effect)
        return Skip(NETMSG_LOBJ_SETOBJHEIGHT, "no effect object for height", b::getI16(msg + 2));
    effect->sObjHeight = b::getI16(msg + 2);
    effect->fHeight = static_cast<float>(effect->sObjHeight);
}

// A replay's view: the recording client's scroll position, never a live host's.
void OnSetScrollPos(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const int32_t x = b::getI32(msg + 2), y = b::getI32(msg + 6);
    if (!css_isReplaying())
        return Skip(NETMSG_SETSCROLLPOS, "outside a replay's playback, x", x);
    if (x < 0 || y < 0)
        return Skip(NETMSG_SETSCROLLPOS, "position off the map at x", x);
    CameraPositionX = x;
    CameraPositionY = y;
}

// Messages no machine acts on: the shock wave, and the two command-node forms whose nodes a
// client makes and frees unused.
void Unused(const NetMsgContext&, const uint8_t*, int32_t) {}

} // namespace

void InstallMapAndViewReceivers()
{
    net_setHandler(false, NETMSG_PARTYCOLORSRESET, OnPartyColoursReset);
    net_setHandler(false, NETMSG_SETCINESCOPE, OnSetCinescope);
    net_setHandler(false, NETMSG_SETWEAPONDATA, OnSetWeaponData);
    net_setHandler(false, NETMSG_SETBUILDGRID, OnSetBuildGrid);
    net_setHandler(false, NETMSG_ORCOLLISIONMAP,
                   [](const NetMsgContext&, const uint8_t* msg, int32_t) { OnCollisionMap(NETMSG_ORCOLLISIONMAP, msg); });
    net_setHandler(false, NETMSG_ANDCOLLISIONMAP, [](const NetMsgContext&, const uint8_t* msg, int32_t) {
        OnCollisionMap(NETMSG_ANDCOLLISIONMAP, msg);
    });
    net_setHandler(false, NETMSG_LOBJ_SETOBJHEIGHT, OnEffectHeight);
    net_setHandler(false, NETMSG_SETSCROLLPOS, OnSetScrollPos);
    net_setHandler(false, NETMSG_ADDSHOCKWAVE, Unused);
    net_setHandler(false, NETMSG_ADDCOMMANDTOLIST_DEI, Unused);
    net_setHandler(false, NETMSG_INSERTASAPCOMMANDINTOLIST, Unused);
}

} // namespace km
