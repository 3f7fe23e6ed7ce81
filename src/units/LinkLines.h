// The animated, textured line that joins two linked objects of a party: a base line and the
// overlays of its style, with end discs.
#pragma once
#include <cstdint>
#include <functional>

struct PureGfx;

namespace km {

// Where a link line is drawn: the engine's state setters and the two kinds of textured line (the
// texture strip across from a to c, the offset b along and the repeat count d).
class LinkLineSurface
{
public:
    virtual ~LinkLineSurface() = default;
    virtual void setDrawMode(int16_t mode) = 0;
    virtual void setColor(uint32_t argb) = 0;
    virtual void setLineWidth(int32_t width) = 0;
    virtual void setShapeScale(float scale) = 0;
    virtual void flatLine(float a, float b, float c, float d, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2) = 0;
    virtual void groundLine(float a, float b, float c, float d, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2) = 0;
    virtual void endDisc(int32_t x, int32_t y) = 0;
};

// What the line reads of the rest of the game; an empty entry reads 0 (counters, times) or the
// party colour at full brightness.
// Nothing in the game fills it yet (only tests do): every slot stays empty and its step is skipped.
struct LinkLineHooks
{
    // The global animation counters 0-2.
    std::function<int16_t(int32_t index)> animationCounter;
    // The system's millisecond tick count and the game clock.
    std::function<int32_t()> ticks;
    std::function<int32_t()> gameClock;
    // A party's line colour and its brightness factor.
    std::function<uint32_t(int16_t party)> lineColour;
    std::function<float(int16_t party)> brightness;
};
LinkLineHooks& GetLinkLineHooks();

// Draws the line between two screen points for the party in the style (1-3; other values draw
// only the base line). The intensity (around 1) flickers the base line; active is the bright
// variant. An intensity of 0 or less, or not finite, counts as 1.
void DrawLinkLine(LinkLineSurface& surface, int16_t party, int32_t style, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, float intensity, bool active);
// The same on the object drawing engine ("tmline" and "Gen_WhiteCircle_Smooth"), at map points
// less the view; nothing without the engine.
void DrawLinkLine(int16_t party, int32_t style, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  float intensity, bool active);

// Fills the render pass's link line seam.
void InstallLinkLines();

} // namespace km
