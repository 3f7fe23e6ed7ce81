// Game property effects: slot refresh and overflow, count-down, pulses, the speed factor, the
// reverts and the messages the host records.
#include "objects/events/ObjectGpe.h"

#include "support/ObjectWorld.h"

#include <cstring>

using namespace km;

namespace {

// Exercises timed effects at two levels: the plain slot functions on a local table, and the object
// functions, which keep their slots in aStatusEffects or, for group kinds, in the object's command
// group. An add fills or refreshes a slot; UpdateObjectGpe then runs the time down, fires damage
// pulses, recomputes the speed factor and takes out what has ended, undoing its attribute bit. The
// role chosen through net decides whether messages collect in net.bytes and whether a removal
// reverts, so tests set the role before the step they measure.
class Gpe : public objtest::ObjectWorld
{
protected:
    // Zeroed because kind 0 marks a free slot; the table starts empty for each test.
    _OBJECT_EFFECT_SLOT slots[kGpeSlots] = {};

    int CountKind(uint8_t kind) const
    {
        int n = 0;
        for (const auto& s : slots)
            n += s.bKind == kind;
        return n;
    }
};

TEST_F(Gpe, SameKindRefreshesOnlyALongerTimeAndTheSixthIsRefused)
{
    ASSERT_TRUE(GpeSlotsAdd(9, 3000, slots, 1, 0));
    EXPECT_TRUE(GpeSlotsAdd(9, 5000, slots, 2, 0));
    EXPECT_EQ(slots[0].lTime, 5000);
    EXPECT_EQ(slots[0].lValue, 1) << "a refresh keeps the value";
    EXPECT_EQ(CountKind(9), 1);
    // 1000 is shorter than the 5000 still running, so this add takes a second slot of kind 9
    // instead of cutting the first one short.
    EXPECT_TRUE(GpeSlotsAdd(9, 1000, slots, 3, 0));
    EXPECT_EQ(CountKind(9), 2);
    EXPECT_EQ(slots[1].lTime, 1000);
    EXPECT_TRUE(GpeSlotsAdd(10, 100, slots, 0, 0));
    EXPECT_TRUE(GpeSlotsAdd(11, 100, slots, 0, 0));
    // This fills the fifth and last slot: 9, 9, 10, 11, 12.
    EXPECT_TRUE(GpeSlotsAdd(12, 100, slots, 0, 0));
    EXPECT_FALSE(GpeSlotsAdd(13, 100, slots, 0, 0));
    EXPECT_FALSE(GpeSlotsHas(13, slots));
    // Kind 0 means free, so it can't be removed as if it were an effect.
    EXPECT_FALSE(GpeSlotsRemove(0, slots));
}

TEST_F(Gpe, NegativeKindsAreTheHighBytes)
{
    // Kinds are stored in one unsigned byte, so -1 and 255 name the same slot in every lookup
    // below.
    ASSERT_TRUE(GpeSlotsAdd(-1, 100, slots, 7, 0));
    EXPECT_TRUE(GpeSlotsHas(255, slots));
    EXPECT_EQ(GpeSlotsGetValue(-1, slots), 7);
    EXPECT_TRUE(RemoveStatusEffect(255, slots));
    EXPECT_FALSE(GpeSlotsHas(-1, slots));
}

TEST_F(Gpe, RemovingTakesTheLastOfAKindAndMovesLaterSlotsUp)
{
    GpeSlotsAdd(9, 100, slots, 1, 0);
    GpeSlotsAdd(9, 50, slots, 2, 0);
    GpeSlotsAdd(10, 50, slots, 3, 0);
    ASSERT_TRUE(GpeSlotsRemove(9, slots));
    EXPECT_EQ(slots[0].lValue, 1);
    // Kind 10 moved from slot 2 into the gap at slot 1, so used slots stay contiguous.
    EXPECT_EQ(slots[1].bKind, 10);
    EXPECT_EQ(slots[4].bKind, 0);
}

TEST_F(Gpe, UnlimitedNeverExpiresAndTheSlotThatRanOutIsTheOneRemoved)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    ASSERT_TRUE(ObjectGpeAdd(obj, 9, 1000, 1, 0, false));
    ASSERT_TRUE(ObjectGpeAdd(obj, 9, -1, 2, 0, false));
    ASSERT_EQ(obj->aStatusEffects[1].lTime, -1);
    // Both slots hold kind 9. Removal by kind would take the last one, the unlimited effect in
    // slot 1; value 2 surviving in slot 0 shows that the expired slot itself went.
    UpdateObjectGpe(obj, 1000);
    ASSERT_TRUE(ObjectGpeHas(obj, 9));
    EXPECT_EQ(obj->aStatusEffects[0].lTime, -1);
    EXPECT_EQ(ObjectGpeGetValue(obj, 9), 2);
    for (int i = 0; i < 50; ++i)
        UpdateObjectGpe(obj, 100000);
    EXPECT_TRUE(ObjectGpeHas(obj, 9));
}

TEST_F(Gpe, SpeedFactorsMultiplyAndTheHostSendsOnlyAChange)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    net.beHost();
    ObjectGpeAdd(obj, 2, -1, 50, 0, false);
    ObjectGpeAdd(obj, 8, -1, 200, 0, false);
    // The values are percentages: 50 and 200 give 0.5 * 2.0 = 1.0. Starting from 0.5 makes the
    // update see a change, which it must send.
    obj->fGpeBoost = 0.5f;
    net.bytes.clear();
    UpdateObjectGpe(obj, 20);
    EXPECT_FLOAT_EQ(obj->fGpeBoost, 1.0f);
    ASSERT_EQ(net.bytes.size(), 10u);
    EXPECT_EQ(net.bytes[0] | net.bytes[1] << 8, NETMSG_HOSTOBJUPDATE);
    EXPECT_EQ(net.bytes[4] | net.bytes[5] << 8, NETMSG_SETGPESPEEDFACTOR);
    float sent = 0.0f;
    // The float follows two ids and the object part at offset 6, so it is copied out bytewise
    // rather than read through a cast pointer.
    std::memcpy(&sent, &net.bytes[6], 4);
    EXPECT_FLOAT_EQ(sent, 1.0f);
    net.bytes.clear();
    UpdateObjectGpe(obj, 20);
    EXPECT_TRUE(net.bytes.empty());
}

TEST_F(Gpe, DamagePulsesFollowTheIntervalAndNoIntervalNeverPulses)
{
    std::vector<float> hits;
    GetObjectHooks().later.do_obj_hit = [&](_OBJECT*, float d) { hits.push_back(d); };
    GetObjectHooks().later.do_obj_getKindFactor = [](_OBJECT*) { return 0.5f; };
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    ObjectGpeAdd(obj, GPE_DAMAGE, 10000, 20, 300, false);
    UpdateObjectGpe(obj, 700);
    // 700 holds two whole intervals of 300, leaving 100 in lAccum; each hit is 20 * 0.5 = 10.
    EXPECT_EQ(hits, (std::vector<float>{10.0f, 10.0f}));
    EXPECT_EQ(obj->aStatusEffects[0].lAccum, 100);
    ObjectGpeRemove(obj, GPE_DAMAGE);
    hits.clear();
    ObjectGpeAdd(obj, GPE_DAMAGE, 10000, 20, 0, false);
    ObjectGpeAdd(obj, GPE_DAMAGE, 10000, 20, -5, false);
    UpdateObjectGpe(obj, 5000);
    EXPECT_TRUE(hits.empty());
}

TEST_F(Gpe, RevertsRunOnceForTheSlotThatEnds)
{
    int ended = 0;
    // A call that sets the bit adds 100 and one that clears it adds 1, so a total of 1 means
    // exactly one clear and no set.
    GetObjectHooks().later.do_obj_setAttr4Bit29 = [&](_OBJECT*, bool set) { ended += set ? 100 : 1; };
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    // Two damage effects: the first one to run out goes, the other stays.
    obj->lAttrs4 |= ATTR4_GPE4;
    ObjectGpeAdd(obj, GPE_DAMAGE, 500, 1, 0, false);
    ObjectGpeAdd(obj, GPE_DAMAGE, -1, 2, 0, false);
    ASSERT_EQ(obj->aStatusEffects[1].bKind, GPE_DAMAGE) << "the unlimited one has its own slot";
    UpdateObjectGpe(obj, 600);
    EXPECT_EQ(obj->lAttrs4 & ATTR4_GPE4, 0);
    ASSERT_EQ(obj->aStatusEffects[0].bKind, GPE_DAMAGE) << "the effect that did not run out stays";
    EXPECT_EQ(obj->aStatusEffects[0].lTime, -1);
    EXPECT_EQ(obj->aStatusEffects[0].lValue, 2);

    ObjectGpeAdd(obj, GPE_ATTR29, 100, 0, 0, false);
    UpdateObjectGpe(obj, 100);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(ObjectGpeHas(obj, GPE_ATTR29));
}

TEST_F(Gpe, RevertOnItsOwnRemovesTheFlaggedEffect)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    obj->lAttrs4 |= ATTR4_GPE5;
    ObjectGpeAdd(obj, GPE_SPEED_B, -1, 50, 0, false);
    ObjectGpeRevert(GPE_SPEED_B, obj);
    EXPECT_FALSE(ObjectGpeHas(obj, GPE_SPEED_B));
    EXPECT_EQ(obj->lAttrs4 & ATTR4_GPE5, 0);
}

TEST_F(Gpe, GroupKindsLiveInTheCommandGroup)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    ASSERT_EQ(obj->cmdGroupMembership.pCmdGroup, nullptr);
    // With no command group yet, reading a group kind gives 0; the add below creates the group.
    EXPECT_EQ(ObjectGpeGetValue(obj, -100), 0);
    ASSERT_TRUE(ObjectGpeAdd(obj, -100, 300, 4, 0, false));
    ASSERT_NE(obj->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(obj->aStatusEffects[0].bKind, 0);
    EXPECT_EQ(ObjectGpeGetValue(obj, 156), 4);
    // The time is used up exactly, 300 of 300, and that already ends the effect.
    UpdateObjectGpe(obj, 300);
    EXPECT_FALSE(ObjectGpeHas(obj, 156));
}

TEST_F(Gpe, HostMessagesMatchTheCatalogueAndSinglePlayerSendsNone)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    ObjectGpeAdd(obj, 9, 100, 5, 10, true);
    ObjectGpeSetValue(9, obj, 6);
    ObjectGpeRemove(obj, 9);
    EXPECT_TRUE(net.bytes.empty());
    net.beHost();
    ObjectGpeAdd(obj, 9, 100, 5, 10, true);
    // The value is already 5, so this call records nothing; only the change to 6 appears below.
    ObjectGpeSetValue(9, obj, 5);
    ObjectGpeSetValue(9, obj, 6);
    ObjectGpeRemove(obj, 9);
    // Fields are low byte first. The add (190) carries the kind in two bytes, then time, value and
    // interval; the value change (192) has a one-byte kind before its four-byte value; the removal
    // (191) has two again.
    const std::vector<uint8_t> expected = {
        190, 0, static_cast<uint8_t>(obj->sObjNr), static_cast<uint8_t>(obj->sObjNr >> 8), 9, 0, 100, 0, 0, 0,
        5, 0, 0, 0, 10, 0,
        192, 0, static_cast<uint8_t>(obj->sObjNr), static_cast<uint8_t>(obj->sObjNr >> 8), 9, 6, 0, 0, 0,
        191, 0, static_cast<uint8_t>(obj->sObjNr), static_cast<uint8_t>(obj->sObjNr >> 8), 9, 0};
    EXPECT_EQ(net.bytes, expected);
}

TEST_F(Gpe, AClientRevertsOnlyOnTheHostsWord)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    net.beClient();
    obj->lAttrs4 |= ATTR4_GPE5;
    ObjectGpeAdd(obj, GPE_SPEED_B, 100, 50, 0, false);
    ObjectGpeRemove(obj, GPE_SPEED_B);
    EXPECT_FALSE(ObjectGpeHas(obj, GPE_SPEED_B));
    // The slot is gone but the attribute bit stays set, as the client leaves the revert to the
    // host.
    EXPECT_NE(obj->lAttrs4 & ATTR4_GPE5, 0);
    EXPECT_TRUE(net.bytes.empty());
}

} // namespace
