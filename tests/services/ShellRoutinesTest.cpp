// The fade, the angle tables, the party switches, the HUD reset, easing and the timer.
#include "services/Easing.h"
#include "services/GameData.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"

#include "kmgen_lib/_exception.h"
#include "objects/record/Object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(ColorFade, SetTargetTakesHalfTheTimeAndFadesTakeTwoSeconds)
{
    CColorFade fade(0);
    EXPECT_FALSE(fade.isVisible());
    fade.setTarget(0xFF000000u, 1000);
    // The timer gets half of the requested 1000, so two steps of 250 complete the change: the
    // first must give a colour in between, the second the exact target.
    EXPECT_EQ(fade.timer.period, 500);
    fade.advance(250);
    EXPECT_TRUE(fade.isVisible());
    EXPECT_NE(fade.getColor(), 0xFF000000u);
    fade.advance(250);
    EXPECT_EQ(fade.getColor(), 0xFF000000u);
    fade.fadeOut();
    EXPECT_EQ(fade.timer.period, 2000);
    EXPECT_EQ(fade.lStartColor, 0xFF000000u);
    // At 1900 of 2000 the fade is just short of its end and some alpha must remain; the last 100
    // bring it to zero.
    fade.advance(1900);
    EXPECT_TRUE(fade.isVisible());
    fade.advance(100);
    EXPECT_FALSE(fade.isVisible());
    fade.fadeIn();
    EXPECT_EQ(fade.timer.period, 2000);
    // The directions refer to the covering colour, not to the picture beneath: fadeOut starts at
    // opaque black and ends invisible, fadeIn ends at opaque black.
    EXPECT_EQ(fade.lTargetColor, 0xFF000000u);
}

TEST(ColorFade, VisibleMeansAnyAlpha)
{
    // Full white with zero alpha is invisible, while an alpha of 1 on black is enough to count as
    // visible.
    EXPECT_FALSE(CColorFade(0x00FFFFFFu).isVisible());
    EXPECT_TRUE(CColorFade(0x01000000u).isVisible());
}

TEST(ColorFade, SavedFormIsTwentySixBytesWithZeroFillers)
{
    CColorFade fade;
    fade.timer.init(700, true);
    fade.timer.advance(33);
    fade.sValue = -2;
    fade.lTargetColor = 0x80112233u;
    fade.lStartColor = 0x01020304u;
    fade.fValue = 1.5f;
    km::_datastream out(4);
    fade.save(out);
    ASSERT_EQ(out.getPos(), 26);
    const uint8_t* b = out.getBuffer();
    // Little-endian, in this order: period 700 (0x02BC) and position 33 in four bytes each, the
    // looped flag with three zero fillers, sValue -2 in two bytes, target colour, start colour,
    // and 1.5f (0x3FC00000). That is 4 + 4 + 4 + 2 + 4 + 4 + 4 = 26. Saved data depends on this
    // layout, so a changed field order or size must fail here.
    const uint8_t expected[26] = {0xBC, 0x02, 0,    0,    33,   0,    0,    0,    1,    0, 0, 0,    0xFE,
                                  0xFF, 0x33, 0x22, 0x11, 0x80, 0x04, 0x03, 0x02, 0x01, 0, 0, 0xC0, 0x3F};
    EXPECT_EQ(std::memcmp(b, expected, 26), 0);

    CColorFade back;
    km::_datastream in(out.getBuffer(), 26);
    ASSERT_TRUE(back.load(in));
    EXPECT_EQ(back.timer.period, 700);
    EXPECT_EQ(back.timer.position, 33);
    EXPECT_TRUE(back.timer.looped);
    EXPECT_EQ(back.sValue, -2);
    EXPECT_EQ(back.lTargetColor, 0x80112233u);
    EXPECT_EQ(back.lStartColor, 0x01020304u);
    EXPECT_EQ(back.fValue, 1.5f);

    // A short record changes nothing.
    CColorFade untouched;
    // One byte less than a full record. The period staying 0 shows that load does not fill in the
    // leading fields before it refuses.
    km::_datastream shortIn(out.getBuffer(), 25);
    EXPECT_FALSE(untouched.load(shortIn));
    EXPECT_EQ(untouched.timer.period, 0);
}

TEST(AngleTables, ExactZerosAndValues)
{
    InitSinCosTables();
    // The comparison is exact on purpose: a float sine of pi computed directly comes out slightly
    // off zero, so the tables must hold true zeros at these angles. SinTable and CosTable take
    // degrees; Sin32 and Cos32 split the circle into 32 steps, so 8 is a quarter turn and 16 a
    // half.
    for (int d : {0, 180})
        EXPECT_EQ(SinTable(d), 0.0f) << d;
    for (int d : {90, 270})
        EXPECT_EQ(CosTable(d), 0.0f) << d;
    for (int d : {0, 16})
        EXPECT_EQ(Sin32(d), 0.0f) << d;
    for (int d : {8, 24})
        EXPECT_EQ(Cos32(d), 0.0f) << d;
    EXPECT_FLOAT_EQ(SinTable(30), 0.5f);
    EXPECT_FLOAT_EQ(Sin32(8), 1.0f);
}

TEST(TransFunc, CurvesFromTheTable)
{
    struct Case
    {
        int16_t kind;
        float t;
        float expected;
    };
    // All cases run from 10 to 20. Kind 2 swings around the middle, 15 + 5 * sin(360 degrees * t):
    // t = 0.25 gives 20, while 0.5 and 1.0 give 15. It therefore does not end on the target value.
    // An unknown kind gives 0, not the start value.
    const Case cases[] = {
        {0, 0.25f, 12.5f}, {1, 0.5f, 10.0f}, {1, 0.9f, 15.0f}, {1, 0.8f, 10.0f},
        {2, 0.25f, 20.0f}, {2, 1.0f, 15.0f}, {2, 0.5f, 15.0f}, {3, 0.5f, 17.5f},
        {4, 0.5f, 12.5f},  {7, 0.5f, 0.0f},  {-1, 0.5f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TransFunc(c.kind, 10.0f, 20.0f, c.t), c.expected, 1e-4f) << c.kind << " " << c.t;
}

class RecordingCanvas : public MissionTimerCanvas
{
public:
    int32_t screenWidth() override { return 800; }
    bool setFont(const char* name) override
    {
        calls.push_back(std::string("font ") + name);
        return true;
    }
    int32_t textWidth(const char* text) override { return 10 * static_cast<int32_t>(std::strlen(text)); }
    int32_t lineHeight() override { return 14; }
    void setDrawMode(int32_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void setColor(uint32_t c) override { calls.push_back("color " + std::to_string(c)); }
    // The four colours are dropped, so the tests check when a gradient is set but not its values.
    void setGradient(uint32_t, uint32_t, uint32_t, uint32_t) override { calls.push_back("gradient"); }
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        calls.push_back("rect " + std::to_string(x1) + "," + std::to_string(y1) + "," + std::to_string(x2) +
                        "," + std::to_string(y2));
    }
    void drawText(const char* text, int32_t x, int32_t y) override
    {
        calls.push_back(std::string("text ") + text + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string> calls;
};

TEST(MissionTimer, ClosedDrawsNothingAndLongTextsAreCut)
{
    CMissionTimer timer;
    timer.setText(std::string(100, '7').c_str());
    timer.setBGText("88:88");
    // A longer text is cut to 63 characters.
    EXPECT_EQ(std::strlen(timer.szText), 63u);
    RecordingCanvas canvas;
    DrawMissionTimer(timer, canvas);
    EXPECT_TRUE(canvas.calls.empty());

    timer.open();
    timer.setText("12:34");
    DrawMissionTimer(timer, canvas);
    // w = 50, h = 20, x0 = 400 - 25 - 3 = 372.
    EXPECT_EQ(canvas.calls,
              (std::vector<std::string>{"font fnt_digital", "mode 112", "color 4286611584",
                                        "rect 372,0,428,20", "gradient", "rect 340,0,371,20", "gradient",
                                        "mode 52", "rect 429,0,461,20", "mode 4", "color 4279242768",
                                        "text 88:88@375,3", "color 4282400832", "text 12:34@375,3"}));
}

TEST(MissionTimer, EmptyBackgroundIsSixPixelsWide)
{
    CMissionTimer timer;
    timer.open();
    RecordingCanvas canvas;
    DrawMissionTimer(timer, canvas);
    // With no background text the width is 0, so the box runs from 400 - 0 - 3 = 397 to 397 + 6 =
    // 403. Entry 3 is the first rectangle, after font, mode and colour.
    EXPECT_EQ(canvas.calls[3], "rect 397,0,403,20");
}

// Replaces the game services with lambdas that record into the fixture. They capture this, so
// TearDown has to take them out of the global service table before the fixture is destroyed. The
// global party table is emptied both before and after each test.
class PartyRoutinesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetShellServices();
        GetShellGame() = ShellGameServices{};
        for (auto& p : g_Parties)
            p = PartyRecord{};
        ShellGameServices& g = GetShellGame();
        g.mapWidthTiles = [] { return 4; };
        g.mapHeightTiles = [] { return 2; };
        g.createFogMap = [this](int32_t w, int32_t h, uint8_t init) {
            created.push_back(std::to_string(w) + "x" + std::to_string(h) + ":" + std::to_string(init));
            // Only the address matters: it gives each party a pointer that is not null, and the
            // fixture never reads through it as a fog map. The modulo keeps the index inside the
            // array.
            return reinterpret_cast<CFogOfWarMap*>(&fogStandIns[created.size() % 16]);
        };
        g.deleteFogMap = [this](CFogOfWarMap*) { ++deleted; };
        // Must match the 3 x 3 matrix, since the two relation lambdas index it without a check.
        g.relationCount = [] { return int16_t(3); };
        g.relationGet = [this](int32_t a, int32_t b) { return matrix[a][b]; };
        g.relationSet = [this](int32_t a, int32_t b, uint8_t v) { matrix[a][b] = v; };
        g.objectParty = [](const km::_OBJECT* o, bool second) {
            return int16_t(second ? o->lAttrs3 : o->sObjNr);
        };
    }
    void TearDown() override
    {
        GetShellGame() = ShellGameServices{};
        ResetShellServices();
        for (auto& p : g_Parties)
            p = PartyRecord{};
        g_ItemDb.clear();
    }
    std::vector<std::string> created;
    int deleted = 0;
    char fogStandIns[16] = {};
    uint8_t matrix[3][3] = {};
};

TEST_F(PartyRoutinesTest, EnableFowGivesEveryPartyButZeroAFogMap)
{
    party_enableFow(0, true);
    EXPECT_TRUE(g_Parties[0].bInUse);
    // Party 0 is marked as in use but gets no fog map.
    EXPECT_EQ(g_Parties[0].pFogOfWar, nullptr);
    party_enableFow(2, true);
    // The map of 4 x 2 tiles gives 4 * 16 + 1 = 65 by 2 * 16 + 1 = 33 fog points.
    EXPECT_EQ(created, (std::vector<std::string>{"65x33:128"}));
    party_enableFow(2, false);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(g_Parties[2].bInUse);
    EXPECT_EQ(g_Parties[2].pFogOfWar, nullptr);
    party_enableFow(9, true); // outside the table: nothing
    EXPECT_EQ(created.size(), 1u);
}

TEST_F(PartyRoutinesTest, ResetPartiesForLevel)
{
    // Party 3 is in use and carries leftovers of an earlier level. Party 5 is not in use, yet its
    // network value must be reset as well.
    g_Parties[3].bInUse = true;
    g_Parties[3].sSupplyUsed = 9;
    g_Parties[3].upgradeStates = {2, 1};
    g_Parties[3].enabledTypes = {false, true, false};
    g_Parties[5].sResNetwork = 4;
    ResetPartiesForLevel();
    EXPECT_EQ(matrix[0][2], 1);
    EXPECT_EQ(matrix[2][0], 1);
    EXPECT_EQ(g_Parties[3].sSupplyUsed, 0);
    // The lists keep their length; only their contents go back to the start values.
    EXPECT_EQ(g_Parties[3].upgradeStates, (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(g_Parties[3].enabledTypes, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(g_Parties[5].sResNetwork, -1);
    // Party 0 is in use after the reset too, but as it never gets a fog map, party 3 accounts for
    // the single one.
    EXPECT_EQ(created.size(), 1u); // only the party in use
    EXPECT_NE(g_Parties[3].pFogOfWar, nullptr);
    EXPECT_TRUE(g_Parties[0].bInUse);
}

TEST(HudState, ResetValues)
{
    // Values that differ from the reset ones, so that the checks cannot pass on what was there
    // before.
    g_fHudOffset = 5.0f;
    g_lHudState = 0;
    g_fHudSlideTarget[1] = 3.0f;
    ResetHudState();
    EXPECT_EQ(g_fHudPanelOffset, -66.0f);
    EXPECT_EQ(g_fHudOffset, -66.0f);
    EXPECT_EQ(g_fHudSlideTarget[1], 0.0f);
    EXPECT_EQ(g_lHudPanelIcon, 6944);
    EXPECT_EQ(g_lHudShownIcon, 6944);
    EXPECT_EQ(g_lHudPanelRestore, 1);
    EXPECT_EQ(g_lHudState, 0x501u);
}

} // namespace

TEST(ShellBindings, TerrainCacheIsBoundAndBoxesBracketTheDialogMode)
{
    GetShellGame() = ShellGameServices{};
    std::vector<std::string> events;
    GetShellGame().bindTerrainCache = [&] { events.push_back("terrain"); };
    GetShellGame().dialogBoxMode = [&](bool on) { events.push_back(on ? "dialog on" : "dialog off"); };
    // Answers in place of a real message box, which would stop the test run.
    platform::SetMessageBoxCallback([&](const platform::BoxRequest&) {
        events.push_back("box");
        return platform::BoxAnswer::Ok;
    });

    InitShellBindings();
    km::MessageBoxHooked("t", "c", platform::BoxButtons::Ok);
    // The terrain cache is bound during InitShellBindings, before any box is shown; the dialog
    // mode then goes on before the box and off after it.
    EXPECT_EQ(events, (std::vector<std::string>{"terrain", "dialog on", "box", "dialog off"}));

    // These hooks outlive the test, and the lambdas refer to the local events vector, so they must
    // be removed before it goes out of scope.
    platform::SetMessageBoxCallback({});
    km::SetBeforeBoxHook(nullptr);
    km::SetAfterBoxHook(nullptr);
    km::SetInfoBoxMode(0);
    km::SetMessageBoxWindow(nullptr);
    GetShellGame() = ShellGameServices{};
}
