// Drawing the demo's effect pictures: soft white textures that the effects tint, square frames that
// grow, turn and move, explosion frames and the small numbered images of trails and missiles.
#include "tools/DemoEffectArt.h"

#include "gfx/MtuArchive.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace demo {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kTextureSize = 32;
const uint32_t kWhite = Rgb(255, 255, 255);

// The textures by name: white unless they have colours of their own, their shape in the alpha map
// (a grey picture beside them).
struct EffectTexture
{
    const char* name;
    float (*coverage)(float dx, float dy); // -1..1 across the picture
    uint32_t (*colour)(float dx, float dy) = nullptr; // null: white, for the effects to tint
    int size = kTextureSize;
};

float SoftDisc(float dx, float dy)
{
    const float r = std::sqrt(dx * dx + dy * dy);
    return std::clamp(1.0f - r, 0.0f, 1.0f);
}

float Puff(float dx, float dy)
{
    // A soft disc with a lumpy rim, so a turning puff shows that it turns.
    const float r = std::sqrt(dx * dx + dy * dy);
    const float a = std::atan2(dy, dx);
    const float rim = 0.8f + 0.12f * std::sin(3.0f * a) + 0.06f * std::sin(7.0f * a + 1.0f);
    return std::clamp((rim - r) / 0.35f, 0.0f, 1.0f) * 0.9f;
}

float Streak(float dx, float dy)
{
    // Bright along the middle line, fading to the ends.
    return std::clamp(1.0f - std::abs(dx) * 1.6f, 0.0f, 1.0f) * std::clamp(1.2f - std::abs(dy), 0.0f, 1.0f);
}

float Ring(float dx, float dy)
{
    const float r = std::sqrt(dx * dx + dy * dy);
    return std::clamp(1.0f - std::abs(r - 0.8f) / 0.18f, 0.0f, 1.0f);
}

float Solid(float, float)
{
    return 1.0f;
}

// Lumps across a fireball, about -1..1.
float FireLumps(float dx, float dy)
{
    return 0.5f * std::sin(7.0f * dx + 3.0f * dy) + 0.3f * std::sin(-5.0f * dx + 9.0f * dy + 1.0f) +
           0.2f * std::sin(13.0f * dx - 11.0f * dy + 2.0f);
}

float FireballShape(float dx, float dy)
{
    // A ball with a billowing rim.
    const float r = std::sqrt(dx * dx + dy * dy);
    const float a = std::atan2(dy, dx);
    const float rim = 0.82f + 0.06f * std::sin(5.0f * a) + 0.05f * std::sin(11.0f * a + 2.0f);
    return std::clamp((rim - r) / 0.3f, 0.0f, 1.0f);
}

uint32_t FireballColour(float dx, float dy)
{
    // Hot and pale in the middle, through yellow and orange to a dark red rim, in lumps.
    const float r = std::sqrt(dx * dx + dy * dy);
    const float heat = std::clamp(1.0f - r + 0.18f * FireLumps(dx, dy), 0.0f, 1.0f);
    const uint32_t rim = Rgb(110, 36, 16), orange = Rgb(235, 110, 30), yellow = Rgb(255, 200, 70),
                   core = Rgb(255, 246, 210);
    if (heat < 0.3f)
        return Mix(rim, orange, heat / 0.3f);
    if (heat < 0.6f)
        return Mix(orange, yellow, (heat - 0.3f) / 0.3f);
    return Mix(yellow, core, std::min((heat - 0.6f) / 0.3f, 1.0f));
}

const EffectTexture kTextures[] = {
    {"fx_disc", SoftDisc},
    {"fx_puff", Puff},
    {"fx_streak", Streak},
    {"fx_ring", Ring},
    {"fx_square", Solid},
    {"fx_fireball", FireballShape, FireballColour, 64},
};

// The texture's picture: its colours, or white.
Canvas TextureColours(const EffectTexture& t)
{
    Canvas c(t.size, t.size, kWhite);
    if (!t.colour)
        return c;
    const float half = static_cast<float>(t.size) / 2.0f;
    for (int y = 0; y < t.size; ++y)
        for (int x = 0; x < t.size; ++x)
            c.set(x, y,
                  t.colour((static_cast<float>(x) + 0.5f - half) / half, (static_cast<float>(y) + 0.5f - half) / half));
    return c;
}

Canvas AlphaMap(const EffectTexture& t)
{
    Canvas c(t.size, t.size, Rgb(0, 0, 0));
    const float half = static_cast<float>(t.size) / 2.0f;
    for (int y = 0; y < t.size; ++y)
        for (int x = 0; x < t.size; ++x) {
            const float v = t.coverage((static_cast<float>(x) + 0.5f - half) / half,
                                       (static_cast<float>(y) + 0.5f - half) / half);
            const auto g = static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
            c.set(x, y, Rgb(g, g, g));
        }
    return c;
}

EffectQuad Quad(float x, float y, float halfWidth, float halfHeight, float angle = 0)
{
    return {x, y, halfWidth, halfHeight, angle};
}

// 32 frames of a puff growing from r0 to r1 (tenths of a pixel) while it turns by turn degrees a
// frame.
std::vector<EffectQuad> SmokeFrames(float r0, float r1, float turn)
{
    std::vector<EffectQuad> frames;
    for (int k = 0; k < 32; ++k) {
        const float r = r0 + (r1 - r0) * static_cast<float>(k) / 31.0f;
        frames.push_back(Quad(0, 0, r, r, turn * static_cast<float>(k)));
    }
    return frames;
}

std::vector<EffectQuad> SparkFrames()
{
    // A short streak flying out along the set's axis, shrinking as it goes.
    std::vector<EffectQuad> frames;
    for (int k = 0; k < 10; ++k) {
        const float f = static_cast<float>(k);
        frames.push_back(Quad(0, 40.0f + 35.0f * f, 12.0f, 50.0f - 3.5f * f));
    }
    return frames;
}

// A building's fireball: 16 frames growing from 25 to 65 pixels across half its side, turning,
// its middle lifted by 0.4 of its size so it swells up from the ground.
std::vector<EffectQuad> BuildingExplosionFrames()
{
    std::vector<EffectQuad> frames;
    for (int k = 0; k < 16; ++k) {
        const float r = 250.0f + 400.0f * static_cast<float>(k) / 15.0f;
        frames.push_back(Quad(0, 0.4f * r, r, r, 5.0f * static_cast<float>(k)));
    }
    return frames;
}

std::vector<EffectQuad> ShockwaveFrames()
{
    std::vector<EffectQuad> frames;
    for (int k = 0; k <= 32; ++k) {
        const float r = 30.0f + 320.0f * static_cast<float>(k) / 32.0f;
        frames.push_back(Quad(0, 0, r, r / 2.0f));
    }
    return frames;
}

// The four corners of a frame, turned about its middle.
void Corners(const EffectQuad& q, float out[4][2])
{
    const float c = std::cos(q.angle * kPi / 180.0f), s = std::sin(q.angle * kPi / 180.0f);
    const float sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        const float x = sx[i] * q.halfWidth, y = sy[i] * q.halfHeight;
        out[i][0] = q.x + x * c - y * s;
        out[i][1] = q.y + x * s + y * c;
    }
}

// A "[frame]": four corners and two faces over them, with the texture's corners.
bool WriteFrame(km::CChunkFile& file, bool first, const EffectQuad& q)
{
    namespace b = km::bytes;
    float corner[4][2];
    Corners(q, corner);
    std::vector<uint8_t> vertices(2 + 4 + 4 * 12, 0);
    b::putI32(vertices.data() + 2, 4);
    for (int i = 0; i < 4; ++i) {
        b::putF32(vertices.data() + 6 + 12 * i, corner[i][0]);
        b::putF32(vertices.data() + 10 + 12 * i, corner[i][1]);
    }
    static const float kU[4] = {0, 1, 1, 0}, kV[4] = {0, 0, 1, 1};
    const int faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    std::vector<uint8_t> faceBytes(2 + 4 + 2 * 48, 0);
    b::putI32(faceBytes.data() + 2, 2);
    for (int f = 0; f < 2; ++f) {
        uint8_t* p = faceBytes.data() + 6 + 48 * f;
        for (int i = 0; i < 3; ++i) {
            b::putI32(p + 4 * i, faces[f][i]);
            b::putF32(p + 12 + 8 * i, kU[faces[f][i]]);
            b::putF32(p + 16 + 8 * i, kV[faces[f][i]]);
        }
    }
    return (first ? file.addSubChunk("[frame]") : file.addChunk("[frame]")) &&
           file.addSubChunk("[vertices]") &&
           file.writeChunkData(vertices.data(), static_cast<int32_t>(vertices.size())) &&
           file.addChunk("[faces]") &&
           file.writeChunkData(faceBytes.data(), static_cast<int32_t>(faceBytes.size())) &&
           file.gotoParentChunk();
}

bool WriteShapeSet(km::CChunkFile& file, bool first, const EffectShapeSet& set)
{
    std::vector<uint8_t> head(2 + 4 + 4 + 256, 0);
    const std::string texture = set.texture;
    std::copy(texture.begin(), texture.end(), head.begin() + 10);
    if (!(first ? file.addSubChunk(set.name) : file.addChunk(set.name)) ||
        !file.writeChunkData(head.data(), static_cast<int32_t>(head.size())))
        return false;
    for (size_t k = 0; k < set.frames.size(); ++k)
        if (!WriteFrame(file, k == 0, set.frames[k]))
            return false;
    return set.frames.empty() || file.gotoParentChunk();
}

bool WriteTextures(km::CChunkFile& file)
{
    bool first = true;
    for (const EffectTexture& t : kTextures) {
        const std::string alpha = std::string(t.name) + "/a";
        if (!(first ? file.addSubChunk(t.name) : file.addChunk(t.name)) ||
            !CTGAUtilityChunkFile::save(ToPureGfx(TextureColours(t)).get(), file) ||
            !file.addChunk(alpha.c_str()) || !CTGAUtilityChunkFile::save(ToPureGfx(AlphaMap(t)).get(), file))
            return false;
        first = false;
    }
    return file.gotoParentChunk();
}

// Frame k of n of an explosion of the size: a white core, a yellow-orange ball, then dark smoke.
Canvas ExplosionFrame(int size, int k, int n)
{
    Canvas c(size, size);
    const float t = static_cast<float>(k) / static_cast<float>(n - 1);
    const float mid = static_cast<float>(size) / 2.0f;
    const float r = mid * (0.35f + 0.6f * std::sqrt(t));
    Noise noise(static_cast<uint32_t>(size * 97 + k));
    const uint32_t outer = Mix(Rgb(255, 150, 30), Rgb(70, 60, 56), std::clamp(t * 1.4f - 0.2f, 0.0f, 1.0f));
    const uint32_t inner = Mix(Rgb(255, 250, 210), Rgb(200, 90, 20), std::clamp(t * 1.6f, 0.0f, 1.0f));
    c.disc(mid, mid, r, outer);
    for (int i = 0; i < 9; ++i) {
        const float a = static_cast<float>(i) * 2.0f * kPi / 9.0f + noise.signedUnit();
        c.disc(mid + std::cos(a) * r * 0.55f, mid + std::sin(a) * r * 0.55f,
               r * (0.35f + 0.1f * noise.signedUnit()), Mix(outer, inner, 0.3f));
    }
    if (t < 0.8f)
        c.disc(mid, mid, r * (0.6f - 0.6f * t), inner);
    return c;
}

std::vector<Canvas> ExplosionFrames(int size, int n)
{
    std::vector<Canvas> frames;
    for (int k = 0; k < n; ++k)
        frames.push_back(ExplosionFrame(size, k, n));
    return frames;
}

bool WriteMtu(const std::string& path, std::string* error)
{
    std::vector<MtuEntrySource> entries;
    char name[32];
    for (int k = 0; k < kTrailPuffFrames; ++k) {
        std::snprintf(name, sizeof name, "PUFF%04d.tga", k);
        entries.push_back({name, ToTgaFile(TrailPuff(k), -8, -8)});
    }
    for (int d = 0; d < kMissileDirections; ++d) {
        std::snprintf(name, sizeof name, "MISL%04d.tga", d);
        entries.push_back({name, ToTgaFile(LittleMissile(d), -8, -8)});
    }
    if (!MakeParentFolders(path, error))
        return false;
    std::string reason;
    if (WriteMtuArchive(path, entries, &reason))
        return true;
    if (error)
        *error = "cannot write '" + path + "': " + reason;
    return false;
}

} // namespace

const std::vector<EffectShapeSet>& EffectShapeSets()
{
    static const std::vector<EffectShapeSet> sets = {
        // Ten tenths of a pixel square: the explosions scale it to their size.
        {"Gen_rect10x10", "fx_square", {Quad(0, 0, 5, 5)}},
        {"G3D_spark", "fx_streak", SparkFrames()},
        // One pixel across: the rings and the link lines' ends scale it.
        {"Gen_WhiteCircle_Smooth", "fx_disc", {Quad(0, 0, 10, 10)}},
        {"Gen_SmokeTurning1", "fx_puff", SmokeFrames(100, 260, 6)},
        {"Gen_SmokeTurning2", "fx_puff", SmokeFrames(100, 260, -6)},
        {"Gen_SmokeTurning3", "fx_puff", SmokeFrames(80, 300, 11)},
        {"Gen_SmokeStatic", "fx_puff", SmokeFrames(90, 220, 0)},
        {"Gen_BurnParticle", "fx_disc", SmokeFrames(80, 30, 0)},
        {"fx_shockwave01", "fx_ring", ShockwaveFrames()},
        {"G3D_TracerBullets", "fx_streak", {Quad(0, 0, 12, 120)}},
        // The section of the buildings' death explosion's effect type row.
        {"fx_buildingexplosion", "fx_fireball", BuildingExplosionFrames()},
    };
    return sets;
}

const std::vector<EffectFrameList>& ExplosionFrameLists()
{
    static const std::vector<EffectFrameList> lists = {
        {"WAD_BigExplosion", ExplosionFrames(64, 16)},
        {"WAD_LittleExplosion", ExplosionFrames(32, 12)},
    };
    return lists;
}

Canvas TrailPuff(int frame)
{
    Canvas c(16, 16);
    const float t = static_cast<float>(frame) / static_cast<float>(kTrailPuffFrames - 1);
    const uint32_t grey = Mix(Rgb(150, 150, 150), Rgb(90, 90, 90), t);
    c.disc(8, 8, 3.0f + 3.5f * t, grey);
    c.disc(7, 7, 1.5f + 2.0f * t, Mix(grey, kWhite, 0.25f));
    return c;
}

Canvas LittleMissile(int direction)
{
    // Direction d points along 360 / 32 * d degrees from +y towards +x, as the missile flies.
    Canvas c(16, 16);
    const float a = static_cast<float>(direction) * 2.0f * kPi / static_cast<float>(kMissileDirections);
    const float fx = std::sin(a), fy = std::cos(a) * 0.8f;
    c.line(8 - fx * 5, 8 - fy * 5, 8 + fx * 5, 8 + fy * 5, 2.6f, Rgb(200, 204, 210));
    c.disc(8 + fx * 5, 8 + fy * 5, 1.4f, Rgb(220, 60, 40));
    c.disc(8 - fx * 6, 8 - fy * 6, 1.6f, Rgb(255, 200, 80));
    return c;
}

bool WriteEffectArt(const std::string& demoDir, std::string* error)
{
    const bool meshes =
        WriteChunkFileAtomically(demoDir + "/GFX/Effects.g3d", error, [](km::CChunkFile& file) {
            if (!file.addChunk("[meshes]"))
                return false;
            bool first = true;
            for (const EffectShapeSet& set : EffectShapeSets()) {
                if (!WriteShapeSet(file, first, set))
                    return false;
                first = false;
            }
            return file.gotoParentChunk() && file.addChunk("[textures]") && WriteTextures(file);
        });
    if (!meshes)
        return false;
    const bool frames =
        WriteChunkFileAtomically(demoDir + "/GFX/Effects.tgc", error, [](km::CChunkFile& file) {
            if (!file.addChunk("[TGAs]"))
                return false;
            bool first = true;
            for (const EffectFrameList& list : ExplosionFrameLists()) {
                if (!(first ? file.addSubChunk(list.name) : file.addChunk(list.name)) ||
                    !SaveImageFrames(file, list.frames))
                    return false;
                first = false;
            }
            return true;
        });
    return frames && WriteMtu(demoDir + "/GFX/EFFECTS.MTU", error);
}

} // namespace demo
