// Link lines: the base line and the style's overlays between two linked objects, end discs, and
// the engine surface they are drawn on.
#include "units/LinkLines.h"

#include "gfx/GameGfxEngine.h"
#include "gfx/GfxMapShape.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/color.h"
#include "objects/effects/Effects.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ObjectRender.h"
#include "objects/ops/PartyColors.h"
#include "kmgen_lib/HighResTimer.h"
#include "services/GameClock.h"

#include <cmath>

namespace km {

namespace {

// The DrawLinkLine for map points shifts both ends by the view, wraps the engine in an
// EngineSurface and hands over to the surface version. That one draws the base line, then the rows
// of kOverlays that match, then the end discs. The movement comes from the texture offset along
// the line, worked out afresh on each call from clocks, counters or DrawRand, so nothing is stored
// per line. Clocks, colours and brightness are read through g_linkHooks, which InstallLinkLines
// fills in part.
constexpr uint32_t kEngineFlagMarked = 0x100;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kGrey = 0xff808080u;
constexpr int16_t MODE_LINE = 1;
constexpr int16_t MODE_GROUND = 2;
constexpr int16_t MODE_GROUND_BRIGHT = 4;
constexpr float kGroundShapeScale = 75.0f;

LinkLineHooks g_linkHooks;

// Rounding down keeps the result from 0 up to 1 for negative input too: -0.25 gives 0.75.
float Frac(float v)
{
    return v - std::floor(v);
}

int32_t Ticks()
{
    return g_linkHooks.ticks ? g_linkHooks.ticks() : 0;
}

int32_t GameClockMs()
{
    return g_linkHooks.gameClock ? g_linkHooks.gameClock() : 0;
}

float Counter(int32_t index)
{
    // The cast to unsigned keeps the remainder from going negative: a counter of 250 gives 0.5,
    // and -1 becomes 65535 and gives 0.35.
    const int16_t value = g_linkHooks.animationCounter ? g_linkHooks.animationCounter(index) : int16_t{0};
    return static_cast<float>(static_cast<uint16_t>(value) % 100) / 100.0f;
}

uint32_t LineColour(int16_t party)
{
    // Without the hook the colour comes from GetPartyColor. The brightness is already in the
    // result, so DrawLinkLine scales by the flicker on top of it.
    const uint32_t colour = g_linkHooks.lineColour ? g_linkHooks.lineColour(party) : GetPartyColor(party);
    const float brightness = g_linkHooks.brightness ? g_linkHooks.brightness(party) : 1.0f;
    return do_color_scaleRgb(colour, brightness);
}

enum When : uint8_t {
    IDLE,
    ACTIVE,
    ALWAYS,
};

// One textured line laid over the base line. a, c and d go to the surface's line calls as they
// are; b is missing here because it changes with time.
struct Overlay
{
    int32_t style;
    When when;
    bool ground;
    int16_t mode; // 0: the draw mode stays
    uint32_t colour;
    int32_t width;
    float a, c, d;
};

// The overlays by style, in drawing order; the offset of each comes from OverlayOffset.
constexpr Overlay kOverlays[] = {
    {1, IDLE, false, 0, 0xff202020u, 1, 0.875f, 1.0f, 1},
    {1, ACTIVE, false, 0, kGrey, 8, 0.0f, 0.125f, 1},
    {1, ACTIVE, false, 0, kGrey, 20, 0.0f, 0.125f, 1},
    {1, ACTIVE, false, 0, 0xff404040u, 32, 0.0f, 0.125f, 1},
    {2, IDLE, false, 0, kGrey, 8, 0.875f, 1.0f, 1},
    {2, ACTIVE, false, 0, kWhite, 10, 0.625f, 0.75f, 20},
    {2, ACTIVE, false, 0, kWhite, 5, 0.625f, 0.75f, 20},
    {2, ACTIVE, false, 0, kGrey, 16, 0.25f, 0.375f, 1},
    {2, ACTIVE, false, 0, kGrey, 24, 0.25f, 0.375f, 2},
    {2, ACTIVE, false, 0, kGrey, 24, 0.25f, 0.375f, 2},
    {3, ALWAYS, true, MODE_GROUND, 0xffa0a0a0u, 3, 0.75f, 0.875f, 2},
    {3, ACTIVE, true, MODE_GROUND_BRIGHT, kWhite, 5, 0.625f, 0.75f, 12},
};

// The index is the row's place in kOverlays, so inserting, removing or moving a row means
// renumbering these cases. Row 10 has no case and stands still at 0.
float OverlayOffset(size_t index)
{
    switch (index) {
    case 0:
    case 1:
        return Counter(0);
    case 2:
        return Counter(1);
    case 3:
        return Counter(2);
    case 4:
        // Decoration only: the drawing's own sequence, so the game's stays untouched.
        return static_cast<float>(DrawRand() % 100) / 100.0f;
    case 5:
    case 6:
        // Subtracting from 1 runs the strip the opposite way to the rows below: 750 ms into the 3
        // s cycle the offset is 0.75. Rows 5 and 6 share it, so the narrow line stays aligned
        // within the wide one.
        return 1.0f - Frac(static_cast<float>(Ticks()) / 3000.0f);
    case 7:
        return Frac(static_cast<float>(Ticks()) / 1000.0f);
    case 8:
    case 9:
        return Frac(static_cast<float>(Ticks()) / 4500.0f);
    case 11:
        // The game clock drives this row, not the system ticks, so it keeps pace with the game as
        // the style's base line does.
        return Frac(static_cast<float>(GameClockMs()) / 3333.0f);
    default:
        return 0.0f;
    }
}

// The engine's side: "tmline" frame 0 along the line, "Gen_WhiteCircle_Smooth" shape 0 at the ends.
class EngineSurface : public LinkLineSurface
{
public:
    // Keeps a reference, so the engine must outlive the surface; DrawLinkLine makes one for the
    // length of a single call.
    explicit EngineSurface(CGameGfxEngine& engine) : m_engine(engine) {}

    void setDrawMode(int16_t mode) override { m_engine.setDrawMode(mode); }
    void setColor(uint32_t argb) override { m_engine.setColor(argb); }
    void setLineWidth(int32_t width) override { m_engine.setLineWidth(width); }
    void setShapeScale(float scale) override { m_engine.setShapeScale(scale); }
    void flatLine(float a, float b, float c, float d, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        // A texture that is missing or of another type skips the line without an error; the state
        // set before it stays set.
        if (PureGfx* t = texture())
            m_engine.drawTexturedLine(t, a, b, c, d, x1, y1, x2, y2);
    }
    void groundLine(float a, float b, float c, float d, int32_t x1, int32_t y1, int32_t x2,
                    int32_t y2) override
    {
        if (PureGfx* t = texture())
            m_engine.drawTexturedGroundLine(t, 1, 10, a, b, c, d, x1, y1, x2, y2);
    }
    void endDisc(int32_t x, int32_t y) override
    {
        if (GfxShapeSet* set = discs())
            m_engine.drawShapeSetItem(set, 0, x, y);
    }

private:
    // Named references registered before their first lookup: a lookup that failed is tried again
    // after a reset of the lists' references, as a found one is.
    static PureGfx* texture()
    {
        static CNamedRef ref("tmline");
        if (!ref.getRegistry())
            ref.registerIn(&gGfxRefs);
        auto* set = dynamic_cast<CGfxSet*>(ref.resolveGfx(&gGfxRefs, true));
        return set ? set->get(0) : nullptr;
    }
    static GfxShapeSet* discs()
    {
        return dynamic_cast<GfxShapeSet*>(EffectResource("Gen_WhiteCircle_Smooth"));
    }

    CGameGfxEngine& m_engine;
};

} // namespace

LinkLineHooks& GetLinkLineHooks()
{
    return g_linkHooks;
}

void DrawLinkLine(LinkLineSurface& s, int16_t party, int32_t style, int32_t x1, int32_t y1, int32_t x2,
                  int32_t y2, float intensity, bool active)
{
    // A flicker value that cannot divide the widths is taken as the steady line.
    const float k = std::isfinite(intensity) && intensity > 0.0f ? intensity : 1.0f;
    // A higher intensity makes the base line brighter and thinner. For an active line, 2 doubles
    // the colour and gives a width of 48 / 2 = 24, while 0.5 halves the colour and gives 96. An
    // idle line starts from half the colour and a width of 16.
    const uint32_t line = LineColour(party);
    const uint32_t base = do_color_scaleRgb(line, active ? k : k / 2.0f);
    const auto width = static_cast<int32_t>((active ? 48.0f : 16.0f) / k);
    s.setDrawMode(MODE_LINE);
    // The ground style ignores the intensity: its widths are fixed and its colour is the party's
    // own. Its strip takes 30 s of game time for one cycle.
    if (style == 3) {
        s.setShapeScale(kGroundShapeScale);
        s.setColor(do_color_scaleRgb(line, 1.0f));
        s.setLineWidth(active ? 32 : 16);
        s.groundLine(0.75f, Frac(static_cast<float>(GameClockMs()) / 30000.0f), 0.875f, 6, x1, y1, x2, y2);
    } else {
        s.setColor(base);
        s.setLineWidth(width);
        s.flatLine(0.875f, 0.0f, 1.0f, 1, x1, y1, x2, y2);
    }
    for (size_t i = 0; i < std::size(kOverlays); ++i) {
        const Overlay& o = kOverlays[i];
        // Skips rows of other styles and rows for the other state. An idle line of style 2 gets
        // row 4 alone, an active one rows 5 to 9.
        if (o.style != style || (o.when != ALWAYS && (o.when == ACTIVE) != active))
            continue;
        // Rows with mode 0 rely on the mode already set, which for styles 1 and 2 is still
        // MODE_LINE from the base line.
        if (o.mode != 0)
            s.setDrawMode(o.mode);
        s.setColor(o.colour);
        s.setLineWidth(o.width);
        const float b = OverlayOffset(i);
        if (o.ground) {
            s.setShapeScale(kGroundShapeScale);
            s.groundLine(o.a, b, o.c, o.d, x1, y1, x2, y2);
        } else {
            s.flatLine(o.a, b, o.c, o.d, x1, y1, x2, y2);
        }
    }
    if (active && style != 3) {
        // Each end gets a disc in the base colour and a smaller pale one on top, so the order
        // matters. The scales are drawn anew each time, from 16 to 21 and from 10 to 15, which
        // makes the ends flicker.
        for (const auto& [x, y] : {std::pair{x1, y1}, std::pair{x2, y2}}) {
            s.setDrawMode(MODE_LINE);
            s.setColor(base);
            s.setShapeScale(static_cast<float>(16 + DrawRand() % 6));
            s.endDisc(x, y);
            s.setColor(0xc8c8c8c8u);
            s.setShapeScale(static_cast<float>(10 + DrawRand() % 6));
            s.endDisc(x, y);
        }
    }
    // Puts the width back to 1 for whatever is drawn next; mode, colour and shape scale stay as
    // last set.
    s.setLineWidth(1);
}

void DrawLinkLine(int16_t party, int32_t style, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                  float intensity, bool active)
{
    auto* engine = dynamic_cast<CGameGfxEngine*>(GetObjectDrawEngine());
    if (!engine)
        return;
    const auto& view = GetObjectHooks().shell.getView;
    const ObjectViewRect v = view ? view() : ObjectViewRect{};
    // The flag is lifted while the line is drawn and put back only if it was set, so the caller
    // finds it as it was.
    const bool marked = engine->testFlags(kEngineFlagMarked);
    if (marked)
        engine->clearFlags(kEngineFlagMarked);
    EngineSurface surface(*engine);
    // The surface works in screen points: a map x of 1200 with the view at 1000 is drawn at 200.
    DrawLinkLine(surface, party, style, x1 - v.x, y1 - v.y, x2 - v.x, y2 - v.y, intensity, active);
    if (marked)
        engine->setFlags(kEngineFlagMarked);
}

void InstallLinkLines()
{
    // The order line's kind becomes the style, its dotScale the intensity and its runningTime the
    // active switch.
    GetObjectRenderHooks().drawOrderLine = [](const OrderLine& l) {
        DrawLinkLine(l.party, l.kind, l.x1, l.y1, l.x2, l.y2, l.dotScale, l.runningTime);
    };
    // The hooks animationCounter and lineColour are not set here. Until something else fills them,
    // the counter-driven rows 0 to 3 stay at offset 0 and the colour comes from GetPartyColor. A
    // tick count that turns negative in the cast does no harm to the offsets, as Frac brings it
    // back into range.
    g_linkHooks.ticks = [] { return static_cast<int32_t>(GetTimeMs()); };
    g_linkHooks.gameClock = [] { return g_lGameTick; };
    g_linkHooks.brightness = [](int16_t party) { return GetPartyBrightness(4, party); };
}

} // namespace km
