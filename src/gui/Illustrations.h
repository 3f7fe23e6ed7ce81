// Illustrations: the pictures level scripts put on the screen, on a virtual screen of 1120 x 736
// that is scaled to the real one and centred.
//
// Shared seam: the script class "illo" creates the records and keeps them in g_Illustrations;
// the level start empties the list; the game frame draws and scrolls them. A record and its image
// are shared: a script value keeps its record alive after the list let go of it, and two values
// assigned one from the other show the same tiles, which are freed with the last of them.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CGfxEngine;
class CGfxSet;

struct CIllustration
{
    int16_t sFrameWidth = 0; // virtual pixels of the frame around the picture; 0 none
    int16_t sX = 0, sY = 0;  // on the virtual screen
    int16_t sWidth = 0, sHeight = 0;
    int16_t sScrollX = 0, sScrollY = 0; // whole pixels
    int16_t sDrawMode = 0;
    int16_t sScrollSpeedX = 0, sScrollSpeedY = 0; // pixels per second
    float fScrollX = 0.0f, fScrollY = 0.0f;
    uint8_t bVisible = 0;
    uint8_t bWrap = 0; // the picture repeats; without it the scroll stops at its edge
    uint32_t ulColour = 0xFFFFFFFF; // its alpha is also the frame's
    std::string name;
    std::shared_ptr<CGfxSet> image;
    int16_t sTileRows = 0, sTileColumns = 0, sTileSize = 0;

    CIllustration();
    ~CIllustration();
    // Moves the scroll position by the speed over the elapsed game milliseconds. A repeating
    // picture's position stays inside the picture (it wraps); the whole-pixel position is held
    // inside 16 bits.
    void advance(int32_t ms);
};

// In list order; drawn in that order.
extern std::vector<std::shared_ptr<CIllustration>> g_Illustrations;
// The same list under the name the script class "illo" gives its live values.
inline std::vector<std::shared_ptr<CIllustration>>& IlloList = g_Illustrations;

constexpr int32_t kVirtualScreenWidth = 1120;
constexpr int32_t kVirtualScreenHeight = 736;
// The virtual screen's scale on a screen of that height: (height - 200) / 760.
float IllustrationScale(int32_t screenHeight);

// Every visible illustration on the screen of the engine's size, then its scroll advanced by the
// frame's game milliseconds.
void DrawIllustrations(CGfxEngine& engine, int32_t frameMs);
void ClearIllustrations();
