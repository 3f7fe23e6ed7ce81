// Killing objects (passengers, goid hand-over, death sequences), placement, animation channels,
// fades, clusters, micro AI modes and the predicates.
#include "objects/ObjectModel.h"
#include "objects/ops/ObjectOps.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/CmdProcess.h"
#include "objects/MessageSplit.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectSet.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/StateSync.h"
#include "services/GameClock.h"
#include "services/MouseInput.h"
#include "support/ObjectWorld.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <vector>

using namespace km;

namespace {

// Drives the object operations directly on small hand-made worlds and checks three things: the
// object's fields, the shared tables and the bytes sent to the fake network. Tests that look at
// messages choose a role first, clear the byte buffer once the objects exist, and then split what
// the tested call has sent. Hooks and pending route counts are global and are reset in TearDown
// before the base world goes.
class ObjectOps : public objtest::ObjectWorld
{
protected:
    void TearDown() override
    {
        // Some hooks hold lambdas that refer to locals of a finished test body, so they have to go
        // before the base world is torn down.
        GetObjectOpsHooks() = ObjectOpsHooks{};
        ClearPendingRouteCounts();
        ObjectWorld::TearDown();
    }
};

// Runs the same kill as host and as client: the host takes the passenger along and announces it,
// the client kills only the carrier it was told to.
TEST_F(ObjectOps, ACarrierKilledOnTheHostTakesItsPassengers)
{
    for (int role = 0; role < 2; ++role) {
        // Each role starts with an empty store and a fresh network, so nothing from the host pass
        // reaches the client pass.
        InitObjectStore();
        net = objtest::FakeNet{};
        role == 0 ? net.beHost() : net.beClient();
        _OBJECT* carrier = NewMain(1, objtest::ROW_UNIT);
        _OBJECT* passenger = NewMain(1, objtest::ROW_UNIT);
        do_col_add(passenger, carrier, 0, false);
        // Carrier and passenger now hold each other, so a kill that walked the links without
        // looking at dead objects would not return.
        do_col_add(carrier, passenger, 0, false); // a cycle must end
        // Drops what creating and linking may have sent, so the first message below belongs to the
        // kill.
        net.bytes.clear();
        do_obj_kill(carrier, false);
        EXPECT_TRUE(carrier->bDead);
        EXPECT_EQ(passenger->bDead != 0, role == 0) << role;
        if (role == 0) {
            const auto sent = objtest::SplitMessages(net.bytes);
            // One message for the carrier and at least one more; the carrier's has to come first.
            ASSERT_GE(sent.size(), 2u);
            EXPECT_EQ(sent[0].id, NETMSG_KILLOBJECT);
            EXPECT_EQ(sent[0].i16(0), carrier->sObjNr);
            // The second 16-bit value follows the object number and is 0 for this kill, which is
            // not a silent one.
            EXPECT_EQ(sent[0].i16(2), 0);
        }
    }
}

// Both units hang on the hub by the same kind of link, 2. What decides is whether the unit is
// active: the inactive one dies with the hub, the active one lives on.
TEST_F(ObjectOps, AContainerKilledTakesTheUnitsReleasedButStillInside)
{
    net.beHost();
    _OBJECT* hub = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* waiting = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* worker = NewMain(1, objtest::ROW_UNIT);
    // Only this call makes the two units differ.
    do_obj_setActive(false, waiting, false);
    do_col_add(waiting, hub, 2, false); // released, waiting to be set down
    do_col_add(worker, hub, 2, false);  // active: working for it outside
    do_obj_kill(hub, false);
    EXPECT_TRUE(waiting->bDead) << "nothing would ever set it down";
    EXPECT_FALSE(worker->bDead);
}

// Checks the hand-over of a shared goid in the uid map, which names one object per goid.
TEST_F(ObjectOps, TheGoidPassesToTheFirstLiveMember)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* dead = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    // Set by hand instead of by a kill, so the dead member stays in the group list between a and b
    // and the hand-over has to step over it.
    dead->bDead = 1;
    Group({a, dead, b});
    for (_OBJECT* m : {a, dead, b})
        m->goid = 4711; // a squad shares its goid
    // The map names a first; after its kill the entry must move to b, and when b dies too nobody
    // is left and the entry is gone.
    gObjectUidMap.set(4711, a);
    do_obj_kill(a, true);
    EXPECT_EQ(gObjectUidMap.getObject(4711), b);
    EXPECT_TRUE(a->bDeleteMark) << "a silent kill removes at once";
    // A silent kill also takes the object out of its group list, not just out of the map.
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList, nullptr);
    do_obj_kill(b, true);
    EXPECT_EQ(gObjectUidMap.getObject(4711), nullptr);
}

// Two members point to one command list; freeing one of them must leave the list to the other.
TEST_F(ObjectOps, AGroupsCommandListGoesWithTheLastMemberThatHoldsIt)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    Group({a, b});
    CGroupCmdUtils::addPosCmd(GROUPCMD_GO, 10, 10, a, 0);
    // The command is added first and committed afterwards; the check below makes sure that a
    // really holds a list before it is shared.
    CGroupCmdUtils::commitCmd(a);
    CCmdList* list = a->cmdGroupMembership.pCmdList;
    ASSERT_NE(list, nullptr);
    // The pointers are copied by hand, so b holds the list without having been given a command of
    // its own.
    b->cmdGroupMembership.pCmdList = list;
    b->cmdGroupMembership.pCurrentCmd = list->pFirst;
    // Were the list freed together with a, both pointers of b would dangle and the comparisons
    // below would read freed memory.
    FreeObject(a->sObjNr, gObjectList, gObjectPool);
    EXPECT_EQ(b->cmdGroupMembership.pCmdList, list);
    EXPECT_EQ(b->cmdGroupMembership.pCurrentCmd, list->pFirst);
    // b leaves with the world, while the group list it names is still there.
}

TEST_F(ObjectOps, ADeathSequenceKeepsTheObject)
{
    // This cell gives the unit type a death sequence; the leader type has none and serves as the
    // counterpart.
    extraCells[objtest::ROW_UNIT][295] = Ints({0, 1, 500, 0, 0, 0, 0});
    rewriteTypes();
    _OBJECT* seq = NewMain(1, objtest::ROW_UNIT);
    do_obj_kill(seq, false);
    EXPECT_TRUE(seq->bDead);
    // Dead but not marked for deletion: the object has to stay in the world while its sequence
    // plays.
    EXPECT_FALSE(seq->bDeleteMark);
    _OBJECT* plain = NewMain(1, objtest::ROW_LEADER);
    do_obj_kill(plain, false);
    // Without a sequence the delete mark is set at once, even though the kill was not silent.
    EXPECT_TRUE(plain->bDeleteMark);
    EXPECT_EQ(plain->bSelectable, 0);
}

TEST_F(ObjectOps, AKillGivesTheSupplyBackOnce)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    // Read after the creation, so it already includes the 2 of this unit.
    const int16_t used = g_Parties[1].sSupplyUsed;
    do_obj_kill(a, false);
    // A second kill of the same object must not subtract the 2 again, and neither may the deletion
    // further down.
    do_obj_kill(a, false);
    EXPECT_EQ(g_Parties[1].sSupplyUsed, used - 2);
    DeleteDeadObjects(gObjectPool, gObjectList);
    EXPECT_EQ(g_Parties[1].sSupplyUsed, used - 2);
}

// Setting a position must drop the old path, or the object would go on towards a goal chosen from
// its former place.
TEST_F(ObjectOps, SetPositionDropsThePathAndPacksBothHalves)
{
    net.beHost();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    // Gives the object a path of one point, so there is something to drop.
    do_path_setSinglePoint(a, 400, 400);
    net.bytes.clear();
    do_obj_setPosition(a, -3, 70);
    EXPECT_EQ(a->sPathPoints, 0);
    EXPECT_EQ(a->aPathPoints, nullptr);
    // The position passed in is that of the offset point, so fX itself is -3 less the offset.
    EXPECT_FLOAT_EQ(a->fX + a->sOffsetX, -3.0f);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 1u);
    // Byte 2 follows the object number and holds 7; the packed position starts right after it, at
    // byte 3.
    EXPECT_EQ(sent[0].payload[2], 7);
    // -3 in 16 bits is 0xFFFD and 70 is 0x46, together 0x0046FFFD. Without cutting x to its half,
    // the sign bits would overwrite y.
    EXPECT_EQ(static_cast<uint32_t>(sent[0].i32(3)), (70u << 16) | 0xFFFDu) << "a negative x stays in its half";
}

TEST_F(ObjectOps, ScreenRectanglesOfDrawnUndrawnAndPlainObjects)
{
    // The two values widen every rectangle by 4 to the left and right and by 6 above and below.
    extraCells[objtest::ROW_UNIT][395] = Ints({4, 6});
    rewriteTypes();
    GetObjectHooks().shell.getView = [] { return ObjectViewRect{100, 50, 640, 480, 1.0f}; };
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    // Puts the offset point at 300, 200. With the view starting at 100, 50 that is 200, 150 on the
    // screen.
    a->fX = 300.0f - a->sOffsetX;
    a->fY = 200.0f - a->sOffsetY;
    // Half of 20 around 200, 150 gives 190 to 210 and 140 to 160; widened by 4 and 6 that is 186,
    // 134, 214, 166. INT32_MAX in the drawn rectangle marks an object not drawn yet.
    a->sSize = 20;
    struct Case
    {
        const char* what;
        bool selectable;
        std::array<int32_t, 4> drawn;
        float height;
        std::array<int32_t, 4> rect;
    } cases[] = {
        {"the last drawn rectangle", true, {10, 20, 50, 80}, 0.0f, {6, 14, 54, 86}},
        {"not drawn yet: sSize around the point", true, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 0.0f,
         {186, 134, 214, 166}},
        {"lifted by the height", true, {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 11.76f, {186, 124, 214, 156}},
        {"not selectable: its own square", false, {10, 20, 50, 80}, 0.0f, {186, 134, 214, 166}},
    };
    for (const Case& c : cases) {
        a->bSelectable = c.selectable ? 1 : 0;
        std::copy(c.drawn.begin(), c.drawn.end(), a->rcScreen);
        a->fHeight = c.height;
        std::array<int32_t, 4> rect{};
        do_obj_getScreenRect(a, rect.data());
        EXPECT_EQ(rect, c.rect) << c.what;
    }
    // 4 is raised to 10: 195 to 205 and 145 to 155, then widened by 4 and 6.
    a->sSize = 4;
    std::array<int32_t, 4> small{};
    do_obj_getScreenRect(a, small.data());
    EXPECT_EQ(small, (std::array<int32_t, 4>{191, 139, 209, 161})) << "at least 10 for an object nobody selects";

    a->bSelectable = 1;
    std::fill(std::begin(a->rcScreen), std::end(a->rcScreen), 0);
    a->rcScreen[1] = 20;
    a->rcScreen[2] = 50;
    a->rcScreen[3] = 80; // widened: 14 to 86
    // The mouse is 18 below the top edge at 14, and the rectangle is 72 high, so the relative
    // height is 18 / 72 = 0.25.
    MouseState.sY = 32;
    EXPECT_FLOAT_EQ(do_obj_getRectRelY(a), 0.25f);
    EXPECT_FLOAT_EQ(do_obj_getPosX(a), 300.0f);

    a->vDir[0] = 0.6f;
    a->vDir[1] = 0.8f;
    // One NaN refuses the call, and the earlier direction stays; the valid vector after it is
    // taken.
    do_obj_setDirVector(a, std::nanf(""), 1.0f);
    EXPECT_EQ(a->vDir[0], 0.6f) << "a broken vector from a peer is refused";
    do_obj_setDirVector(a, 0.0f, -1.0f);
    EXPECT_EQ(a->vDir[1], -1.0f);
    // The mouse state is global and would otherwise carry over into later tests.
    MouseState = MouseStateRecord{};
}

TEST_F(ObjectOps, AnimationChannels)
{
    net.beHost();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    net.bytes.clear();
    // Channel 3 lands in entry 4 of anims. It runs from frame 10 down to 2, hence the step of -1.
    do_anim_start(a, 3, 10, 2, 50, 1, true);
    EXPECT_EQ(a->anims[4].frame, 10);
    EXPECT_EQ(a->anims[4].step, -1);
    do_anim_start(a, 3, 10, 2, 50, 1, true); // running exactly this: nothing
    // 4 and -1 are outside the channels; both calls must neither touch the entries nor send
    // anything.
    do_anim_start(a, 4, 0, 5, 50, 1, true);  // no such channel
    do_anim_start(a, -1, 0, 5, 50, 1, true);
    const auto sent = objtest::SplitMessages(net.bytes);
    // Of the four calls only the first sends: the repeat and the two bad channels stay silent.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, NETMSG_DO_ANIMSTART);
    EXPECT_EQ(sent[0].i16(2), 3);
    // Here 0 means entry 0 itself, unlike the channel number given to do_anim_start above.
    do_anim_init(a, 0, 7);
    EXPECT_EQ(a->anims[0].mode, 4);
    EXPECT_EQ(a->anims[0].frame, 7);
}

TEST_F(ObjectOps, FadesStayWithinZeroAndOne)
{
    bool seen = true;
    // Captures the flag by reference, so the test can switch visibility between two updates.
    GetObjectOpsHooks().seenByLocalParty = [&seen](const _OBJECT*) { return seen; };
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    // A frame this long overshoots the fade in both directions, so the results show the clamping
    // at 1 and at 0.
    g_lFrameTicks = 100000;
    do_obj_updateFade(a);
    EXPECT_EQ(a->fFogFade, 1.0f);
    seen = false;
    do_obj_updateFade(a);
    EXPECT_EQ(a->fFogFade, 0.0f);
    // From 0, 750 ticks give 0.5, so a full fade takes 1500.
    g_lFrameTicks = 750;
    seen = true;
    do_obj_updateFade(a);
    EXPECT_FLOAT_EQ(a->fFogFade, 0.5f);
    bool covered = true;
    // Returning true says that the hook has an answer; the answer itself goes out through c.
    GetObjectOpsHooks().localFogCovers = [&covered](int32_t, int32_t, bool& c) {
        c = covered;
        return true;
    };
    g_lFrameTicks = 100000;
    do_fog_fadeObject(a);
    EXPECT_EQ(a->fFogFade, 0.0f);
    _OBJECT* child = NewMain(1, objtest::ROW_UNIT);
    // The parent is the first argument: a carries child, and child takes over the fade of a.
    do_obj_setParent(a, child);
    a->fFogFade = 0.25f;
    do_fog_fadeWithParent(child);
    EXPECT_EQ(child->fFogFade, 0.25f);
}

// Neighbours 200 and 256 apart join, gaps of 1800 and 3000 separate, which gives clusters of two,
// one and two members.
TEST_F(ObjectOps, ClustersByCountWithTiesToTheLastNumbered)
{
    // Cluster 0: two at the origin; cluster 1: one far away; cluster 2: two further away.
    std::vector<_OBJECT*> m = {NewMain(1, objtest::ROW_UNIT, 0, 0), NewMain(1, objtest::ROW_UNIT, 200, 0),
                               NewMain(1, objtest::ROW_UNIT, 2000, 0), NewMain(1, objtest::ROW_UNIT, 5000, 0),
                               NewMain(1, objtest::ROW_UNIT, 5256, 0)};
    // Offsets of 0 leave the distances between members exactly as the coordinates above give them.
    for (_OBJECT* o : m)
        o->sOffsetX = o->sOffsetY = 0;
    Group(m);
    std::vector<std::vector<_OBJECT*>> clusters;
    EXPECT_EQ(do_group_buildClusters(m[0], clusters), 3);
    CObjectSet largest, second, third, none;
    // Clusters are asked for by rank, not by number: rank 0 is the largest. Clusters 0 and 2 tie
    // with two members each, so cluster 2 comes first and cluster 0 second.
    ASSERT_TRUE(do_group_getNthCluster(m[0], 0, &largest));
    EXPECT_TRUE(largest.contains(m[3]->sObjNr) && largest.contains(m[4]->sObjNr)) << "equal sizes: the last counts";
    ASSERT_TRUE(do_group_getNthCluster(m[0], 1, &second));
    EXPECT_TRUE(second.contains(m[0]->sObjNr) && second.contains(m[1]->sObjNr));
    ASSERT_TRUE(do_group_getNthCluster(m[0], 2, &third));
    EXPECT_EQ(third.size(), 1);
    // There are three clusters, so rank 3 fails and leaves the set empty.
    EXPECT_FALSE(do_group_getNthCluster(m[0], 3, &none));
    EXPECT_EQ(none.size(), 0);
}

TEST_F(ObjectOps, AGroupsHeadingPointsWhereItsMembersDrive)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    float x = 0.0f, y = 0.0f;
    // Turns a direction into a vector and back; each of these values out of 32 must survive the
    // round trip.
    for (int16_t d : {0, 3, 8, 13, 16, 24, 30}) {
        a->sDDir = d;
        do_group_getHeading(a, x, y);
        EXPECT_EQ(VectorToDir32(x, y), d) << "a lone object heads its own way";
    }
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    Group({a, b});
    // Direction 0 is the vector 0, 1 and direction 8 is 1, 0. Their sum brought to length 1 has
    // the square root of 0.5, about 0.707, in both parts.
    a->sDDir = 0; // down the map
    b->sDDir = 8; // to the right
    do_group_getHeading(a, x, y);
    EXPECT_NEAR(x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(y, std::sqrt(0.5f), 1e-5f);
}

// Walks through the modes: 0 without micro AI, 1 once enabled, 2 while its counter runs, 0 again
// when disabled.
TEST_F(ObjectOps, MicroAiModes)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(do_group_getMicroAiMode(a), 0);
    do_group_enableMicroAi(a, 4000, 1500);
    EXPECT_EQ(do_group_getMicroAiMode(a), 1);
    // The counter is started by hand, so the test needs no ticks to reach mode 2.
    a->cmdGroupMembership.pCmdGroup->ctrMicroAi.init(1500, true);
    EXPECT_EQ(do_group_getMicroAiMode(a), 2);
    do_group_disableMicroAi(a);
    EXPECT_EQ(do_group_getMicroAiMode(a), 0);
}

TEST_F(ObjectOps, Predicates)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    // 2 is the ready state for this table; the row with state 1 shows an object that is neither
    // operatable nor idle.
    a->sState = 2;
    struct Case
    {
        const char* what;
        void (*arrange)(_OBJECT*);
        bool operatable, idle, held, repair;
    };
    // Each row changes one thing on a ready object and lists all four answers. Operatable and idle
    // are independent: a frozen or dead object still counts as idle, while one waiting for a route
    // is operatable but not idle.
    const Case cases[] = {
        {"ready", [](_OBJECT*) {}, true, true, false, false},
        {"frozen", [](_OBJECT* o) { o->lAttrs3 |= ATTR3_FROZEN; }, false, true, false, false},
        {"new", [](_OBJECT* o) { o->sState = 1; }, false, false, false, false},
        {"route asked", [](_OBJECT* o) { AddPendingRouteCount(o->sObjNr, 1); }, true, false, false, false},
        {"held", [](_OBJECT* o) { o->lAttrs3 |= ATTR3_SPEED_HELD; }, true, true, true, false},
        {"held but aiming", [](_OBJECT* o) { o->lAttrs3 |= ATTR3_SPEED_HELD | 1 << 27; }, true, true, false, false},
        {"damaged", [](_OBJECT* o) { o->usEnergy = 50; }, true, true, false, true},
        {"damaged, no repair", [](_OBJECT* o) { o->usEnergy = 50, o->lAttrs3 |= 1 << 8; }, true, true, false, false},
        {"dead", [](_OBJECT* o) { o->bDead = 1; }, false, true, false, false},
    };
    // Saved so that every row starts from the same object.
    const int32_t attrs3 = a->lAttrs3;
    const uint16_t energy = a->usEnergy;
    for (const Case& c : cases) {
        // The route counts are kept outside the object, so the restoring at the end of the loop
        // does not reach them.
        ClearPendingRouteCounts();
        c.arrange(a);
        EXPECT_EQ(do_obj_isOperatable(a), c.operatable) << c.what;
        EXPECT_EQ(do_obj_isIdle(a), c.idle) << c.what;
        EXPECT_EQ(do_obj_isHeld(a), c.held) << c.what;
        EXPECT_EQ(do_obj_needsRepair(a), c.repair) << c.what;
        a->lAttrs3 = attrs3, a->sState = 2, a->usEnergy = energy, a->bDead = 0;
    }
    // The object's own network number still differs from 3, which alone makes it inoperable;
    // matching it two lines down brings it back.
    g_Parties[1].sResNetwork = 3;
    EXPECT_FALSE(do_obj_isOperatable(a)) << "off its party's main network";
    a->sResNetworkNr = 3;
    EXPECT_TRUE(do_obj_isOperatable(a));
    // The networks still match, so the change of answer comes from the role alone.
    net.beClient();
    EXPECT_FALSE(do_obj_isOperatable(a)) << "a client reads the host's bit";
}

// Follows a group record through the kills of all three members, with the main object among them.
TEST_F(ObjectOps, AKilledMemberLeavesItsCommandGroupRecord)
{
    net.beHost();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* c = NewMain(1, objtest::ROW_UNIT);
    AppendCmdGroup(b, a, true, false, false);
    AppendCmdGroup(c, a, true, false, false);
    CCmdGroup* group = a->cmdGroupMembership.pCmdGroup;
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->sMemberCount, 3);
    // Makes the victim the main object, so the kill has to pass the record on as well as lower the
    // count.
    group->hMain.set(c);
    net.bytes.clear();
    do_obj_kill(c, true);
    EXPECT_EQ(group->sMemberCount, 2);
    EXPECT_NE(group->hMain.getObject(), c) << "the record's main object passes to a live member";
    EXPECT_EQ(c->cmdGroupMembership.pCmdGroup, nullptr);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_FALSE(sent.empty());
    // Order matters on the wire: the kill goes first, the release from the group comes later in
    // the same batch.
    EXPECT_EQ(sent.front().id, NETMSG_KILLOBJECT);
    std::vector<int16_t> ids;
    for (const auto& m : sent)
        ids.push_back(m.id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), NETMSG_RELEASEFROMCMDGROUP), ids.end())
        << "the clients release it after the kill";
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList->lObjectCnt, 2);
    // The others die too: the group's list frees itself with its last member, and the kill of that
    // member reads nothing of it afterwards.
    do_obj_kill(b, true);
    // With one member left the list still exists; only the next kill lets it go.
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList->lObjectCnt, 1);
    do_obj_kill(a, true);
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroupList, nullptr);
    EXPECT_TRUE(a->bDead);
}

} // namespace
