// The small shared helpers: colours, lengths, selection, music switch and the debug value grid.
#include "kmgen_lib/SharedHelpers.h"

#include "kmgen_lib/GfxServices.h"
#include "kmgen_lib/TrackedObject.h"
#include "kmgen_lib/itemDb.h"

#include <cmath>

namespace km {

namespace {
PixelFormatMasks g_masks;
SelectionServices* g_selection = nullptr;
MusicServices* g_music = nullptr;

// Turns a 5-bit value into 8 bits by multiplying by 8, so the largest, 31, gives 248 and not 255.
uint32_t Channel(uint32_t masked)
{
    return (masked << 3) & 0xFF;
}
} // namespace

void SetPixelFormatMasks(const PixelFormatMasks& masks)
{
    g_masks = masks;
}

const PixelFormatMasks& GetPixelFormatMasks()
{
    return g_masks;
}

uint32_t Color16ToARGB(uint16_t pixel)
{
    // With the default 5-5-5 masks, pixel 0x7C00 leaves red 31 after the shift and comes out as
    // 0xFFF80000. Blue needs no shift because its mask starts at bit 0.
    const uint32_t red = Channel((pixel & g_masks.red) >> g_masks.redShift);
    const uint32_t green = Channel((pixel & g_masks.green) >> g_masks.greenShift);
    const uint32_t blue = Channel(pixel & g_masks.blue);
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

float GetVectorLength3D(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

int32_t GetVectorLength3DInt(int32_t x, int32_t y, int32_t z)
{
    // The squares are taken in float because they would overflow int32_t from 46341 on. The cast
    // drops the fraction: (1, 1, 1) has length 1.73 and gives 1.
    return static_cast<int32_t>(
        GetVectorLength3D(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)));
}

void SetSelectionServices(SelectionServices* services)
{
    g_selection = services;
}

CTrackedObject* GetFirstSelectedObject()
{
    CTrackedObject* first = g_selection ? g_selection->getSelected(0) : nullptr;
    if (!first)
        return nullptr;
    const CItemDb* db = g_selection->getItemDb();
    // Without an item data base, or with nothing selected after the first object, the first one is
    // kept.
    if (db && db->getInt(first->sGroup, 102, 0) != 0)
        if (CTrackedObject* second = g_selection->getSelected(1))
            return second;
    return first;
}

int16_t GetFirstSelectedType()
{
    const CTrackedObject* object = GetFirstSelectedObject();
    return object ? object->sGroup : 0;
}

void SetMusicServices(MusicServices* services)
{
    g_music = services;
}

void SwitchMusicMode(int32_t mode)
{
    if (!g_music)
        return;
    // Slot 1 and slot 2 take turns. Mode 1 crossfades over ten seconds, while mode 2 fades slot 1
    // out in 1.5 seconds and starts slot 2 at full volume without a fade.
    if (mode == 1) {
        g_music->fadeInStream(1, 10000);
        g_music->fadeOutStream(2, 10000);
    } else if (mode == 2) {
        g_music->fadeOutStream(1, 1500);
        // Slots count from 0, so slot 2 exists only when there are at least three. Its sound is
        // rewound before the stream is started.
        if (g_music->getSlotCount() > 2)
            g_music->restartSound(2);
        g_music->startStream(2, 1.0f);
    }
}

int32_t DrawDebugValueGrid(const uint32_t* values, uint32_t mask, int32_t columns, int32_t rows, int32_t x,
                           int32_t y, float scale)
{
    GfxServices* gfx = GetGfxServices();
    if (!gfx || !values || columns <= 0 || rows <= 0)
        return rows;
    gfx->setDrawMode(0);
    // Mode 4 and this half-value colour are the state the flag pictures are drawn in. The number
    // pictures further down change both and have to put them back for the next cell.
    gfx->setDrawMode(4);
    gfx->setColor(0x80808080);
    // The fraction is dropped: scale 0.5 gives 8 pixels, and a scale below 1/16 gives 0, which
    // puts all cells on one spot.
    const auto cell = static_cast<int32_t>(16 * scale);
    // Bits in the order their pictures are drawn; bit 31 shares the first picture with bit 28.
    static constexpr uint32_t kSingles[12] = {(1u << 31) | (1u << 28), 1u << 26, 1u << 27, 1u << 30,
                                              1u << 29, 1u << 21, 1u << 20, 1u << 19,
                                              1u << 18, 1u << 17, 1u << 25, 1u << 22};
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            const uint32_t v = values[r * columns + c];
            const uint32_t flags = v & mask;
            const int32_t left = x + c * cell, top = y + r * cell;
            // Right and bottom are the last pixels inside the cell, so neighbours do not overlap:
            // a 16-pixel cell at x 0 runs from 0 to 15.
            const int32_t right = x + (c + 1) * cell - 1, bottom = y + (r + 1) * cell - 1;
            auto draw = [&](const PureGfx* image) {
                if (!image)
                    return; // an engine draws a filled rectangle for a null image
                // At exactly 1 the picture is placed by its corner alone; at other scales it is
                // fitted to the cell's rectangle.
                if (scale == 1.0f)
                    gfx->drawPureGfx(image, left, top);
                else
                    gfx->drawImageRect(image, left, top, right, bottom);
            };
            for (int32_t i = 0; i < 12; ++i)
                if (flags & kSingles[i])
                    draw(gfx->getDebugGraphic(GfxServices::DEBUG_SINGLE, i));
            // Bits 24 and 23 form a number from 0 to 3, bit 24 counting 2. Zero draws nothing, so
            // picture 0 stands for 1.
            const int32_t k = ((flags >> 24) & 1) * 2 + ((flags >> 23) & 1);
            if (k >= 1)
                draw(gfx->getDebugGraphic(GfxServices::DEBUG_TABLE3, k - 1));
            // Bits 14, 15 and 16 count 1, 2 and 4. Bits 14 and 16 together give 5, which draws
            // picture 4.
            const int32_t m = ((flags >> 14) & 1) + ((flags >> 15) & 1) * 2 + ((flags >> 16) & 1) * 4;
            if (m >= 1) {
                // White when bits 23 and 24 are both set or bit 22 is set, all after masking;
                // otherwise red.
                const bool white = k == 3 || ((mask & v) & (1u << 22));
                gfx->setDrawMode(0);
                gfx->setColor(white ? 0xFFFFFFFF : 0xFFFF0000);
                draw(gfx->getDebugGraphic(GfxServices::DEBUG_TABLE7, m - 1));
                gfx->setDrawMode(4);
                gfx->setColor(0x80808080);
            }
        }
    }
    return rows;
}

} // namespace km
