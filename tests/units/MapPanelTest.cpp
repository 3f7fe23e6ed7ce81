// The map panel: when it shows and can be clicked, the marks of resource fields and groups.
#include "units/MapPanel.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/color.h"
#include "map/MapLayers.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/PartyColors.h"
#include "services/GameClock.h"
#include "services/ScreenState.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;
using objtest::ROW_BUILDING;
using objtest::ROW_UNIT;
using V = km::ItemDbValue;

namespace {

// Draws the map panel into a recording surface and checks the calls it leaves behind as text. The
// fixture builds a world with a panel object, an 800 by 600 view and a map of 8192 by 8192; a test
// then changes toggles, ticks or objects and calls draw(), which hands back a fresh record of one
// frame. Drawing also writes the panel object's position, size and clickability, so a test draws
// before it reads those. View, map size, hooks and toggles are globals, which is why SetUp puts
// them in a known state for each test.
constexpr uint32_t kFieldColour = 0xff103050u;

// Each call as a line: "rect 112 FF404040 9,9-12,12", "disc 1 FF2060A0 ...", "miniMap".
class RecordingPanel : public MapPanelSurface
{
public:
    std::vector<std::string> calls;

    void setDrawMode(int16_t m) override { mode = m; }
    void setColor(uint32_t argb) override { colour = argb; }
    void setLineWidth(int32_t) override {}
    void setDrawEffect(int32_t) override {}
    void pushClip(int32_t, int32_t, int32_t, int32_t) override { calls.push_back("clip"); }
    void popClip() override { calls.push_back("unclip"); }
    void rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override { box("rect", x1, y1, x2, y2); }
    void frame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override { box("frame", x1, y1, x2, y2); }
    void line(int32_t, int32_t, int32_t, int32_t) override { calls.push_back("line"); }
    // The radius is dropped and the centre is written twice, so a disc reads like a box of one
    // point.
    void disc(int32_t x, int32_t y, float) override { box("disc", x, y, x, y); }
    void miniMap(int32_t, int32_t, float, float, float) override { calls.push_back("miniMap"); }
    void overlay(int32_t, int32_t, float, float, float) override { calls.push_back("overlay"); }
    void eventMark(int32_t, int32_t, int32_t) override { calls.push_back("event"); }
    void panelFrame(int32_t, int32_t) override { calls.push_back("panelFrame"); }

    // Matches at position 0 only and keeps the drawing order, so index 0 of the result is the
    // first such call of the frame.
    std::vector<std::string> starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

private:
    // Mode and colour are taken from the latest setDrawMode and setColor, so a line shows what was
    // in force when the shape was drawn. The longest possible text is 69 characters and fits the
    // buffer.
    void box(const char* kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
    {
        char text[96];
        std::snprintf(text, sizeof text, "%s %d %08X %d,%d-%d,%d", kind, mode, colour, x1, y1, x2, y2);
        calls.push_back(text);
    }
    int16_t mode = 0;
    uint32_t colour = 0;
};

class MapPanel : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The cell has to be set before the base SetUp, which writes the types. The colour passes
        // through a signed cell with its bits unchanged.
        extraCells[ROW_BUILDING][122] = V::Int(static_cast<int32_t>(kFieldColour));
        ObjectWorld::SetUp();
        // Party 1 is the local one; seen() sets the matching entry of bVisibleTo.
        net.local = 1;
        GetObjectHooks().shell.getView = [] { return ObjectViewRect{0, 0, 800, 600, 1.0f}; };
        gMapLayers.width = 8192;
        gMapLayers.height = 8192;
        g_lMiniMapShown = 1;
        GetMapPanelHooks() = MapPanelHooks{};
        panel = NewMain(0, 81, 0.0f, 0.0f);
    }
    void TearDown() override
    {
        GetMapPanelHooks() = MapPanelHooks{};
        gMapLayers.width = gMapLayers.height = 0;
        ResetScreenStateForTests();
        ObjectWorld::TearDown();
    }
    _OBJECT* seen(int16_t row, float x, float y)
    {
        _OBJECT* obj = NewMain(1, row, x, y);
        obj->bVisibleTo[1] = 1;
        return obj;
    }
    RecordingPanel draw()
    {
        // A new recorder for each frame: calls of an earlier draw never mix in, and mode and
        // colour start at 0.
        RecordingPanel s;
        DrawMapPanel(s, panel);
        return s;
    }

    _OBJECT* panel = nullptr;
};

TEST_F(MapPanel, HiddenWithoutTheToggleUnlessTheDisplaySettingShowsIt)
{
    RecordingPanel shown = draw();
    EXPECT_EQ(panel->bSelectable, 1);
    // Drawing moved the panel from (0, 0) into the view's lower right corner: 800 - 192 = 608 and
    // 600 - 192 = 408.
    EXPECT_EQ(panel->fX, 800.0f - 192.0f);
    EXPECT_EQ(panel->fY, 600.0f - 192.0f);
    EXPECT_EQ(panel->sSize, 192);
    EXPECT_EQ(shown.starting("miniMap").size(), 1u);
    EXPECT_EQ(shown.calls.back(), "panelFrame");

    g_lMiniMapShown = 0;
    EXPECT_TRUE(draw().calls.empty());
    EXPECT_EQ(panel->bSelectable, 0) << "a hidden panel takes no clicks";
    GetMapPanelHooks().displaySetting = [] { return 1; };
    EXPECT_FALSE(draw().calls.empty());
    EXPECT_EQ(panel->bSelectable, 0) << "shown by the setting, the toggle still decides the clicks";

    g_lMiniMapShown = 1;
    // The toggle is on and the display setting still answers 1, so the bars outrank both.
    g_cinescope.fPosition = 0.5f;
    EXPECT_TRUE(draw().calls.empty()) << "the cut scene's bars hide it";
}

// A resource field below 30 % of its energy blinks: every other 125 ms it turns dark.
TEST_F(MapPanel, AFieldBelowThirtyPercentBlinks)
{
    _OBJECT* field = seen(ROW_BUILDING, 320.0f, 640.0f);
    field->usMaxEnergy = 1000;
    const uint32_t lit = do_color_scaleRgb(kFieldColour, 2.0f);
    struct Case
    {
        uint16_t energy;
        int32_t tick;
        uint32_t colour;
    };
    // The limit is exclusive: 290 of 1000 is 29 % and blinks, 300 is exactly 30 % and stays lit.
    // The phase is the tick divided by 125: 0 and 2 are lit, 1 is dark.
    const Case cases[] = {
        {290, 0, lit}, {290, 125, 0xff404040u}, {290, 250, lit}, {300, 125, lit}, {1000, 125, lit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.energy) + " at " + std::to_string(c.tick));
        field->usEnergy = c.energy;
        g_lGameTick = c.tick;
        const std::vector<std::string> discs = draw().starting("disc");
        ASSERT_EQ(discs.size(), 1u);
        char colour[16];
        std::snprintf(colour, sizeof colour, "%08X", c.colour);
        EXPECT_NE(discs[0].find(colour), std::string::npos) << discs[0];
    }
    // With a maximum of 0 a percentage cannot be formed, yet the field must keep its mark.
    field->usMaxEnergy = 0;
    field->usEnergy = 0;
    EXPECT_EQ(draw().starting("disc").size(), 1u) << "a field without a maximum draws without dividing";
}

// One square a group at its leader, its side by the member count: seven members give three pixels.
TEST_F(MapPanel, AGroupOfSevenIsAThreePixelSquare)
{
    std::vector<_OBJECT*> members;
    for (int i = 0; i < 7; ++i)
        members.push_back(seen(ROW_UNIT, 640.0f, 640.0f));
    Group(members);
    GetOrCreateCmdGroup(members[0], &members[0]->cmdGroupMembership);
    // The members share the first one's command group, which is what lets the panel count seven
    // and mark them once.
    for (_OBJECT* m : members)
        m->cmdGroupMembership.pCmdGroup = members[0]->cmdGroupMembership.pCmdGroup;
    const std::vector<std::string> rects = draw().starting("rect");
    // The view's centre (400, 300) is held inside the map: the panel starts at the map's corner,
    // 32 map units a pixel.
    const int32_t x = 608 + 640 / 32 - 1, y = 408 + 640 / 32 - 1;
    // Here x is 627 and y is 427. The fill covers 627 to 629, three pixels with both ends counted,
    // and the dark square reaches one pixel further on each side, 626 to 630. It has to be drawn
    // first or it would cover the fill.
    char dark[64], fill[64];
    std::snprintf(dark, sizeof dark, "rect 112 FF404040 %d,%d-%d,%d", x - 1, y - 1, x + 3, y + 3);
    std::snprintf(fill, sizeof fill, "rect 110 %08X %d,%d-%d,%d", GetPartyColorDark(1), x, y, x + 2, y + 2);
    ASSERT_GE(rects.size(), 2u);
    EXPECT_EQ(rects[0], dark);
    EXPECT_EQ(rects[1], fill);
    // The space after 110 ends the mode number, so a longer number starting with 110 cannot match.
    EXPECT_EQ(draw().starting("rect 110 ").size(), 1u) << "one mark for the whole group";
}

} // namespace
