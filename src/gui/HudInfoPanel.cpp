// The unit info panel: the first selected object's title, class and target icons and its
// damage, hit point and supply figures.
#include "gfx/GfxEngine.h"
#include "gfx/PureGfx.h"
#include "gui/GuiElement.h"
#include "gui/HudFrames.h"
#include "kmgen_lib/SharedHelpers.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/ops/PartyColors.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectType.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "units/AnimCounter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace km {

namespace {

// Draws the info panel for the first selected object and does nothing without a selection or a
// canvas. Each call first rebuilds the shared list of placed icons from the type and weapon
// columns, then paints the background strip, the portrait frame, the icons, a party-coloured pass
// of the strip, and last the texts and figures. InfoPanel_drawPlacedIcons reads the same list, so
// what it shows is the outcome of the latest rebuild.
constexpr int16_t kFxAddSourcePoint = 4;
constexpr int16_t kFxAlphaNormalPoint = 6;
constexpr int32_t kTitleFont = 9;
constexpr int32_t kPanelImages = 3;

// Stays filled between calls; InfoPanel_draw empties and refills it, and InfoPanel_drawPlacedIcons
// only reads it.
PlacedItemList g_placed;

int32_t Col(int16_t row, int16_t column)
{
    return g_ItemDb.getInt(row, column);
}

void Add(PlacedItemCursor& cursor, int32_t icon)
{
    AddPlacedItem(cursor, g_placed, static_cast<int16_t>(icon));
}

void DrawStrip(GuiCanvas& c, int32_t x, int32_t y)
{
    for (int32_t i = 0; i < kPanelImages; ++i) {
        PureGfx* image = InfoPanelImage(0, i);
        // A missing picture takes no room: the next one moves up to its place, because x advances
        // only by the widths drawn.
        if (!image)
            continue;
        c.drawImage(image, static_cast<float>(x), static_cast<float>(y));
        x += image->sWidth;
    }
}

void DrawRightAligned(GuiCanvas& c, CFont* font, int32_t value, int32_t right, int32_t y)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    c.drawText(text, right - c.textWidth(font, text, static_cast<int32_t>(std::strlen(text))), y);
}

// Twice the weapon's damage a second as a whole number; a figure beyond the int range holds at
// its ends instead of converting into nonsense.
int32_t DamageFigure(int16_t weaponRow)
{
    const double v = 2.0 * static_cast<double>(do_stat_getWeaponValue(0, weaponRow));
    // Tested before the clamp, which would let a NaN through, and converting a NaN to an integer
    // is undefined.
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

void InfoPanel_drawPlacedIcons(int32_t y, int32_t x)
{
    // The stored positions are offsets from the given point. InfoPanel_draw passes the screen's
    // centre line, so negative x offsets lie left of the middle.
    for (int16_t i = 0; i < g_placed.sCount; ++i)
        InfoPanel_drawIcon(y + g_placed.items[i].y, g_placed.items[i].value, x + g_placed.items[i].x);
}

void InfoPanel_draw(_OBJECT* panelObject)
{
    GuiCanvas* c = g_gui.pCanvas;
    auto* obj = static_cast<_OBJECT*>(GetFirstSelectedObject());
    if (!c || !obj)
        return;
    const int16_t row = obj->sGroup;
    const int16_t weapon = obj->sCurrentWeapon;
    // Without this the icons of every earlier call would stay in the list.
    g_placed.sCount = 0;

    // Class icons; the weapon class is looked up also without a weapon (row 0).
    PlacedItemCursor cursor{-137, 17, -44, 0};
    // Indexed by the value of column 138: 0 gives icon 11 and 1 gives icon 10. Values outside 0 to
    // 3 add no icon.
    static constexpr int32_t kWeaponClass[4] = {11, 10, 12, 13};
    if (const int32_t v = Col(weapon, 138); v >= 0 && v <= 3)
        Add(cursor, kWeaponClass[v]);
    if (const int32_t armour = InfoPanel_iconFromAttrib144(row, -1); armour != -1)
        Add(cursor, armour);
    if (const int32_t v = Col(row, 468); v >= 0 && v <= 2)
        Add(cursor, 40 + v);
    // This column counts against the icon order: 0 gives icon 32 and 2 gives icon 30.
    if (const int32_t v = Col(row, 467); v >= 0 && v <= 2)
        Add(cursor, 32 - v);

    if (weapon != 0) {
        PlacedItemCursor targets{-133, 63, -30, 0};
        // Value 2 places both target icons, 61 before 60; unknown values place none.
        switch (Col(weapon, 469)) {
        case 0: Add(targets, 61); break;
        case 1: Add(targets, 60); break;
        case 2: Add(targets, 61), Add(targets, 60); break;
        case 3: Add(targets, 61); break;
        default: break;
        }
    }

    const int32_t half = CGfxEngine::s_lScreenWidth / 2;
    // The panel starts 288 pixels left of the centre, at 352 on a screen 1280 wide.
    const int32_t x0 = half - 288, y0 = 0;
    if (panelObject) {
        panelObject->fX = static_cast<float>(x0);
        panelObject->fY = static_cast<float>(y0);
    }
    // The tuning value may be negative: the alpha stays within its byte.
    const uint32_t alpha = static_cast<uint32_t>(((g_debugSwitches.sTune0 + 208) % 256 + 256) % 256);
    c->setDrawMode(kFxAlphaNormalPoint);
    // With sTune0 at 0 the alpha is 208. At -300 the sum is -92, which wraps to 164.
    c->setColor(alpha << 24 | 0xffffffu);
    DrawStrip(*c, x0, y0);
    if (PureGfx* frame = InfoPanelImage(1, 2))
        c->drawImage(frame, static_cast<float>(x0 + 288 - frame->sWidth / 2), static_cast<float>(y0 + 57));
    c->setDrawMode(kFxAddSourcePoint);
    if (PureGfx* frame = InfoPanelImage(1, 0))
        c->drawImage(frame, static_cast<float>(x0 + 288 - frame->sWidth / 2 - 6), static_cast<float>(y0 + 57));
    InfoPanel_drawPlacedIcons(0, half);

    const uint32_t partyColour = GetPartyColor(ObjLocalParty());
    // Mode and colour are set again because drawing the icons may have changed both.
    c->setDrawMode(kFxAddSourcePoint);
    c->setColor(partyColour);
    // The same strip is added a second time in the party's colour, which tints the panel on top of
    // the first pass.
    DrawStrip(*c, x0, y0);

    CFont* font = GuiFont(kTitleFont);
    c->setFont(font);
    c->setDrawMode(kFxAddSourcePoint);
    c->setDrawEffect(0, kEffectOutline);
    // The tuning values shift the labels and figures together; the title stays centred on the
    // screen.
    const int32_t X = half + g_debugSwitches.sTune0, Y = g_debugSwitches.sTune1;
    const char* title = row >= 0 ? g_TextDb.getString(5, row, 0) : nullptr;
    title = title ? title : "";
    c->setColor(0xffc0c0c0u);
    c->drawText(title, half - c->textWidth(font, title, static_cast<int32_t>(std::strlen(title))) / 2, 3);
    c->setColor(0xff808080u);
    c->drawText("Damage", X + 105, Y + 7);
    c->drawText("Hitpoints", X + 105, Y + 25);
    c->drawText("Supply", X + 105, Y + 43);
    if (weapon != 0)
        DrawRightAligned(*c, font, DamageFigure(weapon), X + 272, Y + 7);
    // The object's own energy is shown only when column 98 is 1; otherwise the type's maximum
    // stands in.
    DrawRightAligned(*c, font, Col(row, 98) == 1 ? obj->usEnergy : do_type_getMaxEnergy(row), X + 272, Y + 25);
    DrawRightAligned(*c, font, Col(row, 29), X + 272, Y + 43);
    c->setDrawEffect(0, 0);
}

} // namespace km
