// Anim states: channel ends and end events, by-movement channels, follow-ups, direction modes,
// offsets and the draw set lookups.
#include "objects/effects/AnimStates.h"

#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/itemDb.h"
#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "services/GameClock.h"
#include "objects/RecordedEvents.h"
#include "support/ObjectWorld.h"

using namespace km;
using V = km::ItemDbValue;

namespace {

using objtest::FiredEvents;
using objtest::WatchFired;

// One anim-state entry of twelve elements.
std::vector<V> Entry(std::vector<int32_t> frames, int32_t dirMode, int32_t byMove, int32_t ms, int32_t channel,
                     int32_t drawSet, int32_t endKind, int32_t followUp, int32_t endEvent,
                     std::vector<float> xs = {}, std::vector<float> ys = {})
{
    // The element order below is the layout of an entry, which the AS_ indices address; the hook
    // test uses them to replace single elements.
    std::vector<V> f;
    for (int32_t v : frames)
        f.push_back(V::Int(v));
    auto floats = [](const std::vector<float>& v) {
        std::vector<V> e;
        for (float x : v)
            e.push_back(V::Float(x));
        // Without offsets the place holds a plain 0 instead of an empty list.
        return e.empty() ? V::Int(0) : V::List(e);
    };
    return {V::List(f), floats(xs), floats(ys), V::Int(0), V::Int(dirMode), V::Int(byMove), V::Int(ms), V::Int(channel),
            V::Int(drawSet), V::Int(endKind), V::Int(followUp), V::Int(endEvent)};
}

// Joins the entries into one flat list, so entry n starts at element 12 * n and each entry must
// have all twelve elements.
V State(std::vector<std::vector<V>> entries)
{
    std::vector<V> all;
    for (auto& e : entries)
        all.insert(all.end(), e.begin(), e.end());
    return V::List(all);
}

// Records fired events through the global watcher, which is set after the base set-up and removed
// before the base tear-down. Time passes only when a test calls tick.
class AnimStates : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        FiredEvents().clear();
        gEventFireWatcher = WatchFired;
    }
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        ObjectWorld::TearDown();
    }
    // The column number is also the number of the anim state, which is why tests pass the same 400
    // to do_animstate_set. The types are rewritten before the unit is made, and that also brings
    // in other states a test has put into extraCells.
    _OBJECT* unitWith(int16_t column, V state)
    {
        extraCells[objtest::ROW_UNIT][column] = std::move(state);
        rewriteTypes();
        return NewMain(1, objtest::ROW_UNIT);
    }
    void tick(_OBJECT* obj, int32_t ms, int times = 1)
    {
        g_lFrameTicks = ms;
        for (int i = 0; i < times; ++i)
            do_animstate_advance(obj, false);
    }
};

TEST_F(AnimStates, RunOnceChannelEndsAfterItsFramesAndFiresItsEventOnce)
{
    _OBJECT* u = unitWith(400, State({Entry({0, 1, 2, 3, 4, 5, 6, 7}, 0, 0, 100, 0, 0, 1, 0, 441)}));
    do_animstate_set(false, u, 400);
    // Seven steps of 100 ms reach the last of eight frames, which still has its own 100 ms to run;
    // only the eighth tick ends the channel.
    tick(u, 100, 7);
    EXPECT_EQ(u->sLayerFrame[0], 7);
    EXPECT_TRUE(FiredEvents().empty());
    tick(u, 100);
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{441});
    tick(u, 100, 5);
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{441});
}

TEST_F(AnimStates, LoopChannelNeverEnds)
{
    // End kind 0 repeats the list, so end event 441 is never due.
    _OBJECT* u = unitWith(400, State({Entry({3, 4, 5}, 0, 0, 50, 0, 0, 0, 0, 441)}));
    do_animstate_set(false, u, 400);
    tick(u, 50, 100);
    EXPECT_TRUE(FiredEvents().empty());
    // One step a tick: 100 % 3 = 1, the second frame, which holds 4.
    EXPECT_EQ(u->sLayerFrame[0], 3 + 100 % 3);
}

TEST_F(AnimStates, ByMovementChannelOfAStandingUnitStays)
{
    // With the by-movement mark set, the entry's 10 counts map units travelled, not milliseconds,
    // so two seconds of standing still change nothing.
    _OBJECT* u = unitWith(400, State({Entry({0, 1, 2, 3}, 0, 1, 10, 0, 0, 0, 0, 0)}));
    do_animstate_set(false, u, 400);
    tick(u, 500, 4);
    EXPECT_EQ(u->anims[0].frame, 0);
    // Moving 25.5 units at 10 a frame step: two steps, 5 units in the counter, half a unit carried.
    u->lnMove = CLine3D(0, 0, 0, 25.5f, 0, 0);
    tick(u, 16);
    EXPECT_EQ(u->anims[0].frame, 2);
    EXPECT_EQ(u->anims[0].elapsed, 5);
    EXPECT_FLOAT_EQ(u->fMoveRest, 0.5f);
}

TEST_F(AnimStates, FollowUpIsTheLastEndKindTwoEntryEvenWhenAnotherChannelEnded)
{
    // Both follow-up states go in before unitWith, whose rewriteTypes writes them together with
    // state 400.
    extraCells[objtest::ROW_UNIT][401] = State({Entry({9}, 0, 0, 100, 0, 0, 0, 0, 0)});
    extraCells[objtest::ROW_UNIT][402] = State({Entry({8}, 0, 0, 100, 0, 0, 0, 0, 0)});
    _OBJECT* u = unitWith(400, State({Entry({0, 1}, 0, 0, 100, 0, 0, 2, 401, 0),
                                      Entry({0, 1, 2, 3, 4, 5}, 0, 0, 100, 1, 0, 2, 402, 0)}));
    net.beHost();
    do_animstate_set(false, u, 400);
    // Drops what setting the state sent, so that the single message counted below belongs to the
    // follow-up.
    net.bytes.clear();
    // After 200 ms channel 0 has ended and channel 1 still has four of its six frames to go, yet
    // its 402 is chosen, being the last entry of end kind 2.
    tick(u, 100, 2);
    EXPECT_EQ(u->sAnimState, 402);
    const auto messages = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, NETMSG_ANIMSTATE_SET);
}

TEST_F(AnimStates, ClientRunsNoFollowUp)
{
    extraCells[objtest::ROW_UNIT][401] = State({Entry({9}, 0, 0, 100, 0, 0, 0, 0, 0)});
    _OBJECT* u = unitWith(400, State({Entry({0}, 0, 0, 100, 0, 0, 2, 401, 0)}));
    do_animstate_set(false, u, 400);
    net.beClient();
    // The single frame ends with the first tick, but a client stays in its state.
    tick(u, 100, 3);
    EXPECT_EQ(u->sAnimState, 400);
}

struct DirCase
{
    int32_t mode;
    int16_t aDir;
    int16_t frame;
};

TEST_F(AnimStates, DirectionModeAddsTheAimDirection)
{
    // With base frame 2 and aim direction 5, mode 1 adds the direction (7) and mode 2 twice the
    // direction (12); modes 0 and 3 leave the frame alone.
    for (const DirCase& c : {DirCase{0, 5, 2}, DirCase{1, 5, 7}, DirCase{2, 5, 12}, DirCase{3, 5, 2}}) {
        _OBJECT* u = unitWith(400, State({Entry({2}, c.mode, 0, 100, 0, 0, 0, 0, 0)}));
        u->sADir = c.aDir;
        do_animstate_set(false, u, 400);
        do_animstate_advance(u, true);
        EXPECT_EQ(u->sLayerFrame[0], c.frame) << "mode " << c.mode;
        FreeObject(u->sObjNr, gObjectList, gObjectPool);
    }
}

TEST_F(AnimStates, SettingTheCurrentStateDoesNothing)
{
    _OBJECT* u = unitWith(400, State({Entry({0, 1}, 0, 0, 100, 0, 0, 0, 0, 0)}));
    net.beHost();
    do_animstate_set(false, u, 400);
    net.bytes.clear();
    // The true would set the wait mark on a real change, as the next test shows. Here neither the
    // mark nor a message may appear.
    do_animstate_set(true, u, 400);
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_EQ(u->sAnimWait, 0);
}

TEST_F(AnimStates, WaitMarkClearsWhenTheChannelEnds)
{
    _OBJECT* u = unitWith(400, State({Entry({0, 1}, 0, 0, 100, 2, 0, 1, 0, 0)}));
    do_animstate_set(true, u, 400);
    // The mark is the channel number plus one, so that 0 can mean no waiting: channel 2 gives 3.
    EXPECT_EQ(u->sAnimWait, 3);
    tick(u, 100, 2);
    EXPECT_EQ(u->sAnimWait, 0);
}

TEST_F(AnimStates, OffsetsFollowTheFrameAndTurnWithTheDirection)
{
    _OBJECT* u = unitWith(400, State({Entry({0, 1}, 0, 0, 100, 0, 3, 0, 0, 0, {10.0f, 20.0f}, {4.0f, 6.0f})}));
    do_animstate_set(false, u, 400);
    tick(u, 100);
    EXPECT_FLOAT_EQ(u->fChanX[0], 20.0f);
    EXPECT_FLOAT_EQ(u->fChanY[0], 6.0f);
    float x, y, z;
    do_anim_getChannelOffset(0, u, 0, x, y, z);
    // At direction 0 the x offset comes through as it is, while y is halved: 6 becomes 3.
    EXPECT_NEAR(x, 20.0f, 1e-4);
    EXPECT_NEAR(y, 3.0f, 1e-4);
    float x2, y2, z2;
    do_anim_getChannelOffset(0, u, -32, x2, y2, z2);
    EXPECT_FLOAT_EQ(x2, x) << "directions wrap into 0..31";
    EXPECT_EQ(do_anim_getDrawSet(u), 3);
    EXPECT_EQ(do_anim_getDrawColumn(u), 241);
}

TEST_F(AnimStates, ColumnsByIndex)
{
    // Indices 1 and 9 fit 270 less the index, 12 and 15 fit 539 plus the index, and 11 stands
    // apart with 555. The values outside 1 to 15, 0 and 16, get 270.
    const std::pair<int32_t, int16_t> cases[] = {{1, 269}, {9, 261}, {10, 270}, {11, 555}, {12, 551}, {15, 554}, {0, 270}, {16, 270}};
    for (const auto& [index, column] : cases)
        EXPECT_EQ(do_type_columnByIndex(index), column) << index;
}

TEST_F(AnimStates, FrameEventsFireWhenTheLayerFrameChanges)
{
    // Triples of frame, layer and event. The unit shows frame 2 on layer 0 at the second tick,
    // which fires 450 once; 451 belongs to layer 1, which this state does not use.
    extraCells[objtest::ROW_UNIT][COL_FRAME_EVENTS] = Ints({2, 0, 450, 2, 1, 451});
    _OBJECT* u = unitWith(400, State({Entry({0, 1, 2, 3}, 0, 0, 100, 0, 0, 0, 0, 0)}));
    do_animstate_set(false, u, 400);
    tick(u, 100, 3);
    EXPECT_EQ(FiredEvents(), std::vector<int32_t>{450});
}

// The frame lists keep their numbers between ticks only until the data base is changed.
TEST_F(AnimStates, EditsOfTheDataBaseShowAtTheNextTick)
{
    // At 1000 ms a frame the 10 ms ticks below never leave the first frame, so each new number
    // shown comes from the edited data.
    _OBJECT* u = unitWith(400, State({Entry({3, 4, 5}, 0, 0, 1000, 0, 0, 0, 0, 0)}));
    do_animstate_set(false, u, 400);
    tick(u, 10);
    ASSERT_EQ(u->sLayerFrame[0], 3);

    auto* frames = static_cast<CItemDbListCell*>(g_ItemDb.getSubCell(objtest::ROW_UNIT, 400, AS_FRAMES));
    ASSERT_NE(frames, nullptr);
    frames->deleteElement(0);
    tick(u, 10);
    EXPECT_EQ(u->sLayerFrame[0], 0) << "an emptied place reads 0";
    frames->setElement(0, new CItemDbIntCell(42));
    tick(u, 10);
    EXPECT_EQ(u->sLayerFrame[0], 42);

    g_ItemDb.releaseCell(objtest::ROW_UNIT, 400, AS_FRAMES);
    auto* fresh = new CItemDbListCell(2);
    // A float is cut, not rounded: 7.9 shows as 7.
    fresh->setElement(0, new CItemDbFloatCell(7.9f));
    fresh->setElement(1, new CItemDbFloatCell(8.0f));
    ASSERT_TRUE(g_ItemDb.setCell(objtest::ROW_UNIT, 400, AS_FRAMES, fresh));
    tick(u, 10);
    EXPECT_EQ(u->sLayerFrame[0], 7);

    extraCells[objtest::ROW_UNIT][400] = State({Entry({11, 12, 13}, 0, 0, 1000, 0, 0, 0, 0, 0)});
    rewriteTypes();
    tick(u, 10);
    EXPECT_EQ(u->sLayerFrame[0], 11) << "a load replaces every cell";
}

int32_t g_hookReads = 0;
// Counts each read, including those of id 9, which answers 0 to keep the channel valid. Other ids
// get a new number at each read.
int32_t CountingHook(int16_t id)
{
    ++g_hookReads;
    return id == 9 ? 0 : 100 + g_hookReads;
}

// A hook or random cell may answer differently on every read: it is asked on every tick, as often
// as the plain numbers beside it are read.
TEST_F(AnimStates, HookAndRandomCellsAreReadOnEveryTick)
{
    std::vector<V> e = Entry({0, 1}, 0, 0, 1000, 0, 0, 0, 0, 0);
    e[AS_OFFSET_X] = V::List({V::IntHook(5)});
    e[AS_CHANNEL] = V::IntHook(9);
    _OBJECT* u = unitWith(400, State({e}));
    g_ItemDb.setIntValueHook(CountingHook);
    do_animstate_set(false, u, 400);
    // Reads made while the state was set do not count.
    g_hookReads = 0;
    tick(u, 10, 3);
    EXPECT_EQ(g_hookReads, 6) << "the channel and the offset, once a tick each";
    // The channel is read before the offset in each tick, so the third offset is the sixth read:
    // 100 + 6.
    EXPECT_FLOAT_EQ(u->fChanX[0], 106.0f);
    g_ItemDb.setIntValueHook(nullptr);

    std::vector<V> r = Entry({0}, 0, 0, 1000, 0, 0, 0, 0, 0);
    r[AS_FRAMES] = V::List({V::Random({10, 20, 30, 40, 50, 60, 70})});
    _OBJECT* w = unitWith(401, State({r}));
    do_animstate_set(false, w, 401);
    // Seeded only after the state is set, so that draws made there cannot shift the sequence.
    ProjectSeedRand(77);
    std::vector<int16_t> shown;
    for (int i = 0; i < 4; ++i) {
        tick(w, 10);
        shown.push_back(w->sLayerFrame[0]);
    }
    // Replays the sequence with one draw a tick, the remainder by 7 picking among the seven
    // values. A skipped or extra draw in the ticks would put the two lists out of step.
    ProjectSeedRand(77);
    std::vector<int16_t> expected;
    for (int i = 0; i < 4; ++i)
        expected.push_back(static_cast<int16_t>(10 * (1 + ProjectRand() % 7)));
    EXPECT_EQ(shown, expected);
}

} // namespace
