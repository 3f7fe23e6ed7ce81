// Font metrics: glyph lookup, character and text widths, and the metrics computed from the glyphs.
#include "gfx/Font.h"
#include "gfx/GfxSet.h"

#include <algorithm>
#include <cstring>

namespace km {

namespace {

// Derives a font's metrics from its glyphs and measures characters and text with them. Both
// compute methods run the glyphs through one accumulator, store its totals, and keep either the
// table or the set while clearing the other. The lookup and width methods read those fields, so a
// font measured before a compute call has only its defaults to go by.
struct GlyphSums
{
    int32_t maxHeight = 0;
    int32_t maxWidth = 0;
    int64_t widthSum = 0;
    int32_t count = 0;

    void add(const PureGfx* g)
    {
        maxHeight = std::max<int32_t>(maxHeight, g->sHeight + g->sHotY);
        maxWidth = std::max<int32_t>(maxWidth, g->sRowLen);
        widthSum += g->sRowLen;
        ++count;
    }
    int16_t average() const { return count ? static_cast<int16_t>(widthSum / count) : 0; }
};

} // namespace

void CFont::computeMetrics(PureGfx* const* glyphTable)
{
    pGlyphSet = nullptr;
    GlyphSums sums;
    if (glyphTable)
        for (int i = 0; i < 256; ++i)
            if (const PureGfx* g = glyphTable[i])
                sums.add(g);
    sMaxHeight = static_cast<int16_t>(sums.maxHeight);
    sMaxWidth = static_cast<int16_t>(sums.maxWidth);
    sAverageWidth = sums.average();
    sDefaultWidth = sAverageWidth;
    pGlyphTable = glyphTable;
}

// Also rewrites the glyphs: each sHotY is lowered by the smallest one, so the topmost glyph starts
// at 0. Heights 10 and 12 at sHotY 3 and 5 give 17 - 3 = 14, and the glyphs end up at 0 and 2.
void CFont::computeMetricsFromSet(CGfxSet* glyphSet)
{
    pGlyphTable = nullptr;
    GlyphSums sums;
    int32_t minHotY = 32000;
    if (glyphSet)
        for (int32_t i = 0; i < glyphSet->size(); ++i)
            if (const PureGfx* g = glyphSet->get(i)) {
                sums.add(g);
                minHotY = std::min<int32_t>(minHotY, g->sHotY);
            }
    // Without glyphs there is nothing to align, and the metrics stay empty.
    if (sums.count > 0) {
        sums.maxHeight -= minHotY;
        for (int32_t i = 0; i < glyphSet->size(); ++i)
            if (PureGfx* g = glyphSet->get(i))
                g->sHotY = static_cast<int16_t>(g->sHotY - minHotY);
    }
    sMaxHeight = static_cast<int16_t>(sums.maxHeight);
    sMaxWidth = static_cast<int16_t>(sums.maxWidth);
    pGlyphSet = glyphSet;
    sAverageWidth = sums.average();
    sDefaultWidth = sAverageWidth;
}

PureGfx* CFont::getGlyph(uint16_t character) const
{
    if (pGlyphSet && character < pGlyphSet->size())
        return pGlyphSet->get(character);
    if (pGlyphTable && character < 256)
        return pGlyphTable[character];
    return nullptr;
}

int16_t CFont::getCharWidth(int character) const
{
    // With a tab size of 4, an average of 7 and a spacing of 1, a tab advances 4 x 8 = 32.
    if (character == 9)
        return static_cast<int16_t>(usTabSize * (sAverageWidth + sCharSpacing));
    // Half the advance of 'A', spacing included: 9 gives 4. Without a glyph for 'A' its default
    // advance is halved.
    if (character == 32)
        return static_cast<int16_t>(getCharWidth('A') / 2);
    if (const PureGfx* g = getGlyph(static_cast<uint16_t>(character & 0xFFFF)))
        return static_cast<int16_t>(g->sHotX + g->sWidth + sCharSpacing);
    return static_cast<int16_t>(sDefaultWidth + sCharSpacing);
}

int32_t CFont::getTextWidth(int32_t length, const char* text) const
{
    if (!text)
        return 0;
    if (length == -1)
        length = static_cast<int32_t>(std::strlen(text));
    if (length <= 0)
        return 0;
    int32_t width = 0;
    // A length beyond the terminator stops there: nothing past the text is read.
    for (int32_t i = 0; i < length && text[i]; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A fixed width replaces the whole advance, for tabs and spaces too, and no spacing is
        // added.
        width += sFixedWidth ? sFixedWidth : getCharWidth(c);
    }
    return width;
}

} // namespace km
