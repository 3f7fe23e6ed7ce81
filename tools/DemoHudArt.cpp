// Drawing the in-game interface's pictures: frames and popup rims, the info panel's background and
// icons, the link lines' texture, the game-event mark and the dialogs' speaker.
#include "tools/DemoHudArt.h"

#include "kmgen_lib/ChunkFile.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace demo {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
const uint32_t kWhite = Rgb(255, 255, 255);
const uint32_t kLight = Rgb(210, 214, 220);
const uint32_t kRim = Rgb(150, 160, 172);
const uint32_t kRimDark = Rgb(60, 66, 76);
const uint32_t kPanelTop = Rgb(46, 52, 62);
const uint32_t kPanelBottom = Rgb(22, 25, 31);

// A bevelled rim: a light outer line over a dark inner one, open inside.
void Rim(Canvas& c, int x, int y, int w, int h, int thickness)
{
    c.frameRect(x, y, w, h, thickness, kRimDark);
    c.frameRect(x, y, w, h, std::max(1, thickness / 2), kRim);
}

// A corner ornament: two bars meeting in a stud, pointing to the right and down from (x, y); the
// flips turn it into the other corners.
Canvas Corner(bool flipX, bool flipY)
{
    Canvas c(26, 22);
    const auto X = [&](float x) { return flipX ? 26.0f - x : x; };
    const auto Y = [&](float y) { return flipY ? 22.0f - y : y; };
    c.line(X(3), Y(5), X(24), Y(5), 3, kRimDark);
    c.line(X(7), Y(3), X(7), Y(20), 3, kRimDark);
    c.line(X(3), Y(5), X(23), Y(5), 1.5f, kRim);
    c.line(X(7), Y(3), X(7), Y(19), 1.5f, kRim);
    c.disc(X(7), Y(5), 3.5f, kLight);
    return c;
}

// Drawn 32 up and left of the map in the screen's corner: the map fills pixels 32 to 224 and the
// screen ends at 224, so the wide band lies left of and above the map and only a thin rim runs
// along the screen's edges.
Canvas MapPanelFrame()
{
    Canvas c(256, 256);
    c.line(27, 27, 27, 219, 10, kPanelBottom);
    c.line(27, 27, 219, 27, 10, kPanelBottom);
    Rim(c, 22, 22, 202, 202, 4);
    Rim(c, 29, 29, 4, 195, 3);
    Rim(c, 29, 29, 195, 4, 3);
    for (const auto& [x, y] : {std::pair{28.0f, 28.0f}, {219.0f, 28.0f}, {28.0f, 219.0f}, {219.0f, 219.0f}})
        c.disc(x, y, 4, kLight);
    return c;
}

Canvas PreferredTargetBand()
{
    Canvas c(256, 64);
    Rim(c, 0, 0, 256, 64, 4);
    c.line(64, 4, 64, 60, 2, kRim);
    c.line(192, 4, 192, 60, 2, kRim);
    return c;
}

// The type popup's rim: the lower box (rows 204-255, open where its icons and figures go), and with
// a title the plate above it where the title is written.
Canvas PopupRim(bool withTitle)
{
    Canvas c(256, 256);
    Rim(c, 6, 202, 246, 54, 4);
    c.line(60, 206, 60, 252, 2, kRimDark);
    c.line(104, 206, 104, 252, 2, kRimDark);
    if (withTitle) {
        Rim(c, 70, 178, 160, 26, 3);
        c.disc(70, 191, 4, kLight);
        c.disc(230, 191, 4, kLight);
    }
    return c;
}

Canvas ResourceRim()
{
    Canvas c(176, 252);
    Rim(c, 0, 212, 176, 40, 4);
    for (int k = 1; k < 4; ++k)
        c.line(static_cast<float>(40 * k - 2), 216, static_cast<float>(40 * k - 2), 248, 2, kRimDark);
    return c;
}

Canvas Blank()
{
    return Canvas(4, 4);
}

Canvas Reticle()
{
    Canvas c(128, 64);
    c.ring(64, 32, 18, 21, kLight);
    c.ring(64, 32, 6, 8, kLight);
    for (const auto& [x0, y0, x1, y1] :
         {std::tuple{40.0f, 32.0f, 52.0f, 32.0f}, {76.0f, 32.0f, 88.0f, 32.0f}, {64.0f, 8.0f, 64.0f, 20.0f},
          {64.0f, 44.0f, 64.0f, 56.0f}})
        c.line(x0, y0, x1, y1, 3, kWhite);
    return c;
}

// The placement preview's cell mark: one diamond of the 128 x 64 placement lattice, centred in the
// image (the preview draws it at the cell less 64 and tints it by what the cell allows), drawn a
// little inside the cell so the neighbours' outlines stay apart.
Canvas CellMark()
{
    Canvas c(128, 128);
    const std::pair<float, float> corners[] = {{64, 36}, {122, 64}, {64, 92}, {6, 64}};
    for (size_t i = 0; i < 4; ++i) {
        const auto [x0, y0] = corners[i];
        const auto [x1, y1] = corners[(i + 1) % 4];
        c.line(x0, y0, x1, y1, 2.5f, kWhite);
    }
    return c;
}

Canvas EventShadow()
{
    Canvas c(20, 20);
    c.disc(10, 10, 9, kWhite);
    return c;
}

Canvas EventSign()
{
    Canvas c(20, 20);
    c.ring(10, 10, 6.5f, 8.5f, kWhite);
    c.fillRect(9, 5, 2, 7, kWhite);
    c.fillRect(9, 13, 2, 2, kWhite);
    return c;
}

// The link lines' texture: band b covers rows 32 b to 32 b + 31 across the line, the columns run
// along it. Bright means drawn; the engine tints it.
Canvas LineTexture()
{
    Canvas c(256, 256);
    const auto across = [](int row, float width) {
        const float d = std::fabs(static_cast<float>(row % 32) + 0.5f - 16.0f) / width;
        return std::clamp(1.0f - d * d, 0.0f, 1.0f);
    };
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            float v = 0;
            switch (y / 32) {
            case 0: v = across(y, 14); break;                                   // solid
            case 1: v = 0.6f * across(y, 16); break;                            // glow
            case 2: v = (x % 128) < 80 ? across(y, 12) : 0; break;              // dashes
            case 3: v = across(y, 5); break;                                    // thin
            case 4: v = std::fabs(static_cast<float>(y % 32) - 16.0f) < 14.0f - (x % 64) * 0.22f ? 0.9f : 0; break; // arrows
            case 5: {                                                            // dots
                const float dx = static_cast<float>(x % 32) - 16.0f, dy = static_cast<float>(y % 32) - 16.0f;
                v = std::clamp(1.0f - (dx * dx + dy * dy) / 100.0f, 0.0f, 1.0f);
                break;
            }
            case 6: v = std::max(across(y + 9, 4), across(y + 23, 4)); break; // two rails
            default: v = 0.35f * across(y, 15); break;                          // dim
            }
            if (v > 0.02f) {
                const auto l = static_cast<uint32_t>(std::lround(40 + 215 * v));
                c.set(x, y, Rgb(l, l, l));
            }
        }
    return c;
}

// One piece of the info panel's background: a dark plate with the rim along the outer edges;
// `part` 0 is the left end, 1 the middle (a darker band for the title), 2 the right end.
Canvas PanelPiece(int part)
{
    Canvas c(192, 100);
    c.gradientRect(0, 0, 192, 100, kPanelTop, kPanelBottom);
    c.fillRect(0, 0, 192, 3, kRim);
    c.fillRect(0, 97, 192, 3, kRimDark);
    if (part == 0)
        c.fillRect(0, 0, 3, 100, kRim);
    if (part == 2) {
        c.fillRect(189, 0, 3, 100, kRimDark);
        for (int i = 0; i < 3; ++i)
            c.fillRect(8, 7 + 18 * i + 16, 176, 1, kRimDark);
    }
    if (part == 1)
        c.gradientRect(20, 3, 152, 22, Rgb(16, 18, 24), kPanelTop);
    return c;
}

Canvas PortraitPlate(int kind)
{
    Canvas c(96, 36);
    if (kind == 2) {
        c.roundRect(2, 0, 92, 34, 8, kPanelBottom);
        return c;
    }
    const uint32_t rim = kind == 1 ? kRimDark : kRim;
    c.line(4, 2, 4, 26, 2, rim);
    c.line(92, 2, 92, 26, 2, rim);
    c.line(12, 33, 84, 33, 2, rim);
    c.line(4, 26, 12, 33, 2, rim);
    c.line(92, 26, 84, 33, 2, rim);
    c.disc(48, 33, 3, kLight);
    return c;
}

// The info icons: a white sign in the middle of the square (the panel tints it).
using Sign = void (*)(Canvas&, float cx, float cy, int variant);

void WeaponSign(Canvas& c, float cx, float cy, int variant)
{
    switch (variant) {
    case 0: // bullets
        for (int i = -1; i <= 1; ++i)
            c.line(cx - 9, cy + 7.0f * i, cx + 9, cy + 7.0f * i, 3, kWhite);
        break;
    case 1: // shell
        c.disc(cx + 4, cy, 6, kWhite);
        c.line(cx - 11, cy, cx - 1, cy, 2, kWhite);
        break;
    case 2: // rocket
        c.polygon({{cx + 12, cy}, {cx - 6, cy - 5}, {cx - 12, cy - 9}, {cx - 9, cy}, {cx - 12, cy + 9}, {cx - 6, cy + 5}}, kWhite);
        break;
    case 3: // none
        c.ring(cx, cy, 9, 11, kWhite);
        c.line(cx - 7, cy + 7, cx + 7, cy - 7, 2.5f, kWhite);
        break;
    default: // beam
        c.line(cx - 12, cy + 6, cx - 4, cy - 6, 2.5f, kWhite);
        c.line(cx - 4, cy - 6, cx + 4, cy + 6, 2.5f, kWhite);
        c.line(cx + 4, cy + 6, cx + 12, cy - 6, 2.5f, kWhite);
        break;
    }
}

void ArmourSign(Canvas& c, float cx, float cy, int variant)
{
    c.polygon({{cx - 10, cy - 11}, {cx + 10, cy - 11}, {cx + 10, cy + 1}, {cx, cy + 12}, {cx - 10, cy + 1}}, kWhite);
    for (int i = 0; i <= variant; ++i)
        c.fillRect(static_cast<int>(cx) - 6, static_cast<int>(cy) - 8 + 4 * i, 12, 2, kRimDark);
}

void ClassSign(Canvas& c, float cx, float cy, int variant)
{
    switch (variant) {
    case 0: // foot soldier
        c.disc(cx, cy - 8, 4, kWhite);
        c.roundRect(cx - 5, cy - 3, 10, 14, 3, kWhite);
        break;
    case 1: // vehicle
        c.roundRect(cx - 11, cy - 6, 22, 11, 3, kWhite);
        c.disc(cx - 6, cy + 8, 3.5f, kWhite);
        c.disc(cx + 6, cy + 8, 3.5f, kWhite);
        break;
    case 2: // building
        c.fillRect(static_cast<int>(cx) - 10, static_cast<int>(cy) - 2, 20, 13, kWhite);
        c.polygon({{cx - 13, cy - 2}, {cx, cy - 12}, {cx + 13, cy - 2}}, kWhite);
        break;
    default: // flyer
        c.polygon({{cx, cy - 12}, {cx + 12, cy + 8}, {cx, cy + 3}, {cx - 12, cy + 8}}, kWhite);
        break;
    }
}

void WeightSign(Canvas& c, float cx, float cy, int variant)
{
    for (int i = 0; i <= variant; ++i) {
        const float y = cy + 6 - 7.0f * i;
        c.line(cx - 9, y + 4, cx, y - 3, 3, kWhite);
        c.line(cx, y - 3, cx + 9, y + 4, 3, kWhite);
    }
}

// Weapon modes and targets: 10 flyers, 11 ground; the others count pips in a ring.
void ModeSign(Canvas& c, float cx, float cy, int variant)
{
    if (variant == 10) {
        ClassSign(c, cx, cy, 3);
        return;
    }
    if (variant == 11) {
        c.fillRect(static_cast<int>(cx) - 12, static_cast<int>(cy) + 6, 24, 4, kWhite);
        c.polygon({{cx - 8, cy + 6}, {cx, cy - 8}, {cx + 8, cy + 6}}, kWhite);
        return;
    }
    c.ring(cx, cy, 10, 12, kWhite);
    const int pips = variant % 6 + 1;
    for (int i = 0; i < pips; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(pips) - kPi / 2;
        c.disc(cx + (variant >= 6 ? 5.0f : 0.0f) * std::cos(a), cy + (variant >= 6 ? 5.0f : 0.0f) * std::sin(a),
               pips == 1 ? 4.0f : 2.2f, kWhite);
    }
}

// Effects: a star, a flame, a drop, a bolt, a plus, a minus, a shield; 7 the researched mark.
void EffectSign(Canvas& c, float cx, float cy, int variant)
{
    switch (variant) {
    case 0: {
        std::vector<Point> star;
        for (int i = 0; i < 10; ++i) {
            const float a = kPi * static_cast<float>(i) / 5 - kPi / 2, r = i % 2 ? 4.0f : 10.0f;
            star.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        c.polygon(star, kWhite);
        break;
    }
    case 1: c.polygon({{cx, cy - 10}, {cx + 7, cy + 2}, {cx + 3, cy + 9}, {cx - 3, cy + 9}, {cx - 7, cy + 2}}, kWhite); break;
    case 2: c.disc(cx, cy + 3, 6, kWhite), c.polygon({{cx, cy - 10}, {cx + 5.5f, cy + 1}, {cx - 5.5f, cy + 1}}, kWhite); break;
    case 3: c.polygon({{cx + 2, cy - 10}, {cx - 6, cy + 2}, {cx, cy + 2}, {cx - 2, cy + 10}, {cx + 6, cy - 2}, {cx, cy - 2}}, kWhite); break;
    case 4: c.fillRect(static_cast<int>(cx) - 8, static_cast<int>(cy) - 2, 16, 4, kWhite), c.fillRect(static_cast<int>(cx) - 2, static_cast<int>(cy) - 8, 4, 16, kWhite); break;
    case 5: c.fillRect(static_cast<int>(cx) - 8, static_cast<int>(cy) - 2, 16, 4, kWhite); break;
    case 6: ArmourSign(c, cx, cy, -1); break;
    default:
        c.line(cx - 8, cy, cx - 2, cy + 7, 3.5f, kWhite);
        c.line(cx - 2, cy + 7, cx + 9, cy - 8, 3.5f, kWhite);
        break;
    }
}

std::vector<Canvas> Icons(int count, int size, Sign sign)
{
    std::vector<Canvas> frames;
    for (int i = 0; i < count; ++i) {
        Canvas c(size, size);
        sign(c, static_cast<float>(size) / 2, static_cast<float>(size) / 2, i);
        frames.push_back(std::move(c));
    }
    return frames;
}

Canvas Speaker()
{
    Canvas c(128, 128);
    c.disc(64, 44, 22, kWhite);
    c.polygon({{24, 124}, {30, 90}, {46, 74}, {82, 74}, {98, 90}, {104, 124}}, kWhite);
    c.ring(64, 44, 24, 30, kWhite, 200, 340);
    c.roundRect(30, 42, 10, 20, 4, kWhite);
    c.line(35, 62, 52, 76, 3, kWhite);
    return c;
}

} // namespace

const std::vector<HudArtSet>& HudArtSets()
{
    static const std::vector<HudArtSet> sets = [] {
        std::vector<HudArtSet> s;
        s.push_back({"guiframe",
                     {MapPanelFrame(), PreferredTargetBand(), Blank(), Blank(), PopupRim(true), PopupRim(false),
                      Corner(false, false), Corner(true, false), Corner(true, true), Corner(false, true), Blank(),
                      ResourceRim()}});
        s.push_back({"guiPrefTarget", {Reticle()}});
        s.push_back({"GUI_SmallIcons", {EventShadow(), EventSign()}});
        s.push_back({"tmline", {LineTexture()}});
        s.push_back({"GUI_sg", {PanelPiece(0), PanelPiece(1), PanelPiece(2)}});
        s.push_back({"GUI_sgpt", {PortraitPlate(0), PortraitPlate(1), PortraitPlate(2)}});
        s.push_back({"GUI_sgwt", Icons(5, 32, WeaponSign)});
        s.push_back({"GUI_sgat", Icons(4, 32, ArmourSign)});
        s.push_back({"GUI_sgcl", Icons(4, 32, ClassSign)});
        s.push_back({"GUI_sgty", Icons(3, 32, WeightSign)});
        s.push_back({"GUI_sgwm", Icons(14, 32, ModeSign)});
        s.push_back({"GUI_sgef", Icons(8, 24, EffectSign)});
        s.push_back({"GUI_DialogIcon", {Speaker()}});
        s.push_back({"GUI_Icons128", {CellMark()}});
        return s;
    }();
    return sets;
}

bool WriteHudArt(const std::string& demoDir, std::string* error)
{
    return WriteChunkFileAtomically(demoDir + "/GFX/HUD.tgc", error, [](km::CChunkFile& file) {
        if (!file.addChunk("[TGAs]"))
            return false;
        bool first = true;
        for (const HudArtSet& set : HudArtSets()) {
            if (!(first ? file.addSubChunk(set.name) : file.addChunk(set.name)) || !SaveImageFrames(file, set.frames))
                return false;
            first = false;
        }
        return true;
    });
}

} // namespace demo
