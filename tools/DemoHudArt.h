// The in-game interface's pictures of the demo installation: "GFX/HUD.tgc", a chunk file of image
// sets ("[TGAs]") that the load script binds by name at start-up.
#pragma once
#include "tools/DemoCanvas.h"

#include <string>
#include <vector>

namespace demo {

struct HudArtSet
{
    const char* name;
    std::vector<Canvas> frames;
};

// Every set of "GFX/HUD.tgc" in file order:
// - "guiframe": 0 the map panel's frame (256 x 256 around a 192 x 192 hole at 32, 32), 1 the band
//   behind the preferred-target button (256 x 64), 4 and 5 the type popup's rim with and without
//   the title plate (256 x 256, open where the popup draws), 6-9 the window corners (top left, top
//   right, bottom right, bottom left, 26 x 22), 11 the rim of the resource figures (176 x 252);
//   2, 3 and 10 are empty 4 x 4 pictures;
// - "guiPrefTarget" (128 x 64), "GUI_SmallIcons" (the game-event mark's shadow and sign, 20 x 20);
// - "tmline" (256 x 256): eight bands of 32 rows across the line texture, each a line style;
// - the unit info panel: "GUI_sg" (three 192 x 100 pieces of its background), "GUI_sgpt" (three
//   96 x 36 plates under its middle), the icons "GUI_sgwt" (5), "GUI_sgat" (4), "GUI_sgcl" (4),
//   "GUI_sgty" (3), "GUI_sgwm" (14), all 32 x 32, and "GUI_sgef" (8, 24 x 24);
// - "GUI_DialogIcon" (the speaker's picture of the script dialogs, 128 x 128).
const std::vector<HudArtSet>& HudArtSets();

// Writes "GFX/HUD.tgc".
bool WriteHudArt(const std::string& demoDir, std::string* error);

} // namespace demo
