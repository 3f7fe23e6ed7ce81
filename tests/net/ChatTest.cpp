// The chat log: line forms, the scroll timer, drawing on a recording canvas, the input and sending,
// and received NETMSG_TALKTO on a client.
#include "net/Chat.h"
#include "net/Lobby.h"
#include "net/NetExecute.h"
#include "net/PlayerTable.h"
#include "net/Session.h"

#include "NetTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace nettest;

namespace {

// Turns each draw call into one line of text, in call order, so a test can compare a whole drawing
// with a list of strings. The fixed width of 200 and line height of 12 decide the coordinates in
// those strings.
struct RecordingCanvas : ChatCanvas
{
    std::vector<std::string> calls;
    bool hidden = false;

    int32_t screenWidth() const override { return 200; }
    int32_t lineHeight() const override { return 12; }
    bool overlayHidden() const override { return hidden; }
    // Party 3 alone has its own colour, with three different channel values, so a swapped channel
    // shows after dimming.
    uint32_t partyColor(int32_t party) const override { return party == 3 ? 0xFF6496C8u : 0xFFFFFFFFu; }
    void fillRect(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, int32_t mode) override
    {
        calls.push_back(format("fill %d %d %d %d %08X %d", x, y, w, h, argb, mode));
    }
    void drawText(int32_t x, int32_t y, const char* text, uint32_t argb, int32_t mode) override
    {
        // The text is appended after formatting instead of going through the format string: a
        // percent sign in it stays as it is, and the buffer in format() cannot cut it.
        calls.push_back(format("text %d %d %08X %d ", x, y, argb, mode) + text);
    }
    void setDrawEffect(uint32_t effect, bool on) override { calls.push_back(format("effect %08X %d", effect, on)); }
    void drawInput(int32_t x, int32_t y, int32_t w, const char* text) override
    {
        calls.push_back(format("input %d %d %d ", x, y, w) + text);
    }
    template <class... A> static std::string format(const char* f, A... args)
    {
        // snprintf ends the string within the 256 bytes and drops the rest; the callers pass
        // numbers only, which stay far below that.
        char s[256];
        std::snprintf(s, sizeof s, f, args...);
        return s;
    }
};

// The log, mode, input, canvas and hooks tested here are global, so both SetUp and TearDown reset
// them. The globals also point into this fixture while a test runs, which is why TearDown has to
// detach them.
class ChatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shell.install();
        css_leaveSession();
        chat_clear();
        chat_setScrollTimerDelay(kChatScrollDelayMs);
        chat_setCanvas(&canvas);
        ChatHooks hooks;
        // The hook captures this, so it must be replaced before the fixture is destroyed; TearDown
        // does so with an empty ChatHooks.
        hooks.playSound = [this](int16_t slot) { sounds.push_back(slot); };
        SetChatHooks(hooks);
        gChatMode = 0;
        chat_getInput().clear();
    }
    void TearDown() override
    {
        chat_clear();
        chat_setCanvas(nullptr);
        SetChatHooks(ChatHooks{});
        SetLobbyHooks(LobbyHooks{});
        gChatMode = 0;
        chat_getInput().clear();
        css_leaveSession();
        net_clearHandlers();
        net_setTransport(nullptr);
        net_setPackageProcessor(nullptr);
        gIsClient = false;
        sThisPlayer = -1;
        TestShell::uninstall();
    }
    // Copies the log from index 0, the oldest line, to the newest.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < gChatLog.lines.count(); ++i)
            out.push_back(gChatLog.lines.line(i));
        return out;
    }

    TestShell shell;
    RecordingCanvas canvas;
    std::vector<int16_t> sounds;
};

// Covers the line forms: a player's line starts with a backslash and the party number, an empty
// name falls back to the player index (4), sender -1 gets \0 and no name, and chat_addInfo puts
// "(i) " in front.
TEST_F(ChatTest, LinesTakeTheirFormsAndPlayTheChatSound)
{
    gPlayers[2].sParty = 3;
    std::strcpy(gPlayers[2].strName, "Ann");
    gPlayers[4].sParty = 5;
    gPlayers[4].strName[0] = '\0';
    chat_addMsg(2, "hello");
    chat_addMsg(4, "no name");
    chat_addMsg(-1, "from the system");
    chat_addInfo("speed = 1.0...");
    // A text cannot break into a line of its own that would pass for another player's.
    chat_addMsg(2, "a\n\\1<Bob> forged");
    EXPECT_EQ(lines(), (std::vector<std::string>{"\\3<Ann> hello", "\\5<4> no name", "\\0 from the system",
                                                 "(i) speed = 1.0...", "\\3<Ann> a \\1<Bob> forged"}));
    // Parentheses give five copies of the sound, one per added line, the info line included;
    // braces would make a list of two values.
    EXPECT_EQ(sounds, (std::vector<int16_t>(5, kChatSound)));
    css_clearPlayers();
}

TEST_F(ChatTest, LinesScrollAwayOnePerDelayAndAFullLogDropsTheOldest)
{
    chat_addInfo("one");
    chat_addInfo("two");
    chat_addInfo("three");
    // The injected frame times of 45 seconds, in 100 ms frames.
    std::vector<int32_t> leftAt;
    // The three lines are added together yet leave 15000 ms apart, so the delay counts from one
    // removal to the next and not from the age of a line. By age, the three would go at 15000.
    for (int32_t ms = 100; ms <= 46000; ms += 100) {
        const size_t before = gChatLog.lines.count();
        chat_update(100);
        if (gChatLog.lines.count() < before)
            leftAt.push_back(ms);
    }
    EXPECT_EQ(leftAt, (std::vector<int32_t>{15000, 30000, 45000}));

    for (int i = 0; i < 17; ++i)
        chat_addInfo(std::to_string(i).c_str());
    ASSERT_EQ(gChatLog.lines.count(), kChatMaxLines);
    EXPECT_EQ(gChatLog.lines.line(0), "(i) 2");
}

TEST_F(ChatTest, DrawingPutsChatLinesOnDimmedPartyBands)
{
    gPlayers[2].sParty = 3;
    std::strcpy(gPlayers[2].strName, "Ann");
    chat_addMsg(2, "hello");
    chat_addInfo("info");
    gChatMode = 2;
    chat_getInput().setText("typing");
    // Only the player's line gets a band, and its party prefix is left out of the drawn text.
    // Dimming rounds down: 150 x 0.35 = 52.5 gives 52, which is 0x34.
    chat_draw();
    // The input goes below the two log lines, at y = 2 x 12 = 24.
    chat_showInput();
    // 0xFF6496C8 at 35 %: 0x64 -> 0x23, 0x96 -> 0x34, 0xC8 -> 0x46.
    EXPECT_EQ(canvas.calls, (std::vector<std::string>{
                                "fill 50 0 150 12 FF233446 111",
                                "effect 10000000 1",
                                "text 50 0 FFA0A0A0 4 <Ann> hello",
                                "text 50 12 FFA0A0A0 4 (i) info",
                                "effect 10000000 0",
                                "input 50 24 150 typing",
                            }));
    canvas.calls.clear();
    canvas.hidden = true;
    chat_draw();
    EXPECT_TRUE(canvas.calls.empty());
    css_clearPlayers();
}

TEST_F(ChatTest, KeysAndSendingFollowTheMode)
{
    EXPECT_FALSE(chat_handleKey('a', kMsgChar)) << "chat input off";
    gChatMode = 1;
    for (char k : std::string("hey"))
        EXPECT_TRUE(chat_handleKey(static_cast<uint32_t>(k), kMsgChar));
    // Backspace and Enter arrive as key-down messages, letters as character messages. Backspace
    // shortens "hey" to "he"; Enter is taken but leaves the text alone.
    EXPECT_TRUE(chat_handleKey(8, kMsgKeyDown));
    EXPECT_EQ(chat_getInput().text(), "he");
    EXPECT_TRUE(chat_handleKey(13, kMsgKeyDown));
    EXPECT_EQ(chat_getInput().text(), "he");

    // Single player: nothing is sent and nothing shown.
    CaptureTransport capture;
    net_setTransport(&capture);
    chat_send();
    SendImmediatePackage();
    SendPackage(1);
    EXPECT_TRUE(capture.packages.empty());
    EXPECT_EQ(gChatLog.lines.count(), 0u);

    // Escape both switches the input off and empties it.
    EXPECT_TRUE(chat_handleKey(27, kMsgKeyDown));
    EXPECT_EQ(gChatMode, 0);
    EXPECT_EQ(chat_getInput().text(), "");
}

TEST_F(ChatTest, ClientShowsReceivedTalkByTheRules)
{
    // A fresh session installs the handlers of every message.
    css_leaveSession();
    css_getSession(0);
    gIsClient = true;
    sThisPlayer = 1;
    gPlayers[1].sParty = 2;
    gPlayers[3].sParty = 4;
    std::strcpy(gPlayers[3].strName, "Cy");
    LobbyHooks hooks;
    // Party 4 is allied with party 2, party 5 is not.
    hooks.partyCharacter = [](int16_t to, int16_t local) { return to == 4 && local == 2 ? 'A' : '!'; };
    SetLobbyHooks(hooks);
    auto talk = [](int16_t from, int16_t to, const char* text) {
        // The length counts the terminating null, which the loop below copies along with the text.
        const int16_t length = static_cast<int16_t>(std::strlen(text) + 1);
        PackageBuilder b;
        b.begin(0).i16(17).i16(from).i16(to).i16(length);
        for (int i = 0; i < length; ++i)
            b.bytes.push_back(static_cast<uint8_t>(text[i]));
        return b.end().bytes;
    };
    // The local player is in party 2. Shown are the texts to party 2, to everyone (-1) and to the
    // allied party 4; the two to party 5 are dropped. net_process still returns 1 for those, so a
    // text that is not shown is no error.
    for (const Bytes& p : {talk(-1, 2, "to my party"), talk(-1, 5, "to another party"), talk(3, -1, "to all"),
                           talk(3, 4, "to allies"), talk(3, 5, "to enemies")})
        EXPECT_EQ(net_process(p.data(), static_cast<int32_t>(p.size()), 0), 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"(i) to my party", "\\4<Cy> to all", "\\4<Cy> to allies"}));
    css_clearPlayers();
}

} // namespace
