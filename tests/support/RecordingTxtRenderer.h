// A text renderer that records what the text windows draw, measuring with a fixed-width font.
#pragma once
#include "kmgen_lib/TxtRenderer.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace km::test {

// The text windows only hand their font to the renderer, and this one measures every character
// alike: any distinct address stands in for a font, without the graphics library that defines it.
inline CFont* StandInFont()
{
    static char standIn;
    return reinterpret_cast<CFont*>(&standIn);
}

class RecordingTxtRenderer : public _txtRenderer
{
public:
    // Every character is charWidth pixels wide, every line lineHeight pixels high.
    int32_t charWidth = 8;
    int32_t lineHeightPx = 10;
    // Characters that have no glyph.
    std::string missingGlyphs = "\x01\x7f";

    struct Op
    {
        enum Kind { Fill, Text, Clip, Unclip, Marker } kind;
        int16_t style;
        int32_t x1, y1, x2, y2;
        std::string text;
    };
    std::vector<Op> ops;
    int16_t style = -1;

    void fillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        ops.push_back({Op::Fill, style, x1, y1, x2, y2, {}});
    }
    void setStyle(int16_t s) override { style = s; }
    void setFont(CFont*) override {}
    int32_t getLineHeight(const CFont* font) override { return font ? lineHeightPx : 0; }
    int32_t getTextWidth(const CFont*, const char* text, int32_t length) override
    {
        const auto len = static_cast<int32_t>(std::strlen(text));
        return charWidth * (length < 0 || length > len ? len : length);
    }
    bool hasGlyph(const CFont*, uint8_t c) override
    {
        return c >= 0x20 && missingGlyphs.find(static_cast<char>(c)) == std::string::npos;
    }
    void drawText(const char* text, int32_t x, int32_t y) override
    {
        ops.push_back({Op::Text, style, x, y, x, y, text});
    }
    void drawMarker(const CFont*, int32_t x, int32_t y) override
    {
        ops.push_back({Op::Marker, style, x, y, x, y, {}});
    }
    void pushClip(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        ops.push_back({Op::Clip, style, x1, y1, x2, y2, {}});
    }
    void popClip() override { ops.push_back({Op::Unclip, style, 0, 0, 0, 0, {}}); }

    std::vector<Op> texts() const { return only(Op::Text); }
    std::vector<Op> fills() const { return only(Op::Fill); }
    std::vector<Op> only(Op::Kind kind) const
    {
        std::vector<Op> out;
        for (const Op& op : ops)
            if (op.kind == kind)
                out.push_back(op);
        return out;
    }
};

} // namespace km::test
