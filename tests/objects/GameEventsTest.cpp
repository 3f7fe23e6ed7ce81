// Game event notifications: raising on host, client and single player, announcements, expiry,
// positions and the save chunk.
#include "objects/store/GameEvents.h"

#include "kmgen_lib/csb.h"
#include "objects/MessageSplit.h"
#include "services/EventDispatcher.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

using namespace km;

namespace {

// Exercises a notification store through what it keeps, queues, sends and saves. The tests add
// notifications to a store, then look at its records, at the dispatcher's queue or at the bytes
// gathered in net. Writing g_lGameTick moves the clock that stamps new records and decides their
// expiry. The dispatcher and gGameEvents are shared by the whole process, so tear-down resets both
// before the world goes.
class GameEvents : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ResetEventDispatcherForTests();
        GetEventDispatcher().registerHandler(EVENT_VOICE_FILTER, [](int32_t, km::_datastream&) { return 0; });
        events.clear();
    }
    void TearDown() override
    {
        ResetEventDispatcherForTests();
        gGameEvents.clear();
        ObjectWorld::TearDown();
    }
    CGameEvents events;
};

TEST_F(GameEvents, ANotificationLivesTwentySecondsInOrder)
{
    g_lGameTick = 1000;
    GameEventAdd(3, 20, 0, &events, 10, 7);
    g_lGameTick = 5000;
    GameEventAdd(3, 40, 0, &events, 30, 8);
    // The first record is 19999 ms old here and stays. At 21000 its age reaches 20000 and it goes,
    // while the second, stamped 5000, remains.
    g_lGameTick = 20999;
    events.expire();
    ASSERT_EQ(events.records().size(), 2u);
    EXPECT_EQ(events.records()[0].lTime, 1000);
    g_lGameTick = 21000;
    events.expire();
    ASSERT_EQ(events.records().size(), 1u);
    EXPECT_EQ(events.records()[0].sParam, 8);
}

TEST_F(GameEvents, KindsTwoAndThreeAnnounceThemselves)
{
    for (int16_t kind : {1, 2, 3})
        GameEventAdd(kind, 0, 0, &events, 0, 0);
    EXPECT_EQ(events.records().size(), 3u);
    CEventDispatcher& d = GetEventDispatcher();
    // Three records but two announcements: kind 1 is stored silently.
    ASSERT_EQ(d.queuedCount(EVENT_VOICE_FILTER), 2u);
    for (int32_t code : {GAMEEVENT_CODE_BUILT, GAMEEVENT_CODE_RESEARCHED}) {
        km::_datastream prefix(64);
        prefix.writeLong(code);
        EXPECT_TRUE(d.isQueued(EVENT_VOICE_FILTER, prefix)) << code;
    }
}

TEST_F(GameEvents, TheHostSendsAnotherPartysNotificationWithoutKeepingIt)
{
    net.beHost();
    net.local = 1;
    _OBJECT* unit = NewMain(2, objtest::ROW_UNIT, 64.0f, 96.0f);
    // Drops whatever creating the unit sent, so the count below covers notifications alone.
    net.bytes.clear();
    // The vertical position comes before the party and the horizontal one after the store: 20 is
    // read back at offset 6 and 10 at offset 2.
    GameEventAdd(2, 20, 2, &events, 10, 5);
    GameEventAddForObject(2, 1, unit->goid, &events, 6);
    GameEventAddForObject(2, 1, 123456, &events, 6);
    GameEventAdd(2, 0, 9, &events, 0, 0);
    GameEventAdd(2, 0, -1, &events, 0, 0);
    EXPECT_TRUE(events.records().empty());
    EXPECT_EQ(GetEventDispatcher().queuedCount(EVENT_VOICE_FILTER), 0u);
    const auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 2u) << "no message for a gone object or a party outside 0-8";
    EXPECT_EQ(sent[0].id, NETMSG_ADDGAMEEVENT);
    EXPECT_EQ(sent[0].i16(0), 2);
    EXPECT_EQ(sent[0].i32(2), 10);
    EXPECT_EQ(sent[0].i32(6), 20);
    EXPECT_EQ(sent[0].i32(10), -1);
    EXPECT_EQ(sent[0].i16(14), 2);
    EXPECT_EQ(sent[0].i16(16), 5);
    // A notification tied to an object carries -1 for its position and names the object by its
    // number.
    EXPECT_EQ(sent[1].i32(2), -1);
    EXPECT_EQ(sent[1].i32(10), unit->sObjNr);
}

TEST_F(GameEvents, AnObjectNotificationFollowsItsObjectAndOutlivesIt)
{
    _OBJECT* unit = NewMain(0, objtest::ROW_UNIT, 64.0f, 96.0f);
    GameEventAddForObject(0, 1, unit->goid, &events, 6);
    ASSERT_EQ(events.records().size(), 1u);
    int32_t x = 0, y = 0;
    // Moved after the notification was added, so the position must be read from the live object
    // and not from a stored copy.
    unit->fX = 300.0f;
    ASSERT_TRUE(GameEventGetPos(events.records()[0], x, y));
    EXPECT_EQ(x, 300 + unit->sOffsetX);
    EXPECT_EQ(y, 96 + unit->sOffsetY);
    unit->bDead = 1;
    EXPECT_FALSE(GameEventGetPos(events.records()[0], x, y));
    FreeObject(unit->sObjNr, gObjectList, gObjectPool);
    EXPECT_FALSE(GameEventGetPos(events.records()[0], x, y));
    EXPECT_EQ(events.records().size(), 1u);
}

TEST_F(GameEvents, EmptyingTheStoreDropsTheNotifications)
{
    // Uses the global store, because DeleteAllObjects is given no store and could not reach the
    // fixture's own.
    GameEventAdd(2, 0, 0, &gGameEvents, 0, 0);
    ASSERT_EQ(GameEventCount(), 1);
    DeleteAllObjects();
    EXPECT_EQ(GameEventCount(), 0);
}

TEST_F(GameEvents, ThreeRecordsSaveAndLoadEqual)
{
    events.setLifetime(12345);
    events.append({1, 2, -1, 2, 9, 100});
    events.append({-1, -1, 70000, 1, 4, 200});
    events.append({5, 6, -1, 3, 11, 300});
    km::_datastream out(64);
    events.state_get(out);
    ASSERT_EQ(out.getPos(), 2 + 3 + 4 + 4 + 3 * 20 + 2 + 4);
    km::_datastream in(out.getBuffer(), out.getPos());
    CGameEvents loaded;
    // A record already present before loading shows that state_set replaces the contents instead
    // of adding to them.
    loaded.append({9, 9, -1, 2, 0, 0});
    ASSERT_TRUE(loaded.state_set(in));
    EXPECT_EQ(loaded.records(), events.records());
    EXPECT_EQ(loaded.lifetime(), 12345);
}

} // namespace
