// Sub-missions and the mission panels from the level script: the sub-mission lists with bad
// numbers refused, the rows each panel receives, and the host's records byte for byte.
#include "GameFlowTestSupport.h"

#include "gui/GameLogPanels.h"
#include "kmgen_lib/NetServices.h"
#include "net/Multiplayer.h"
#include "objects/commands/Triggers.h"
#include "services/NetMsgIds.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace gameflowtest;

// The sub-missions, the panels and the network services are global. Each test starts with them
// empty and with the fake network in place.
class MissionFunctionsTest : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        km::ClearTriggersAndSubMissions();
        km::ClearGameLogPanels();
        // The frozen flag is reset by itself, because the test that sends a freeze leaves it on.
        km::g_GameLog.bFrozen = 0;
        km::SetNetServices(&net);
    }
    void TearDown() override
    {
        // The global pointer is withdrawn first, since net is a member and ends with the fixture.
        km::SetNetServices(nullptr);
        km::ClearGameLogPanels();
        km::ClearTriggersAndSubMissions();
        GameFlowTest::TearDown();
    }

    // Records the bytes a script call would send and the announced lengths. Its network and host
    // flags decide which role the game plays; the tests for a host set both.
    objtest::FakeNet net;
};

TEST_F(MissionFunctionsTest, SubMissionListsAreKeptAndBadNumbersChangeNothing)
{
    // Never used: the array is emptied and the answer is 0.
    EXPECT_EQ(Run("array.int a; a.size = 1; a[0] = 9;\n"
                  "print(subMission::getResults(4, a), a.size, subMission::getParameters(4, a));"),
              "0 0 0 ");

    // Results and parameters of one number are separate lists: emptying the results leaves the
    // parameters readable. After an empty list is stored, getResults answers 0, just as for a
    // number never used. The array out is resized by each call, from 2 to 1 to 0.
    EXPECT_EQ(Run("array.int r; r.size = 2; r[0] = 7; r[1] = -8;\n"
                  "array.int p; p.size = 1; p[0] = 1;\n"
                  "subMission::setResults(3, r); subMission::setParameters(3, p);\n"
                  "array.int out;\n"
                  "print(subMission::getResults(3, out), out.size, out[0], out[1]);\n"
                  "print(subMission::getParameters(3, out), out.size, out[0]);\n"
                  "array.int none; subMission::setResults(3, none);\n"
                  "print(subMission::getResults(3, out), out.size, subMission::getParameters(3, out));"),
              "1 2 7 -8 1 1 1 0 0 1 ");

    const size_t records = km::gSubMissions.records.size();
    // These lie just below, just above and far above the accepted range of 0 to 32767; the last
    // check of the test takes the upper end.
    for (const char* number : {"-1", "32768", "2000000000"}) {
        SCOPED_TRACE(number);
        const std::string n = number;
        // The current number is set to 2 first, so the final 2 shows that the bad setCurrent was
        // ignored. The out array is emptied even though its number is refused.
        EXPECT_EQ(Run("subMission::setCurrent(2);\narray.int r; r.size = 1; r[0] = 5;\n"
                      "print(subMission::setResults(" + n + ", r), subMission::setParameters(" + n + ", r));\n"
                      "array.int out; out.size = 1;\n"
                      "print(subMission::getResults(" + n + ", out), out.size);\n"
                      "subMission::setCurrent(" + n + ");\nprint(subMission::getCurrent());"),
                  "0 0 0 0 2 ");
        // A refused number must not make the record list grow either.
        EXPECT_EQ(km::gSubMissions.records.size(), records);
    }
    EXPECT_EQ(Run("subMission::setCurrent(32767); print(subMission::getCurrent());"), "32767 ");
}

TEST_F(MissionFunctionsTest, PanelsReceiveTheirRowsAndSinglePlayerRecordsNothing)
{
    EXPECT_EQ(Run("print(gamelog::addRow(\"first\"), gamelog::addRow(\"second\", 0));"), "1 1 ");
    EXPECT_EQ(km::g_GameLog.rows.size(), 2u);
    EXPECT_EQ(km::g_GameLogPersistent.rows.size(), 1u) << "a second parameter 0 leaves the menu's log out";

    EXPECT_EQ(Run("print(gamelog::freeze(5)); "), "1 ");
    // Any value other than 0 freezes the log, but the flag is stored as 1.
    EXPECT_EQ(km::g_GameLog.bFrozen, 1);
    EXPECT_EQ(Run("print(gamelog::freeze(0), gamelog::dismiss());"), "1 1 ");
    EXPECT_EQ(km::g_GameLog.bFrozen, 0);

    EXPECT_EQ(Run("print(mapprogress::addRow(\"Find the well\"));"), "1 ");
    EXPECT_EQ(km::g_MapProgress.rows.size(), 1u);
    EXPECT_EQ(km::g_MapProgress.sY, 110);
    EXPECT_EQ(Run("print(mapprogress::clear());"), "1 ");
    EXPECT_TRUE(km::g_MapProgress.rows.empty());

    EXPECT_EQ(Run("print(gamedialog::isEmpty(), gamedialog::setIcon(3), gamedialog::addRow(\"Hello\"),"
                  " gamedialog::isEmpty());"),
              "1 1 1 0 ");
    EXPECT_EQ(km::g_GameDialog.sSpeaker, 3);
    // The value stands for a fade halfway through, so a restart by the next call would be visible.
    km::g_GameDialog.fFadeIn = 0.5f;
    // The same speaker again changes neither speakers nor fades.
    EXPECT_EQ(Run("print(gamedialog::setIcon(3));"), "1 ");
    EXPECT_EQ(km::g_GameDialog.sSpeaker, 3);
    EXPECT_EQ(km::g_GameDialog.sPrevSpeaker, -1);
    EXPECT_EQ(km::g_GameDialog.fFadeIn, 0.5f);
    EXPECT_EQ(Run("print(gamedialog::setIcon(4));"), "1 ");
    EXPECT_EQ(km::g_GameDialog.sPrevSpeaker, 3);
    // With a new speaker the old one becomes the previous one and fades out from the 0.5 it had
    // reached, while the new one starts at 0.
    EXPECT_EQ(km::g_GameDialog.fFadeOut, 0.5f);
    EXPECT_EQ(km::g_GameDialog.fFadeIn, 0.0f);
    EXPECT_EQ(Run("print(gamedialog::end());"), "1 ");

    EXPECT_EQ(Run("print(missionTimer::open(), missionTimer::setText(\"a\"), missionTimer::setBGText(\"b\"),"
                  " missionTimer::close());"),
              "0 0 0 0 ");
    // The fake network is neither on nor host here, so none of the calls above may leave a record.
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_TRUE(net.msgLengths.empty());
}

TEST_F(MissionFunctionsTest, TheHostRecordsEveryChangeForTheClients)
{
    net.network = true;
    net.host = true;
    // The calls cover each kind of message once or more. The second setIcon(6) changes nothing on
    // the panel, and the last two statements have no message of their own.
    EXPECT_EQ(Run("gamelog::addRow(\"Hi\"); gamelog::addRow(\"solo\", 0); gamelog::dismiss(); gamelog::freeze(2);\n"
                  "mapprogress::addRow(\"Go\"); mapprogress::clear();\n"
                  "gamedialog::addRow(\"Yes\"); gamedialog::setIcon(6); gamedialog::setIcon(6); gamedialog::end();\n"
                  "subMission::setCurrent(1); missionTimer::open();\n"),
              "");
    // A row for the game log is sent twice, for panel 0 and for the persistent log, panel 5; with
    // the parameter 0 only the first goes out. Text lengths count the terminating zero, so "Hi" is
    // 3. The freeze carries the script's 2, not the stored 1, and the repeated speaker is sent
    // again.
    const Msg expected = Msg()
                             .i16(NETMSG_CONTENTLOG_ADDROW).i16(0).i16(3).text("Hi")
                             .i16(NETMSG_CONTENTLOG_ADDROW).i16(5).i16(3).text("Hi")
                             .i16(NETMSG_CONTENTLOG_ADDROW).i16(0).i16(5).text("solo")
                             .i16(NETMSG_CONTENTLOG_DISMISS).i16(0)
                             .i16(NETMSG_CONTENTLOG_FREEZE).i16(0).i16(2)
                             .i16(NETMSG_CONTENTLOG_ADDROW).i16(2).i16(3).text("Go")
                             .i16(NETMSG_CONTENTLOG_CLEAR).i16(2)
                             .i16(NETMSG_CONTENTLOG_ADDROW).i16(1).i16(4).text("Yes")
                             .i16(NETMSG_DIALOG_SETICON).i16(6)
                             .i16(NETMSG_DIALOG_SETICON).i16(6)
                             .i16(NETMSG_DIALOG_END);
    EXPECT_EQ(net.bytes, expected.bytes);
    // Each row announces its whole message, id included, as the package writer counts it.
    EXPECT_EQ(net.msgLengths, (std::vector<int16_t>{9, 9, 11, 9, 10}));
    // The host's own panels change as in single player.
    EXPECT_EQ(km::g_GameLog.rows.size(), 2u);
    EXPECT_EQ(km::g_GameLogPersistent.rows.size(), 1u);
}

// A script that builds a text of the length in "s" (script lines are short, so it grows by appends).
std::string LongText(size_t length)
{
    const std::string chunk(1000, 'x');
    std::string source = "string s;\n";
    for (size_t n = length; n > 0;) {
        // The last piece is cut to what is left, so n ends at exactly 0: a length of 16369 gives
        // sixteen pieces of 1000 and one of 369.
        const size_t part = std::min(n, chunk.size());
        source += "s.append(\"" + chunk.substr(0, part) + "\");\n";
        n -= part;
    }
    return source;
}

TEST_F(MissionFunctionsTest, ARowTooLongForOneMessageIsRefusedWhole)
{
    // The 8 bytes kept free are the three shorts before the text, its terminating zero and one
    // spare byte.
    const size_t longest = static_cast<size_t>(kLargestMessage - 8);
    for (bool host : {false, true}) {
        SCOPED_TRACE(host);
        km::ClearGameLogPanels();
        // The new state is assigned into the same object, so the pointer registered in SetUp stays
        // valid while old records vanish.
        net = objtest::FakeNet{};
        net.network = host;
        net.host = host;
        CapturedLog().clear();
        // One byte over the limit. The script still gets 1 from each call, so a refusal shows only
        // in the log and in the empty panels.
        EXPECT_EQ(Run(LongText(longest + 1) +
                      "print(gamelog::addRow(s), mapprogress::addRow(s), gamedialog::addRow(s));"),
                  "1 1 1 ");
        EXPECT_TRUE(km::g_GameLog.rows.empty());
        EXPECT_TRUE(km::g_GameLogPersistent.rows.empty());
        EXPECT_TRUE(km::g_MapProgress.rows.empty());
        EXPECT_TRUE(km::g_GameDialog.rows.empty());
        // The length is checked before anything is written, so the host sends no part of the
        // message either.
        EXPECT_TRUE(net.bytes.empty());
        EXPECT_NE(LogText().find("[E] gamelog::addRow: a row of 16369 bytes is too long (at most 16368), not added"),
                  std::string::npos)
            << LogText();
        EXPECT_NE(LogText().find("[E] gamedialog::addRow:"), std::string::npos);

        // A row of exactly the limit is accepted, with and without a network.
        EXPECT_EQ(Run(LongText(longest) + "print(mapprogress::addRow(s));"), "1 ");
        EXPECT_FALSE(km::g_MapProgress.rows.empty());
        if (host) {
            // The whole message is announced; the row's limit keeps one byte of the largest to spare.
            EXPECT_EQ(net.msgLengths, std::vector<int16_t>{static_cast<int16_t>(kLargestMessage - 1)});
            // The text plus 6 bytes of shorts and the terminating zero.
            EXPECT_EQ(net.bytes.size(), longest + 7);
        }
    }
}

} // namespace
