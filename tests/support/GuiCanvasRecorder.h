// A GUI canvas that writes every drawing call as a readable line, for tests that assert what the
// GUI drew; text widths are 8 pixels a byte.
#pragma once
#include "gfx/Font.h"
#include "gui/GuiElement.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// Nothing is rendered: the drawing and state calls are formatted by add() and appended to one
// list, so the order of lines is the order of calls. Font and image names are looked up at the
// moment of the call, so a test fills the name table before it draws.
class GuiCanvasRecorder : public km::GuiCanvas
{
public:
    // Grows until the test clears it; nothing here empties it between draws.
    std::vector<std::string> lines;
    // Names for fonts and images, so lines read "font ig4" instead of addresses.
    std::map<const void*, std::string> names;

    void setDrawMode(int16_t id) override { add("mode %d", id); }
    void resetDrawMode() override { add("mode reset 110"); }
    void setColor(uint32_t argb) override { add("color %08X", argb); }
    void setGradient(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override
    {
        add("gradient %08X %08X %08X %08X", a, b, c, d);
    }
    void setLineWidth(int32_t width) override { add("linewidth %d", width); }
    void setFont(km::CFont* font) override { add("font %s", name(font).c_str()); }
    void setScale(float x, float y) override
    {
        // %g drops trailing zeros, so 1.0f and 0.5f read "scale 1,0.5".
        add("scale %g,%g", static_cast<double>(x), static_cast<double>(y));
    }
    void setPivot(int16_t x, int16_t y) override { add("pivot %d,%d", x, y); }
    void clearPivot() override { add("pivot off"); }
    // The parameter is shown as its 32-bit pattern: -1 reads FFFFFFFF.
    void setDrawEffect(int32_t value, int32_t parameter) override { add("effect %d %08X", value, parameter); }
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        add("rect %d,%d,%d,%d", x1, y1, x2, y2);
    }
    void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        add("line %d,%d,%d,%d", x1, y1, x2, y2);
    }
    void drawFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        add("frame %d,%d,%d,%d", x1, y1, x2, y2);
    }
    void setGrow(int32_t pixels) override { add("grow %d", pixels); }
    void drawText(const char* text, int32_t x, int32_t y) override
    {
        // A line break becomes a backslash and an n, so one call stays one entry in the list. The
        // text must not be null.
        std::string escaped;
        for (const char* p = text; *p; ++p)
            escaped += *p == '\n' ? std::string("\\n") : std::string(1, *p);
        add("text '%s' at %d,%d", escaped.c_str(), x, y);
    }
    void drawImage(PureGfx* image, float x, float y) override
    {
        add("image %s at %g,%g", name(image).c_str(), static_cast<double>(x), static_cast<double>(y));
    }
    void drawHugeImage(CGfxSet* set, float x, float y) override
    {
        add("huge %s at %g,%g", name(set).c_str(), static_cast<double>(x), static_cast<double>(y));
    }
    // Depends on the length alone, so layouts don't vary with the font: 5 bytes are 40 pixels. The
    // query leaves no line.
    int32_t textWidth(km::CFont*, const char*, int32_t length) override { return 8 * length; }
    void pushClip(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        // The last two numbers are a size, not a corner as in "rect", hence the x between them:
        // "clip 10,20 300x40".
        add("clip %d,%d %dx%d", x, y, width, height);
        ++clipDepth;
    }
    void popClip() override
    {
        add("clip pop");
        // Not held at 0, so a pop without a push shows up as a negative depth.
        --clipDepth;
    }
    // Pushes minus pops: 0 after every balanced draw.
    int clipDepth = 0;

    // The lines that draw something, without the state changes between them.
    std::vector<std::string> drawn() const
    {
        std::vector<std::string> out;
        // rfind with position 0 tests only the start of the line. The space in each prefix
        // matters: without it "line" would also match the state change "linewidth 2".
        for (const std::string& l : lines)
            if (l.rfind("rect ", 0) == 0 || l.rfind("line ", 0) == 0 || l.rfind("frame ", 0) == 0 || l.rfind("text ", 0) == 0 ||
                l.rfind("image ", 0) == 0 || l.rfind("huge ", 0) == 0)
                out.push_back(l);
        return out;
    }

private:
    template <class... Args> void add(const char* format, Args... args)
    {
        // Longer lines are cut to 511 characters, which a test drawing very long text has to
        // expect.
        char line[512];
        std::snprintf(line, sizeof line, format, args...);
        lines.push_back(line);
    }
    // Chosen over the template for a lone string, which is stored as is and not read as a format.
    void add(const char* text) { lines.push_back(text); }
    std::string name(const void* p) const
    {
        auto it = names.find(p);
        // A pointer missing from the table reads "?", and a null one "null", so expected lines
        // never depend on addresses.
        return it != names.end() ? it->second : p ? std::string("?") : std::string("null");
    }
};

} // namespace testsupport
