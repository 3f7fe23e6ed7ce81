#include "units/MapAndViewReceivers.h"

#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/geometry.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "objects/record/Object.h"
#include "objects/queries/ObjectFootprint.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/PartyColors.h"
#include "services/NetMsgIds.h"
#include "services/ScreenState.h"
#include "units/ReceiverSupport.h"

#include <cstdint>

namespace km {
namespace {

using receivers::Named;
using receivers::Skip;

template <int16_t Id>
using Msg = NetMsg<Id>;

void OnPartyColoursReset(const NetMsgContext&, const Msg<NETMSG_PARTYCOLORSRESET>&)
{
    for (int16_t party = 0; party < kPartyColorCount; ++party)
        do_party_setColor(false, party, g_StdPartyColors[party]);
}

// The host's writer adds 100 to the instant form's switch, so 100 itself turns the instant bars
// off; any other value is the sliding bars' switch.
void OnSetCinescope(const NetMsgContext&, const Msg<NETMSG_SETCINESCOPE>& m)
{
    const int16_t value = m.value;
    if (value >= 100)
        g_cinescope.bInstant = value > 100 ? 1 : 0;
    else
        g_cinescope.sDirection = value != 0 ? 1 : -1;
}

// A missile's heading: the aim point relative to the object, the drive and aim direction, and the
// direction's vector (y doubled) as its drive and its flight velocity, as the host set them.
void OnSetWeaponData(const NetMsgContext&, const Msg<NETMSG_SETWEAPONDATA>& m)
{
    _OBJECT* obj = Named(m.objNr);
    if (!obj)
        return;
    const int16_t direction = static_cast<int16_t>(((m.direction % 32) + 32) % 32);
    obj->fAimX = static_cast<float>(m.x) - obj->fX;
    obj->fAimY2 = 2.0f * (static_cast<float>(m.y) - obj->fY);
    obj->sDDir = obj->sADir = direction;
    obj->vDir[0] = obj->fFlightVel[0] = GetDir32Sin(direction);
    obj->vDir[1] = obj->fFlightVel[1] = 2.0f * GetDir32Cos(direction);
}

// The grid itself: the setter a level runs would send the message back.
void OnSetBuildGrid(const NetMsgContext&, const Msg<NETMSG_SETBUILDGRID>& m)
{
    if (m.x < 0 || m.y < 0)
        return Skip(NETMSG_SETBUILDGRID, "position off the map at x", m.x);
    _mrb* grid = GetOpsIdGrid();
    if (!grid)
        return Skip(NETMSG_SETBUILDGRID, "no build grid for placement id", m.placement);
    grid->cell_set(m.x / kOpsIdCellWidth, m.y / kOpsIdCellHeight, static_cast<uint16_t>(m.placement));
}

// 600 and 601: the rectangle (clipped to the map) or, with -1 for the cell, the named object's
// footprint; -1 names no object.
template <int16_t Id>
void OnCollisionMap(const NetMsgContext&, const Msg<Id>& m)
{
    _OBJECT* obj = nullptr;
    if (m.objNr != -1 && !(obj = Named(m.objNr)))
        return;
    const bool footprint = m.x == -1 && m.y == -1;
    if (footprint && !obj)
        return Skip(Id, "footprint without an object, cell", m.x);
    if (!footprint && (m.w <= 0 || m.h <= 0))
        return Skip(Id, "rectangle of width", m.w);
    if (Id == NETMSG_ORCOLLISIONMAP)
        OrCollisionMap(m.x, m.y, obj, m.value, m.w, m.h);
    else
        AndCollisionMap(m.x, obj, m.y, m.value, m.w, m.h);
}

void OnEffectHeight(const NetMsgContext&, const Msg<NETMSG_LOBJ_SETOBJHEIGHT>& m)
{
    _OBJECT* effect = receivers::LastEffectObject();
    if (!effect)
        return Skip(NETMSG_LOBJ_SETOBJHEIGHT, "no effect object for height", m.height);
    effect->sObjHeight = m.height;
    effect->fHeight = static_cast<float>(effect->sObjHeight);
}

// A replay's view: the recording client's scroll position, never a live host's.
void OnSetScrollPos(const NetMsgContext&, const Msg<NETMSG_SETSCROLLPOS>& m)
{
    const int32_t x = m.x, y = m.y;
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
    net_on<NETMSG_PARTYCOLORSRESET>(false, OnPartyColoursReset);
    net_on<NETMSG_SETCINESCOPE>(false, OnSetCinescope);
    net_on<NETMSG_SETWEAPONDATA>(false, OnSetWeaponData);
    net_on<NETMSG_SETBUILDGRID>(false, OnSetBuildGrid);
    net_on<NETMSG_ORCOLLISIONMAP>(false, OnCollisionMap<NETMSG_ORCOLLISIONMAP>);
    net_on<NETMSG_ANDCOLLISIONMAP>(false, OnCollisionMap<NETMSG_ANDCOLLISIONMAP>);
    net_on<NETMSG_LOBJ_SETOBJHEIGHT>(false, OnEffectHeight);
    net_on<NETMSG_SETSCROLLPOS>(false, OnSetScrollPos);
    net_setHandler(false, NETMSG_ADDSHOCKWAVE, Unused);
    net_setHandler(false, NETMSG_ADDCOMMANDTOLIST_DEI, Unused);
    net_setHandler(false, NETMSG_INSERTASAPCOMMANDINTOLIST, Unused);
}

} // namespace km
