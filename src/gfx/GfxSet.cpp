// Image lists, gfx sets (images cut into square tiles) and the loading of huge images.
#include "gfx/GfxSet.h"

#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/geometry.h"

#include <cstring>

namespace {

// Cuts pictures into square tiles and keeps them in lists that own their images. Both fillers,
// cutImage and LoadHugeImage, empty the set first, can narrow the work to the content rectangle,
// then copy, fill, compress and flag one tile at a time and hand it to the set. They differ at the
// edges: cutImage rounds the tile counts up, LoadHugeImage rounds them down. The uncache hook is
// shared by all sets and has to see an image before the list frees it.
PureGfxUncacheHook g_uncache = nullptr;

using ImagePtr = std::unique_ptr<PureGfx, decltype(&pureGfx_free)>;

// The deleter travels with the pointer, so each early return in LoadHugeImage frees the pictures
// loaded so far.
ImagePtr emptyImage()
{
    return ImagePtr(pureGfx_create(0, 0, 0, nullptr), &pureGfx_free);
}

// The content rectangle: from the first to the last pixel that differs from the top-left one. A
// uniform image is all content.
GfxContentRect findContent(const PureGfx* image)
{
    GfxContentRect rect{0, 0, image->sWidth, image->sHeight};
    const size_t bpp = static_cast<size_t>(image->sBpp);
    const uint8_t* corner = image->pData;
    bool first = true;
    int32_t right = 0, bottom = 0;
    for (int32_t y = 0; y < image->sHeight; ++y)
        for (int32_t x = 0; x < image->sWidth; ++x) {
            const uint8_t* p = image->pData + (static_cast<size_t>(y) * image->sRowLen + x) * bpp;
            if (std::memcmp(p, corner, bpp) == 0)
                continue;
            // The scan runs in reading order, so the first differing pixel gives the left top
            // corner and the last one the right bottom corner. A filled block from (2, 1) to (9,
            // 6) yields x 2, y 1, width 8 and height 6.
            if (first) {
                rect.x = static_cast<int16_t>(x);
                rect.y = static_cast<int16_t>(y);
                first = false;
            }
            right = x;
            bottom = y;
        }
    if (!first) {
        rect.width = static_cast<int16_t>(right - rect.x + 1);
        rect.height = static_cast<int16_t>(bottom - rect.y + 1);
    }
    return rect;
}

PureGfx* copyTile(const PureGfx* image, const GfxContentRect& area, int32_t column, int32_t row,
                  int32_t tileSize)
{
    const int32_t x = area.x + column * tileSize;
    const int32_t y = area.y + row * tileSize;
    // Both corners are inclusive, hence the - 1. With area.x 5 and tile size 32, column 2 covers x
    // 69 to 100.
    const km::_rect rect(x, y, x + tileSize - 1, y + tileSize - 1);
    return pureGfx_copy(&rect, image, false);
}

// Walks the whole pixel block flat, so it has to run before the tile is compressed.
void fillHoles16(PureGfx* tile, uint16_t value)
{
    uint16_t* p = tile->pixels16();
    for (int32_t i = 0; i < tile->lSize / 2; ++i)
        if (p[i] == 0)
            p[i] = value;
}

// The formula of the 4444 huge images: the top four bits of each 5-bit channel and of the alpha.
void mergeAlpha(PureGfx* picture, const PureGfx* alpha)
{
    for (int32_t y = 0; y < picture->sHeight; ++y)
        for (int32_t x = 0; x < picture->sWidth; ++x) {
            uint16_t& f = picture->pixels16()[static_cast<size_t>(y) * picture->sRowLen + x];
            const uint8_t a = alpha->pData[static_cast<size_t>(y) * alpha->sRowLen + x];
            f = static_cast<uint16_t>((a & 0xF0) << 8 | ((f >> 3) & 0x0F00) | ((f >> 2) & 0x00F0) |
                                      ((f >> 1) & 0x000F));
        }
    picture->uFormat = static_cast<uint16_t>((picture->uFormat & ~0x1F) | PGA_FORMAT4444);
}

} // namespace

void SetPureGfxUncacheHook(PureGfxUncacheHook hook)
{
    g_uncache = hook;
}

bool UncachePureGfx(PureGfx* image)
{
    return g_uncache && image && image->pCache && g_uncache(image);
}

bool CPureGfxList::set(int32_t index, PureGfx* image)
{
    if (index < 0)
        return false;
    // A slot gained by growing is null, so only an index inside the old size can fail the test
    // below.
    if (static_cast<size_t>(index) >= images.size())
        images.resize(static_cast<size_t>(index) + 1);
    if (images[index])
        return false;
    images[index].reset(image);
    return true;
}

PureGfx* CPureGfxList::get(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= images.size())
        return nullptr;
    return images[index].get();
}

void CPureGfxList::clear()
{
    images.clear();
}

CGfxSet::~CGfxSet()
{
    CGfxSet::clear();
}

void CGfxSet::clear()
{
    // The base class clear frees the images, so the hook must run before it. It gets each stored
    // image whatever its pCache, unlike in UncachePureGfx.
    if (g_uncache)
        for (auto& image : images)
            if (image)
                g_uncache(image.get());
    CPureGfxList::clear();
    sRows = sColumns = sTileSize = 0;
}

bool CGfxSet::cutImage(const PureGfx* image, int16_t tileSize, GfxContentRect* contentRect, bool fillHoles)
{
    // Clearing before the checks means that a rejected image leaves an empty set, not the old
    // tiles. It also frees the slots that the set calls below need.
    clear();
    if (!image || !(image->uFormat & PGA_FORMAT16BIT) || image->sBpp != 2 || !pureGfx_hasPixels(image) ||
        tileSize < 1)
        return false;
    GfxContentRect area{0, 0, image->sWidth, image->sHeight};
    if (contentRect)
        *contentRect = area = findContent(image);
    // Rounds up so that a partial tile is kept: a width of 100 with tile size 32 gives 4 columns.
    const int32_t columns = (area.width + tileSize - 1) / tileSize;
    const int32_t rows = (area.height + tileSize - 1) / tileSize;
    sColumns = static_cast<int16_t>(columns);
    sRows = static_cast<int16_t>(rows);
    sTileSize = tileSize;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            PureGfx* tile = copyTile(image, area, c, r, tileSize);
            if (fillHoles)
                fillHoles16(tile, 1);
            pureGfx_compress(tile);
            tile->uFormat |= PGA_TILE;
            set(c + r * columns, tile);
        }
    return true;
}

bool LoadHugeImage(CGfxSet& set, const char* fileName, int16_t tileSize, GfxContentRect* contentRect,
                   const char* alphaFileName, uint32_t options, bool fillHoles)
{
    set.clear();
    ImagePtr picture = emptyImage();
    // TGA_24TO16 is forced on whatever the caller passes, since a 3-byte picture would get past
    // the later steps unconverted.
    if (tileSize < 1 || !LoadImageFile(fileName, picture.get(), options | TGA_24TO16))
        return false;
    if (picture->sBpp == 1)
        pureGfx_convertTo16Bit(picture.get(), false);
    if (!pureGfx_hasPixels(picture.get()))
        return false;

    if (alphaFileName) {
        ImagePtr alpha = emptyImage();
        if (!LoadImageFile(alphaFileName, alpha.get(), 0))
            return false;
        if (alpha->sBpp == 2)
            pureGfx_convert555to8Bit(alpha.get());
        // Also catches a 16-bit alpha picture that pureGfx_convert555to8Bit left alone. The equal
        // sizes let mergeAlpha index both pictures with the same x and y.
        if (!(alpha->uFormat & PGA_FORMAT8BIT) || alpha->sWidth != picture->sWidth ||
            alpha->sHeight != picture->sHeight || !pureGfx_hasPixels(alpha.get()) || picture->sBpp != 2)
            return false;
        mergeAlpha(picture.get(), alpha.get());
    } else if (picture->sBpp == 2 && (picture->uFormat & PGA_FORMAT0555)) {
        pureGfx_convertToDeviceFormat(picture.get());
    }

    GfxContentRect area{0, 0, picture->sWidth, picture->sHeight};
    // The search runs on the converted pixels, so with an alpha file a difference in alpha alone
    // counts as content.
    if (contentRect)
        *contentRect = area = findContent(picture.get());
    // Rounds down: a width of 100 with tile size 32 gives 3 columns. A picture smaller than one
    // tile gives an empty set and still returns true.
    const int32_t columns = area.width / tileSize;
    const int32_t rows = area.height / tileSize;
    set.sColumns = static_cast<int16_t>(columns);
    set.sRows = static_cast<int16_t>(rows);
    set.sTileSize = tileSize;
    const uint16_t hole = GetGfxPixelFormat() == 2 ? 0x8001 : 0x0001;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            PureGfx* tile = copyTile(picture.get(), area, c, r, tileSize);
            // Only 16-bit tiles have a compressed form; 32-bit pictures stay as they are.
            if (tile->sBpp == 2) {
                if (fillHoles)
                    fillHoles16(tile, hole);
                pureGfx_compress(tile);
            }
            tile->uFormat |= PGA_TILE;
            set.set(c + r * columns, tile);
        }
    return true;
}
