// The bitmap font record: spacing and size values from which the GUI measures and lays out text.
#pragma once
#include <cstdint>

struct PureGfx;
class CGfxSet;

namespace km {

class CFont
{
public:
    // Defaults only; the metric fields stay 0 until a metric computation fills them.
    CFont() { resetMetrics(); }
    // The metric computations fill the rest from the glyphs.
    explicit CFont(PureGfx* const* glyphTable) : CFont() { computeMetrics(glyphTable); }
    explicit CFont(CGfxSet* glyphSet) : CFont() { computeMetricsFromSet(glyphSet); }
    // Neither the glyph table nor the glyph set belongs to the font.
    virtual ~CFont() = default;

    void resetMetrics();
    void setTabSize(uint16_t size) { usTabSize = size; }

    // Defined in FontMetrics.cpp, with the measuring the engine draws text by.
    void computeMetrics(PureGfx* const* glyphTable);
    void computeMetricsFromSet(CGfxSet* glyphSet);
    // The glyph of a character code (0-255): from the glyph set when there is one and the code lies
    // inside it, else from the table; null when there is none.
    PureGfx* getGlyph(uint16_t character) const;
    int16_t getCharWidth(int character) const;
    int32_t getTextWidth(int32_t length, const char* text) const;

    int16_t sCharSpacing = 1;  // added to every character's advance
    int16_t sLineSpacing = 1;  // added to the maximum height to give the line height
    int16_t sDefaultWidth = 0; // advance of a character without a glyph
    int16_t sMaxHeight = 0;
    int16_t sAverageWidth = 0; // the unit of the tab width
    int16_t sFixedWidth = 0;   // 0 = proportional
    int16_t sMaxWidth = 0;
    uint16_t usTabSize = 4;                // a tab advances usTabSize x (average width + character spacing)
    PureGfx* const* pGlyphTable = nullptr; // 256 entries, null for missing glyphs
    CGfxSet* pGlyphSet = nullptr;          // used instead of the table when set
};

} // namespace km
