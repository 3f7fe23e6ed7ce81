// Map position markers: their points and steps, their drawing, the global list and its grid.
#include "map/PickObjectPos.h"

#include "gfx/GfxEngine.h"
#include "kmgen_lib/ShellServices.h"
#include "kmgen_lib/color.h"
#include "map/LevelObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace km {

uint32_t gPickMarkerColor = 0xFF002000;
CPickObjectPosList gPickMarkers;

PickMarkerHooks& GetPickMarkerHooks()
{
    // Built on the first call, so other static initialisers may call this too; every caller gets
    // the same hooks object.
    static PickMarkerHooks hooks;
    return hooks;
}

namespace {

// Circles of the small detail are still drawn round.
int16_t Segments(int16_t detail)
{
    // A detail of 5 becomes 12 segments, while 30 stays 30.
    return std::max<int16_t>(detail, 12);
}

int32_t SX(int32_t mapX)
{
    return mapX - CameraPositionX;
}
int32_t SY(int32_t mapY)
{
    return mapY - CameraPositionY;
}

void Circle(CGfxEngine& e, int32_t x, int32_t y, int32_t r, int16_t detail)
{
    e.drawCircle(SX(x), SY(y), r, Segments(detail), 1.0f);
}

// The settings stay in the engine until something changes them, so each draw method calls this
// before its own shapes.
void Prepare(CGfxEngine& e, uint32_t color, int16_t mode, int32_t width)
{
    e.setColor(color);
    e.setDrawMode(mode);
    e.setLineWidth(width);
}

int16_t Clamp16(int32_t v)
{
    // Marker coordinates are 16-bit: 40000 is stored as 32767 instead of wrapping to a negative
    // position.
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

} // namespace

// The colour is copied here, so changing gPickMarkerColor later affects only markers created
// afterwards.
CPickObjectPos::CPickObjectPos() : color(gPickMarkerColor) {}

void CPickObjectPos::advance(int16_t complete)
{
    if (step < complete)
        ++step;
}

// ---- point ----

void CPickPoint::draw(CGfxEngine& e)
{
    Prepare(e, color, 51, 1);
    Circle(e, x, y, 10, 5);
}

void CPickPoint::click(int32_t px, int32_t py)
{
    // setPoint uses the current step to choose what to write, so it must run before the step
    // advances.
    setPoint(px, py);
    advance(1);
}

void CPickPoint::setPoint(int32_t px, int32_t py)
{
    // Once a click has raised the step, the point is fixed and later moves are ignored.
    if (step == 0) {
        x = Clamp16(px);
        y = Clamp16(py);
    }
}

// ---- circle ----

void CPickCircle::draw(CGfxEngine& e)
{
    Prepare(e, color, 51, 1);
    Circle(e, x, y, 10, 30);
    if (step >= 1) {
        e.drawDisc(SX(x), SY(y), radius, Segments(30), 1.0f);
        Circle(e, x, y, radius, 30);
    }
}

void CPickCircle::setPoint(int32_t px, int32_t py)
{
    if (step == 0) {
        x = Clamp16(px);
        y = Clamp16(py);
    } else if (step == 1) {
        // Doubles keep the squares from overflowing, and the cap is applied before the cast
        // because converting an out-of-range double to int is undefined. Offsets 3 and 4 give
        // radius 5.
        const double dx = double(px) - x, dy = double(py) - y;
        radius = Clamp16(static_cast<int32_t>(std::min(std::sqrt(dx * dx + dy * dy), 32767.0)));
    }
}

// ---- rectangle ----

void CPickRect::draw(CGfxEngine& e)
{
    Prepare(e, color, 51, 1);
    if (step == 0) {
        Circle(e, x, y, 5, 5);
        return;
    }
    // The second corner may lie left of or above the first, so the filled area gets its corners
    // sorted.
    e.drawRect(nullptr, SX(std::min(x, x2)), SY(std::min(y, y2)), SX(std::max(x, x2)), SY(std::max(y, y2)));
    e.drawFrame(SX(x), SY(y), SX(x2), SY(y2));
}

void CPickTwoPoints::click(int32_t px, int32_t py)
{
    // The first click fixes x, y and moves to step 1, the second fixes x2, y2 and moves to step 2;
    // after that neither branch of setPoint applies.
    setPoint(px, py);
    advance(2);
}

void CPickTwoPoints::setPoint(int32_t px, int32_t py)
{
    if (step == 0) {
        x = Clamp16(px);
        y = Clamp16(py);
    } else if (step == 1) {
        x2 = Clamp16(px);
        y2 = Clamp16(py);
    }
}

// ---- line ----

void CPickLine::draw(CGfxEngine& e)
{
    Prepare(e, color, 51, 1);
    Circle(e, x, y, 5, 5);
    if (step == 0)
        return;
    Prepare(e, do_color_scaleRgb(color, 0.33f), 111, 1);
    // The passes overlap, so the middle of the line is painted four times and its outer edge only
    // by the width 5 pass.
    for (int32_t width : {1, 1, 3, 5}) {
        e.setLineWidth(width);
        e.drawLine(SX(x), SY(y), SX(x2), SY(y2));
    }
    // Restores the full colour and draws the start circle again, on top of the line.
    Prepare(e, color, 51, 1);
    Circle(e, x, y, 5, 5);
}

// ---- placed objects ----

void CPickOpsId::draw(CGfxEngine& e)
{
    if (opsid == -1 || step > 1)
        return;
    const auto& united = GetPickMarkerHooks().unitedBoxOfGoid;
    int32_t box[4];
    if (!united || !united(opsid, box))
        return;
    Prepare(e, color, 111, 3);
    e.drawRect(nullptr, SX(box[0]), SY(box[1]), SX(box[2]), SY(box[3]));
    e.drawFrame(SX(box[0]), SY(box[1]), SX(box[2]), SY(box[3]));
    // Undoes the width of 3 set above for whatever is drawn next.
    e.setLineWidth(1);
}

void CPickOpsId::click(int32_t px, int32_t py)
{
    if (step != 0)
        return;
    const auto& at = GetPickMarkerHooks().goidAt;
    // Without a hook the id is -1, for which draw shows nothing and getString returns an empty
    // string. The step still becomes 1, so a miss also uses up the click.
    opsid = at ? at(px, py) : -1;
    step = 1;
}

std::string CPickOpsId::getString() const
{
    if (opsid == -1)
        return {};
    const char* name = nullptr;
    for (int32_t i = 0; i < gOpsTable.sCount && !name; ++i)
        if (gOpsTable.records[i].sOpsId == opsid && gOpsTable.records[i].pName && *gOpsTable.records[i].pName)
            name = gOpsTable.records[i].pName;
    char number[16];
    std::snprintf(number, sizeof number, "%d", opsid);
    return name ? std::string("/*") + name + "*/" + number : std::string(number);
}

std::unique_ptr<CPickObjectPos> MakePickMarker(int32_t kind)
{
    switch (kind) {
    case 1:
        return std::make_unique<CPickPoint>();
    case 2:
        return std::make_unique<CPickCircle>();
    case 3:
        return std::make_unique<CPickRect>();
    case 4:
        return std::make_unique<CPickLine>();
    case 5:
        return std::make_unique<CPickOpsId>();
    default:
        return nullptr;
    }
}

// ---- the list ----

void CPickObjectPosList::add(std::unique_ptr<CPickObjectPos> marker)
{
    if (marker)
        m_markers.push_back(std::move(marker));
}

void CPickObjectPosList::clear()
{
    m_markers.clear();
}

CPickObjectPos* CPickObjectPosList::last() const
{
    // The list keeps ownership; the pointer dies with removeLast or clear.
    return m_markers.empty() ? nullptr : m_markers.back().get();
}

void CPickObjectPosList::removeLast()
{
    if (!m_markers.empty())
        m_markers.pop_back();
}

int32_t CPickObjectPosList::snap(int32_t v) const
{
    const int32_t g = sGridSize;
    if (g < 1)
        return v;
    // Adding half a cell rounds to the nearest grid line: with a grid of 10, 14 becomes 19 and
    // then 10, while 15 becomes 20. The sum is 64-bit so that a large coordinate cannot overflow
    // it.
    const int64_t shifted = int64_t(v) + g / 2;
    return static_cast<int32_t>(shifted - shifted % g);
}

void CPickObjectPosList::click(int32_t x, int32_t y)
{
    const int32_t sx = snap(x), sy = snap(y);
    for (auto& m : m_markers)
        m->click(sx, sy);
}

void CPickObjectPosList::setPoint(int32_t x, int32_t y)
{
    const int32_t sx = snap(x), sy = snap(y);
    for (auto& m : m_markers)
        m->setPoint(sx, sy);
}

void CPickObjectPosList::draw(CGfxEngine& e)
{
    const int32_t g = sGridSize;
    // The minimum of 5 also keeps a zero grid size away from the divisions below.
    if (bGridShown && g >= 5) {
        Prepare(e, 0xFF303030, 112, 1);
        const int32_t w = CGfxEngine::s_lScreenWidth, h = CGfxEngine::s_lScreenHeight;
        // Keeps the lines on map multiples of the grid size while scrolling: camera 23 with grid
        // 10 gives offset 3, so lines at screen -3, 7 and 17 are map 20, 30 and 40.
        const int32_t ox = CameraPositionX % g, oy = CameraPositionY % g;
        for (int32_t k = 0; k < w / g; ++k)
            e.drawLine(k * g - ox, 0, k * g - ox, h - 1);
        for (int32_t k = 0; k < h / g; ++k)
            e.drawLine(0, k * g - oy, w - 1, k * g - oy);
    }
    for (auto& m : m_markers)
        m->draw(e);
}

void PickObjectDisplay(CGfxEngine& engine, int32_t kind, const int32_t* values, int32_t count)
{
    // This marker never enters the list; it is drawn once and freed on return.
    std::unique_ptr<CPickObjectPos> marker = MakePickMarker(kind);
    if (!marker)
        return;
    // Values missing from the array count as 0.
    auto value = [&](int32_t i) { return values && i < count ? values[i] : 0; };
    if (auto* ops = dynamic_cast<CPickOpsId*>(marker.get())) {
        ops->opsid = value(0);
    } else {
        marker->x = Clamp16(value(0));
        marker->y = Clamp16(value(1));
        if (kind == 2) {
            marker->radius = Clamp16(value(2));
        } else {
            marker->x2 = Clamp16(value(2));
            marker->y2 = Clamp16(value(3));
        }
    }
    // Marks the shape as finished so that draw shows all of it. Kind 5 must stay at 1, because its
    // draw returns early for higher steps.
    marker->step = (kind == 1 || kind == 5) ? 1 : 2;
    marker->draw(engine);
}

} // namespace km
