// The demo's unit and map prop pictures: per type a shadow, a body and a party-colour layer in eight
// directions, four walking steps each, in the sprite file "GFX/DemoUnits.tgc" that the type rows
// of the item data base name (columns 160, 162 and the draw column 242); a type that deploys also
// has the three layers of its deployment, frame by frame (draw column 243).
#pragma once
#include "tools/DemoCanvas.h"

#include <string>
#include <vector>

namespace demo {

// What a unit is drawn as.
enum class UnitShape { Worker, Fighter, Artillery, Pod, Snare, Transporter };

struct UnitLook
{
    const char* setPrefix; // the sections are "<prefix>_shadow", "<prefix>_body" and "<prefix>_party"
    UnitShape shape;
    uint32_t body;
    uint32_t dark;
    // Frames of the deployment in each direction, 0 for a type that does not deploy; the sections
    // are "<prefix>_dshadow", "<prefix>_deploy" and "<prefix>_dparty".
    int deployFrames = 0;
};
const std::vector<UnitLook>& UnitLooks();

constexpr int kUnitPictureSize = 32;
// The unit's position lies at this pixel of each picture (the hot spot is its negative).
constexpr int kUnitFootX = 16, kUnitFootY = 24;
constexpr int kUnitDirections = 8;
constexpr int kUnitWalkSteps = 4;
// The artillery's deployment: as many frames as its switch animation (item data base column 155).
constexpr int kArtilleryDeployFrames = 10;

enum class UnitLayer { Shadow, Body, Party };
// Frame step + direction * kUnitWalkSteps of a layer: direction d faces the middle of the 32-step
// directions 4d .. 4d + 3 (0 along +y, turning towards +x).
Canvas UnitFrame(const UnitLook& look, UnitLayer layer, int direction, int step);
// Frame `frame` of the deployment (0 as it stands undeployed, deployFrames - 1 deployed) of a layer
// in a direction.
Canvas DeployFrame(const UnitLook& look, UnitLayer layer, int direction, int frame);

// Writes "GFX/DemoUnits.tgc".
bool WriteDemoUnits(const std::string& demoDir, std::string* error);

} // namespace demo
