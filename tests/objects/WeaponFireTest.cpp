// Firing shots (hit chance, launch, arc, messages, events), ground aiming, warm-up, armour factors
// and the weapon figures.
#include "objects/combat/WeaponFire.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/MapLayers.h"
#include "objects/combat/Aiming.h"
#include "objects/events/EventLines.h"
#include "objects/combat/FirePositions.h"
#include "objects/MessageSplit.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "services/GameClock.h"
#include "objects/RecordedEvents.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Units name this row in column 144, and the armour factors are read from it rather than from the
// unit's own row.
constexpr int16_t ROW_ARMOURED_TARGET = 20;
constexpr int16_t ROW_TARGET = 30; // a plain target type for the figures

using objtest::FiredEvents;
using objtest::WatchFired;

// Builds a small type table with one weapon, a unit, a target and an armour row. Cells changed
// after SetUp reach the types only through rewriteTypes(), so tests that edit extraCells call it
// before firing again.
class Fire : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The highest column used below is 980, so the rows have to be wider than that.
        columnCount = 1000;
        // Column 128 gives 10 damage every 2000 ms, column 129 the ranges 50 to 300, and column
        // 130 the arc heights 20 to 80 that belong to those ranges.
        extraCells[objtest::ROW_WEAPON] = {{98, V::Int(2)},
                                           {2, V::Int(100)},
                                           {417, V::Int(1)},
                                           {469, V::Int(2)},
                                           {327, V::Int(0)},
                                           {138, V::Int(1)},
                                           {128, Ints({1, 2000, 10, 0})},
                                           {129, Floats({50.0f, 300.0f})},
                                           {130, Ints({20, 80})}};
        extraCells[objtest::ROW_UNIT][144] = V::Int(ROW_ARMOURED_TARGET);
        extraCells[objtest::ROW_UNIT][378] = V::Int(1);
        // The factors for damage kinds 0 to 3, in this order. The fourth sits in column 525, apart
        // from the other three.
        extraCells[ROW_ARMOURED_TARGET] = {
            {145, V::Float(0.9f)}, {146, V::Float(0.8f)}, {147, V::Float(0.7f)}, {525, V::Float(0.6f)}};
        extraCells[ROW_TARGET] = {
            {98, V::Int(3)}, {144, V::Int(ROW_ARMOURED_TARGET)}, {467, V::Int(1)}, {468, V::Int(2)}};
        // Row 524 holds factors shared by all types: column 374 is the hit chance of an upward
        // shot, and 488, 978 and 980 are the cuts that group modes make to the armour factors.
        extraCells[524] = {{374, V::Float(0.5f)},
                           {477, V::Float(0.5f)},
                           {488, V::Float(0.1f)},
                           {978, V::Float(0.25f)},
                           {980, V::Float(0.4f)}};
        ObjectWorld::SetUp();
        ASSERT_TRUE(gMapLayers.create(2048, 2048, 0));
        // Cleared before the watcher is installed, so a test sees only the events it causes
        // itself.
        FiredEvents().clear();
        gEventFireWatcher = WatchFired;
    }
    void TearDown() override
    {
        // Removed before the world is taken down, so that nothing raised on the way is recorded.
        gEventFireWatcher = nullptr;
        gMapLayers.clear();
        ObjectWorld::TearDown();
    }
    _OBJECT* Shooter(float x = 100.0f, float y = 100.0f)
    {
        _OBJECT* s = NewMain(1, objtest::ROW_UNIT, x, y);
        s->lAge = 0;
        return s;
    }
    // The newest main object: the shot just fired.
    static _OBJECT* Newest() { return static_cast<_OBJECT*>(gObjectList->last()->pObj); }
    // Puts the aim point at an offset (map units) from the shot's start point.
    static void AimFromStart(_OBJECT* s, float dx, float dy, float height = 0.0f)
    {
        // The start point includes the type's shot offset. Measuring from fX alone would shift
        // every distance the arc tests rely on.
        s->fAimX = s->fX + static_cast<float>(GetTypeOffsetXAdjusted(s)) + dx;
        s->fAimY2 = (static_cast<float>(GetTypeOffsetYAdjusted(s)) + s->fY) * 2.0f + 2.0f * dy;
        s->fAimHeight = height;
    }
    // Fires n shots at the target and counts those that fly without it.
    int32_t Misses(uint32_t seed, int32_t n)
    {
        ProjectSeedRand(seed);
        _OBJECT* s = Shooter();
        _OBJECT* t = NewMain(2, objtest::ROW_UNIT, 200.0f, 100.0f);
        s->hAimedOn.set(t);
        // A positive height difference makes it an upward shot, which is what brings the hit
        // chance of column 374 into play.
        s->fAimHeightDiff = 1.0f;
        int32_t misses = 0;
        for (int32_t i = 0; i < n; ++i) {
            do_weapon_fire(s);
            _OBJECT* shot = Newest();
            if (!shot->hTarget.isSet())
                ++misses;
            // Each shot is released at once. Otherwise thousands of them would fill the object
            // pool, and Newest() would return an old shot as soon as a new one was refused.
            FreeObject(shot->sObjNr, gObjectList, gObjectPool);
        }
        return misses;
    }
};

TEST_F(Fire, SpecialObjectsAndUnarmedOnesNeverFire)
{
    _OBJECT* s = Shooter();
    const int32_t before = gObjectList->lObjectCnt;
    s->lAttrs4 |= ATTR4_PROBE;
    do_weapon_fire(s);
    // The flag is taken back so that the second refusal rests on the missing weapon alone.
    s->lAttrs4 &= ~ATTR4_PROBE;
    s->sCurrentWeapon = 0;
    do_weapon_fire(s);
    EXPECT_EQ(gObjectList->lObjectCnt, before);
    EXPECT_TRUE(FiredEvents().empty());
}

TEST_F(Fire, HitChanceDrawsFromTheSeededGenerator)
{
    const int32_t first = Misses(7, 10000);
    // A 15-bit draw modulo 10000 favours remainders below 2768: a hit chance of 0.5 hits when the
    // remainder is at most 5000, 17771 of 32768 draws, so about 4577 of 10000 shots miss.
    EXPECT_NEAR(first, 4577, 200) << "hit chance 0.5 for an upward shot";
    EXPECT_EQ(Misses(7, 10000), first) << "the same seed misses the same shots";
    EXPECT_NE(Misses(8, 10000), first);

    // With a chance of 1.0 the limit is 10000 and the largest remainder 9999, so no shot could
    // miss even if one were drawn.
    extraCells[524][374] = V::Float(1.0f);
    rewriteTypes();
    EXPECT_EQ(Misses(7, 200), 0) << "a sure hit draws nothing";
}

TEST_F(Fire, LaunchPositionDirectionAndArc)
{
    _OBJECT* s = Shooter();
    struct Case
    {
        float distance;
        float arcHeight;
    } cases[] = {{50.0f, 20.0f}, {175.0f, 50.0f}, {300.0f, 80.0f}, {400.0f, 80.0f}};
    // The arc height runs linearly between the two ranges and is held at the ends: 175 lies
    // halfway from 50 to 300 and gives 20 + 0.5 * 60 = 50, while 400 is past the range and keeps
    // 80.
    for (const Case& c : cases) {
        AimFromStart(s, c.distance, 0.0f);
        do_weapon_fire(s);
        const _OBJECT* shot = Newest();
        const float half = c.distance / 2.0f;
        // The path is a parabola that peaks halfway. At distance 50 the half is 25, so the arc is
        // -20 / 625 = -0.032 and the upward part of the direction 0.032 * 25 = 0.8.
        EXPECT_FLOAT_EQ(shot->fShotArc, -c.arcHeight / (half * half)) << "at distance " << c.distance;
        EXPECT_FLOAT_EQ(shot->fShotDir[0], 1.0f);
        EXPECT_FLOAT_EQ(shot->fShotDir[2], -shot->fShotArc * half);
        EXPECT_EQ(shot->fShotDirZCopy, shot->fShotDir[2]);
        EXPECT_FLOAT_EQ(shot->fShotStart[0], 105.0f);
        // Twice the map y of 94, the same doubled scale as fAimY2.
        EXPECT_FLOAT_EQ(shot->fShotStart[1], 188.0f);
        EXPECT_EQ(shot->sState, 22);
        EXPECT_EQ(shot->hParent.getObject(), s);
        EXPECT_TRUE(shot->lAttrs3 & 1) << "aim height 0";
    }
    // The shot stands at its start point, lifted by its height on the screen.
    s->fHeight = 11.76f;
    AimFromStart(s, 100.0f, 0.0f, 5.0f);
    do_weapon_fire(s);
    const _OBJECT* shot = Newest();
    // The shot's place is split between a float position and a whole-number offset, so only the
    // sum can be compared. A height of 11.76 lifts it by 10 on the screen, from 94 to 84.
    EXPECT_FLOAT_EQ(shot->fX + static_cast<float>(shot->sOffsetX), 105.0f);
    EXPECT_NEAR(shot->fY + static_cast<float>(shot->sOffsetY), 94.0f - 10.0f, 1e-4f);
    EXPECT_FLOAT_EQ(shot->fShotHeight, 11.76f);
    EXPECT_FALSE(shot->lAttrs3 & 1);
}

TEST_F(Fire, EqualRangesAndZeroDistanceGiveNoDivisionByZero)
{
    // With equal ranges the interpolation would divide by 100 - 100. The height is chosen by
    // comparison instead: below 100 the first one counts, from 100 on the second.
    extraCells[objtest::ROW_WEAPON][129] = Floats({100.0f, 100.0f});
    rewriteTypes();
    _OBJECT* s = Shooter();
    AimFromStart(s, 99.0f, 0.0f);
    do_weapon_fire(s);
    EXPECT_FLOAT_EQ(Newest()->fShotArc, -20.0f / (49.5f * 49.5f)) << "below the range: the first height";
    AimFromStart(s, 100.0f, 0.0f);
    do_weapon_fire(s);
    EXPECT_FLOAT_EQ(Newest()->fShotArc, -80.0f / (50.0f * 50.0f)) << "at the range: the second height";
    // Here half the distance is 0 as well, which would break both the arc and the normalised
    // direction. Both come out as plain zeros.
    AimFromStart(s, 0.0f, 0.0f);
    do_weapon_fire(s);
    const _OBJECT* shot = Newest();
    EXPECT_EQ(shot->fShotArc, 0.0f);
    for (float v : shot->fShotDir)
        EXPECT_EQ(v, 0.0f) << "a straight shot without direction";
}

TEST_F(Fire, EventsMessagesAndShooterState)
{
    net.beHost();
    _OBJECT* s = Shooter();
    _OBJECT* t = NewMain(2, objtest::ROW_UNIT, 200.0f, 100.0f);
    s->hAimedOn.set(t);
    // These fields start with values that differ from the expected results or are easy to
    // recognise, so a reset or a copy to the shot shows. Slot 3 answers with event 369.
    s->sFireSlot = 3;
    s->sLoaded = 1;
    s->lReloadTime = 900;
    s->lAge = 5000;
    s->sADir = 5;
    s->sFireSeq = 7;
    s->sLastTargetNr = -1;
    AimFromStart(s, 100.0f, 0.0f);
    // Drops what creating the two units sent, so that only the messages of the shot are split
    // below.
    net.bytes.clear();
    do_weapon_fire(s);
    const _OBJECT* shot = Newest();
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{EVENT_FIRED, 369}));
    EXPECT_EQ(s->lReloadTime, 0);
    EXPECT_EQ(s->lAge, 0);
    EXPECT_EQ(s->sLastTargetNr, t->sObjNr);
    EXPECT_EQ(shot->hTarget.getObject(), t);
    EXPECT_EQ(shot->sFireSlot, 3);
    EXPECT_EQ(shot->sLoaded, 1);
    EXPECT_EQ(shot->sADir, 5);
    EXPECT_TRUE(shot->lNetFlags & NETFLAG_ANNOUNCED);

    std::vector<objtest::SentMessage> sent;
    // Other message kinds may be sent along with a shot; only the order of these two is checked.
    for (const objtest::SentMessage& msg : objtest::SplitMessages(net.bytes))
        if (msg.id == NETMSG_ADDSHOTOBJECT || msg.id == NETMSG_RESETRELOADTIX)
            sent.push_back(msg);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[0].id, NETMSG_ADDSHOTOBJECT) << "the shot first, then the reload";
    // Payload layout: three 16-bit numbers in bytes 0 to 5, nine floats from 6 to 41, a 32-bit
    // number at 42 and two 16-bit numbers at 46 and 48.
    const objtest::SentMessage& m = sent[0];
    EXPECT_EQ(m.i16(0), s->sObjNr);
    EXPECT_EQ(m.i16(2), shot->sObjNr);
    EXPECT_EQ(m.i16(4), objtest::ROW_WEAPON);
    const float expected[9] = {shot->fShotStart[0], shot->fShotStart[1], shot->fShotStart[2],
                               shot->fShotDir[0],   shot->fShotDir[1],   shot->fShotDir[2],
                               shot->fShotArc,      shot->fShotDirZCopy, shot->fShotStartHeightCopy};
    for (int i = 0; i < 9; ++i) {
        float v = 0.0f;
        // Copied byte by byte because offset 6 is not aligned for a float. The bits are the shot's
        // own, so an exact comparison holds.
        std::memcpy(&v, &m.payload[static_cast<size_t>(6 + 4 * i)], 4);
        EXPECT_EQ(v, expected[i]) << "float " << i;
    }
    EXPECT_EQ(m.i32(42), shot->lAttrs3);
    EXPECT_EQ(m.i16(46), 5);
    EXPECT_EQ(m.i16(48), 7);
    EXPECT_EQ(sent[1].id, NETMSG_RESETRELOADTIX);
    EXPECT_EQ(sent[1].i16(0), s->sObjNr);

    // A weapon that aims at no object (kind 2) launches without a target.
    extraCells[objtest::ROW_WEAPON][327] = V::Int(2);
    rewriteTypes();
    s->sFireSlot = 0;
    FiredEvents().clear();
    do_weapon_fire(s);
    EXPECT_FALSE(Newest()->hTarget.isSet());
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{EVENT_FIRED, 366}));
}

TEST_F(Fire, FireSlotsCycleThroughTheTypesShotPoints)
{
    // Static, so that the lambda can use them without a capture and the spans it returns refer to
    // vectors that outlive the call.
    static std::vector<TypePoint> points, pointsMode1;
    InstallTypePointSets();
    GetObjectHooks().types.pointSet = [](int16_t row, const char* key) -> std::span<const TypePoint> {
        if (row != objtest::ROW_UNIT)
            return {};
        if (std::strcmp(key, "ShotDps") == 0)
            return points;
        return std::strcmp(key, "ShotDps_om1") == 0 ? std::span<const TypePoint>(pointsMode1)
                                                     : std::span<const TypePoint>{};
    };
    // Each shot moves on by one slot and wraps at the number of points, but at six slots at the
    // latest: with 8 points, event 366 returns on the seventh shot. No points count as one. In
    // mode 1 the two points of its own set decide, not the type's three.
    struct Case
    {
        const char* what;
        size_t count, countMode1;
        int16_t mode;
        std::vector<int32_t> slotEvents;
    } cases[] = {
        {"three points", 3, 0, 0, {366, 365, 364, 366}},
        {"more points than slots", 8, 0, 0, {366, 365, 364, 369, 368, 367, 366}},
        {"one point", 1, 0, 0, {366, 366}},
        {"no points", 0, 0, 0, {366, 366}},
        {"mode 1's own points", 3, 2, 1, {366, 365, 366}},
    };
    for (const Case& c : cases) {
        points.assign(c.count, TypePoint{});
        pointsMode1.assign(c.countMode1, TypePoint{});
        // A new shooter for each case starts again at the first slot, which is why every list
        // begins with 366.
        _OBJECT* s = Shooter();
        s->sOperatingMode = c.mode;
        std::vector<int32_t> slots;
        for (size_t i = 0; i < c.slotEvents.size(); ++i) {
            FiredEvents().clear();
            do_weapon_fire(s);
            ASSERT_EQ(FiredEvents().size(), 2u) << c.what;
            // The first event is EVENT_FIRED; the second one names the slot.
            slots.push_back(FiredEvents()[1]);
        }
        EXPECT_EQ(slots, c.slotEvents) << c.what;
    }
}

TEST_F(Fire, ARefusedShotLeavesTheShooterAlone)
{
    _OBJECT* s = Shooter();
    s->sLoaded = 1;
    s->lReloadTime = 900;
    s->lAge = 5000;
    // Fills the pool until it refuses, so the shot cannot be created. The shooter has to exist
    // before that. Reload time, age and events may change only once a shot really exists.
    while (AllocObject(gObjectPool, 0, 0, 0.0f, 0.0f, nullptr, nullptr, gObjectList)) {
    }
    do_weapon_fire(s);
    EXPECT_EQ(s->lReloadTime, 900);
    EXPECT_EQ(s->lAge, 5000);
    EXPECT_TRUE(FiredEvents().empty());
}

TEST_F(Fire, GroundAimStaysInsideItsCircleAndClearsOutOfRange)
{
    _OBJECT* s = Shooter();
    EXPECT_FALSE(do_weapon_aimAtGround(s)) << "no group, no ground target";
    CCmdGroup* group = GetOrCreateCmdGroup(s, &s->cmdGroupMembership);
    group->sGroundTargetX = 250;
    group->sGroundTargetY = 100;
    group->sGroundTargetRadius = 30;
    ProjectSeedRand(3);
    for (int i = 0; i < 50; ++i) {
        // While the flag is set, an aim point inside the circle is kept. Clearing it forces a new
        // random point in each round.
        s->lAttrs3 &= ~ATTR3_AIM_SET;
        ASSERT_TRUE(do_weapon_aimAtGround(s));
        EXPECT_LE(std::fabs(s->fAimX - 250.0f), 30.0f);
        // The target's y of 100 is 200 on the doubled scale, and the radius of 30 is applied on
        // that scale without doubling.
        EXPECT_LE(std::fabs(s->fAimY2 - 200.0f), 30.0f);
        EXPECT_EQ(s->fAimHeight, 0.0f);
    }
    // Only 5 and 10 away from the centre, and the flag is still set from the last round, so no new
    // point is drawn.
    s->fAimX = 255.0f;
    s->fAimY2 = 210.0f;
    ASSERT_TRUE(do_weapon_aimAtGround(s));
    EXPECT_EQ(s->fAimX, 255.0f) << "an aim point inside the circle stays";
    EXPECT_EQ(s->fAimY2, 210.0f);

    // The ground target is now 750 away and the weapon reaches 300. The call fails and also clears
    // the flag, so the old aim point is no longer taken as valid.
    s->fX = 1000.0f;
    EXPECT_FALSE(do_weapon_aimAtGround(s));
    EXPECT_FALSE(s->lAttrs3 & ATTR3_AIM_SET);
    // Back in range, so the last refusal comes from the zero radius alone.
    s->fX = 100.0f;
    group->sGroundTargetRadius = 0;
    EXPECT_FALSE(do_weapon_aimAtGround(s));
}

TEST_F(Fire, WarmUpRaisesReadyOnce)
{
    g_lFrameTicks = 40;
    extraCells[objtest::ROW_WEAPON][128] = Ints({1, 2000, 10, 50});
    rewriteTypes();
    _OBJECT* s = Shooter();
    // The age grows by 40 with each call: 40, 80, 120, 160. The limit of 100 is passed on the
    // third call, and the fourth must not raise the event again.
    for (int i = 0; i < 4; ++i)
        do_weapon_warmUp(s);
    EXPECT_EQ(s->lAge, 160);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{EVENT_WEAPON_READY})) << "ready at 2 x 50 ms";
    // The fifth value replaces the doubled fourth one. Five calls bring the age to exactly 200,
    // which is already enough.
    extraCells[objtest::ROW_WEAPON][128] = Ints({1, 2000, 10, 50, 200});
    rewriteTypes();
    s->lAge = 0;
    FiredEvents().clear();
    for (int i = 0; i < 5; ++i)
        do_weapon_warmUp(s);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{EVENT_WEAPON_READY})) << "the override sets 200 ms";
}

TEST_F(Fire, KindFactorsFollowArmourAndGroupMode)
{
    _OBJECT* u = NewMain(1, objtest::ROW_UNIT);
    const float armour[4] = {0.9f, 0.8f, 0.7f, 0.6f};
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_FLOAT_EQ(do_obj_getKindFactor(kind, u), armour[kind]) << "kind " << kind;
    EXPECT_EQ(do_obj_getKindFactor(4, u), 0.0f);
    EXPECT_EQ(do_obj_getKindFactor(1, nullptr), 0.0f);
    CCmdGroup* group = GetOrCreateCmdGroup(u, &u->cmdGroupMembership);
    // Each mode bit lowers the factor of one damage kind and leaves the others alone: 0x20000 cuts
    // kind 1 by a quarter, from 0.8 to 0.6, 0x40000 cuts kind 2 and 0x80000 kind 0.
    struct Case
    {
        uint32_t mode;
        int kind;
        float factor;
    } cases[] = {{0x20000, 1, 0.8f * (1.0f - 0.25f)},
                 {0x20000, 2, 0.7f},
                 {0x40000, 2, 0.7f * (1.0f - 0.4f)},
                 {0x80000, 0, 0.9f * (1.0f - 0.1f)},
                 {0x80000, 1, 0.8f}};
    for (const Case& c : cases) {
        group->lAttrs = c.mode;
        EXPECT_FLOAT_EQ(do_obj_getKindFactor(c.kind, u), c.factor)
            << std::hex << c.mode << " kind " << c.kind;
    }
    group->lAttrs = 0x20000;
    EXPECT_FLOAT_EQ(do_obj_getArmourKindFactor(u, objtest::ROW_WEAPON), 0.6f) << "the weapon's kind 1";
}

TEST_F(Fire, WeaponFiguresByDamageKind)
{
    const float multipliers[5] = {1.0f, 2.0f, 1.5f, 3.0f, 1.0f};
    for (int kind = 0; kind < 5; ++kind)
        EXPECT_EQ(do_weapon_getKindMultiplier(kind), multipliers[kind]);
    EXPECT_EQ(do_weapon_getMaxRange(objtest::ROW_WEAPON), 300);
    EXPECT_EQ(do_weapon_getMinRange(objtest::ROW_WEAPON), 50);
    EXPECT_EQ(do_weapon_getMidRange(objtest::ROW_WEAPON), 175);
    EXPECT_FLOAT_EQ(do_type_getArmourForWeapon(ROW_ARMOURED_TARGET, objtest::ROW_WEAPON), 0.8f);

    // The figures below are worked out against this scratch target. It stays in use across
    // rewriteTypes(), and later calls see the changed cells of its type.
    do_weapon_setScratchTarget(ROW_TARGET, 2, 0.0f, 0.0f);
    // Armour 0.8 times the multiplier 2 of kind 1 gives 1.6. With true as the second argument the
    // armour is left out and only the multiplier remains.
    EXPECT_FLOAT_EQ(do_weapon_getHitFactor(objtest::ROW_WEAPON, false), 0.8f * 2.0f);
    EXPECT_FLOAT_EQ(do_weapon_getHitFactor(objtest::ROW_WEAPON, true), 2.0f);
    // 10 damage every 2 s: 5 per second.
    EXPECT_FLOAT_EQ(do_stat_getWeaponValue(0, objtest::ROW_WEAPON), 5.0f);
    EXPECT_FLOAT_EQ(do_weapon_getTotalDamagePerSecond(objtest::ROW_WEAPON), 5.0f * 1.6f);
    EXPECT_TRUE(do_type_canBeAttackedBy(ROW_TARGET, objtest::ROW_WEAPON));

    // A layer weapon fails on a type of layers 1 and 1; the ground factor applies on layer 0.
    extraCells[objtest::ROW_WEAPON][474] = V::Int(1);
    extraCells[ROW_TARGET][468] = V::Int(1);
    rewriteTypes();
    EXPECT_EQ(do_weapon_getHitFactor(objtest::ROW_WEAPON, false), 0.0f);
    EXPECT_FALSE(do_type_canBeAttackedBy(ROW_TARGET, objtest::ROW_WEAPON));
    // Taken out again, because the layer weapon's refusal would otherwise hide the ground factor
    // checked next.
    extraCells[objtest::ROW_WEAPON].erase(474);
    extraCells[objtest::ROW_WEAPON][470] = V::Int(1);
    extraCells[ROW_TARGET][467] = V::Int(0);
    rewriteTypes();
    EXPECT_FLOAT_EQ(do_weapon_getHitFactor(objtest::ROW_WEAPON, false), 0.8f * 0.5f * 2.0f);
}

TEST_F(Fire, PlasmaAndToxicBonuses)
{
    constexpr float pi = 3.1415926535f;
    extraCells[objtest::ROW_WEAPON][473] = Floats({2.0f, 40.0f}); // 20 per second
    extraCells[objtest::ROW_WEAPON][478] = Floats({3.0f, 12.0f});
    extraCells[ROW_TARGET][26] = Floats({4.0f});
    extraCells[ROW_TARGET][31] = Floats({5.0f});
    rewriteTypes();
    do_weapon_setScratchTarget(ROW_TARGET, 2, 0.0f, 0.0f);
    // 20 per second, times armour 0.7 for kind 2, times the share a circle of radius 2 covers in a
    // square of side 4: about 11.0. The toxic part comes to about 27.1.
    const float plasma = 20.0f * 0.7f * (2.0f * 2.0f * pi / (4.0f * 4.0f));
    const float toxic = 12.0f * 2.0f * 3.0f * 3.0f * pi / (5.0f * 5.0f);
    // Only the two bonuses are counted here; the weapon's direct 5 per second is not part of this
    // figure.
    EXPECT_FLOAT_EQ(do_weapon_getDamagePerSecond(objtest::ROW_WEAPON), plasma + toxic);

    struct Case
    {
        std::vector<float> spacing, spread;
        float bonus;
    } cases[] = {
        {{0.0f}, {5.0f}, toxic},        // no spacing: no plasma bonus
        {{4.0f}, {0.0f}, 20.0f * 0.7f}, // no spread column value: spread 1, no toxic
    };
    for (const Case& c : cases) {
        extraCells[ROW_TARGET][26] = Floats(c.spacing);
        extraCells[ROW_TARGET][31] = Floats(c.spread);
        rewriteTypes();
        EXPECT_FLOAT_EQ(do_weapon_getDamagePerSecond(objtest::ROW_WEAPON), c.bonus);
    }
    // The last case left a plasma bonus of 14, so a result of 0 can only come from the changed
    // layers.
    extraCells[ROW_TARGET][467] = V::Int(0);
    extraCells[ROW_TARGET][468] = V::Int(1);
    rewriteTypes();
    EXPECT_EQ(do_weapon_getDamagePerSecond(objtest::ROW_WEAPON), 0.0f) << "neither layer fits";
}

TEST_F(Fire, CanTargetRestoresTheObject)
{
    _OBJECT* s = Shooter(1000.0f, 1000.0f);
    // An arbitrary mark: if the sector were worked out anew instead of being put back, the 77
    // would be lost.
    s->sSectorX[0] = 77;
    _OBJECT* t = do_weapon_setScratchTarget(objtest::ROW_UNIT, 2, 300.0f, 100.0f);
    // The shooter belongs to party 1, so the target has to be visible to that party before range
    // can decide.
    t->bVisibleTo[1] = 1;
    // The shooter is moved to the given place for the check and then put back. From (150, 100) the
    // target at (300, 100) is 150 away, between the ranges 50 and 300.
    EXPECT_TRUE(do_weapon_canTarget(objtest::ROW_WEAPON, 0, 150.0f, 100.0f, s));
    EXPECT_FALSE(do_weapon_canTarget(objtest::ROW_WEAPON, 0, 1000.0f, 1000.0f, s)) << "out of range there";
    EXPECT_EQ(s->fX, 1000.0f);
    EXPECT_EQ(s->fY, 1000.0f);
    EXPECT_EQ(s->sSectorX[0], 77);
    EXPECT_EQ(s->sCurrentWeapon, objtest::ROW_WEAPON);
}

} // namespace
