// Energy and damage: the quarter-mark events, clamping and the host's messages, the hit filters,
// destruction with remains, party changes, blast pushes and the damage log.
#include "objects/combat/Damage.h"

#include "kmgen_lib/geometry.h"
#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "objects/store/ObjectSet.h"
#include "services/DebugSwitches.h"
#include "services/GameClock.h"
#include "objects/RecordedEvents.h"
#include "support/ObjectWorld.h"

#include <cmath>
#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// The factor is the second value of column 1, next to the energy.
constexpr int16_t ROW_FACTORED = 40; // energy 200 with a damage factor of 0.25
constexpr int16_t ROW_REMAINS = 41;  // remains 2000 ms
constexpr int16_t ROW_PUSHED = 42;   // blast column

using objtest::FiredEvents;
using objtest::WatchFired;

// The answer and the list of codes are globals because the request routine is a plain function
// pointer and cannot capture the fixture. SetUp resets both for each test.
int32_t g_requestAnswer = 0;
std::vector<int32_t> g_requestCodes;

// Each request is noted before it is answered, so a test can check which code a hit asked for. An
// answer of 1 absorbs the hit, 0 lets it through.
RequestResult AnswerHit(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    g_requestCodes.push_back(code);
    return RequestResult::number(g_requestAnswer);
}

class Damage : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        extraCells[objtest::ROW_UNIT][362] = V::Int(7);
        extraCells[ROW_FACTORED] = {{1, Floats({200.0f, 0.25f})}, {98, V::Int(3)}};
        extraCells[ROW_REMAINS] = {{1, V::Int(50)}, {98, V::Int(3)}, {558, V::Int(2000)}};
        extraCells[ROW_PUSHED] = {{1, V::Int(50)}, {98, V::Int(3)}, {91, Floats({10.0f, 1.0f, 1.0f})}};
        // Units keep the energy of their column 1.
        extraCells[524][413] = V::Float(1.0f);
        ObjectWorld::SetUp();
        // Whatever handler an object has, its requests end in AnswerHit.
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t) { return &AnswerHit; };
        g_requestAnswer = 0;
        g_requestCodes.clear();
        // The event list outlives a single test, so it is emptied before the watcher starts to
        // fill it.
        FiredEvents().clear();
        gEventFireWatcher = WatchFired;
        g_debugSwitches = DebugSwitches{};
    }
    void TearDown() override
    {
        // The watcher, the hooks and the switches are global too. A hook left in place could still
        // refer to a local vector of the test that has just ended.
        gEventFireWatcher = nullptr;
        ResetDamageHooks();
        g_debugSwitches = DebugSwitches{};
        ObjectWorld::TearDown();
    }
    // Without CMDFLAG_TAKES_DAMAGE a hit raises its event but leaves the energy alone, so nearly
    // every test here depends on this flag.
    _OBJECT* Target(int16_t row = objtest::ROW_UNIT)
    {
        _OBJECT* obj = NewMain(1, row);
        obj->lCmdFlags |= CMDFLAG_TAKES_DAMAGE;
        return obj;
    }
    // Hits and other changes raise further events; keeping 400 to 405 leaves the quarter marks in
    // the order in which they fired.
    std::vector<int32_t> EnergyEvents() const
    {
        std::vector<int32_t> out;
        for (int32_t e : FiredEvents())
            if (e >= 400 && e <= 405)
                out.push_back(e);
        return out;
    }
};

TEST_F(Damage, QuarterMarksFireInTableOrderPerDirection)
{
    _OBJECT* obj = Target();
    ASSERT_EQ(obj->usEnergy, 100);
    // With a maximum of 100 the marks lie at 25, 50 and 75. Going from 100 to 70 passes 75, and
    // from 70 to 40 passes 50, so each loss fires one event.
    do_obj_addEnergy(-30, obj);
    EXPECT_EQ(EnergyEvents(), (std::vector<int32_t>{400}));
    FiredEvents().clear();
    do_obj_addEnergy(-30, obj);
    EXPECT_EQ(EnergyEvents(), (std::vector<int32_t>{404}));
    // Writing usEnergy directly fires nothing. The gain from 20 to 80 then passes all three marks
    // in one call, and the three events must come in this order, which is not that of their
    // numbers.
    obj->usEnergy = 20;
    FiredEvents().clear();
    do_obj_addEnergy(60, obj);
    EXPECT_EQ(EnergyEvents(), (std::vector<int32_t>{405, 401, 402}));
    EXPECT_EQ(obj->usEnergy, 80);
}

TEST_F(Damage, EnergyStaysWithinZeroAndTheMaximumAndZeroSendsNothing)
{
    net.beHost();
    _OBJECT* obj = Target();
    // Creating an object as host may record messages of its own, so the buffer is emptied before
    // the part under test.
    net.bytes.clear();
    do_obj_addEnergy(0, obj);
    EXPECT_TRUE(net.bytes.empty());
    // Both amounts lie far outside the 16-bit range, and the second is the largest int32. The
    // energy must stop at 0 and at 100 instead of wrapping.
    do_obj_addEnergy(-200000, obj);
    EXPECT_EQ(obj->usEnergy, 0);
    do_obj_addEnergy(2147483647, obj);
    EXPECT_EQ(obj->usEnergy, 100);
    const auto sent = objtest::SplitMessages(net.bytes);
    // Each change is a pair: 500 names the object, 517 carries the new energy. The loss to 0 and
    // the gain to 100 make four messages, and the call with 0 adds none.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].id, 500);
    EXPECT_EQ(sent[0].i16(0), obj->sObjNr);
    EXPECT_EQ(sent[1].id, 517);
    EXPECT_EQ(sent[1].i16(0), 0);
    EXPECT_EQ(sent[3].i16(0), 100);
    net.bytes.clear();
    do_obj_addEnergy(5, obj);
    EXPECT_TRUE(net.bytes.empty()) << "an unchanged value is not sent";
}

TEST_F(Damage, AFloatAmountTruncatesTowardZeroAndNaNOrHugeValuesStaySafe)
{
    _OBJECT* obj = Target();
    obj->usEnergy = 50;
    // The cases share one object and build on each other: 50 + 2 = 52, 52 - 2 = 50, NaN leaves 50,
    // then the two huge amounts clamp to 0 and 100, and -0.5 truncates to 0. Moving a case changes
    // the values expected after it.
    const struct
    {
        float amount;
        int32_t energy;
    } cases[] = {{2.9f, 52}, {-2.9f, 50}, {std::nanf(""), 50}, {-1e30f, 0}, {1e30f, 100}, {-0.5f, 100}};
    for (const auto& c : cases) {
        do_obj_addEnergyF(c.amount, obj);
        EXPECT_EQ(obj->usEnergy, c.energy) << c.amount;
    }
}

TEST_F(Damage, AMaximumOfZeroFiresNoThresholdEvent)
{
    _OBJECT* obj = Target(objtest::ROW_PLAIN3);
    obj->usEnergy = 0;
    // The quarters of a maximum of zero all fall on zero, so a rise from 0 and a fall back to 0
    // would touch every mark at once. Neither may fire.
    do_obj_fireEnergyEvents(0, 50, obj);
    do_obj_fireEnergyEvents(50, -50, obj);
    EXPECT_TRUE(EnergyEvents().empty());
}

TEST_F(Damage, AHitOnAnObjectThatTakesNoDamageOnlyRaisesTheHitEvent)
{
    net.beHost();
    _OBJECT* obj = Target();
    net.bytes.clear();
    // The flag set by Target is removed again, so the hit stops after its event: no energy is lost
    // and the host has nothing to send.
    obj->lCmdFlags &= ~CMDFLAG_TAKES_DAMAGE;
    EXPECT_FALSE(do_obj_hit(30, 0, nullptr, obj, 0, 1.0f));
    EXPECT_EQ(obj->usEnergy, 100);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{EVENT_HIT}));
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(Damage, TheHostRecordsTheHitThenTheEnergyAndAClientRecordsNothing)
{
    g_lGameTick = 1234;
    net.beHost();
    _OBJECT* obj = Target();
    net.bytes.clear();
    EXPECT_FALSE(do_obj_hit(30, 0, nullptr, obj, 0, 1.0f));
    EXPECT_EQ(obj->usEnergy, 70);
    EXPECT_EQ(obj->lLastHitTick, 1234);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 3u);
    // Clients must learn of the hit, message 58, before the energy pair that follows from it. The
    // 30 points are added to the damage sum of party 1, the party of the object that was hit.
    EXPECT_EQ(sent[0].id, 58);
    EXPECT_EQ(sent[0].i16(0), obj->sObjNr);
    EXPECT_EQ(sent[1].id, 500);
    EXPECT_EQ(sent[2].id, 517);
    EXPECT_EQ(sent[2].i16(0), 70);
    EXPECT_EQ(g_Parties[1].lDamageSum, 30);

    net.bytes.clear();
    // The same call on a client may change its own state, but recording messages is left to the
    // host.
    net.beClient();
    do_obj_hit(10, 0, nullptr, obj, 0, 1.0f);
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(Damage, AbsorbedHitsAndTheDamageFilters)
{
    _OBJECT* obj = Target();
    // A hit of kind 2 asks with its own code, and the answer 1 absorbs it: the absorbed event
    // replaces the hit event and the energy stays at 100. With the answer 0 the kind 1 hit takes
    // its full 30.
    g_requestAnswer = 1;
    EXPECT_FALSE(do_obj_hit(30, 5, nullptr, obj, 2, 1.0f));
    EXPECT_EQ(g_requestCodes, (std::vector<int32_t>{REQUEST_HIT_KIND2}));
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{EVENT_HIT_ABSORBED}));
    EXPECT_EQ(obj->usEnergy, 100);
    g_requestAnswer = 0;
    do_obj_hit(30, 5, nullptr, obj, 1, 1.0f);
    EXPECT_EQ(g_requestCodes.back(), REQUEST_HIT_KIND1);
    EXPECT_EQ(obj->usEnergy, 70);

    // Half of 21 is rounded down to 10, which takes the energy from 70 to 60.
    obj->lAttrs3 |= ATTR3_HALF_DAMAGE;
    do_obj_hit(21, 0, nullptr, obj, 0, 1.0f);
    EXPECT_EQ(obj->usEnergy, 60);

    _OBJECT* factored = Target(ROW_FACTORED);
    // 40 * 0.25 = 10 takes 200 to 190. A hit of 1 would come to 0.25 and vanish in whole numbers,
    // so the minimum of 1 applies.
    do_obj_hit(40, 0, nullptr, factored, 0, 1.0f);
    EXPECT_EQ(factored->usEnergy, 190);
    do_obj_hit(1, 0, nullptr, factored, 0, 1.0f);
    EXPECT_EQ(factored->usEnergy, 189) << "a factored hit takes at least 1";
}

TEST_F(Damage, TheIgnoreHitsSwitchLeavesEverything)
{
    _OBJECT* obj = Target();
    // 300 points would destroy the object; with the switch on, not even the hit event is raised.
    g_debugSwitches.bIgnoreHits = 1;
    EXPECT_FALSE(do_obj_hit(300, 0, nullptr, obj, 0, 1.0f));
    EXPECT_EQ(obj->usEnergy, 100);
    EXPECT_TRUE(FiredEvents().empty());
}

TEST_F(Damage, ADestroyedObjectStaysForItsRemainsTimeAndRaisesTheEventOnce)
{
    _OBJECT* obj = Target(ROW_REMAINS);
    // do_obj_hit returns true for the hit that destroys, here 80 against 50 energy, and false for
    // later hits on the remains. bDead is set when the 2000 ms are used up: 1999 are not enough,
    // one more is.
    EXPECT_TRUE(do_obj_hit(80, 0, nullptr, obj, 0, 1.0f));
    EXPECT_FALSE(obj->bDead);
    EXPECT_FALSE(do_obj_hit(10, 0, nullptr, obj, 0, 1.0f));
    do_obj_advanceRemains(obj, 1999);
    EXPECT_FALSE(obj->bDead);
    do_obj_advanceRemains(obj, 1);
    EXPECT_TRUE(obj->bDead);
    int destroyed = 0;
    // The events are counted before the second object is destroyed, as its own event would be
    // counted with them.
    for (int32_t e : FiredEvents())
        destroyed += e == EVENT_DESTROYED;
    EXPECT_EQ(destroyed, 1);

    _OBJECT* plain = Target();
    EXPECT_TRUE(do_obj_hit(100, 0, nullptr, plain, 0, 1.0f));
    EXPECT_TRUE(plain->bDead) << "without remains the object is killed at once";
}

TEST_F(Damage, TheGroupNotesTheHitAndTheShootersGoid)
{
    g_lGameTick = 500;
    _OBJECT* obj = Target();
    _OBJECT* shooter = Target();
    _OBJECT* shot = NewMain(1, objtest::ROW_SHOT);
    // The shot is what hits, but the group must note the goid of the shot's parent, so that the
    // shooter is known as the attacker.
    shot->hParent.set(shooter);
    CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
    ASSERT_NE(group, nullptr);
    obj->cmdGroupMembership.pCmdGroup = group;
    do_dmg_apply(5, shot, obj, 2.0f);
    EXPECT_EQ(group->lLastHitTick, 500);
    EXPECT_EQ(group->lLastAttackerGoid, shooter->goid);
}

TEST_F(Damage, TheDamageLogWritesARisingTextOnlyLocally)
{
    net.beHost();
    std::vector<std::string> texts;
    GetDamageHooks().addRisingText = [&](int32_t, int32_t, const std::string& t) { texts.push_back(t); };
    _OBJECT* obj = Target();
    net.bytes.clear();
    g_debugSwitches.sDamageLog = 1;
    do_dmg_apply(30, nullptr, obj, 2.5f);
    // The first hit writes no text but still takes its 30. The next one therefore starts from 70,
    // and its 30% shows that the share is taken of the maximum of 100. Mode 2 writes the last
    // argument, the 2.5, instead of the damage.
    EXPECT_TRUE(texts.empty()) << "only objects the local player selected log";
    obj->bSelected = 1;
    do_dmg_apply(30, nullptr, obj, 2.5f);
    g_debugSwitches.sDamageLog = 2;
    do_dmg_apply(30, nullptr, obj, 2.5f);
    EXPECT_EQ(texts, (std::vector<std::string>{"-30 30%", "sec: -2.50 2.50%"}));
    for (const auto& m : objtest::SplitMessages(net.bytes))
        EXPECT_TRUE(m.id == 500 || m.id == 517) << "the text is not recorded: " << m.id;
}

TEST_F(Damage, APartyChangeMovesTheSupplyAndRecordsOnlyAChange)
{
    net.beHost();
    _OBJECT* obj = Target();
    net.bytes.clear();
    // Setting the party that the object already has sends nothing.
    do_obj_setParty(1, obj, true);
    EXPECT_TRUE(net.bytes.empty());
    const int16_t before1 = g_Parties[1].sSupplyUsed, before2 = g_Parties[2].sSupplyUsed;
    // The object's supply of 2 moves from party 1 to party 2. With false as the last argument
    // sOrigParty keeps the first party; the later call with true overwrites it.
    do_obj_setParty(2, obj, false);
    EXPECT_EQ(obj->sParty, 2);
    EXPECT_EQ(obj->sOrigParty, 1);
    EXPECT_EQ(g_Parties[1].sSupplyUsed, before1 - 2);
    EXPECT_EQ(g_Parties[2].sSupplyUsed, before2 + 2);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].id, 269);
    // Message 269 also carries the blast speed; its byte 2 tells them apart, 1 for the party and 6
    // for the speed.
    EXPECT_EQ(sent[0].payload[2], 1);
    EXPECT_EQ(sent[0].i32(3), 2);
    do_obj_setParty(3, obj, true);
    EXPECT_EQ(obj->sOrigParty, 3);
}

TEST_F(Damage, ABlastPushesAlongTheDirectionAndAZeroDirectionPushesNothing)
{
    net.beHost();
    _OBJECT* obj = Target(ROW_PUSHED);
    // A direction of length zero cannot be normalised, so the speed must stay as it was and
    // nothing is sent, even at strength 5.
    do_obj_applyBlast(obj, 0.0f, 0.0f, 5.0f);
    EXPECT_EQ(obj->vDir[0], 0.0f);
    EXPECT_TRUE(net.bytes.empty());
    do_obj_applyBlast(obj, 1.0f, 0.0f, 1.0f);
    // The push is checked against bounds, not one value; 1e-4 allows for float rounding.
    EXPECT_GE(obj->vDir[0], 7.6f - 1e-4f);
    EXPECT_LE(obj->vDir[0], 10.0f + 1e-4f);
    EXPECT_EQ(obj->vDir[1], 0.0f);
    EXPECT_EQ(obj->sDDir, VectorToDir32(1.0f, 0.0f)) << "column 91 value 2 turns it with the push";
    net.bytes.clear();
    do_obj_applyBlast(obj, 0.0f, -1.0f, 10000.0f);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].id, 269);
    EXPECT_EQ(sent[0].payload[2], 6);
    // The y speed travels in the upper 16 bits. At strength 10000 it no longer fits and must stop
    // at the lowest int16 instead of wrapping to another speed.
    EXPECT_EQ(static_cast<int16_t>(sent[0].i32(3) >> 16), -32768) << "the speed halves saturate";
}

TEST_F(Damage, TheAimLockFollowsTheAimDirection)
{
    _OBJECT* obj = Target();
    obj->fAimX = obj->fX + obj->sOffsetX + 100.0f;
    // fAimY2 holds twice the y position, so this aims at the object's own height, and the
    // direction to the aim point is exactly (100, 0).
    obj->fAimY2 = 2.0f * (obj->fY + obj->sOffsetY);
    obj->sADir = VectorToDir32(100.0f, 0.0f);
    do_obj_updateAimLock(obj);
    EXPECT_TRUE(obj->lAttrs3 & ATTR3_AIMPOS_LOCKED);
    // Eight of the 32 directions are a quarter turn, which is too far off to keep the lock; the
    // modulo keeps the direction below 32.
    obj->sADir = static_cast<int16_t>((obj->sADir + 8) % 32);
    do_obj_updateAimLock(obj);
    EXPECT_FALSE(obj->lAttrs3 & ATTR3_AIMPOS_LOCKED);
    EXPECT_EQ(FiredEvents(), (std::vector<int32_t>{EVENT_AIM_LOCKED, EVENT_AIM_UNLOCKED}));
    FiredEvents().clear();
    do_obj_unlockAimPosition(obj);
    EXPECT_TRUE(FiredEvents().empty()) << "382 only when the lock was set";
}

} // namespace
