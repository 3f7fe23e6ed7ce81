// The dispatcher's queues, guard, prefixes and refusals.
#include "services/EventDispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the dispatcher through direct sends, posts held in a queue per class until processed, and
// prefix searches over those queues. Handlers read integers or text from the stream and append a
// line to the shared g_seen, so the tests compare both the call order and the payload that
// arrived. Registration has to come before a send or post, since classes above the highest
// registered one are refused. The fixture resets the dispatcher and empties g_seen before each
// test, because both outlive a single test.
std::vector<std::string> g_seen;

int32_t Record(int32_t eventClass, km::_datastream& data)
{
    int32_t a = 0, b = 0;
    data.readLong(a);
    data.readLong(b);
    g_seen.push_back(std::to_string(eventClass) + ":" + std::to_string(a) + "," + std::to_string(b));
    return a + 1;
}

int32_t Second(int32_t, km::_datastream& data)
{
    int32_t a = 0;
    data.readLong(a); // starts at the beginning, not where the first handler stopped
    g_seen.push_back("second:" + std::to_string(a));
    return -1;
}

// Posts a follow-up to its own class and to class 41 while class 0 is processed.
int32_t PostsMore(int32_t eventClass, km::_datastream& data)
{
    int32_t a = 0;
    data.readLong(a);
    g_seen.push_back("cmd:" + std::to_string(a));
    if (a == 1) {
        GetEventDispatcher().postInts(0, 2, 0, 0);
        GetEventDispatcher().postInts(41, 7, 0, 0);
        // Nested processing of any class does nothing.
        GetEventDispatcher().processQueue(41);
    }
    (void)eventClass;
    return 0;
}

km::_datastream Prefix(int32_t first)
{
    km::_datastream p(4);
    p.writeLong(first);
    return p;
}

class EventDispatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetEventDispatcherForTests();
        g_seen.clear();
    }
    // Bound when the fixture is constructed, before SetUp resets the dispatcher, so the reset has
    // to keep the same object in place.
    CEventDispatcher& d = GetEventDispatcher();
};

TEST_F(EventDispatcherTest, HandlersRunInOrderFromTheStartAndTheFirstAnswers)
{
    d.registerHandler(5, Record);
    d.registerHandler(5, Second);
    // Record answers 10 + 1 = 11; Second also runs, but its -1 is dropped.
    EXPECT_EQ(d.sendInts(5, 10, 20, 30), 11);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"5:10,20", "second:10"}));
    // Classes below a registered one exist but have no handler.
    EXPECT_TRUE(d.classExists(3));
    EXPECT_EQ(d.sendInts(3, 1, 2, 3), 0);
}

TEST_F(EventDispatcherTest, RefusedClassesDoNothing)
{
    d.registerHandler(0, Record);
    km::_datastream data(12);
    data.writeLong(1);
    // With class 0 alone registered, 6 lies past the end, and 0x8000 becomes -32768 as int16_t.
    for (int16_t cls : {int16_t(-1), int16_t(6), int16_t(0x8000)}) {
        EXPECT_EQ(d.sendInts(cls, 1, 2, 3), 0) << cls;
        EXPECT_EQ(d.dispatch(cls, data), 0) << cls;
        d.post(cls, data);
        d.postInts(cls, 1, 2, 3);
    }
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(d.queuedCount(0), 0u);
}

TEST_F(EventDispatcherTest, PostsDuringProcessingRunInTheSameCallOnlyForThatClass)
{
    d.registerHandler(0, PostsMore);
    d.registerHandler(41, Record);
    d.postInts(0, 1, 0, 0);
    d.processQueue(0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"cmd:1", "cmd:2"}));
    EXPECT_EQ(d.queuedCount(0), 0u);
    // The event posted to 41 from inside the handler is still waiting, as the nested
    // processQueue(41) returned without running it.
    EXPECT_EQ(d.queuedCount(41), 1u);
    d.processOne(41);
    EXPECT_EQ(g_seen.back(), "41:7,0");
    EXPECT_EQ(d.queuedCount(41), 0u);
}

TEST_F(EventDispatcherTest, PostCopiesThePayloadAndTheCallerKeepsItsOwn)
{
    d.registerHandler(0, Record);
    km::_datastream data(8);
    data.writeLong(4).writeLong(5);
    d.post(0, data);
    // Changes the caller's first integer from 4 to 99 after the post; the handler must still see
    // 4.
    data.rewind();
    data.writeLong(99);
    d.processQueue(0);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"0:4,5"}));
}

TEST_F(EventDispatcherTest, PrefixOperations)
{
    d.registerHandler(0, Record);
    // The second integer records the queue length at posting, 0 to 4, so the three events starting
    // with 31 can be told apart later.
    for (int32_t v : {31, 7, 31, 8, 31})
        d.postInts(0, v, static_cast<int32_t>(d.queuedCount(0)), 0);

    EXPECT_TRUE(d.isQueued(0, Prefix(31)));
    EXPECT_FALSE(d.isQueued(0, Prefix(9)));

    d.dropDuplicates(0, Prefix(9)); // no match: unchanged
    EXPECT_EQ(d.queuedCount(0), 5u);
    d.dropDuplicates(0, Prefix(31)); // only the newest stays, in its place
    EXPECT_EQ(d.queuedCount(0), 3u);

    EXPECT_TRUE(d.removeQueued(0, Prefix(7)));
    EXPECT_FALSE(d.removeQueued(0, Prefix(7)));

    d.processQueue(0);
    // 7,1 was removed and the older 31,0 and 31,2 were dropped, which leaves the events posted
    // fourth and fifth, still in posting order.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"0:8,3", "0:31,4"}));
}

TEST_F(EventDispatcherTest, PrefixLongerThanTheEventNeverMatches)
{
    d.registerHandler(0, Record);
    km::_datastream small(4);
    small.writeLong(3);
    d.post(0, small);
    km::_datastream prefix(8);
    prefix.writeLong(3).writeLong(0);
    EXPECT_FALSE(d.isQueued(0, prefix));
    EXPECT_TRUE(d.isQueued(0, Prefix(3)));
}

int32_t ReadText(int32_t, km::_datastream& data)
{
    char text[64] = {};
    if (data.readStringTo(text))
        g_seen.push_back(text);
    return 1;
}

TEST_F(EventDispatcherTest, SendStringDeliversTheTextVerbatim)
{
    d.registerHandler(20, ReadText);
    EXPECT_EQ(d.sendString(20, "100% %s done\n"), 1);
    EXPECT_EQ(g_seen, (std::vector<std::string>{"100% %s done\n"}));
}

} // namespace
