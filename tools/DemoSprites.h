// The demo installation's sprites, drawn here: the sprite archive "GFX/STANDARD.MTU" (small
// cursors, menu pieces, debug markers, card textures, glyph sprites), the cursor sets of
// "GFX/GUI.tgc" and the GUI's pictures.
#pragma once
#include "tools/DemoCanvas.h"

#include <string>
#include <vector>

namespace demo {

// Frames of STANDARD.MTU by prefix: "<prefix><four digits>.tga" for each number listed.
struct ArchiveRun
{
    const char* prefix;
    int first;
    int last;
};
const std::vector<ArchiveRun>& StandardArchiveRuns();

// A small cursor (40 x 40, the pointer's hot point in its middle) of frame n of the "MOUSE" run.
Canvas SmallCursor(int frame);
// Frame n (0-81) of the big cursor set (80 x 80; the pointer's tip at 38, 38); the small set
// "GUI_Cursors" holds the same designs at 40 x 40.
Canvas BigCursor(int frame, int size = 80);
constexpr int kBigCursorFrames = 82;

// Writes "GFX/STANDARD.MTU".
bool WriteStandardArchive(const std::string& demoDir, std::string* error);
// Writes "GFX/GUI.tgc": "[TGAs]" with the sections "GUI_Cursors" and "GUI_BigCursors", and the
// order menu's icon sets "GUI_HU_Icons" (units), "GUI_HB_Icons" (buildings), both 128 x 64, and
// "GUI_HUp_Icons" (upgrades, 64 x 64), and the HUD text's sets "GUI_CharIcons" (portraits, 64 x 80),
// "GUI_MapMisc" (16 x 16), "GUI_Tutorial" (32 x 32) and "GUI_sgmisc" (13 icons, 16 x 16), and the
// queued orders' "GUI_DestinationDots".
bool WriteCursorSets(const std::string& demoDir, std::string* error);
// Frame n of "GUI_DestinationDots" (40 x 40, centred on its point): the dot of a queued order's
// way drawn grey (0) and in the party's colour (1), and the way's end likewise (2, 3).
Canvas DestinationDot(int frame);
constexpr int kDestinationDotFrames = 4, kDestinationDotSize = 40;
// Frame n of a menu icon set (a 1 x 1 canvas for a set or frame that does not exist).
Canvas MenuIconFrame(const std::string& set, int frame);
// Writes the GUI's pictures below "GUI/".
bool WriteGuiPictures(const std::string& demoDir, std::string* error);

// The game's title drawn as the logo picture.
Canvas DrawLogo(int width, int height);

} // namespace demo
