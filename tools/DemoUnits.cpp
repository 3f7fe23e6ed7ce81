// Drawing the demo's unit pictures: seen from above and a little from the front, a body turned to
// one of eight directions with two feet that swing while it walks.
#include "tools/DemoUnits.h"

#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"

#include <cmath>
#include <cstdio>

namespace demo {

// Paints every unit look in the table as sets of small pictures and writes them all to one chunk
// file. WriteDemoUnits loops over looks, layers, directions and steps; UnitFrame and DeployFrame
// turn a direction and a step into a Frame, and Picture hands it to the painter of the look's
// shape. Shadow, body and party pictures of one step line up because they are placed from the same
// Frame. Inside a painter the order of calls is the depth order, since later shapes cover earlier
// ones. SaveSet relies on the file position the previous call left, so the sets must be written
// strictly one after another.
const std::vector<UnitLook>& UnitLooks()
{
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid. The row order is also the order of the sets in the file, and the first string is
    // joined with a layer suffix to name a set, as in "hu_trooper_body".
    static const std::vector<UnitLook> looks = {
        {"hu_buildbot", UnitShape::Worker, Rgb(118, 138, 172), Rgb(44, 54, 76)},
        {"hu_extractor", UnitShape::Worker, Rgb(150, 160, 120), Rgb(56, 62, 40)},
        {"hu_trooper", UnitShape::Fighter, Rgb(118, 138, 172), Rgb(44, 54, 76)},
        {"ai_worker", UnitShape::Worker, Rgb(206, 174, 84), Rgb(92, 72, 28)},
        {"ai_trooper", UnitShape::Fighter, Rgb(206, 174, 84), Rgb(92, 72, 28)},
        {"cu_slave", UnitShape::Worker, Rgb(156, 64, 96), Rgb(62, 22, 40)},
        {"cu_cyborg", UnitShape::Fighter, Rgb(156, 64, 96), Rgb(62, 22, 40)},
        {"cu_cultist", UnitShape::Fighter, Rgb(120, 44, 120), Rgb(46, 16, 48)},
        // Bronze, a colour no other Human unit has, so the windows tests tell it from the troopers.
        {"hu_artillery", UnitShape::Artillery, Rgb(150, 122, 84), Rgb(62, 48, 30), kArtilleryDeployFrames},
        // The map props: a fleshy sac and an iron snare.
        {"prop_pod", UnitShape::Pod, Rgb(176, 70, 74), Rgb(72, 22, 30)},
        {"prop_snare", UnitShape::Snare, Rgb(128, 118, 104), Rgb(48, 42, 38)},
        // Sea green, so the window tests tell it from the troopers it carries.
        {"hu_transporter", UnitShape::Transporter, Rgb(84, 150, 128), Rgb(30, 60, 50)},
    };
    return looks;
}

namespace {

constexpr float kPi = 3.14159265f;
// The ground plane is seen at a slant: depth shrinks on the screen.
constexpr float kSlant = 0.8f;

// The unit's own axes on the screen, where y grows downwards. Painters place a part by adding
// multiples of these axes to the middle, so one drawing serves all directions.
struct Frame
{
    // Not a unit vector on the screen: its y part is already shrunk by kSlant, so lengths along it
    // shorten when the unit faces up or down.
    float fx, fy; // facing on the screen
    float sx, sy; // to the unit's right
    float cx, cy; // middle of the body
    float swing;  // -1 .. 1, the feet's stride
};

// Direction 0 gives 1.5 * 11.25 = 16.9 degrees, so the unit faces down the screen and slightly
// right; each further direction adds 45 degrees. Direction 2 gives 106.9 degrees, facing right and
// slightly up.
Frame FrameOf(int direction, int step)
{
    // The middle of the 32-step directions 4d .. 4d + 3, measured from +y towards +x.
    const float angle = (static_cast<float>(direction) * 4.0f + 1.5f) * (2.0f * kPi / 32.0f);
    Frame f{};
    f.fx = std::sin(angle);
    f.fy = std::cos(angle) * kSlant;
    // The facing (sin, cos) turned by a quarter on the ground, and only then slanted. Slanting
    // before turning would skew the boxes. A unit facing straight down has its right side at the
    // screen's left.
    f.sx = -std::cos(angle);
    f.sy = std::sin(angle) * kSlant;
    f.cx = static_cast<float>(kUnitFootX);
    // The body's middle floats 6 pixels above the foot point, which is the point the saved
    // pictures are anchored to.
    f.cy = static_cast<float>(kUnitFootY) - 6.0f;
    // Steps 0, 1, 2, 3 give 0, 1, 0, -1, so a walk repeats every four steps and passes through the
    // level stance twice.
    f.swing = std::sin(static_cast<float>(step) * kPi / 2.0f);
    return f;
}

// A closed outline of 24 points, 15 degrees apart. Its axes stay level with the screen, so unlike
// Box it does not turn with the unit.
std::vector<Point> Ellipse(float cx, float cy, float rx, float ry)
{
    std::vector<Point> points;
    for (int i = 0; i < 24; ++i) {
        const float a = static_cast<float>(i) * 2.0f * kPi / 24.0f;
        points.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return points;
}

// A box turned with the frame: half length along the facing, half width across it.
std::vector<Point> Box(const Frame& f, float ox, float oy, float halfLength, float halfWidth)
{
    std::vector<Point> points;
    // The corners run round the edge: front right, front left, back left, back right. Any order
    // that jumps across the box would make the polygon cross itself.
    for (const auto& [a, b] : {std::pair{1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}, {-1.0f, 1.0f}})
        points.push_back({ox + f.fx * a * halfLength + f.sx * b * halfWidth,
                          oy + f.fy * a * halfLength + f.sy * b * halfWidth});
    return points;
}

// Shading: the dark rim, the body colour, then a light patch towards the upper left.
void ShadedDisc(Canvas& c, float x, float y, float r, const UnitLook& look)
{
    // Each disc leaves part of the one below visible: with r = 7.5 the body disc has radius 6.3,
    // which leaves a rim of 1.2, and the light patch has radius 3.4.
    c.disc(x, y, r, look.dark);
    c.disc(x, y, r - 1.2f, look.body);
    c.disc(x - r * 0.3f, y - r * 0.35f, r * 0.45f, Mix(look.body, Rgb(255, 255, 255), 0.35f));
}

void DrawFeet(Canvas& c, const Frame& f, const UnitLook& look)
{
    const uint32_t foot = Mix(look.dark, Rgb(0, 0, 0), 0.3f);
    for (const float side : {-1.0f, 1.0f}) {
        // Multiplying by the side puts the feet in opposite phase: at swing 1 the right foot is 3
        // pixels ahead and the left one 3 behind.
        const float stride = 3.0f * f.swing * side;
        c.disc(f.cx + f.sx * side * 4.0f + f.fx * stride, f.cy + 5.0f + f.sy * side * 4.0f + f.fy * stride, 2.6f,
               foot);
    }
}

void DrawFighter(Canvas& c, const Frame& f, const UnitLook& look, UnitLayer layer)
{
    // The party layer is a picture of its own holding just the white mark, so the painter returns
    // before drawing any body part. The other painters do the same.
    if (layer == UnitLayer::Party) {
        // A band over the shoulders, behind the head.
        c.polygon(Box(f, f.cx - f.fx * 2.5f, f.cy - f.fy * 2.5f, 2.0f, 6.5f), Rgb(255, 255, 255));
        return;
    }
    // True for directions 2 to 5. The gun is then drawn before the body, which hides its near end;
    // otherwise it comes last and lies over the body.
    const bool facingAway = f.fy < 0.0f;
    const auto gun = [&] {
        c.line(f.cx + f.sx * 3.0f, f.cy + f.sy * 3.0f, f.cx + f.sx * 3.0f + f.fx * 13.0f,
               f.cy + f.sy * 3.0f + f.fy * 13.0f - 1.0f, 2.4f, Rgb(40, 40, 44));
    };
    DrawFeet(c, f, look);
    if (facingAway)
        gun();
    ShadedDisc(c, f.cx, f.cy, 7.5f, look);
    ShadedDisc(c, f.cx + f.fx * 1.5f, f.cy + f.fy * 1.5f - 4.0f, 4.2f, look);
    // The visor shows the way the head turns.
    if (!facingAway)
        c.disc(f.cx + f.fx * 3.5f, f.cy + f.fy * 3.5f - 4.0f, 1.6f, Rgb(230, 240, 255));
    if (!facingAway)
        gun();
}

void DrawWorker(Canvas& c, const Frame& f, const UnitLook& look, UnitLayer layer)
{
    if (layer == UnitLayer::Party) {
        c.polygon(Box(f, f.cx - f.fx * 1.0f, f.cy - f.fy * 1.0f - 3.0f, 1.8f, 5.5f), Rgb(255, 255, 255));
        return;
    }
    // Two tracks whose links move as it drives.
    for (const float side : {-1.0f, 1.0f}) {
        const float ox = f.cx + f.sx * side * 6.0f, oy = f.cy + 3.0f + f.sy * side * 6.0f;
        c.polygon(Box(f, ox, oy, 8.0f, 2.6f), look.dark);
        for (int k = -1; k <= 1; ++k) {
            // The links shift by at most 1.5 from -5, 0 and 5, so they reach 6.5 at the furthest
            // and stay on the track, whose half length is 8.
            const float along = static_cast<float>(k) * 5.0f + f.swing * 1.5f;
            c.disc(ox + f.fx * along, oy + f.fy * along, 1.0f, Mix(look.dark, Rgb(200, 200, 200), 0.35f));
        }
    }
    c.polygon(Box(f, f.cx, f.cy, 7.0f, 5.5f), look.dark);
    c.polygon(Box(f, f.cx, f.cy - 1.0f, 6.0f, 4.5f), look.body);
    c.polygon(Box(f, f.cx - f.fx * 1.5f - 1.0f, f.cy - f.fy * 1.5f - 3.0f, 3.0f, 2.5f),
              Mix(look.body, Rgb(255, 255, 255), 0.35f));
    // The tool arm reaches forward.
    c.line(f.cx + f.fx * 5.0f, f.cy + f.fy * 5.0f - 2.0f, f.cx + f.fx * 11.0f, f.cy + f.fy * 11.0f - 2.0f, 2.0f,
           Rgb(220, 140, 40));
    c.disc(f.cx + f.fx * 11.0f, f.cy + f.fy * 11.0f - 2.0f, 1.8f, Rgb(240, 170, 60));
}

// A gun carriage on two wheels whose spokes turn as it rolls. Deploying (0 rolling, 1 deployed) it
// lowers a base plate, spreads two legs behind it and raises and runs out its barrel.
void DrawArtillery(Canvas& c, const Frame& f, const UnitLook& look, UnitLayer layer, float deploy)
{
    // Halfway through deploying the barrel reaches 12.5 and its muzzle is lifted by 4; fully
    // deployed it is 16 and 7. The lift is subtracted below because y grows downwards.
    const float barrel = 9.0f + 7.0f * deploy, lift = 1.0f + 6.0f * deploy;
    if (layer == UnitLayer::Party) {
        c.polygon(Box(f, f.cx - f.fx * 3.0f, f.cy - f.fy * 3.0f - 2.0f, 1.8f, 5.0f), Rgb(255, 255, 255));
        return;
    }
    // Without this test the rolling gun would show short legs, as their reach starts at 4 and not
    // at 0. Plate and legs come first so that wheels and hull cover them.
    if (deploy > 0.0f) {
        c.disc(f.cx, f.cy + 2.0f, 9.0f * deploy, Mix(look.dark, Rgb(0, 0, 0), 0.4f));
        for (const float side : {-1.0f, 1.0f}) {
            const float reach = 4.0f + 9.0f * deploy;
            c.line(f.cx - f.fx * 3.0f, f.cy - f.fy * 3.0f + 2.0f,
                   f.cx - f.fx * reach + f.sx * side * reach * 0.8f,
                   f.cy - f.fy * reach + f.sy * side * reach * 0.8f + 2.0f, 2.0f, look.dark);
        }
    }
    for (const float side : {-1.0f, 1.0f}) {
        const float wx = f.cx + f.sx * side * 7.0f, wy = f.cy + 3.0f + f.sy * side * 7.0f;
        c.disc(wx, wy, 4.0f, look.dark);
        const float a = f.swing * 0.8f;
        c.line(wx - std::cos(a) * 3.0f, wy - std::sin(a) * 3.0f, wx + std::cos(a) * 3.0f,
               wy + std::sin(a) * 3.0f, 1.2f, Mix(look.dark, Rgb(220, 220, 220), 0.4f));
    }
    c.polygon(Box(f, f.cx, f.cy, 6.0f, 5.0f), look.dark);
    c.polygon(Box(f, f.cx, f.cy - 1.0f, 5.0f, 4.0f), look.body);
    c.line(f.cx + f.fx * 2.0f, f.cy + f.fy * 2.0f - 3.0f, f.cx + f.fx * barrel,
           f.cy + f.fy * barrel - 3.0f - lift, 3.0f, Rgb(48, 46, 44));
    c.disc(f.cx - f.fx * 1.0f, f.cy - f.fy * 1.0f - 3.0f, 2.5f, Mix(look.body, Rgb(255, 255, 255), 0.35f));
}

// A sac on the ground that swells and shrinks; its mouth and veins face the direction.
void DrawPod(Canvas& c, const Frame& f, const UnitLook& look, UnitLayer layer)
{
    // The swing drives the swelling: the radius runs from 7.2 to 8.8.
    const float r = 8.0f + 0.8f * f.swing;
    const float cy = f.cy + 1.0f;
    if (layer == UnitLayer::Party) {
        c.polygon(Ellipse(f.cx - f.fx * 3.0f, cy - f.fy * 3.0f - 3.0f, 2.6f, 1.8f), Rgb(255, 255, 255));
        return;
    }
    c.polygon(Ellipse(f.cx, cy, r, r * 0.8f), look.dark);
    c.polygon(Ellipse(f.cx, cy - 0.8f, r - 1.2f, r * 0.8f - 1.2f), look.body);
    c.disc(f.cx - r * 0.35f, cy - r * 0.35f, r * 0.3f, Mix(look.body, Rgb(255, 255, 255), 0.3f));
    for (const float side : {-1.0f, 1.0f})
        c.line(f.cx + f.fx * 2.0f, cy + f.fy * 2.0f, f.cx + f.fx * 6.0f + f.sx * side * 3.5f,
               cy + f.fy * 6.0f + f.sy * side * 3.5f, 1.0f, look.dark);
    // The mouth is placed from the current radius, so it moves out and widens as the sac swells.
    c.disc(f.cx + f.fx * (r - 2.5f), cy + f.fy * (r - 2.5f), 1.8f + 0.4f * f.swing, Rgb(60, 10, 20));
}

// An iron ring with teeth around a plate; the teeth turn with the direction and snap in and out.
void DrawSnare(Canvas& c, const Frame& f, const UnitLook& look, UnitLayer layer)
{
    const float cy = f.cy + 2.0f;
    if (layer == UnitLayer::Party) {
        c.polygon(Ellipse(f.cx, cy, 2.6f, 2.0f), Rgb(255, 255, 255));
        return;
    }
    c.polygon(Ellipse(f.cx, cy, 11.0f, 8.0f), look.dark);
    c.polygon(Ellipse(f.cx, cy, 9.0f, 6.4f), look.body);
    c.polygon(Ellipse(f.cx, cy, 5.0f, 3.6f), look.dark);
    // Dividing by kSlant undoes the shrinking from FrameOf and recovers the true ground angle. The
    // slant is applied again when the teeth are placed; using the shrunk value here would turn
    // them away from the facing.
    const float turn = std::atan2(f.fx, f.fy / kSlant);
    for (int k = 0; k < 6; ++k) {
        const float a = turn + static_cast<float>(k) * 2.0f * kPi / 6.0f;
        // Just the inner ends move, between 4.5 and 6.5 from the middle; the outer ends stay fixed
        // slightly beyond the ring.
        const float inner = 5.5f + 1.0f * f.swing, outer = 11.5f;
        c.line(f.cx + std::sin(a) * inner, cy + std::cos(a) * inner * kSlant, f.cx + std::sin(a) * outer,
               cy + std::cos(a) * outer * kSlant, 1.6f, Mix(look.body, Rgb(255, 255, 255), 0.25f));
    }
    // Six teeth look the same after half a turn, so this dot is what tells direction 0 from
    // direction 4.
    c.disc(f.cx + f.fx * 8.0f, cy + f.fy * 8.0f, 1.6f, Rgb(200, 60, 40));
}

// A long hull on three pairs of wheels that turn as it drives, the cab in front and the cargo bay's
// hatch behind it.
void DrawTransporter(Canvas& c, const Frame& f, const UnitLook& look, UnitLayer layer)
{
    if (layer == UnitLayer::Party) {
        c.polygon(Box(f, f.cx - f.fx * 2.0f, f.cy - f.fy * 2.0f - 3.0f, 1.8f, 6.0f), Rgb(255, 255, 255));
        return;
    }
    for (const float side : {-1.0f, 1.0f})
        for (int k = -1; k <= 1; ++k) {
            const float along = static_cast<float>(k) * 7.0f;
            const float wx = f.cx + f.sx * side * 7.5f + f.fx * along,
                        wy = f.cy + 3.0f + f.sy * side * 7.5f + f.fy * along;
            c.disc(wx, wy, 2.8f, look.dark);
            // Adding k sets the spokes of neighbouring axles one radian apart, so the three wheels
            // of a side do not look alike.
            const float a = f.swing * 0.8f + static_cast<float>(k);
            c.line(wx - std::cos(a) * 2.0f, wy - std::sin(a) * 2.0f, wx + std::cos(a) * 2.0f,
                   wy + std::sin(a) * 2.0f, 1.0f, Mix(look.dark, Rgb(220, 220, 220), 0.4f));
        }
    c.polygon(Box(f, f.cx, f.cy, 12.0f, 7.0f), look.dark);
    c.polygon(Box(f, f.cx, f.cy - 1.0f, 11.0f, 6.0f), look.body);
    // The hatch covers -8 to 2 along the hull and the cab 5 to 10, so the two never overlap.
    c.polygon(Box(f, f.cx - f.fx * 3.0f, f.cy - f.fy * 3.0f - 2.0f, 5.0f, 4.0f),
              Mix(look.body, look.dark, 0.5f));
    c.polygon(Box(f, f.cx + f.fx * 7.5f, f.cy + f.fy * 7.5f - 2.0f, 2.5f, 5.0f),
              Mix(look.body, Rgb(255, 255, 255), 0.35f));
}

Canvas Picture(const UnitLook& look, UnitLayer layer, const Frame& f, float deploy)
{
    Canvas c(kUnitPictureSize, kUnitPictureSize);
    if (layer == UnitLayer::Shadow) {
        // The shadow depends on neither direction nor step. A fully deployed gun and a transporter
        // both get 1.4, an ellipse of radii 14 and 7.
        const float spread = (1.0f + 0.4f * deploy) * (look.shape == UnitShape::Transporter ? 1.4f : 1.0f);
        c.polygon(Ellipse(f.cx, static_cast<float>(kUnitFootY) - 1.0f, 10.0f * spread, 5.0f * spread),
                  Argb(255, 0, 0, 0));
        return c;
    }
    if (look.shape == UnitShape::Fighter)
        DrawFighter(c, f, look, layer);
    else if (look.shape == UnitShape::Artillery)
        DrawArtillery(c, f, look, layer, deploy);
    else if (look.shape == UnitShape::Pod)
        DrawPod(c, f, look, layer);
    else if (look.shape == UnitShape::Snare)
        DrawSnare(c, f, look, layer);
    else if (look.shape == UnitShape::Transporter)
        DrawTransporter(c, f, look, layer);
    else
        DrawWorker(c, f, look, layer);
    return c;
}

// The first set opens a level below the current chunk and later sets are added beside it, so
// `first` must be true for exactly one call. The pictures go one level deeper in the same way. The
// list must hold at least one frame, because the final step up leaves the level that the first
// picture opened.
bool SaveSet(km::CChunkFile& file, const std::string& name, bool first, const std::vector<Canvas>& frames)
{
    if (!(first ? file.addSubChunk(name.c_str()) : file.addChunk(name.c_str())))
        return false;
    for (size_t i = 0; i < frames.size(); ++i) {
        char img[32];
        std::snprintf(img, sizeof img, "img%02d", static_cast<int>(i));
        // The negated foot position makes the foot point the picture's origin. The temporary image
        // lives until the save call has returned, so passing its raw pointer is valid.
        if (!(i == 0 ? file.addSubChunk(img) : file.addChunk(img)) ||
            !CTGAUtilityChunkFile::save(ToPureGfx(frames[i], -kUnitFootX, -kUnitFootY).get(), file))
            return false;
    }
    return file.gotoParentChunk();
}

} // namespace

Canvas UnitFrame(const UnitLook& look, UnitLayer layer, int direction, int step)
{
    // Deployment 0 means rolling. Of the painters, just the artillery's takes this value; the
    // shadow uses it too.
    return Picture(look, layer, FrameOf(direction, step), 0.0f);
}

Canvas DeployFrame(const UnitLook& look, UnitLayer layer, int direction, int frame)
{
    // Spreads the frames evenly from 0 to 1: with five frames, frame 2 gives 0.5 and frame 4 gives
    // 1. A single frame counts as fully deployed, which also avoids dividing by zero.
    const float deploy =
        look.deployFrames > 1 ? static_cast<float>(frame) / static_cast<float>(look.deployFrames - 1) : 1.0f;
    // Step 0 keeps the wheels still, so with several frames, frame 0 equals the walking picture of
    // step 0 and the two sets join without a jump.
    return Picture(look, layer, FrameOf(direction, 0), deploy);
}

bool WriteDemoUnits(const std::string& demoDir, std::string* error)
{
    return WriteChunkFileAtomically(demoDir + "/GFX/DemoUnits.tgc", error, [](km::CChunkFile& file) {
        if (!file.addChunk("[TGAs]"))
            return false;
        // Lives outside the loop over the looks, since it marks the first set of the whole file
        // and not of each look.
        bool first = true;
        for (const UnitLook& look : UnitLooks()) {
            const std::pair<const char*, UnitLayer> layers[] = {
                {"_shadow", UnitLayer::Shadow}, {"_body", UnitLayer::Body}, {"_party", UnitLayer::Party}};
            for (const auto& [suffix, layer] : layers) {
                std::vector<Canvas> frames;
                // Directions are the outer loop, so a picture's number is d * kUnitWalkSteps + s.
                // Readers of the sets depend on this order.
                for (int d = 0; d < kUnitDirections; ++d)
                    for (int s = 0; s < kUnitWalkSteps; ++s)
                        frames.push_back(UnitFrame(look, layer, d, s));
                if (!SaveSet(file, std::string(look.setPrefix) + suffix, first, frames))
                    return false;
                first = false;
            }
            // Skipping here also keeps SaveSet from getting an empty list of frames.
            if (look.deployFrames <= 0)
                continue;
            const std::pair<const char*, UnitLayer> deployLayers[] = {
                {"_dshadow", UnitLayer::Shadow}, {"_deploy", UnitLayer::Body}, {"_dparty", UnitLayer::Party}};
            for (const auto& [suffix, layer] : deployLayers) {
                std::vector<Canvas> frames;
                for (int d = 0; d < kUnitDirections; ++d)
                    for (int s = 0; s < look.deployFrames; ++s)
                        frames.push_back(DeployFrame(look, layer, d, s));
                // Always false: this look's three walking sets are already in the file.
                if (!SaveSet(file, std::string(look.setPrefix) + suffix, false, frames))
                    return false;
            }
        }
        return true;
    });
}

} // namespace demo
