// The effects spawner: the object cap, the recorded messages, the built-in kinds, data-driven
// records with ranges and time scale, parents and effect lists, and the status effects.
#include "objects/effects/Effects.h"

#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdGroups.h"
#include "objects/MessageSplit.h"
#include "objects/store/ObjectSet.h"
#include "services/GameClock.h"
#include "objects/EffectRecords.h"
#include "support/ObjectWorld.h"

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr int16_t ROW_FX = 20;   // an effect type with sprites "fxset"
using objtest::COL_FX; // the unit's effect column

// A sprite set of n 2x2 frames, entered in the list of graphics under the name.
void AddSprites(const char* name, int n)
{
    auto* set = new CGfxSet();
    for (int i = 0; i < n; ++i)
        set->set(i, pureGfx_create8Bit(2, 2));
    gResGfx.add(name, set, 0);
}

// Fills a record up to its 18 fields with zeros, so the records can be joined into one list.
std::vector<V> Record(std::vector<V> values)
{
    values.resize(18, V::Int(0));
    return values;
}

class Effects : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Three records go into the one column: 0 is plain, 1 runs at time scale 2 and 2 joins its
        // parent's list. Field 9 is the lifetime range, 12 the speed across, 13 the range of the
        // speed upwards, and 17 the time scale.
        std::vector<V> fx = Record({V::Int(1), V::Int(ROW_FX), V::Int(8), V::Int(0), V::Int(0), V::Int(0), V::Int(0),
                                    V::Int(0), V::Int(0), Ints({400, 600}), V::Int(0), V::Int(0), V::Int(10),
                                    Ints({-4, -2}), V::Int(0), V::Int(0), V::Int(0), V::Float(0.0f)});
        std::vector<V> scaled = fx;
        scaled[17] = V::Float(2.0f);
        std::vector<V> joined = fx;
        joined[3] = V::Int(1);
        joined[11] = V::Int(1);
        std::vector<V> all = fx;
        all.insert(all.end(), scaled.begin(), scaled.end());
        all.insert(all.end(), joined.begin(), joined.end());
        extraCells[objtest::ROW_UNIT][COL_FX] = V::List(all);
        extraCells[ROW_FX][170] = V::String("fxset");
        ObjectWorld::SetUp();
        AddSprites("fxset", 4);
        AddSprites("Gen_SmokeStatic", 32);
        gGfxRefs.resetAll();
        // A type word names only a column and a record; this global says in whose row they are
        // looked up. Without it the records written to the unit's type would not be found.
        gEffectTypeRow = objtest::ROW_UNIT;
    }
    // The switches, the parent and the type row are globals that steer every later spawn, so each
    // one goes back to its neutral value.
    void TearDown() override
    {
        gEffectParent = nullptr;
        gEffectTypeRow = 0;
        gRecordEffects = 0;
        gNoEffects = 0;
        gEffectsOnScreenOnly = 0;
        gSyncObjectEffects = false;
        ClearEffectOffsets();
        ObjectWorld::TearDown();
        gGfxRefs.resetAll();
        gResGfx.clear();
    }
    // The column goes in the upper 16 bits and the record's number in the lower: column 450 with
    // record 2 is 0x01C20002.
    static uint32_t Word(int column, int record) { return static_cast<uint32_t>(column) << 16 | static_cast<uint32_t>(record); }
    _OBJECT* lastMade() { return gLastEffect; }
};

// The cap is compared with the count before the new object is added, and only a count above it
// refuses. The list can therefore hold one more than the cap. Ordinary objects count as well,
// which is how the test fills it.
TEST_F(Effects, CapOfLiveObjects)
{
    while (gObjectList->lObjectCnt < kEffectObjectCap - 1)
        ASSERT_TRUE(NewMain(0, objtest::ROW_NEUTRAL));
    EXPECT_TRUE(AddOtao(0, 10, 10, OTAO_SPARK)) << "7167 live: the 7168th is made";
    EXPECT_EQ(gObjectList->lObjectCnt, kEffectObjectCap);
    EXPECT_TRUE(AddOtao(0, 10, 10, OTAO_SPARK)) << "7168 live: still made";
    EXPECT_EQ(gObjectList->lObjectCnt, kEffectObjectCap + 1);
    EXPECT_FALSE(AddOtao(0, 10, 10, OTAO_SPARK)) << "7169 live: refused";
    EXPECT_EQ(gObjectList->lObjectCnt, kEffectObjectCap + 1);
}

// Without a type word the message has 6 bytes, with the kind behind four bytes of position. A type
// word adds its 4 bytes at offset 6 and changes the message id. The text is made but not sent, so
// two messages remain.
TEST_F(Effects, HostRecordsWithAndWithoutTypeWord)
{
    net.beHost();
    gRecordEffects = 1;
    AddOtao(kNoTypeWord, 100, 200, OTAO_SPARK);
    AddOtao(0x00030102u, 100, 200, OTAO_SMOKE);
    ASSERT_TRUE(AddOtaoText("hello", 5, 5));
    EXPECT_FALSE(AddOtao(0x1234u, 5, 5, OTAO_TEXT)) << "a number is no text";
    const auto m = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, NETMSG_ADDOTAO);
    EXPECT_EQ(m[0].payload.size(), 6u);
    EXPECT_EQ(m[1].id, NETMSG_ADDOTAO_PARAM);
    EXPECT_EQ(m[1].payload.size(), 10u);
    EXPECT_EQ(m[1].i16(4), OTAO_SMOKE);
    EXPECT_EQ(m[1].i32(6), 0x00030102);
}

TEST_F(Effects, SwitchesRefuseAndEffectsTakeNoGameNumbers)
{
    gNoEffects = 1;
    EXPECT_FALSE(AddOtao(0, 10, 10, OTAO_SPARK));
    gNoEffects = 0;
    // Effects are numbered from a range of their own. If they drew on gNextUid, the numbers of
    // game objects would depend on how many effects a machine had made.
    const uint32_t nextUid = gNextUid;
    ASSERT_TRUE(AddOtao(0, 10, 10, OTAO_SPARK));
    EXPECT_EQ(gNextUid, nextUid);
    EXPECT_TRUE(IsEffectObject(lastMade()));
    EXPECT_GE(lastMade()->uid, kCosmeticUidBase);
}

TEST_F(Effects, StaticSmokeRisesGrey)
{
    // The rising speed is drawn at random between -32 and -20, hence the repeats. The end frame is
    // 31 because the set has 32 frames counted from 0.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(AddOtao(3, 10, 10, OTAO_SMOKE));
        const _OTAO& o = lastMade()->otao;
        EXPECT_EQ(o.clrStart, 0xff808080u);
        EXPECT_LE(o.fSpeedY, -20.0f);
        EXPECT_GE(o.fSpeedY, -32.0f);
        EXPECT_EQ(o.animCounter.sEnd, 31);
    }
}

TEST_F(Effects, DataDrivenLifetimesAndTimeScale)
{
    // The drawing sequence stands wherever the tests before left it: draw until both ends of the
    // range have come, each within it.
    int32_t lo = 1 << 30, hi = 0;
    // The loop stops as soon as both 400 and 600 have been drawn. The bound of 5000 draws over 201
    // possible values keeps it from running for ever if an end can never come.
    for (int i = 0; i < 5000 && (lo != 400 || hi != 600); ++i) {
        ASSERT_TRUE(AddOtao(Word(COL_FX, 0), 10, 10, ROW_FX));
        const _OTAO& o = lastMade()->otao;
        lo = std::min(lo, o.lLifetime);
        hi = std::max(hi, o.lLifetime);
        EXPECT_FLOAT_EQ(o.fSpeedX, 10.0f);
        EXPECT_GE(o.fSpeedY, -4.0f);
        EXPECT_LE(o.fSpeedY, -2.0f);
    }
    EXPECT_EQ(lo, 400);
    EXPECT_EQ(hi, 600);
    // Time scale 2 halves the lifetime, from 400-600 to 200-300, and doubles the speed from 10 to
    // 20, so the effect covers the same way in half the time.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(AddOtao(Word(COL_FX, 1), 10, 10, ROW_FX));
        const _OTAO& o = lastMade()->otao;
        EXPECT_GE(o.lLifetime, 200);
        EXPECT_LE(o.lLifetime, 300);
        EXPECT_FLOAT_EQ(o.fSpeedX, 20.0f);
    }
}

TEST_F(Effects, DataDrivenEffectEndsAfterItsLifetime)
{
    ASSERT_TRUE(AddOtao(Word(COL_FX, 0), 10, 10, ROW_FX));
    _OBJECT* e = lastMade();
    const int32_t life = e->otao.lLifetime;
    g_lFrameTicks = 100;
    int ticks = 0;
    // The limit of 100 ticks only ends the loop if the effect never does. The effect is marked and
    // not freed by its own tick, so it can still be read afterwards.
    while (!e->bDeleteMark && ticks < 100) {
        e->pfnProcess(e);
        ++ticks;
    }
    // The lifetime is rounded up to whole frames: 450 ms take (450 + 99) / 100 = 5 ticks. The last
    // one still moves the effect in full, at 10 x 0.1 = 1 a tick.
    EXPECT_EQ(ticks, (life + 99) / 100);
    EXPECT_NEAR(e->fX, 10.0f + 10.0f * static_cast<float>(ticks) / 10.0f, 1e-3);
}

// The call still returns true: having nothing to draw is not a refusal, unlike the cap or the
// switch.
TEST_F(Effects, ATypeWithoutSpritesMakesNothing)
{
    const int32_t before = gObjectList->lObjectCnt;
    EXPECT_TRUE(AddOtao(Word(COL_FX, 0), 10, 10, objtest::ROW_UNIT));
    EXPECT_EQ(gObjectList->lObjectCnt, before);
}

TEST_F(Effects, AttachedEffectJoinsItsParentsListAndFollowsIt)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 300.0f, 400.0f);
    unit->sObjHeight = 12;
    unit->fHeight = 12.0f;
    gEffectParent = unit;
    ASSERT_TRUE(AddOtao(Word(COL_FX, 2), 10, 10, ROW_FX));
    _OBJECT* e = lastMade();
    EXPECT_TRUE(e->hParent.isSet());
    // The position passed in was 10, 10; an attached effect takes its parent's place and height
    // instead.
    EXPECT_FLOAT_EQ(e->fX, 300.0f);
    EXPECT_FLOAT_EQ(e->fHeight, 12.0f);
    ASSERT_NE(unit->pFxList, nullptr);
    EXPECT_EQ(static_cast<CObjectSet*>(unit->pFxList)->size(), 1);
    unit->bDead = 1;
    // Only 10 ms, far below the shortest lifetime of 400, so the mark can come only from the
    // parent's death.
    g_lFrameTicks = 10;
    e->pfnProcess(e);
    EXPECT_TRUE(e->bDeleteMark) << "an effect goes with its parent";
}

TEST_F(Effects, RisingTextOwnsItsCopy)
{
    std::string text = "value 17";
    ASSERT_TRUE(AddOtaoText(text.c_str(), 50, 60));
    // Changing the caller's string afterwards shows that the effect does not point into it.
    text[0] = 'X';
    _OBJECT* e = lastMade();
    EXPECT_STREQ(e->otao.pText, "value 17");
    EXPECT_EQ(e->sSubState, 2500);
}

TEST_F(Effects, IndexColours)
{
    EXPECT_EQ(GetIndexColor(0), 0xffff0000u);
    EXPECT_EQ(GetIndexColor(15), 0xff808080u);
    EXPECT_EQ(GetIndexColor(23), 0xff404040u);
    for (int32_t i : {6, 14, 22})
        EXPECT_EQ(GetIndexColor(i), 0xff000000u);
    // -1 and 24 lie just outside the range 0 to 23, where every index gives plain white.
    for (int32_t i : {-1, 24, 255})
        EXPECT_EQ(GetIndexColor(i), 0xffffffffu);
}

// Bit 0x80 lasts 100 ms, which 99 + 1 reaches exactly. Bit 0x2 runs on through the same calls, so
// the third call adds 1685 ms to the 100 already gone and makes 1785 = 255 x 7.
TEST_F(Effects, StatusBitsThatEndThemselves)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    AssignObjectEffects(0x80 | 0x2, unit);
    ProcessObjectEffects(unit, 99);
    EXPECT_TRUE(unit->lEffectBits & 0x80);
    ProcessObjectEffects(unit, 1);
    EXPECT_FALSE(unit->lEffectBits & 0x80);
    // 0x2 counts a step every 7 ms: 255 steps after 1785 ms, the next would pass 255.
    ProcessObjectEffects(unit, 1785 - 100);
    EXPECT_TRUE(unit->lEffectBits & 0x2);
    EXPECT_EQ(unit->effectState.bCounterB, 255);
    // The 256th step does not fit the counter, so it clears the bit and does not start again from
    // 0.
    ProcessObjectEffects(unit, 7);
    EXPECT_FALSE(unit->lEffectBits & 0x2);
}

TEST_F(Effects, StatusFadesAndMessages)
{
    net.beHost();
    // The messages for effect bits need this switch as well as the host's role.
    gSyncObjectEffects = true;
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    net.bytes.clear();
    AssignObjectEffects(0x40, unit);
    EXPECT_EQ(unit->effectState.bFade, 255);
    ProcessObjectEffects(unit, 70);
    // The fade loses one every 7 ms: 70 / 7 = 10, and 255 - 10 = 245.
    EXPECT_EQ(unit->effectState.bFade, 245);
    DeassignObjectEffects(0x40, unit);
    const auto m = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, NETMSG_ASSIGNOBJECTEFFECTS);
    EXPECT_EQ(m[0].i32(2), 0x40);
    EXPECT_EQ(m[1].id, NETMSG_DEASSIGNOBJECTEFFECTS);

    // A HUD object exists on this machine only: its effects are never sent.
    net.bytes.clear();
    // Taken from the interface pool and entered in the interface list, which sets it apart from
    // the unit above. The sync switch is still on, so only the kind of object keeps its bits from
    // being sent.
    _OBJECT* button = AllocObject(gInterfacePool, 0, objtest::ROW_UNIT, 0.0f, 0.0f, nullptr, nullptr, gInterfaceList);
    ASSERT_TRUE(button);
    AssignObjectEffects(0x400000, button);
    DeassignObjectEffects(0x400000, button);
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_EQ(button->lEffectBits, 0);
}

} // namespace
