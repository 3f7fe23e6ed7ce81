// The small shared helpers: display colours, vector lengths, selection, music and the debug grid.
#include "kmgen_lib/GfxServices.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/TrackedObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {

// The masks select red, green and blue. The last two numbers fit right shifts that bring red and
// green down to five bits: 0x3E0 >> 5 and 0x7E0 >> 6 both give 0x1F.
constexpr PixelFormatMasks k555{0x7C00, 0x3E0, 0x1F, 10, 5};
constexpr PixelFormatMasks k565{0xF800, 0x7E0, 0x1F, 11, 6};

// Writes each stream call as text, in call order, so one vector comparison checks order, slot and
// timing together. The slot count is not logged; it is an input that a test sets through slots.
struct MusicLog : MusicServices
{
    void fadeInStream(int32_t slot, int32_t ms) override { calls.push_back("in " + std::to_string(slot) + " " + std::to_string(ms)); }
    void fadeOutStream(int32_t slot, int32_t ms) override { calls.push_back("out " + std::to_string(slot) + " " + std::to_string(ms)); }
    void startStream(int32_t slot, float volume) override
    {
        // std::to_string prints a float with six decimals, which is why a volume of 1 is expected
        // as "1.000000".
        calls.push_back("start " + std::to_string(slot) + " " + std::to_string(volume));
    }
    int32_t getSlotCount() override { return slots; }
    bool restartSound(int32_t slot) override
    {
        calls.push_back("restart " + std::to_string(slot));
        return true;
    }
    int32_t slots = 3;
    std::vector<std::string> calls;
};

struct GridGfx : GfxServices
{
    void setColor(uint32_t argb) override { log.push_back("color " + std::to_string(argb)); }
    void setDrawMode(int32_t mode) override { log.push_back("mode " + std::to_string(mode)); }
    void drawRect(int32_t, int32_t, int32_t, int32_t) override { log.push_back("rect"); }
    void setStandardFont() override {}
    void drawText(const char*, int32_t, int32_t) override {}
    const PureGfx* getDebugGraphic(int32_t table, int32_t index) override
    {
        // The returned pointer is only an identity: the address of one byte in pictures, never
        // read as an image. Each table owns 16 bytes, so the 48 bytes hold tables 0 to 2 with
        // indexes 0 to 15, and picture() turns the address back into table * 16 + index.
        return reinterpret_cast<const PureGfx*>(&pictures[table * 16 + index]);
    }
    void drawPureGfx(const PureGfx* image, int32_t x, int32_t y) override
    {
        // The corner -1, -1 marks an unscaled draw, which keeps it distinct from a drawImageRect
        // entry in the same list.
        draws.push_back({picture(image), x, y, -1, -1});
    }
    void drawImageRect(const PureGfx* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        draws.push_back({picture(image), x1, y1, x2, y2});
    }
    int32_t picture(const PureGfx* image) const
    {
        return static_cast<int32_t>(reinterpret_cast<const char*>(image) - pictures);
    }
    struct Draw
    {
        int32_t picture, x1, y1, x2, y2;
        bool operator==(const Draw&) const = default;
    };
    char pictures[48] = {};
    std::vector<std::string> log;
    std::vector<Draw> draws;
};

struct FixedSelection : SelectionServices
{
    CTrackedObject* getSelected(int32_t position) override
    {
        // Answers nullptr past the end of the list, so an empty selection gives nullptr at
        // position 0. Positions are expected to start at 0.
        return position < static_cast<int32_t>(objects.size()) ? objects[static_cast<size_t>(position)] : nullptr;
    }
    const CItemDb* getItemDb() override { return nullptr; }
    std::vector<CTrackedObject*> objects;
};

} // namespace

TEST(SharedHelpers, Color16ToARGBByPixelFormat)
{
    // Five bits land at the top of each colour byte and the low three stay 0, so full intensity is
    // 0xF8, not 0xFF. For 5-6-5 green, 0x07E0 >> 6 is 0x1F, and 0x1F << 3 is 0xF8. Alpha is 0xFF
    // throughout.
    struct Case
    {
        PixelFormatMasks masks;
        uint16_t pixel;
        uint32_t argb;
    } cases[] = {
        {k555, 0x7FFF, 0xFFF8F8F8}, {k555, 0, 0xFF000000},      {k565, 0xFFFF, 0xFFF8F8F8},
        {k565, 0xF800, 0xFFF80000}, {k565, 0x07E0, 0xFF00F800}, {k555, 0x001F, 0xFF0000F8},
        {k565, 0x0020, 0xFF000000}, // the lowest green bit of 5-6-5 is dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        SetPixelFormatMasks(c.masks);
        EXPECT_EQ(Color16ToARGB(c.pixel), c.argb);
    }
    // The masks outlive the test, so they go back to their default values for whatever runs next.
    SetPixelFormatMasks(PixelFormatMasks{});
}

TEST(SharedHelpers, VectorLengths)
{
    EXPECT_EQ(GetVectorLength3DInt(3, 4, 0), 5);
    // The root of 3 is about 1.73; the expected 1 shows that the fraction is cut off, not rounded.
    EXPECT_EQ(GetVectorLength3DInt(1, 1, 1), 1);
    EXPECT_EQ(GetVectorLength3DInt(-2, 3, 6), 7);
    EXPECT_FLOAT_EQ(GetVectorLength3D(1.0f, 2.0f, 2.0f), 3.0f);
}

TEST(SharedHelpers, FirstSelectedObject)
{
    // Must come before the services are set, and relies on other tests having reset them to
    // nullptr.
    EXPECT_EQ(GetFirstSelectedType(), 0); // no unit control yet
    FixedSelection selection;
    SetSelectionServices(&selection);
    EXPECT_EQ(GetFirstSelectedObject(), nullptr);
    EXPECT_EQ(GetFirstSelectedType(), 0);
    CTrackedObject a, b;
    a.sGroup = 12;
    b.sGroup = 30;
    selection.objects = {&a, &b};
    EXPECT_EQ(GetFirstSelectedObject(), &a); // without a data base column 102 reads 0
    EXPECT_EQ(GetFirstSelectedType(), 12);
    // The stub is a local whose address was handed over, so it is withdrawn before it goes out of
    // scope.
    SetSelectionServices(nullptr);
}

TEST(SharedHelpers, SwitchMusicMode)
{
    // In mode 2 the restart of slot 2 depends on the slot count: it appears with three slots and
    // not with two, while the start call is made in both cases. Modes 0 and 3 must leave the log
    // empty.
    struct Case
    {
        int32_t mode;
        int32_t slots;
        std::vector<std::string> calls;
    } cases[] = {
        {1, 3, {"in 1 10000", "out 2 10000"}},
        {2, 3, {"out 1 1500", "restart 2", "start 2 1.000000"}},
        {2, 2, {"out 1 1500", "start 2 1.000000"}},
        {3, 3, {}},
        {0, 3, {}},
    };
    SwitchMusicMode(1); // without a sound manager nothing happens
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        MusicLog music;
        music.slots = c.slots;
        SetMusicServices(&music);
        SwitchMusicMode(c.mode);
        EXPECT_EQ(music.calls, c.calls);
    }
    SetMusicServices(nullptr);
}

TEST(SharedHelpers, DebugValueGrid)
{
    GridGfx gfx;
    SetGfxServices(&gfx);
    const uint32_t values[6] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    // The result is 2 although nothing is drawn, which matches the row count of this grid of three
    // columns and two rows.
    EXPECT_EQ(DrawDebugValueGrid(values, 0, 3, 2, 0, 0, 1.0f), 2); // mask 0: nothing drawn
    EXPECT_TRUE(gfx.draws.empty());

    // One cell: bits 31 and 26 (singles 0 and 1), 24 alone (k = 2), 14 and 16 (m = 5).
    const uint32_t cell[1] = {(1u << 31) | (1u << 26) | (1u << 24) | (1u << 14) | (1u << 16)};
    // Drops whatever the mask 0 call logged, so the list compared below belongs to a single call.
    gfx.log.clear();
    EXPECT_EQ(DrawDebugValueGrid(cell, 0xFFFFFFFF, 1, 1, 100, 50, 1.0f), 1);
    // Grouped bits select the picture one below their value: k = 2 gives index 1 of table 1, and
    // bits 14 and 16 add up as 1 + 4 = 5, giving index 4 of table 2.
    EXPECT_EQ(gfx.draws, (std::vector<GridGfx::Draw>{
                             {0, 100, 50, -1, -1}, {1, 100, 50, -1, -1}, {16 + 1, 100, 50, -1, -1}, {32 + 4, 100, 50, -1, -1}}));
    // In hex the two colours are 0x80808080 and 0xFFFF0000. The full comparison also proves that
    // no "rect" entry was logged.
    EXPECT_EQ(gfx.log, (std::vector<std::string>{"mode 0", "mode 4", "color 2155905152", "mode 0",
                                                  "color 4294901760", "mode 4", "color 2155905152"}));

    // Scaled cells are stretched over their rectangle; the second column starts 32 pixels on.
    gfx.draws.clear();
    const uint32_t row[2] = {0, 1u << 22};
    DrawDebugValueGrid(row, 0xFFFFFFFF, 2, 1, 0, 0, 2.0f);
    // At scale 2 a cell is 32 pixels wide and its far corner is inclusive: 32 + 32 - 1 = 63 across
    // and 31 down. The zero in the first column draws nothing.
    EXPECT_EQ(gfx.draws, (std::vector<GridGfx::Draw>{{11, 32, 0, 63, 31}}));
    SetGfxServices(nullptr);
}
