// Window frames, type popups and the unit info icons.
#include "gui/HudFrames.h"

#include "gfx/Font.h"
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gui/GuiElement.h"
#include "kmgen_lib/_string.h"
#include "kmgen_lib/color.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/ops/PartyColors.h"
#include "objects/store/ObjectType.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/LocalParty.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace km {

namespace {

// Draws HUD ornaments straight onto the shared canvas from pictures in named graphics sets. Each
// set is held in a NamedSet that caches its lookup, and an icon number is turned into a set and a
// picture index by InfoPanel_getIcon. The canvas keeps its draw mode, colour, grow, clip and text
// effect between calls, so each step sets what it needs, and grow, clip and effect are put back
// afterwards. A missing set or picture comes through as null and is skipped by DrawImage.
constexpr int16_t kFxAddSource = 1;
constexpr int16_t kFxAddSourcePoint = 4;
constexpr int16_t kFxAlphaNormalPoint = 6;
constexpr int16_t kFxAutoSub = 112;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr int16_t ROW_TYPE_TEXTS = 5;
constexpr int16_t COL_POPUP_WEAPON = 3;
constexpr int16_t COL_SECOND_WEAPON = 153;
constexpr int32_t kNoWeaponIcon = 14;
constexpr int32_t kPopupFont = 0;
constexpr int32_t kNoIcon = -1;

// A graphics set looked up by name once the lookup exists; a failed lookup is remembered too.
struct NamedSet
{
    const char* name;
    bool looked = false;
    CGfxSet* set = nullptr;

    // The cached pointer is handed on without another lookup until ResetHudFrameSets clears it, so
    // it must not outlive the set it points to.
    PureGfx* get(int32_t index)
    {
        if (!looked) {
            const auto& find = GetGameResourceHooks().findGfx;
            set = find ? find(name) : nullptr;
            looked = find != nullptr;
        }
        return set ? set->get(index) : nullptr;
    }
};

NamedSet g_guiFrame{"guiframe"};
NamedSet g_sgwt{"GUI_sgwt"};
NamedSet g_sgat{"GUI_sgat"};
NamedSet g_sgcl{"GUI_sgcl"};
NamedSet g_sgty{"GUI_sgty"};
NamedSet g_sgwm{"GUI_sgwm"};
NamedSet g_sgef{"GUI_sgef"};
NamedSet g_sgmisc{"GUI_sgmisc"};
NamedSet g_sg{"GUI_sg"};
NamedSet g_sgpt{"GUI_sgpt"};

int32_t FontLineHeight(const CFont* font)
{
    return font ? font->sMaxHeight + font->sLineSpacing : 0;
}

// String s of the type row's text cell; "" when any part is missing.
const char* TypeText(int16_t row, int16_t string)
{
    // Callers may rely on a non-null result, which is why they test the first character instead of
    // the pointer.
    if (row < 0 || string < 0)
        return "";
    const char* text = g_TextDb.getString(ROW_TYPE_TEXTS, row, string);
    return text ? text : "";
}

void DrawCentred(GuiCanvas& c, CFont* font, const char* text, int32_t centre, int32_t y)
{
    // A text 31 wide centred on 100 starts at 85, since the halved width rounds down.
    const int32_t width = c.textWidth(font, text, static_cast<int32_t>(std::strlen(text)));
    c.drawText(text, centre - width / 2, y);
}

void DrawImage(GuiCanvas& c, PureGfx* image, int32_t x, int32_t y)
{
    if (image)
        c.drawImage(image, static_cast<float>(x), static_cast<float>(y));
}

} // namespace

void ResetHudFrameSets()
{
    // A new NamedSet has to be added to this list too, or it keeps its old pointer after a reset.
    for (NamedSet* s : {&g_guiFrame, &g_sgwt, &g_sgat, &g_sgcl, &g_sgty, &g_sgwm, &g_sgef, &g_sgmisc, &g_sg, &g_sgpt}) {
        s->looked = false;
        s->set = nullptr;
    }
}

PureGfx* InfoPanelImage(int32_t set, int32_t index)
{
    return set == 0 ? g_sg.get(index) : g_sgpt.get(index);
}

// The tens of the number choose the set and the rest the picture, so 52 is picture 2 of GUI_sgwm.
// The exceptions are 13 and 14, which map crosswise to pictures 4 and 3. Gaps such as 93 and 94
// give null.
PureGfx* InfoPanel_getIcon(int32_t n)
{
    if (n >= 10 && n <= 12)
        return g_sgwt.get(n - 10);
    if (n == 13)
        return g_sgwt.get(4);
    if (n == 14)
        return g_sgwt.get(3);
    if (n >= 20 && n <= 23)
        return g_sgat.get(n - 20);
    if (n >= 30 && n <= 33)
        return g_sgcl.get(n - 30);
    if (n >= 40 && n <= 42)
        return g_sgty.get(n - 40);
    if (n >= 50 && n <= 63)
        return g_sgwm.get(n - 50);
    if (n >= 80 && n <= 86)
        return g_sgef.get(n - 80);
    if ((n >= 90 && n <= 92) || (n >= 95 && n <= 99))
        return g_sgmisc.get(n - 90);
    return nullptr;
}

// The vertical position comes first in the parameter list and the horizontal one last. Numbers
// outside both groups below, such as 86 and the nineties, are drawn in whatever mode and colour
// the caller has set.
void InfoPanel_drawIcon(int32_t y, int32_t number, int32_t x)
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c)
        return;
    const bool framed = (number >= 10 && number <= 14) || (number >= 20 && number <= 23) ||
                        (number >= 30 && number <= 33) || (number >= 40 && number <= 42);
    if (framed) {
        c->setDrawMode(kFxAutoSub);
        c->setColor(0xff808080u);
        c->drawRect(x, y, x + 31, y + 31);
        // The automatic modes colour with the texture factor alone and never read the picture, so
        // the icon showed as a plain lit square: it is added as a picture instead, at full
        // strength, its clear pixels keyed out. The gradient colours rectangles only.
        c->setDrawMode(kFxAddSourcePoint);
        c->setColor(kWhite);
        const uint32_t party = ColorBlend(GetPartyColor(ObjLocalParty()), kWhite, 0.5f);
        c->setGradient(kWhite, kWhite, party, party);
        c->setGrow(g_debugSwitches.sTune0 - 5);
    } else if ((number >= 50 && number <= 63) || (number >= 80 && number <= 85)) {
        c->setDrawMode(kFxAddSourcePoint);
        c->setColor(0xff606060u);
    }
    DrawImage(*c, InfoPanel_getIcon(number), x, y);
    // The framed icons change the grow value, which would otherwise carry over into the next
    // drawing.
    c->setGrow(0);
}

void DrawGuiFrame(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t margin, float opacity,
                  int32_t corners)
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c)
        return;
    // One unset coordinate is enough to leave all four alone. The marker is the largest int32_t,
    // so adding a positive margin to it would overflow.
    const bool unset = x1 == kUnsetCoordinate || y1 == kUnsetCoordinate || x2 == kUnsetCoordinate ||
                       y2 == kUnsetCoordinate;
    if (!unset) {
        x1 -= margin;
        y1 -= margin;
        x2 += margin;
        y2 += margin;
        // The corners are ordered after the margin is applied, because a negative margin can turn
        // a small rectangle inside out: 10 to 20 with margin -8 becomes 18 to 12 and is swapped to
        // 12 to 18.
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
    }
    // An opacity outside 0-1 (a fade that overshot) would wrap the alpha byte.
    const float f = std::clamp(opacity, 0.0f, 1.0f);
    c->setDrawMode(kFxAlphaNormalPoint);
    // The opacity becomes the top byte over plain white: 0.5 gives 127 and so the colour
    // 0x7fffffff.
    c->setColor(static_cast<uint32_t>(f * 255.0f) << 24 | 0xffffffu);
    // The corners are bits and can be combined freely. Pictures 6 to 9 run clockwise from the top
    // left, so the bottom left one is 9 and the bottom right one 8.
    if (corners & kFrameTopLeft)
        DrawImage(*c, g_guiFrame.get(6), x1 - 7, y1 - 5);
    if (corners & kFrameTopRight)
        DrawImage(*c, g_guiFrame.get(7), x2 - 19, y1 - 5);
    if (corners & kFrameBottomLeft)
        DrawImage(*c, g_guiFrame.get(9), x1 - 7, y2 - 16);
    if (corners & kFrameBottomRight)
        DrawImage(*c, g_guiFrame.get(8), x2 - 19, y2 - 16);
}

// Builds the popup from back to front: the background square, the icons, a darker strip, the frame
// picture, then the figures and texts. The order matters because later parts are drawn over
// earlier ones. The fade is applied by scaling each colour with the clamped opacity.
void DrawTypePopup(int32_t x, const InfoTriple& shown, float opacity)
{
    GuiCanvas* c = g_gui.pCanvas;
    if (!c)
        return;
    const float f = std::clamp(opacity, 0.0f, 1.0f);
    const int16_t row = shown.a, kind = shown.b, party = shown.c;
    // The body starts 52 pixels above the lower screen edge, and everything else is placed from
    // this line.
    const int32_t y = CGfxEngine::s_lScreenHeight - 52;
    const char* title = TypeText(row, 0);
    // Mode 0 takes string 2 and mode 1 string 4 of the type's texts; other modes have no
    // description and, just below, weapon row 0.
    const char* description = kind == 0 ? TypeText(row, 2) : kind == 1 ? TypeText(row, 4) : "";
    const int32_t weaponRow = kind == 0   ? g_ItemDb.getInt(row, COL_POPUP_WEAPON)
                              : kind == 1 ? g_ItemDb.getInt(row, COL_SECOND_WEAPON)
                                          : 0;
    const uint32_t iconColour = ColorScale(ColorBlend(GetPartyColor(party), kWhite, 0.5f), f);
    const uint32_t white = ColorScale(kWhite, f);

    c->setDrawMode(kFxAutoSub);
    c->setColor(ColorScale(0xff808080u, f));
    c->drawRect(x + 13, y, x + 243, y + 56);
    c->pushClip(x + 5, y, 230, 256);

    c->setDrawMode(kFxAddSourcePoint);
    c->setColor(iconColour);
    // When no icon is found the number is kNoIcon, for which InfoPanel_getIcon gives null and
    // nothing is drawn.
    DrawImage(*c, InfoPanel_getIcon(InfoPanel_iconFromAttrib144(row, kNoIcon)), x + 21, y + 3);
    const int32_t second = InfoPanel_iconFromAttrib138(row, kind);
    DrawImage(*c, InfoPanel_getIcon(second), x + 67, y + 3);

    std::vector<int16_t> related;
    do_info_collectTypeList(row, kind, related);
    for (size_t i = 0; i < related.size(); ++i) {
        c->setDrawMode(kFxAddSource);
        c->setColor(iconColour);
        c->setGrow(-4);
        // The icons stand 18 pixels apart, so the third one starts at x + 141.
        DrawImage(*c, InfoPanel_getIcon(related[i]), x + 105 + 18 * static_cast<int32_t>(i), y + 14);
    }
    // Set back before the strip and the frame are drawn, which must not inherit the shrinking of
    // the small icons.
    c->setGrow(0);

    c->setDrawMode(kFxAutoSub);
    c->setColor(ColorScale(0xff404040u, f));
    c->drawRect(x + 8, y + 38, x + 248, y + 56);
    c->popClip();

    c->setDrawMode(kFxAlphaNormalPoint);
    c->setColor(white);
    // Drawn after the clip is removed, so the frame is not cut to the body. Picture 4 goes with a
    // title and picture 5 without one.
    DrawImage(*c, g_guiFrame.get(*title ? 4 : 5), x - g_debugSwitches.sTune0, CGfxEngine::s_lScreenHeight - 256);

    CFont* font = GuiFont(kPopupFont);
    c->pushClip(x + 5, y, 230, 256);
    c->setFont(font);
    c->setDrawMode(kFxAddSourcePoint);
    c->setColor(white);
    c->setDrawEffect(0, kEffectOutline);
    char energy[16];
    // The longest 32-bit number, -2147483648, needs 12 bytes with its terminator, so the buffer
    // cannot cut a figure.
    std::snprintf(energy, sizeof energy, "%d", static_cast<int>(do_type_getMaxEnergy(row)));
    DrawCentred(*c, font, energy, x + 42, y + 38);
    // The damage text needs both a weapon row and a second icon other than 14.
    if (weaponRow != 0 && second != kNoWeaponIcon) {
        _string main, bonus;
        do_info_buildDamageBonusText(static_cast<int16_t>(weaponRow), main, bonus);
        DrawCentred(*c, font, main.c_str(), x + 88, y + 38);
        if (*bonus.c_str()) {
            c->setColor(ColorScale(0xffc0c0c0u, f));
            c->drawText(bonus.c_str(), x + 103, y + 38);
        }
    }
    if (*description)
        c->drawText(description, x + 111, y + 5);
    c->popClip();

    const int32_t lineHeight = FontLineHeight(font);
    // The title stands one line above the body: with a screen height of 768 and a line height of
    // 14, y is 716 and the title is at 700.
    const int32_t titleY = y - lineHeight - 2;
    c->pushClip(x - g_debugSwitches.sTune0 + 76, titleY, 145, 256);
    if (*title) {
        c->setColor(white);
        c->setDrawEffect(0, kEffectOutline);
        c->drawText(title, x + 76, titleY);
    }
    c->popClip();
    // Ends the outline so that texts drawn later do not take it over.
    c->setDrawEffect(0, 0);
}

} // namespace km
