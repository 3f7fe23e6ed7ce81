// The demo installation's effect pictures: the 3D shape sets of sparks, smoke, rings, shock waves
// and tracers ("GFX/Effects.g3d", loaded by name at start-up), the explosions' frame lists
// ("GFX/Effects.tgc") and the numbered images of trail puffs and little missiles
// ("GFX/EFFECTS.MTU", bound to their slots by "DynGFX.ini").
#pragma once
#include "tools/DemoCanvas.h"

#include <string>
#include <vector>

namespace demo {

// One frame of a shape set: a textured square turned by angle degrees, its middle at (x, y) and
// its half sides (along x and y before the turn) in tenths of a pixel.
struct EffectQuad
{
    float x = 0, y = 0;
    float halfWidth = 0, halfHeight = 0;
    float angle = 0;
};

struct EffectShapeSet
{
    const char* name;
    const char* texture;
    std::vector<EffectQuad> frames;
};
// The sets of "GFX/Effects.g3d" in file order.
const std::vector<EffectShapeSet>& EffectShapeSets();

struct EffectFrameList
{
    const char* name;
    std::vector<Canvas> frames;
};
// "WAD_BigExplosion" and "WAD_LittleExplosion": a fireball growing, burning out and smoking.
const std::vector<EffectFrameList>& ExplosionFrameLists();

// The images of "GFX/EFFECTS.MTU": six trail puffs ("PUFF0000.tga" ...) and a little missile in 32
// directions ("MISL0000.tga" ...), each centred on its point.
constexpr int kTrailPuffFrames = 6;
constexpr int kMissileDirections = 32;
Canvas TrailPuff(int frame);
Canvas LittleMissile(int direction);

// Writes the three files.
bool WriteEffectArt(const std::string& demoDir, std::string* error);

} // namespace demo
