// The resource display: the HUD frame, four resource columns, capacity and supply.
#include "app/ResourceDisplay.h"

#include "app/GameMouse.h"
#include "gfx/Font.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/NamedRef.h"
#include "gfx/StandardGfx.h"
#include "objects/ops/ResNetwork.h"
#include "services/PartyRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace km;

namespace {

// Draws the local party's stored resources, storage capacity and supply over a frame image at the
// lower left of the screen. DrawResourceDisplay finds the party's network and places everything
// relative to one top line, FillIcon picks each column's icon and DrawNumber aligns the figures.
// Without a valid party or a network nothing is drawn.
constexpr int32_t kFrameImage = 11;
constexpr int32_t kIconsPerResource = 8;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kGrey = 0xFFA0A0A0;
constexpr int32_t kTextX[4] = {20, 60, 100, 140};
constexpr int32_t kIconX[4] = {-1, 39, 79, 119};

// Null when the name doesn't resolve to an image set, so callers check before drawing.
CGfxSet* Set(CNamedRef& ref)
{
    return dynamic_cast<CGfxSet*>(ref.resolveGfx(&gGfxRefs, true));
}

// Align 0 centres the number on x; other values make it end at x.
void DrawNumber(CGfxEngine& engine, const CFont& font, int32_t value, int32_t x, int32_t y, int32_t align)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    const int32_t width = font.getTextWidth(static_cast<int32_t>(std::strlen(text)), text);
    engine.drawText(text, x - (align == 0 ? width / 2 : width), y);
}

// The fill icon of an amount: one of the column's eight, none for nothing stored or no capacity.
int32_t FillIcon(float amount, int32_t capacity, int32_t column)
{
    if (amount <= 0.0f || capacity <= 0)
        return -1;
    // Half full gives 0.5 * 8 - 1 = 3, so icon 19 in column 2. Small amounts are raised to the
    // first icon and amounts above capacity held at the eighth.
    const int32_t step = static_cast<int32_t>(amount / static_cast<float>(capacity) * kIconsPerResource - 1);
    return std::clamp(step, 0, kIconsPerResource - 1) + kIconsPerResource * column;
}

} // namespace

void DrawResourceDisplay(CGfxEngine& engine)
{
    static CNamedRef frameRef("guiframe");
    static CNamedRef iconRef("GUI_ResIcons");
    const int16_t party = km::ObjLocalParty();
    if (!IsValidParty(party))
        return;
    const PartyRecord& record = g_Parties[party];
    const CResNetwork* network = record.sResNetwork == -1 ? nullptr : gResNetworks.get(record.sResNetwork);
    if (!network)
        return;
    const int32_t y0 = CGfxEngine::s_lScreenHeight - 252;
    if (CGfxSet* frame = Set(frameRef); frame && frame->size() > kFrameImage) {
        engine.setDrawMode(6);
        engine.setColor(kWhite);
        engine.drawPureGfx(frame->get(kFrameImage), 0.0f, static_cast<float>(y0));
    }
    const int32_t capacity = network->getCapacity();
    CFont* font = FindStandardFont("fnt_ig0");
    // Without the font the frame stays, but numbers and icons are left out.
    if (!font)
        return;
    engine.setFont(font);
    engine.setDrawMode(4);
    engine.setColor(kWhite);
    // Puts the text line's lower end 2 pixels below the screen's bottom, as y0 is 252 above it.
    const auto textY = static_cast<int16_t>(y0 + 254 - (font->sMaxHeight + font->sLineSpacing));
    CGfxSet* icons = Set(iconRef);
    for (int32_t k = 0; k < 4; ++k) {
        // The column number is not the storage index; PriceSlotOfKind translates it.
        const float amount = network->amounts.amounts[km::PriceSlotOfKind(k)];
        DrawNumber(engine, *font, static_cast<int32_t>(amount), kTextX[k], textY, 0);
        const int32_t icon = FillIcon(amount, capacity, k);
        if (icons && icon >= 0)
            engine.drawPureGfx(icons->get(icon), static_cast<float>(kIconX[k]), static_cast<float>(y0 + 200));
    }
    engine.setDrawMode(0);
    engine.setColor(kGrey);
    DrawNumber(engine, *font, capacity, 50, y0 + 182, 0);
    engine.setColor(kGrey);
    DrawNumber(engine, *font, party_getSupplyLimit(record), 133, y0 + 188, 1);
    engine.setColor(kWhite);
    // Reserved supply counts as used; the sum stands 11 pixels above the limit.
    DrawNumber(engine, *font, record.sSupplyUsed + record.sSupplyReserved, 125, y0 + 177, 1);
}
