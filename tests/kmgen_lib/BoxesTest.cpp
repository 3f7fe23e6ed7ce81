// Message boxes behind the application's hooks and the crash log "crash.txt".
#include "kmgen_lib/_exception.h"
#include "support/FixedLocalTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using platform::BoxAnswer;
using platform::BoxButtons;

namespace {

// Checks the order of hooks and boxes, the content and answers of the boxes, and the text of the
// crash log. No window opens: the fixture's callback adds "box" to this list, keeps the request in
// last and returns answer, so a test sets answer before a call and reads last after it. The list
// stands at file scope because the hook lambdas capture nothing.
std::vector<std::string> g_events;

class Boxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_events.clear();
        km::SetBeforeBoxHook([] { g_events.push_back("before"); });
        km::SetAfterBoxHook([] { g_events.push_back("after"); });
        platform::SetMessageBoxCallback([this](const platform::BoxRequest& r) {
            g_events.push_back("box");
            last = r;
            return answer;
        });
    }
    void TearDown() override
    {
        km::SetBeforeBoxHook(nullptr);
        km::SetAfterBoxHook(nullptr);
        km::SetInfoBoxMode(0);
        // The callback holds a pointer to this fixture and must go before the fixture does.
        platform::SetMessageBoxCallback({});
    }

    platform::BoxRequest last;
    BoxAnswer answer = BoxAnswer::Yes;
};

} // namespace

TEST_F(Boxes, HooksBracketEveryBox)
{
    const std::vector<std::string> bracketed{"before", "box", "after"};
    km::MessageBoxHooked("t", "c", BoxButtons::Ok);
    EXPECT_EQ(g_events, bracketed);
    g_events.clear();
    km::ErrorBox("x");
    EXPECT_EQ(g_events, bracketed);
    g_events.clear();
    km::InfoBox("x");
    EXPECT_EQ(g_events, bracketed);

    // Without hooks the boxes still work.
    km::SetBeforeBoxHook(nullptr);
    km::SetAfterBoxHook(nullptr);
    // Differs from the fixture's default Yes, so the result shows that the pressed button is
    // passed through.
    answer = BoxAnswer::No;
    EXPECT_EQ(km::MessageBoxHooked("t", "c", BoxButtons::YesNo), BoxAnswer::No);
}

TEST_F(Boxes, ErrorBoxAsksToContinue)
{
    // The answer stays Yes here, since the box's own text ties No to a break.
    km::ErrorBox("unit %d lost", 7);
    EXPECT_EQ(last.caption, "Error");
    EXPECT_EQ(last.text, "unit 7 lost\n\nPress yes to continue.\nPress no to break.");
    EXPECT_EQ(last.buttons, BoxButtons::YesNo);
    EXPECT_EQ(last.icon, platform::BoxIcon::Error);

    km::ErrorBox("%s", std::string(20000, 'e').c_str()); // cut at the buffer, question included
    // 16383 characters and the terminator make 16384.
    EXPECT_EQ(last.text.size(), 16383u);
}

TEST_F(Boxes, InfoBoxButtonsFollowTheBoxMode)
{
    struct Case
    {
        int mode;
        BoxButtons buttons;
        BoxAnswer pressed;
        bool result;
    };
    // Yes and Ok give true, No and Cancel false. Modes 0 and 3 both show a single Ok button.
    const Case cases[] = {
        {1, BoxButtons::YesNo, BoxAnswer::Yes, true},   {1, BoxButtons::YesNo, BoxAnswer::No, false},
        {2, BoxButtons::OkCancel, BoxAnswer::Ok, true}, {2, BoxButtons::OkCancel, BoxAnswer::Cancel, false},
        {3, BoxButtons::Ok, BoxAnswer::Ok, true},       {0, BoxButtons::Ok, BoxAnswer::Ok, true},
    };
    for (const Case& c : cases) {
        km::SetInfoBoxMode(c.mode);
        answer = c.pressed;
        EXPECT_EQ(km::InfoBox("saved %s", "game1"), c.result) << c.mode;
        EXPECT_EQ(last.buttons, c.buttons) << c.mode;
        EXPECT_EQ(last.caption, "Info");
        EXPECT_EQ(last.text, "saved game1");
    }
    km::InfoBox("%s", std::string(2000, 'i').c_str());
    // 1023 characters and the terminator fill 1024 bytes.
    EXPECT_EQ(last.text.size(), 1023u);
}

TEST(CrashLog, AppendsDatedEntriesToCrashTxtInTheWorkingFolder)
{
    namespace fs = std::filesystem;
    testsupport::TempWorkDir dir;
    ASSERT_TRUE(dir.entered());
    // The header contains the local time, so an exact comparison needs a fixed clock.
    testsupport::FixedLocalTime time(
        {.year = 2003, .month = 7, .day = 4, .hour = 9, .minute = 5, .second = 3});

    // The %s must reach the file unchanged: the text is data, not a format.
    EXPECT_TRUE(km::WriteCrashLog("first %s"));
    EXPECT_TRUE(km::WriteCrashLog("second"));
    // Month, day, year. The two line breaks come first even at the start of a new file.
    const std::string header =
        "\n\n--- 07/04/2003 09:05:03 -------------------------------------------------------------------\n";
    EXPECT_EQ(dir.read("crash.txt"), header + "first %s" + header + "second");

    fs::remove("crash.txt");
    fs::create_directory("crash.txt"); // cannot be opened as a file
    EXPECT_FALSE(km::WriteCrashLog("lost"));
}
