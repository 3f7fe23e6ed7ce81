// The default object operations: removal, placement, flags, geometry, fades, animation channels,
// clusters, micro AI and predicates.
#include "objects/ops/ObjectOps.h"

#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "net/NetMessages.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdProcess.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/MouseInput.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace km {

namespace {

// One shared table, handed out by reference through GetObjectOpsHooks. Entries may be unset, so
// each is tested before it is called.
ObjectOpsHooks g_hooks;
// The objects whose kill is running: a passenger carrying its own carrier is not killed twice.
std::vector<const _OBJECT*> s_killing;

// Lets do_obj_kill and KillPassengers recognise an object whose kill has started but which may not
// be marked dead yet.
bool BeingKilled(const _OBJECT* obj)
{
    return std::find(s_killing.begin(), s_killing.end(), obj) != s_killing.end();
}

constexpr float kIsoHeight = 1.176f;
constexpr int16_t COL_SCREEN_MARGIN = 395;
// The smallest side of the square given to an object that is not selectable and has a tiny sSize.
constexpr int32_t kMinScreenSquare = 10;
// The slot number that tells the receiver of NETMSG_SETOBJECTLONG that the value is a packed
// position.
constexpr uint8_t OBJLONG_POSITION = 7;
constexpr int32_t EVENT_GPE4_OFF = 458;
constexpr int32_t EVENT_FORMATION_RESET = 456;
constexpr int32_t CMDGROUP_MEMBER_LEFT = 1 << 2;
constexpr int32_t ATTR3_BIT8 = 1 << 8;
constexpr int16_t COL_FOG_FADE_OFF = 524;
constexpr int16_t COL_RACE = 355;
constexpr int16_t COL_MODULE_TARGET = 352;
constexpr int32_t kEngagedMs = 8000;

// Gates the work of the simulating side. Sending messages is gated by ObjIsHost instead, so the
// two tests are not interchangeable.
bool HostSide()
{
    return !ObjIsClient();
}

// An empty list falls back to the object itself, just like a missing one. The next node is read
// after f returns, so f must not remove the current member from the list.
void ForGroup(const _OBJECT* obj, const std::function<void(_OBJECT*)>& f)
{
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    if (!list || list->lObjectCnt == 0) {
        f(const_cast<_OBJECT*>(obj));
        return;
    }
    for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
        f(static_cast<_OBJECT*>(n->pObj));
}

void LeaveGroup(_OBJECT* obj, bool& rememberList, CObjectList*& remembered)
{
    CCmdGroupMembership& m = obj->cmdGroupMembership;
    CObjectList* list = m.pCmdGroupList;
    const auto& first = g_hooks.do_obj_isFirstSquadObject;
    // Decided before anything is removed, because removal changes who comes first. Only the first
    // object of a squad of two or more causes the formation reset later in the kill.
    rememberList = list && list->lObjectCnt >= 2 && first && first(obj);
    remembered = rememberList ? list : nullptr;
    if (m.pCmdGroup)
        CCmdGroup::removeMember(m.pCmdGroup, obj); // hands the main role on while the list holds it
    if (list && list->contains(obj)) {
        // A list that frees itself when empty goes with its last member: nothing reads it then.
        const bool freesItself = list->lObjectCnt == 1 && (list->flags & CObjectList::FreeWhenEmpty);
        list->remove(obj);
        if (freesItself) {
            list = nullptr;
            m.pCmdGroupList = nullptr;
        }
    }
    if (m.pCmdGroup) {
        // The last member takes the record with it; otherwise the record lives on for the others
        // and is merely adjusted.
        if (!list || list->lObjectCnt == 0) {
            ReleaseCmdGroup(&m);
        } else {
            if (obj->lAttrs3 & ATTR3_KEEP_GROUP_BIT2)
                m.pCmdGroup->lAttrs |= CMDGROUP_MEMBER_LEFT;
            // The mode bits must be cleared while this object still points at the record:
            // do_cg_clearModeBits goes through GetOrCreateCmdGroup and would otherwise work on a
            // different one.
            if (GetObjectTypeInt(obj, COL_GROUP_LEADER) != 0) {
                m.pCmdGroup->lAttrs &= ~CMDGROUP_LEADER;
                if (const auto& clearModeBits = GetObjectHooks().cmds.do_cg_clearModeBits)
                    clearModeBits(obj);
            }
            // The record stays with the others; the release at the end of the kill must not
            // count this member out a second time.
            m.pCmdGroup = nullptr;
        }
    }
    // The command list is freed only when nobody is left in the group; in other cases do_obj_kill
    // just drops this object's pointer to it.
    if (m.pCmdList && (!list || list->lObjectCnt == 0))
        FreeCmdList(obj);
}

void LeaveGrids(_OBJECT* obj)
{
    SectorGridHooks& s = GetObjectHooks().sectors;
    // Each attribute bit records that the object is entered in that grid, so removal is asked for
    // only where it was entered. The party must still be the one it was entered under.
    if ((obj->lAttrs3 & ATTR3_IN_PARTY_SECTORS) && s.removeObject)
        s.removeObject(SECTORS_PARTY, obj->sParty, obj);
    if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && s.releaseObjectRef)
        s.releaseObjectRef(SECTORS_OBJECTS, obj);
    if ((obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) && s.removeObject)
        s.removeObject(SECTORS_SHARED, obj->sParty, obj);
    // This grid has no attribute bit, so membership is worked out again from the type, or from row
    // 1 with operating mode 1.
    if ((GetObjectTypeInt(obj, COL_TYPE_SECTORS) != 0 ||
         (obj->sGroup == 1 && obj->sOperatingMode == 1)) && s.removeObject)
        s.removeObject(SECTORS_TYPE, obj->sParty, obj);
    // With the bits cleared, a later do_obj_setPosition no longer tries to move the object in
    // these grids.
    obj->lAttrs3 &= ~(ATTR3_IN_PARTY_SECTORS | ATTR3_IN_OBJECT_SECTORS | ATTR3_IN_SHARED_SECTORS);
}

// The goid passes to the first live member of the group list, or goes.
void HandOverGoid(_OBJECT* obj, CObjectList* list)
{
    // If the map already names another object under this goid, that entry is left alone.
    if (gObjectUidMap.getObject(obj->goid) != obj)
        return;
    if (list)
        for (CObjectList::Node* n = list->first(); n; n = n->pNext) {
            auto* member = static_cast<_OBJECT*>(n->pObj);
            if (member != obj && !member->bDead && !member->bDeleteMark) {
                gObjectUidMap.set(obj->goid, member);
                return;
            }
        }
    gObjectUidMap.remove(obj->goid);
}

// Passengers die with their carrier on the simulating side: those it carries (collection 0) and
// those released but still inside, waiting to be set down (inactive members of collection 2;
// its active members, such as a resource's worker, are not inside). Those dead or being killed
// already are skipped, so a carrier cycle ends.
void KillPassengers(_OBJECT* obj, bool silent)
{
    if (!HostSide())
        return;
    // Gathered before any kill, since killing a passenger may change the very collections being
    // walked.
    std::vector<_OBJECT*> passengers;
    for (const int32_t col : {0, 2}) {
        const CObjectSet* set = do_col_getList(col, obj);
        for (size_t i = 0; set && i < set->members().size(); ++i)
            if (_OBJECT* p = set->members()[i].getObject())
                if (!p->bDead && p != obj && !BeingKilled(p) && (col == 0 || (p->lAttrs3 & ATTR3_INACTIVE)))
                    passengers.push_back(p);
    }
    for (_OBJECT* p : passengers)
        do_obj_kill(p, silent);
}

void DeathEvent(_OBJECT* obj, bool silent)
{
    // A silent death marks the object dead and ready for deletion at once and fires no event.
    if (silent) {
        obj->bDead = obj->bDeleteMark = 1;
        return;
    }
    const int32_t cls = GetObjectTypeInt(obj, COL_CLASS);
    // For these classes no delete mark is set here, and the death event fires on the simulating
    // side only.
    if (cls == 4 || cls == 5) {
        if (HostSide())
            do_event_fire(obj, EVENT_DEATH, false);
        return;
    }
    const CItemDbCell* lines = g_ItemDb.getCell(obj->sGroup, EVENT_DEATH);
    // A type without death lines has nothing to play, so it is marked for deletion right away, and
    // its event fires on clients as well.
    if (!lines || lines->getCount() == 0) {
        obj->bDeleteMark = 1;
        do_event_fire(obj, EVENT_DEATH, false);
    } else if (HostSide()) {
        // A death sequence keeps the object until its anim state ends.
        if (!do_event_fire(obj, EVENT_DEATH, false))
            obj->bDeleteMark = 1;
    }
}

// Channel 3 is stored in slot 4, while other valid numbers index directly. A null object or a
// number out of range gives null, which the callers test.
_DOANIM* Channel(_OBJECT* obj, int32_t channel)
{
    if (!obj || channel < 0 || channel >= kAnimChannels)
        return nullptr;
    return &obj->anims[channel == 3 ? 4 : channel];
}

float Clamp01(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

// Without a view hook this yields a default rectangle. do_obj_isOnScreen therefore tests the hook
// itself before asking.
ObjectViewRect View()
{
    auto& get = GetObjectHooks().shell.getView;
    return get ? get() : ObjectViewRect{};
}

} // namespace

ObjectOpsHooks& GetObjectOpsHooks()
{
    return g_hooks;
}

// Runs in a fixed order: supply and group first, while party, list and record are still in place,
// then grids and networks, then the death event and passengers, and finally the selection and the
// command group record.
void do_obj_kill(_OBJECT* obj, bool silent)
{
    if (!obj || obj->bDead || BeingKilled(obj))
        return;
    // Entered before any hook or event runs, so a nested kill of the same object returns at once.
    s_killing.push_back(obj);
    if (ObjIsHost())
        net_post(NetMsg<NETMSG_KILLOBJECT>{.objNr = obj->sObjNr, .silent = static_cast<int16_t>(silent ? 1 : 0)});
    if (obj->lAttrs4 & ATTR4_GPE4_BIT) {
        // The bit is cleared before the event fires, so handlers already see the effect as off.
        obj->lAttrs4 &= ~ATTR4_GPE4_BIT;
        do_event_fire(obj, EVENT_GPE4_OFF, false);
        ObjectGpeRemove(obj, GPE_DAMAGE);
    }
    // Supply is given back on the simulating side alone, and not for an object flagged as having
    // no supply, whose share is no longer in the party's used supply.
    if (obj->sParty != 0 && !(obj->lAttrs4 & ATTR4_NO_SUPPLY) && HostSide())
        ChangePartySupply(obj->sParty, -GetObjectTypeInt(obj, COL_SUPPLY), (obj->goid & GOID_INSIDE_PARENT) != 0);
    if (!silent && g_hooks.playUnitVoice)
        g_hooks.playUnitVoice(obj, EVENT_DEATH);
    bool remember = false;
    CObjectList* remembered = nullptr;
    LeaveGroup(obj, remember, remembered);
    LeaveGrids(obj);
    // Needs the list to find an heir, so it runs before the pointers below are cleared. LeaveGroup
    // has already nulled the list if it freed itself.
    HandOverGoid(obj, obj->cmdGroupMembership.pCmdGroupList);
    obj->cmdGroupMembership.pCmdGroupList = nullptr;
    obj->cmdGroupMembership.pCmdList = nullptr;
    obj->cmdGroupMembership.pCurrentCmd = nullptr;
    ObjectLaterHooks& later = GetObjectHooks().later;
    // Clears the party's pointer only if it names this object, so it does not go on pointing at a
    // dead one.
    if (GetObjectTypeInt(obj, COL_FLAG_107) != 0 && IsValidParty(obj->sParty) &&
        g_Parties[obj->sParty].pFurtherRef == obj)
        g_Parties[obj->sParty].pFurtherRef = nullptr;
    // A network node whose type joins no network is still linked into its neighbours' link sets:
    // it leaves them too, or a destroyed building would shield its neighbours for good.
    const bool linked = obj->pResLinks && obj->pResLinks->size() > 0;
    if ((obj->sResNetworkNr != -1 || linked) && later.removeFromResNetwork)
        later.removeFromResNetwork(obj);
    if ((obj->lCmdFlags & (1 << 10)) && later.detachSounds)
        later.detachSounds(obj);
    const int32_t cls = GetObjectTypeInt(obj, COL_CLASS);
    if ((cls == 4 || cls == 5) && g_hooks.do_model_stopLayerAnim)
        for (int32_t layer = 0; layer < 3; ++layer)
            g_hooks.do_model_stopLayerAnim(obj, layer);
    // The remembered list had at least two members, so it outlives this object's removal, and the
    // centre is chosen from those that remain. That member gets column 0 and row 0 before the
    // event tells it so.
    if (remembered && g_hooks.do_group_findCentreMember)
        if (_OBJECT* centre = g_hooks.do_group_findCentreMember(remembered)) {
            centre->cmdGroupMembership.sFormationCol = 0;
            centre->cmdGroupMembership.sFormationRow = 0;
            do_event_fire(centre, EVENT_FORMATION_RESET, false);
        }
    DeathEvent(obj, silent);
    // Comes after the carrier's own death event. The carrier is still in s_killing, so a passenger
    // that in turn holds it cannot start its kill again.
    KillPassengers(obj, silent);
    // Set here for every path, since a death that is not silent has so far set the delete mark at
    // most.
    obj->bDead = 1;
    obj->bSelectable = 0;
    if (CObjectList* selection = later.selectionList ? later.selectionList() : nullptr)
        if (selection->contains(obj))
            selection->remove(obj);
    obj->bSelected = 0;
    // Last it leaves its command group record: the record counts one member less, a leader type
    // clears the group's mode bits, and the clients release it too.
    ReleaseFromCmdGroup(obj);
    // Erased by value, so the entry goes even if it is not the last. Nested kills have removed
    // their own entries by now.
    s_killing.erase(std::find(s_killing.begin(), s_killing.end(), obj));
}

// Takes the point the object should stand on, offsets included: afterwards do_obj_getX returns x
// and do_obj_getY returns y.
void do_obj_setPosition(_OBJECT* obj, int32_t x, int32_t y)
{
    if (!obj)
        return;
    // A path laid from the former place no longer fits, so it is released before the coordinates
    // change.
    ReleasePathArrays(obj);
    obj->fX = static_cast<float>(x - obj->sOffsetX);
    obj->fY = static_cast<float>(y - obj->sOffsetY);
    SectorGridHooks& s = GetObjectHooks().sectors;
    // The grids are told after fX and fY are written, so that they can read the new place from the
    // object.
    if ((obj->lAttrs3 & ATTR3_IN_PARTY_SECTORS) && s.moveObject)
        s.moveObject(SECTORS_PARTY, obj->sParty, obj);
    if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && s.moveObjectRef)
        s.moveObjectRef(SECTORS_OBJECTS, obj);
    if ((obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) && s.moveObject)
        s.moveObject(SECTORS_SHARED, obj->sParty, obj);
    if (ObjIsHost()) {
        // Two 16-bit halves: a negative x must not spill into y.
        const uint32_t packed = (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x);
        // With x = -2 and y = 3 the value is 0x0003FFFE. Just the low 16 bits of each coordinate
        // travel, so both must fit in 16 bits.
        net_post(NetMsg<NETMSG_SETOBJECTLONG>{
            .objNr = obj->sObjNr, .slot = OBJLONG_POSITION, .value = static_cast<int32_t>(packed)});
    }
}

void do_obj_setAttr3Bit8(_OBJECT* obj, bool on)
{
    if (!obj)
        return;
    obj->lAttrs3 = on ? (obj->lAttrs3 | ATTR3_BIT8) : (obj->lAttrs3 & ~ATTR3_BIT8);
    if (ObjIsHost()) {
        // The first message names the object and the second carries the value without an object
        // number, so they must be sent together and in this order.
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_post(NetMsg<NETMSG_SETATTRS3>{.attrs3 = obj->lAttrs3});
    }
}

void do_obj_setSelectable(_OBJECT* obj, int32_t value)
{
    // An unchanged value returns early, which also saves the host two messages.
    if (!obj || obj->bSelectable == value)
        return;
    obj->bSelectable = value;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_HOSTOBJUPDATE>{.objNr = obj->sObjNr});
        net_post(NetMsg<NETMSG_SETSELECTABLE>{.value = static_cast<int16_t>(value)});
    }
}

bool do_obj_upgradeSlot(_OBJECT* obj, int16_t group)
{
    if (!obj || !do_obj_isOperatable(obj))
        return false;
    // A client only sends the request, so true means it was sent, not that the upgrade took place.
    // The host's object number and the uid identify the object there.
    if (ObjIsClient()) {
        net_postImm(NetMsg<NETMSG_UPGRADEUPGRADESLOT>{.objNr = obj->sHostObjNr, .uid = obj->uid, .row = group});
        return true;
    }
    return g_hooks.upgradeBuildingComplex && g_hooks.upgradeBuildingComplex(obj, group);
}

bool do_obj_isOnScreen(const _OBJECT* obj, int32_t lift, int32_t border)
{
    if (!obj)
        return false;
    // Objects with the probe bit stay off the screen unless the debug hook asks to show them.
    if ((obj->lAttrs4 & ATTR4_PROBE) && !(g_hooks.debugShowAll && g_hooks.debugShowAll()))
        return false;
    // Without a game view (tools, the dedicated server) nothing is on screen.
    if (!GetObjectHooks().shell.getView)
        return false;
    const ObjectViewRect v = View();
    const float x = obj->fX + obj->sOffsetX;
    // A positive lift moves the tested point down the screen, while height moves it up.
    const float y = obj->fY + obj->sOffsetY + static_cast<float>(lift) - obj->fHeight / kIsoHeight;
    // Tests a single point, so border has to allow for the size of the picture. The left and top
    // edges are included, the right and bottom are not: a view from 0 to 800 with border 50
    // accepts -50 but not 850.
    return x >= static_cast<float>(v.x - border) && x < static_cast<float>(v.x + v.w + border) &&
           y >= static_cast<float>(v.y - border) && y < static_cast<float>(v.y + v.h + border);
}

// The rectangle is given as left, top, right, bottom in map coordinates, not relative to the view;
// margin widens it on all four sides.
bool do_obj_isInRect(const _OBJECT* obj, const int32_t rect[4], int32_t margin)
{
    if (!obj)
        return false;
    const float x = obj->fX + obj->sOffsetX;
    const float y = obj->fY + obj->sOffsetY - obj->fHeight / kIsoHeight;
    return x >= static_cast<float>(rect[0] - margin) && x < static_cast<float>(rect[2] + margin) &&
           y >= static_cast<float>(rect[1] - margin) && y < static_cast<float>(rect[3] + margin);
}

bool do_point_isOnScreen(int32_t x, int32_t y, int32_t margin)
{
    const ObjectViewRect v = View();
    return x >= v.x - margin && x < v.x + v.w + margin && y >= v.y - margin && y < v.y + v.h + margin;
}

float do_obj_getDistance(const _OBJECT* a, const _OBJECT* b)
{
    // A missing object gives 0, which looks the same as two objects in one spot, so callers for
    // whom that matters must check first.
    if (!a || !b)
        return 0.0f;
    // Measured on the ground: fHeight is left out, so an object directly above another is at
    // distance 0.
    const float dx = (a->fX + a->sOffsetX) - (b->fX + b->sOffsetX);
    const float dy = (a->fY + a->sOffsetY) - (b->fY + b->sOffsetY);
    return std::sqrt(dx * dx + dy * dy);
}

// Unlike the distance and screen tests, this and the coordinate getters below read obj without a
// null check.
float do_obj_getScreenY(const _OBJECT* obj)
{
    return obj->fY + obj->sOffsetY + do_obj_getHeightOffset(obj) - obj->fHeight / kIsoHeight;
}

float do_obj_getX(const _OBJECT* obj)
{
    return obj->fX + obj->sOffsetX;
}

float do_obj_getY(const _OBJECT* obj)
{
    return obj->fY + obj->sOffsetY;
}

float do_obj_getPosX(const _OBJECT* obj)
{
    return do_obj_getX(obj);
}

void do_obj_getScreenRect(const _OBJECT* obj, int32_t rect[4])
{
    std::fill(rect, rect + 4, 0);
    if (!obj)
        return;
    // INT32_MAX on the left edge marks a rectangle that has not been filled in; an empty or
    // inverted one is refused as well.
    const bool drawn = obj->rcScreen[0] != INT32_MAX && obj->rcScreen[2] > obj->rcScreen[0] &&
                       obj->rcScreen[3] > obj->rcScreen[1];
    if (obj->bSelectable && drawn) {
        std::copy(obj->rcScreen, obj->rcScreen + 4, rect);
    } else {
        const ObjectViewRect v = View();
        // The substitute is a square of side sSize centred on the object. The far edge is the near
        // edge plus the side, so an odd side of 15 still gives exactly 15, from x - 7 to x + 8.
        const int32_t side = obj->bSelectable ? obj->sSize : std::max<int32_t>(obj->sSize, kMinScreenSquare);
        const int32_t x = ClampedInt(obj->fX + obj->sOffsetX) - v.x;
        const int32_t y = ClampedInt(obj->fY + obj->sOffsetY - obj->fHeight / kIsoHeight) - v.y;
        rect[0] = x - side / 2;
        rect[1] = y - side / 2;
        rect[2] = rect[0] + side;
        rect[3] = rect[1] + side;
    }
    // The type's margins widen both the drawn rectangle and the substitute square.
    const int32_t wx = GetObjectTypeInt(obj, COL_SCREEN_MARGIN, 0);
    const int32_t wy = GetObjectTypeInt(obj, COL_SCREEN_MARGIN, 1);
    rect[0] -= wx;
    rect[2] += wx;
    rect[1] -= wy;
    rect[3] += wy;
}

float do_obj_getRectRelY(const _OBJECT* obj)
{
    int32_t rect[4];
    do_obj_getScreenRect(obj, rect);
    // Type margins may shrink the rectangle to nothing, and this avoids dividing by zero. The
    // result is 0 at the top edge and 1 at the bottom, and is not clamped when the mouse is
    // outside.
    if (rect[3] <= rect[1])
        return 0.0f;
    return static_cast<float>(MouseState.sY - rect[1]) / static_cast<float>(rect[3] - rect[1]);
}

void do_obj_setDirVector(_OBJECT* obj, float x, float y)
{
    // A value that is not finite leaves the old direction in place, so it cannot spread into later
    // calculations. The vector is stored as given, without scaling to length 1.
    if (!obj || !std::isfinite(x) || !std::isfinite(y))
        return;
    obj->vDir[0] = x;
    obj->vDir[1] = y;
}

void do_group_getHeading(const _OBJECT* obj, float& x, float& y)
{
    x = y = 0.0f;
    if (!obj)
        return;
    // Direction 0 points down the map (+y) and 8 to the right (+x), as everywhere else.
    ForGroup(obj, [&](_OBJECT* m) {
        x += GetDir32Sin(m->sDDir);
        y += GetDir32Cos(m->sDDir);
    });
    // Scaling to length 1 turns the sum into a direction. If the members cancel out exactly, it
    // stays 0, 0 rather than being divided by zero.
    const float length = std::sqrt(x * x + y * y);
    if (length > 0.0f)
        x /= length, y /= length;
}

void do_obj_updateFade(_OBJECT* obj)
{
    if (!obj)
        return;
    if ((g_hooks.fadingOff && g_hooks.fadingOff()) || GetObjectTypeInt(obj, COL_FOG_FADE_OFF) != 0) {
        obj->fFogFade = 1.0f;
        return;
    }
    // A full fade takes 1500 ticks: a frame of 150 ticks moves the value by 0.1, up while seen and
    // down otherwise.
    const float step = static_cast<float>(g_lFrameTicks) / 1500.0f;
    const bool seen = g_hooks.seenByLocalParty && g_hooks.seenByLocalParty(obj);
    obj->fFogFade = Clamp01(obj->fFogFade + (seen ? step : -step));
}

void do_fog_fadeObject(_OBJECT* obj)
{
    if (!obj)
        return;
    bool covered = false;
    // Without a fog hook, or when it cannot answer, the object is shown in full.
    if (!g_hooks.localFogCovers ||
        !g_hooks.localFogCovers(static_cast<int32_t>(do_obj_getX(obj)), static_cast<int32_t>(do_obj_getY(obj)), covered)) {
        obj->fFogFade = 1.0f;
        return;
    }
    // Six times as fast as do_obj_updateFade: 25 ticks move the value by 0.1.
    const float step = static_cast<float>(g_lFrameTicks) / 250.0f;
    obj->fFogFade = Clamp01(obj->fFogFade + (covered ? -step : step));
}

void do_fog_fadeWithParent(_OBJECT* obj)
{
    if (!obj)
        return;
    // A living parent's value is copied outright, so the two fade in step.
    if (const _OBJECT* parent = obj->hParent.getAliveObject()) {
        obj->fFogFade = Clamp01(parent->fFogFade);
        return;
    }
    bool covered = false;
    if (!g_hooks.localFogCovers ||
        !g_hooks.localFogCovers(static_cast<int32_t>(do_obj_getX(obj)), static_cast<int32_t>(do_obj_getY(obj)), covered)) {
        obj->fFogFade = 1.0f;
        return;
    }
    const float step = static_cast<float>(g_lFrameTicks) / 250.0f;
    obj->fFogFade = Clamp01(obj->fFogFade + (covered ? step : -step));
}

void do_anim_start(_OBJECT* obj, int32_t channel, int16_t start, int16_t end, int16_t speed, int16_t mode, bool send)
{
    _DOANIM* a = Channel(obj, channel);
    if (!a)
        return;
    // Repeating the same request changes nothing and sends nothing, so callers may ask every tick
    // without restarting the animation.
    if (a->start == start && a->end == end && a->speed == speed && a->mode == mode)
        return;
    if (send && ObjIsHost())
        net_post(NetMsg<NETMSG_DO_ANIMSTART>{.objNr = obj->sObjNr,
                                             .channel = static_cast<int16_t>(channel),
                                             .start = start,
                                             .end = end,
                                             .speed = speed,
                                             .mode = mode});
    if (a->mode == -1) {
        a->mode = 4;
        a->frame = start;
    }
    a->start = start;
    a->end = end;
    a->speed = speed;
    a->mode = mode;
    a->frame = start;
    // A range given backwards plays backwards: start 9 and end 4 step by -1. Equal ends give a
    // step of 1.
    a->step = end < start ? -1 : 1;
    a->elapsed = 0;
}

void do_anim_init(_OBJECT* obj, int32_t channel, int16_t frame)
{
    _DOANIM* a = Channel(obj, channel);
    if (!a)
        return;
    // Start, end and speed keep their old values; mode and frame alone change. A later
    // do_anim_start in another mode therefore still takes effect, even with the same range.
    a->mode = 4;
    a->frame = frame;
    if (ObjIsHost())
        net_post(NetMsg<NETMSG_DO_ANIMINIT>{.objNr = obj->sObjNr, .channel = static_cast<int16_t>(channel), .frame = frame});
}

// Groups members by flood fill: with A near B and B near C, all three share a cluster even if A
// and C are farther apart than kClusterDistance. Clusters are numbered by their earliest member in
// list order.
int32_t do_group_buildClusters(_OBJECT* obj, std::vector<std::vector<_OBJECT*>>& clusters)
{
    clusters.clear();
    if (!obj)
        return 0;
    std::vector<_OBJECT*> members;
    ForGroup(obj, [&](_OBJECT* m) { members.push_back(m); });
    std::vector<int32_t> number(members.size(), -1);
    for (size_t i = 0; i < members.size(); ++i) {
        if (number[i] >= 0)
            continue;
        const auto id = static_cast<int32_t>(clusters.size());
        clusters.emplace_back();
        std::vector<size_t> open{i};
        number[i] = id;
        while (!open.empty()) {
            const size_t k = open.back();
            open.pop_back();
            clusters[static_cast<size_t>(id)].push_back(members[k]);
            for (size_t j = 0; j < members.size(); ++j)
                if (number[j] < 0 && do_obj_getDistance(members[k], members[j]) <= kClusterDistance) {
                    // Numbered when it is queued, not when it is taken out, so a member cannot be
                    // queued twice.
                    number[j] = id;
                    open.push_back(j);
                }
        }
    }
    return static_cast<int32_t>(clusters.size());
}

bool do_group_getNthCluster(_OBJECT* obj, int32_t n, CObjectSet* out)
{
    std::vector<std::vector<_OBJECT*>> clusters;
    const int32_t count = do_group_buildClusters(obj, clusters);
    // Position 0 is the largest cluster. An n out of range leaves out untouched.
    if (n < 0 || n >= count || !out)
        return false;
    std::vector<int32_t> order(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        order[static_cast<size_t>(i)] = i;
    // Largest first; of equal sizes the cluster numbered last counts as larger.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        const size_t sa = clusters[static_cast<size_t>(a)].size(), sb = clusters[static_cast<size_t>(b)].size();
        // With sizes 3, 5 and 5 the order is cluster 2, then 1, then 0.
        return sa != sb ? sa > sb : a > b;
    });
    // Members are added to whatever out already holds, as it is not cleared first.
    for (_OBJECT* m : clusters[static_cast<size_t>(order[static_cast<size_t>(n)])])
        out->add(m);
    return true;
}

void do_group_enableMicroAi(_OBJECT* obj, int32_t period, int32_t alternative)
{
    if (!obj)
        return;
    // Creates the record if needed, whereas switching off and asking for the mode leave an object
    // without one alone.
    CCmdGroup* g = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
    if (!g)
        return;
    g->lMicroAiPeriod = period;
    g->ctrMicroAi.init(period, true);
    g->lMicroAiAltPeriod = alternative;
    g->lAttrs |= 1u << 7;
    g->lLastHitTick = 0;
}

void do_group_disableMicroAi(_OBJECT* obj)
{
    CCmdGroup* g = obj ? obj->cmdGroupMembership.pCmdGroup : nullptr;
    if (!g)
        return;
    // Resets the counter and clears the flag, but the two stored periods stay in the record.
    g->ctrMicroAi = _cyclicCounter{};
    g->lAttrs &= ~(1u << 7);
}

int32_t do_group_getMicroAiMode(const _OBJECT* obj)
{
    const CCmdGroup* g = obj ? obj->cmdGroupMembership.pCmdGroup : nullptr;
    if (!g || !g->ctrMicroAi.isStarted() || g->ctrMicroAi.period <= 0)
        return 0;
    // The running period tells the mode: 1 when it equals the main period, 2 for any other. If
    // both stored periods are equal, the answer is 1.
    return g->ctrMicroAi.period == g->lMicroAiPeriod ? 1 : 2;
}

bool do_group_isEngaged(const _OBJECT* obj)
{
    if (!obj)
        return false;
    bool engaged = false;
    // ForGroup has no early stop, so once one member is engaged the remaining ones are still
    // visited but no longer tested.
    ForGroup(obj, [&](_OBJECT* m) { engaged = engaged || m->hAimedOn.isAlive() || m->lAge < kEngagedMs; });
    return engaged;
}

bool do_obj_isOperatable(const _OBJECT* obj)
{
    if (!obj)
        return false;
    // A client goes by the operational bit alone and skips the checks below, which read simulation
    // state.
    if (ObjIsClient())
        return (static_cast<uint32_t>(obj->lAttrs3) & ATTR3_OPERATIONAL) != 0;
    if (obj->bDead || obj->bDeleteMark || (obj->lAttrs3 & (ATTR3_FROZEN | ATTR3_INACTIVE)))
        return false;
    if (!do_obj_isOnPartyNetwork(obj))
        return false;
    // State 40 is STATE_INSIDE_PARENT, so an object inside its parent cannot be operated.
    return obj->sState != 1 && obj->sState != 40 && obj->sState != 41;
}

bool do_obj_isIdle(const _OBJECT* obj)
{
    return obj && GetPendingRouteCount(obj->sObjNr) == 0 && obj->sState == 2 && obj->sPathPoints <= 0;
}

bool do_obj_isHeld(const _OBJECT* obj)
{
    // Bit 27 overrides the hold: with both bits set, the object does not count as held.
    return obj && (obj->lAttrs3 & ATTR3_SPEED_HELD) && !(obj->lAttrs3 & (1 << 27));
}

bool do_obj_needsRepair(const _OBJECT* obj)
{
    // Bit 8 marks an object under construction, whose energy below the maximum is not damage to
    // repair.
    if (!obj || (obj->lAttrs3 & ATTR3_BIT8))
        return false;
    // Class 1 compares with the maximum stored in the object itself, other classes with that of
    // their type.
    const int32_t max = GetObjectTypeInt(obj, COL_CLASS) == 1 ? obj->usMaxEnergy : do_type_getMaxEnergy(obj->sGroup);
    return obj->usEnergy < max;
}

bool do_obj_isOnPartyNetwork(const _OBJECT* obj)
{
    // An object without a valid party has no network to be cut off from, so it passes.
    if (!obj || !IsValidParty(obj->sParty))
        return true;
    const int16_t network = g_Parties[obj->sParty].sResNetwork;
    // A party network of -1 means there is none to belong to, and each of its objects passes.
    return network == -1 || obj->sResNetworkNr == network;
}

int16_t do_ai_getOperatingMode(const _OBJECT* obj)
{
    if (!obj)
        return -1;
    // Extracts bits 2 to 4. Attributes of 0x14 give 5, and the operating mode is returned; 0x04
    // gives 1, and the answer is -1.
    const int32_t aiMode = (obj->lAttrs3 >> 2) & 7;
    return aiMode == 0 || aiMode == 5 || aiMode == 6 ? obj->sOperatingMode : int16_t(-1);
}

bool do_obj_isClass4or5(const _OBJECT* obj)
{
    const int32_t cls = obj ? GetObjectTypeInt(obj, COL_CLASS) : 0;
    return cls == 4 || cls == 5;
}

bool do_gpe_hasKind6(const _OBJECT* obj)
{
    // Looks in the object's own effect slots, not in those of its group record.
    return obj && GpeSlotsHas(6, obj->aStatusEffects);
}

bool do_obj_canUpgradeModuleTo(const _OBJECT* obj, int16_t group)
{
    if (!obj)
        return false;
    const int16_t row = obj->sGroup;
    // Upgrades start from these three rows only; the target must carry a nonzero column 352 and
    // share the race column.
    if (row != 17 && row != 335 && row != 690)
        return false;
    return g_ItemDb.getInt(group, COL_MODULE_TARGET) != 0 &&
           g_ItemDb.getInt(group, COL_RACE) == g_ItemDb.getInt(row, COL_RACE);
}

} // namespace km
