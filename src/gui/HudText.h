// The game's rich text of the layout-frame mark-up: the content of every "cf" frame, cut into
// words and icons with the inline codes for fonts ("[f:%d]" ... "[/f]"), underline ("[u]"),
// blinking ("[r]") and icons ("[i:%d]", "[i:%d,margin]"), and the icon table.
#pragma once
#include "kmgen_lib/_frame.h"

#include <cstdint>
#include <functional>
#include <string>

struct PureGfx;

namespace km {

class CFont;

// Added to every font step of the rich text (the player's font-size keys change it; some panels
// lower it while they add rows). The sum is clamped to the nine HUD fonts.
extern int16_t g_sHudFontOffset;
constexpr int32_t kHudFontSteps = 9; // "fnt_ig0" to "fnt_ig8"

// What an icon number shows.
struct HudIcon
{
    PureGfx* image = nullptr; // null: no image
    int16_t drawMode = 0;
    uint32_t colour = 0;
};
HudIcon HudIcon_get(int32_t number);

// What the rich text needs of parts built elsewhere. Each is empty until its owner fills it.
// Filled by ConnectHudPanels (app/HudPanelsConnect.cpp).
struct HudTextServices
{
    // The unit info panel's icon k (0-99); null when there is none.
    std::function<PureGfx*(int32_t k)> infoPanelIcon;
    // The program clock in milliseconds, which paces blinking words; empty: the monotonic clock.
    std::function<uint32_t()> clockMs;
};
HudTextServices& GetHudTextServices();

// One word with the blanks after it, or one inline icon.
class CHudTextElement : public _frameElement
{
public:
    std::string strText;    // text elements only
    CFont* pFont = nullptr; // text elements only
    uint8_t bUnderline = 0;
    uint8_t bBlink = 0;
    int16_t sIcon = -1;      // -1: a text element
    int16_t sIconMargin = 0; // the icon's box grows by this in each direction
};

// Sets the element's size and flags: a word measured in its font, an icon by its image plus the
// margin on every side (0 by 0 without image).
void HudElement_measure(CHudTextElement& element, CFont* font, const char* word, bool underline, bool blink,
                        bool lineBreak);

class CHudTextContent : public _frameContent
{
public:
    void elements_create() override;
};

// Where the panel being drawn puts its rich text: a frame or element at tree position (x, y) is
// drawn at (originX + x, originY + y - scroll).
struct HudTextOrigin
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t scroll = 0;
};
extern HudTextOrigin g_hudTextOrigin;
void HudText_setOrigin(int32_t x, int32_t y, int32_t scroll);

// The drawing of the rich text, called for every frame or element of a tree walk at its tree
// position; they draw through g_gui.pCanvas and nothing while it is null.
// The background its custom text selects: a style letter with an optional 'f' for a bevel, or a
// bar ('e' energy 0-2000, 'p' progress 0-1000) with its value after the letter.
void HudText_drawFrameBackground(_frame* frame, int32_t x, int32_t y);
void HudText_drawElement(_frameElement* element, int32_t x, int32_t y);
void HudText_drawFrameOutline(_frame* frame, int32_t x, int32_t y);

// The content factory of the layout frames (installed at start-up): a new, empty rich text.
_frameContent* CreateHudTextContent();

} // namespace km
