// SDL events pushed under the dummy driver come out as the window messages the shell expects.
#include "platform/EventSource.h"
#include "platform/KeyState.h"
#include "platform/Window.h"

#include "platform/Clock.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace platform;

// Messages that reached the window procedure, as opposed to the queued ones that takeAll collects.
std::vector<uint32_t> g_procMessages;

// Records first, then leaves the handling to the default procedure, so the window behaves as it
// would without the recording.
intptr_t RecordingProc(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp)
{
    g_procMessages.push_back(msg);
    return DefaultWindowMessage(w, msg, wp, lp);
}

class EventSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SDL reads this variable when its video part starts, so it has to be set before
        // VideoAvailable is called. With the dummy driver no display is needed.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (!VideoAvailable())
            GTEST_SKIP() << "SDL video cannot start, even with the dummy driver";
        RegisterWindowClass(RecordingProc, nullptr, "kmGameClass");
        // Cleared before the window is created, so that the creation message is the first one
        // recorded.
        g_procMessages.clear();
        window = CreateAppWindow("Tarvok v1.06", "kmGameClass", 0, 0, 320, 240, 0, 0);
        ASSERT_NE(window, nullptr);
        // Signals and SDL_QUIT name no window of their own; the close message they cause goes to
        // the window set here.
        SetMainWindow(window);
        ReleaseAllKeys();
        // Creating the window can leave events in SDL's queue and messages in the window queue.
        // Both are emptied, since the tests compare exact counts.
        drain();
        ClearWindowMessages();
    }
    void TearDown() override
    {
        // The pointer is null when SetUp skipped the test or the test has destroyed the window
        // itself.
        if (window)
            DestroyAppWindow(window);
        ClearWindowMessages();
        ReleaseAllKeys();
    }
    void drain()
    {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    // Takes the layout's symbol and the physical position separately, so that a test can let them
    // disagree as they do on a non-US keyboard. No modifier state is filled in: Alt and Shift have
    // to be pushed as keys of their own.
    static void pushKey(SDL_Keycode sym, SDL_Scancode sc, bool down, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }
    // The click count is the one SDL gives: 2 marks the second click of a double click.
    static void pushButton(uint8_t button, bool down, int x, int y, uint8_t clicks = 1)
    {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    static void pushWindowEvent(uint8_t event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    // Does exactly one pump, then takes everything out of the queue. The tests for tapped keys
    // count on that: each call stands for one frame of the game.
    std::vector<WindowMessage> takeAll()
    {
        PumpWindowEvents();
        std::vector<WindowMessage> out;
        WindowMessage m;
        while (PeekWindowMessage(m))
            out.push_back(m);
        return out;
    }
    WindowHandle window = nullptr;
};

TEST_F(EventSourceTest, CreateAndDestroyReachTheProcedure)
{
    EXPECT_EQ(g_procMessages.front(), kMessageCreate);
    DestroyAppWindow(window);
    // Keeps TearDown from destroying the window a second time.
    window = nullptr;
    EXPECT_EQ(g_procMessages.back(), kMessageDestroy);
}

TEST_F(EventSourceTest, KeysBecomeVirtualKeyCodes)
{
    struct Case
    {
        SDL_Keycode sym;
        SDL_Scancode sc;
        int vk;
    };
    // Letters are taken from the symbol, while the digit row and the punctuation keys go by
    // position. Left and right modifiers both arrive under the code without a side; the key table
    // keeps the side, as the next test shows.
    const Case cases[] = {
        {SDLK_a, SDL_SCANCODE_A, 'A'},
        {SDLK_z, SDL_SCANCODE_Y, 'Z'}, // letters follow the layout
        {SDLK_q, SDL_SCANCODE_A, 'Q'},
        {SDLK_AMPERSAND, SDL_SCANCODE_1, '1'}, // digits by position
        {SDLK_0, SDL_SCANCODE_0, '0'},
        {SDLK_F1, SDL_SCANCODE_F1, VK_F1},
        {SDLK_F12, SDL_SCANCODE_F12, 0x7B},
        {SDLK_F24, SDL_SCANCODE_F24, VK_F24},
        {SDLK_KP_0, SDL_SCANCODE_KP_0, 96},
        {SDLK_KP_9, SDL_SCANCODE_KP_9, 105},
        {SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, 106},
        {SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, 111},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, VK_LEFT},
        {SDLK_DOWN, SDL_SCANCODE_DOWN, VK_DOWN},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, VK_INSERT},
        {SDLK_DELETE, SDL_SCANCODE_DELETE, VK_DELETE},
        {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, VK_PRIOR},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, VK_RETURN},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, VK_ESCAPE},
        {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 186},
        {SDLK_m, SDL_SCANCODE_SEMICOLON, 'M'}, // a letter on that position is a letter
        {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 187},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 192},
        {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 219},
        {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 222},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, VK_SHIFT},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, VK_CONTROL},
    };
    for (const Case& c : cases) {
        pushKey(c.sym, c.sc, true);
        pushKey(c.sym, c.sc, false);
        const auto got = takeAll();
        ASSERT_EQ(got.size(), 2u) << c.vk;
        EXPECT_EQ(got[0].message, kMessageKeyDown) << c.vk;
        EXPECT_EQ(static_cast<int>(got[0].wParam), c.vk);
        EXPECT_EQ(got[1].message, kMessageKeyUp) << c.vk;
        EXPECT_EQ(static_cast<int>(got[1].wParam), c.vk);
        // The low 16 bits are the repeat count. A fresh press carries neither flag; a release
        // carries both, because the key was down before and is now going up.
        EXPECT_EQ(static_cast<uint32_t>(got[0].lParam) & 0xFFFF, 1u);
        EXPECT_EQ(static_cast<uint32_t>(got[0].lParam) & (kKeyWasDown | kKeyReleased), 0u);
        EXPECT_EQ(static_cast<uint32_t>(got[1].lParam) & (kKeyWasDown | kKeyReleased),
                  kKeyWasDown | kKeyReleased);
    }
}

TEST_F(EventSourceTest, KeyParametersAndTheKeyTable)
{
    pushKey(SDLK_a, SDL_SCANCODE_A, true);
    // The last argument marks an auto-repeat: it comes out as another key-down message, told apart
    // from a fresh press by kKeyWasDown.
    pushKey(SDLK_a, SDL_SCANCODE_A, true, true);
    auto got = takeAll();
    ASSERT_EQ(got.size(), 2u);
    // Bits 16 to 23 of lParam hold the scan code.
    EXPECT_EQ((static_cast<uint32_t>(got[0].lParam) >> 16) & 0xFF, 0x1Eu);      // scan code of A
    EXPECT_EQ(static_cast<uint32_t>(got[1].lParam) & kKeyWasDown, kKeyWasDown); // auto-repeat
    EXPECT_TRUE(IsVirtualKeyDown('A'));

    pushKey(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, true);
    takeAll();
    // One physical key sets two entries, the code without a side and its own side, and leaves the
    // other side alone.
    EXPECT_TRUE(IsVirtualKeyDown(VK_SHIFT));
    EXPECT_TRUE(IsVirtualKeyDown(VK_RSHIFT));
    EXPECT_FALSE(IsVirtualKeyDown(VK_LSHIFT));
    pushKey(SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, false);
    takeAll();
    EXPECT_FALSE(IsVirtualKeyDown(VK_SHIFT));

    // Focus loss releases every key before the deactivation messages.
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    got = takeAll();
    // A has been down since the top of the test and no release was pushed for it, so only the
    // focus loss can have cleared it. Without that, a key let go in another program would stay
    // stuck.
    EXPECT_FALSE(IsVirtualKeyDown('A'));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, kMessageActivate);
    EXPECT_EQ(got[0].wParam, kActivateInactive);
    EXPECT_EQ(got[1].message, kMessageActivateApp);
    EXPECT_EQ(got[1].wParam, 0u);
    pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    got = takeAll();
    ASSERT_EQ(got.size(), 2u);
    // The order is the reverse of the loss: the application's message comes first here, the
    // window's second.
    EXPECT_EQ(got[0].message, kMessageActivateApp);
    EXPECT_EQ(got[0].wParam, 1u);
    EXPECT_EQ(got[1].message, kMessageActivate);
    EXPECT_EQ(got[1].wParam, kActivateActive);
}

// A press that began and ended between two pumps (a frame slower than the key's tap) is seen by a
// game that polls the table once a frame: the key stays down until the next pump. A press held
// across pumps is released at its own event.
TEST_F(EventSourceTest, AKeyTappedWithinOnePumpStaysDownUntilTheNextPump)
{
    pushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true);
    pushKey(SDLK_1, SDL_SCANCODE_1, true);
    pushKey(SDLK_1, SDL_SCANCODE_1, false);
    auto got = takeAll();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[2].message, kMessageKeyUp);
    // The key-up message is already out, yet the table still shows the key as down: only the table
    // holds the release back, not the message queue.
    EXPECT_TRUE(IsVirtualKeyDown('1'));
    EXPECT_TRUE(IsVirtualKeyDown(VK_CONTROL));
    pushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
    // This pump carries out the release of 1 that was held back. Ctrl went down in an earlier
    // pump, which gave a poll the chance to see it, so its own release takes effect at once.
    got = takeAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(IsVirtualKeyDown('1'));
    EXPECT_FALSE(IsVirtualKeyDown(VK_CONTROL)) << "held across pumps, released at its own event";
    EXPECT_FALSE(IsVirtualKeyDown(VK_LCONTROL));

    // Tapped twice in one pump: still one press for the poll, up after the next pump.
    pushKey(SDLK_a, SDL_SCANCODE_A, true);
    pushKey(SDLK_a, SDL_SCANCODE_A, false);
    pushKey(SDLK_a, SDL_SCANCODE_A, true);
    pushKey(SDLK_a, SDL_SCANCODE_A, false);
    // The messages are not merged: both taps come out as a down and an up each.
    EXPECT_EQ(takeAll().size(), 4u);
    EXPECT_TRUE(IsVirtualKeyDown('A'));
    // A pump without new events is enough to carry out the release.
    takeAll();
    EXPECT_FALSE(IsVirtualKeyDown('A'));
}

TEST_F(EventSourceTest, AltCombinationsAndF10AreSystemKeys)
{
    pushKey(SDLK_LALT, SDL_SCANCODE_LALT, true);
    pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    pushKey(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
    pushKey(SDLK_LALT, SDL_SCANCODE_LALT, false);
    pushKey(SDLK_F10, SDL_SCANCODE_F10, true);
    pushKey(SDLK_F10, SDL_SCANCODE_F10, false);
    const auto got = takeAll();
    // VK_MENU is the Alt key. Its own press and release are system messages, and so are those of
    // Return while Alt is held. F10 is one without Alt, as on Windows.
    const std::vector<std::pair<uint32_t, int>> expected = {
        {kMessageSysKeyDown, VK_MENU}, {kMessageSysKeyDown, VK_RETURN}, {kMessageSysKeyUp, VK_RETURN},
        {kMessageSysKeyUp, VK_MENU},   {kMessageSysKeyDown, VK_F10},    {kMessageSysKeyUp, VK_F10},
    };
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].message, expected[i].first) << i;
        EXPECT_EQ(static_cast<int>(got[i].wParam), expected[i].second) << i;
    }
    // Return carries the Alt flag because the Alt key was pushed before it; the event itself says
    // nothing about modifiers.
    EXPECT_NE(static_cast<uint32_t>(got[1].lParam) & kKeyAltDown, 0u);
}

TEST_F(EventSourceTest, TranslateGivesTheTypedCharacterInTheCodePage)
{
    // The text event directly follows the key press it belongs to. The pump keeps the text with
    // that press, and it becomes a message of its own only when TranslateKeyMessage is called for
    // the key.
    pushKey(SDLK_e, SDL_SCANCODE_2, true);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xC3\xA9"); // e acute in UTF-8
    SDL_PushEvent(&text);
    pushKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true);
    pushKey(SDLK_LEFT, SDL_SCANCODE_LEFT, true);
    PumpWindowEvents();

    WindowMessage m;
    ASSERT_TRUE(PeekWindowMessage(m, kFirstKeyMessage, kLastKeyMessage));
    EXPECT_EQ(QueuedWindowMessageCount(), 2u); // no character without a translate call
    ASSERT_TRUE(TranslateKeyMessage(m));
    WindowMessage c;
    // The character is queued ahead of the Backspace press, which has been waiting longer;
    // otherwise typed text would fall behind later keys.
    ASSERT_TRUE(PeekWindowMessage(c, kFirstKeyMessage, kLastKeyMessage));
    EXPECT_EQ(c.message, kMessageChar);
    // The two UTF-8 bytes C3 A9 have become the one byte E9 that e acute has in the Western code
    // pages.
    EXPECT_EQ(c.wParam, 0xE9u);

    ASSERT_TRUE(PeekWindowMessage(m, kFirstKeyMessage, kLastKeyMessage));
    ASSERT_TRUE(TranslateKeyMessage(m));
    ASSERT_TRUE(PeekWindowMessage(c, kFirstKeyMessage, kLastKeyMessage));
    EXPECT_EQ(c.message, kMessageChar);
    // Backspace gives character 8 although no text event came with it.
    EXPECT_EQ(c.wParam, 8u);

    ASSERT_TRUE(PeekWindowMessage(m, kFirstKeyMessage, kLastKeyMessage));
    EXPECT_FALSE(TranslateKeyMessage(m)); // the arrow types nothing
    EXPECT_EQ(QueuedWindowMessageCount(), 0u);
}

TEST_F(EventSourceTest, MouseButtonsMotionAndWheel)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    SDL_PushEvent(&motion);
    pushButton(SDL_BUTTON_LEFT, true, 10, 20);
    pushButton(SDL_BUTTON_LEFT, false, 10, 20);
    pushButton(SDL_BUTTON_LEFT, true, 10, 20, 2); // a double click is a second plain down
    pushButton(SDL_BUTTON_LEFT, false, 10, 20, 2);
    pushButton(SDL_BUTTON_RIGHT, true, 11, 21);
    pushButton(SDL_BUTTON_MIDDLE, true, 12, 22);
    for (int notches : {1, -2}) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = notches;
        SDL_PushEvent(&wheel);
    }
    const auto got = takeAll();
    const std::vector<uint32_t> ids = {kMessageMouseMove,   kMessageLButtonDown, kMessageLButtonUp,
                                       kMessageLButtonDown, kMessageLButtonUp,   kMessageRButtonDown,
                                       kMessageMButtonDown, kMessageMouseWheel,  kMessageMouseWheel};
    ASSERT_EQ(got.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(got[i].message, ids[i]) << i;
    // x travels in the low word of lParam and y in the high word.
    EXPECT_EQ(LowWordSigned(got[0].lParam), 10);
    EXPECT_EQ(HighWordSigned(got[0].lParam), 20);
    // The flags describe the buttons after the event: left is set in its own press and already
    // gone in its own release.
    EXPECT_EQ(got[1].wParam & kMouseFlagLeft, kMouseFlagLeft);
    EXPECT_EQ(got[2].wParam & kMouseFlagLeft, 0u);
    // The right button was not released before the middle one went down, so both are set, and left
    // is not.
    EXPECT_EQ(got[6].wParam, kMouseFlagRight | kMouseFlagMiddle);
    // The wheel amount is a signed number in the upper 16 bits of wParam, 120 for each notch: -2
    // notches give -240. The cast to int16_t brings the sign back.
    EXPECT_EQ(static_cast<int16_t>(got[7].wParam >> 16), 120);
    EXPECT_EQ(static_cast<int16_t>(got[8].wParam >> 16), -240);
}

TEST_F(EventSourceTest, RemovalByRangeKeysThenMouseThenTheRest)
{
    InvalidateAppWindow(window);
    InvalidateAppWindow(window);
    pushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    pushButton(SDL_BUTTON_LEFT, true, 1, 1);
    pushKey(SDLK_a, SDL_SCANCODE_A, true);
    // This goes straight into the window queue, while the close request is still an SDL event
    // until the pump. The command therefore comes out before the close although it was issued
    // later.
    PostWindowMessage(window, kMessageCommand, 40022, 0);
    PumpWindowEvents();

    std::vector<uint32_t> order;
    WindowMessage m;
    for (;;) {
        // Keys are asked for first, then the mouse, then anything. The || stops at the first hit,
        // so each round starts with the keys again and a key overtakes older messages of other
        // kinds.
        if (PeekWindowMessage(m, kFirstKeyMessage, kLastKeyMessage) ||
            PeekWindowMessage(m, kFirstMouseMessage, kLastMouseMessage) || PeekWindowMessage(m))
            order.push_back(m.message);
        else
            break;
    }
    // One paint for two invalidations, and only once nothing else waits.
    EXPECT_EQ(order, (std::vector<uint32_t>{kMessageKeyDown, kMessageLButtonDown, kMessageCommand,
                                            kMessageClose, kMessagePaint}));
}

TEST_F(EventSourceTest, TimersRunOnThePlatformClock)
{
    uint64_t us = 1'000'000;
    // Set before the timer, so that its first period counts from this clock. The clock runs in
    // microseconds and the timer in milliseconds: a period of 100 is 100,000 here.
    SetClockOverride([&] { return us; });
    SetWindowTimer(window, 7, 100);
    WindowMessage m;
    EXPECT_FALSE(PeekWindowMessage(m));
    us += 350'000; // three periods missed: still one message
    ASSERT_TRUE(PeekWindowMessage(m));
    EXPECT_EQ(m.message, kMessageTimer);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_FALSE(PeekWindowMessage(m));
    // One more period after the late message brings the next one; the missed periods are not made
    // up for.
    us += 100'000;
    EXPECT_TRUE(PeekWindowMessage(m));
    KillWindowTimer(window, 7);
    us += 1'000'000;
    EXPECT_FALSE(PeekWindowMessage(m));
    // The lambda refers to the local variable us, so it must be gone before the test returns.
    SetClockOverride({});
}

TEST_F(EventSourceTest, CloseSignalsAndQuitCloseTheMainWindow)
{
    // Without the handlers in place the default action of SIGINT would end the whole test program
    // at the raise below.
    InstallCloseSignalHandlers();
    std::raise(SIGINT);
    std::raise(SIGTERM);
    auto got = takeAll();
    ASSERT_EQ(got.size(), 1u); // both signals before one pump: one close
    EXPECT_EQ(got[0].message, kMessageClose);
    EXPECT_EQ(got[0].window, window);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    got = takeAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, kMessageClose);
    // Gives both signals their default action back, so that the rest of the test run can be
    // interrupted as usual.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
}

TEST_F(EventSourceTest, HeadlessWarpMovesTheMouse)
{
    // The negative y checks that positions are read as signed 16-bit values: taken as unsigned, -5
    // would come out as 65531.
    WarpCursor(window, 33, -5);
    const auto got = takeAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, kMessageMouseMove);
    EXPECT_EQ(LowWordSigned(got[0].lParam), 33);
    EXPECT_EQ(HighWordSigned(got[0].lParam), -5);
}

} // namespace
