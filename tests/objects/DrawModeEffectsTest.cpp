// Draw-mode effects: which kinds may replace which, the mirrored switch between fades, the end
// event and auto reset, the messages and the passes of the kinds.
#include "objects/effects/DrawModeEffects.h"

#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "objects/RecordedEvents.h"
#include "support/ObjectWorld.h"

using namespace km;
using V = km::ItemDbValue;

namespace {

using objtest::FiredEvents;
using objtest::WatchFired;

class DrawModeEffects : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Column 300 + k holds a kind-k effect of 1000 ms; 320 auto-resets and fires 445 at its end.
        for (int k = 1; k <= 22; ++k)
            extraCells[objtest::ROW_UNIT][300 + k] = Ints({k, 1000, 0, 0});
        // Kind 11 for 200 ms, with event 445 at its end and the auto reset switched on. The column
        // is 330.
        extraCells[objtest::ROW_UNIT][330] = Ints({11, 200, 445, 1});
        // The same kind with no duration, which must count as complete from the start and not
        // divide by zero.
        extraCells[objtest::ROW_UNIT][331] = Ints({11, 0, 0, 0});
        ObjectWorld::SetUp();
        FiredEvents().clear();
        gEventFireWatcher = WatchFired;
        unit = NewMain(1, objtest::ROW_UNIT);
    }
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        ObjectWorld::TearDown();
    }
    _OBJECT* unit = nullptr;
};

// One try: the kind already running (0 for none), the kind set over it, and whether it may take
// over.
struct AcceptCase
{
    int32_t current;
    int32_t kind;
    bool accepted;
};

TEST_F(DrawModeEffects, KindsTenToTwentyTwoOnlyReplaceWhatTheyMay)
{
    // Kind 13 may follow 16 and 16 may follow 13, but 12 keeps 13 out and 14 keeps 16 out. Kind 11
    // does not restart over itself. Kinds below 10 get in over higher ones, as 5 does over 17.
    const AcceptCase cases[] = {{0, 10, true},   {1, 10, false}, {11, 10, false}, {16, 13, true},  {0, 13, true},
                                {12, 13, false}, {13, 16, true}, {14, 16, false}, {5, 11, true},   {22, 11, true},
                                {0, 22, true},   {3, 22, false}, {9, 1, true},    {17, 5, true},   {0, 17, true}};
    for (const AcceptCase& c : cases) {
        // Without the reset, the effect left by the case before could refuse the one that is to be
        // the current.
        do_dme_reset(unit);
        if (c.current) {
            ASSERT_TRUE(do_dme_set(false, unit, static_cast<int16_t>(300 + c.current), 0, false));
        }
        EXPECT_EQ(do_dme_set(false, unit, static_cast<int16_t>(300 + c.kind), 0, false), c.accepted)
            << c.kind << " over " << c.current;
        // A refused set must leave the running effect as it was.
        EXPECT_EQ(do_dme_getKind(unit), c.accepted ? c.kind : c.current);
    }
}

// Kinds 3 and 4 are a pair of opposite fades. At 250 of 1000 ms the first stands at 0.25, so the
// other goes on from 1 - 0.25 = 0.75 and the picture does not jump. Kind 1 is no partner of 4 and
// starts at 0.
TEST_F(DrawModeEffects, SwitchingBetweenFadesContinuesFromTheMirroredProgress)
{
    do_dme_set(false, unit, 303, 0, false);
    do_dme_advance(unit, 250);
    EXPECT_FLOAT_EQ(do_dme_getProgress(unit), 0.25f);
    do_dme_set(false, unit, 304, 0, false);
    EXPECT_FLOAT_EQ(do_dme_getProgress(unit), 0.75f);
    do_dme_set(false, unit, 301, 0, false);
    EXPECT_FLOAT_EQ(do_dme_getProgress(unit), 0.0f);
}

TEST_F(DrawModeEffects, DeadObjectTakesAnEffectOnlyWithForce)
{
    unit->bDead = 1;
    EXPECT_FALSE(do_dme_set(false, unit, 301, 0, false));
    EXPECT_TRUE(do_dme_set(true, unit, 301, 0, false));
}

// At 150 of 200 ms nothing has fired; at 250 the event fires, and a further advance must not
// repeat it. The auto reset waits until the passes are asked for: that call returns none and
// clears the column.
TEST_F(DrawModeEffects, EndEventOnceAndAutoResetWhenDrawn)
{
    do_dme_set(false, unit, 330, 0, false);
    do_dme_advance(unit, 150);
    EXPECT_TRUE(FiredEvents().empty());
    do_dme_advance(unit, 100);
    do_dme_advance(unit, 100);
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{445});
    DmePass passes[kMaxDmePasses];
    EXPECT_EQ(do_dme_getPasses(unit, passes, LAYER_BODY), 0);
    EXPECT_EQ(unit->sDmeCol, 0);
}

TEST_F(DrawModeEffects, ClientFiresNoEndEvent)
{
    net.beClient();
    do_dme_set(false, unit, 330, 0, false);
    // Well past the 200 ms, so only the role keeps the event from firing.
    do_dme_advance(unit, 300);
    EXPECT_TRUE(FiredEvents().empty());
}

TEST_F(DrawModeEffects, HostRecordsSetAndReset)
{
    net.beHost();
    // The last argument asks for the message. The set of 306 without it stays local, which leaves
    // two messages: the set of 305 and the reset.
    do_dme_set(false, unit, 305, 0, true);
    do_dme_set(false, unit, 306, 0, false);
    do_dme_reset(unit);
    const auto m = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].id, NETMSG_DME_SET);
    EXPECT_EQ(m[0].i16(0), unit->sObjNr);
    EXPECT_EQ(m[0].i16(2), 305);
    EXPECT_EQ(m[0].i16(4), 0);
    EXPECT_EQ(m[1].id, NETMSG_DME_RESET);
}

TEST_F(DrawModeEffects, FadeKindsAtHalfway)
{
    unit->fHeight = 0.0f;
    DmePass p[kMaxDmePasses];
    do_dme_set(false, unit, 301, 0, false);
    do_dme_advance(unit, 500);
    ASSERT_EQ(do_dme_getPasses(unit, p, LAYER_BODY), 1);
    EXPECT_EQ(p[0].mode, 6);
    // Half of 255 is 127.5, cut to 127.
    EXPECT_EQ(p[0].colour >> 24, 127u);
    ASSERT_EQ(do_dme_getPasses(unit, p, LAYER_SHADOW), 1);
    EXPECT_FLOAT_EQ(p[0].shadowLevel, 0.5f);
    do_dme_set(false, unit, 305, 0, false);
    do_dme_advance(unit, 500);
    EXPECT_EQ(do_dme_getPasses(unit, p, LAYER_BODY), 4);
    do_dme_set(false, unit, 331, 0, false);
    ASSERT_EQ(do_dme_getPasses(unit, p, LAYER_BODY), 2) << "plain body, then the red overlay";
    EXPECT_EQ(p[1].colour, 0xffff0000u) << "no duration: progress 1";
    EXPECT_EQ(do_dme_getPasses(unit, p, LAYER_SHADOW), 0);
}

TEST_F(DrawModeEffects, FadeOutOfTheLocalPartyGoesHalfway)
{
    // The unit's party is now the local one. After the whole 1000 ms its alpha is still 127, the
    // value another party's unit has at half time, so players do not lose sight of their own.
    net.local = 1;
    DmePass p[kMaxDmePasses];
    do_dme_set(false, unit, 301, 0, false);
    do_dme_advance(unit, 1000);
    ASSERT_EQ(do_dme_getPasses(unit, p, LAYER_BODY), 1);
    EXPECT_EQ(p[0].colour >> 24, 127u);
}

} // namespace
