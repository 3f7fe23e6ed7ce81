// Drawing the order menu's buttons: positions, usability marks, icons, queued counts, progress
// bars, silos, and the type icons the buttons show.
#include "units/OrderMenu.h"

#include "control/PartyRelations.h"
#include "control/Selection.h"
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/PureGfx.h"
#include "gfx/StandardGfx.h"
#include "gfx/Font.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/SharedHelpers.h"
#include "kmgen_lib/color.h"
#include "objects/store/BuildList.h"
#include "objects/effects/Effects.h"
#include "objects/ops/GroupOperations.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/ResNetwork.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/MouseInput.h"
#include "services/ShellServices.h"
#include "units/ObjectEvents.h"

#include <array>
#include <cstdio>
#include <string>

namespace km {

namespace {

// Draws the order menu's buttons and the upgrade buttons from the slots kept in their sCnt. A draw
// call first advances the button's effects, works out its screen place from its position slot and
// writes it to fX and fY, then layers hover text, icon, outline and the extras of its kind. For
// order menu buttons the same pass also settles whether the button can be clicked, and may mark it
// for deletion. Icon sets are looked up by name once and cached, so ForgetOrderMenuGraphics must
// run after the resource lists are rebuilt.
constexpr int16_t MODE_TEXTURED = 3;
constexpr int16_t MODE_TINTED = 4;
constexpr int16_t MODE_ADDITIVE = 6;
constexpr int16_t MODE_LINE_FRAME = 111;
constexpr int16_t MODE_FILLED_BOX = 112;
constexpr uint32_t kShadowColour = 0xff404040u;
constexpr uint32_t kIconShade = 0xa0323232u;
constexpr uint32_t kBoxColour = 0xff505050u;
constexpr uint32_t kTextColour = 0xffb4b4b4u;
constexpr uint32_t kSiloColour = 0x64ffffffu;
constexpr uint32_t kPrefTargetColour = 0xff646464u;
constexpr int16_t kSiloStateLoading = 1020;
constexpr int16_t kSiloStateLoaded = 1021;
// Both the size of the state array in DrawSilos and the limit handed to the silo query, so the two
// must stay equal.
constexpr int32_t kMostSilos = 32;
constexpr int16_t ROW_MODE_SWITCH_SILO = 7;
constexpr int16_t COL_SQUAD = 346;
constexpr uint32_t kCmdGroupMenuGone = 0x800000;
constexpr uint32_t TYPEFLAG_UNIT = 0x8000000;
constexpr int32_t kIconSets = 10;

// The order matters: column 99 [1] holds the index plus one, and the fixed set numbers 1 and 7
// used below rely on it too.
constexpr std::array<const char*, kIconSets> kIconSetNames = {
    "GUI_HU_Icons", "GUI_HB_Icons",  "GUI_AU_Icons",  "GUI_AB_Icons",  "GUI_CU_Icons",
    "GUI_CB_Icons", "GUI_HUp_Icons", "GUI_AUp_Icons", "GUI_CUp_Icons", "GUI_PR_Icons",
};

// A set looked up once; a failed lookup is remembered too, once the lookup exists.
struct NamedSet
{
    const char* name;
    bool looked = false;
    CGfxSet* set = nullptr;

    CGfxSet* get()
    {
        if (!looked) {
            const auto& find = GetGameResourceHooks().findGfx;
            set = find ? find(name) : nullptr;
            // While no lookup hook is installed this stays false, so a later draw tries again.
            // Once the hook exists, even a null result is kept until ForgetOrderMenuGraphics
            // replaces the entry.
            looked = find != nullptr;
        }
        return set;
    }
};

// The number counts from 1 and is not checked here, so callers must keep it within 1 to kIconSets,
// as GetTypeIcon does. The reference leads into the shared cache, which lets
// ForgetOrderMenuGraphics overwrite an entry in place.
NamedSet& IconSet(int32_t number)
{
    static std::array<NamedSet, kIconSets> sets = [] {
        std::array<NamedSet, kIconSets> out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i].name = kIconSetNames[i];
        return out;
    }();
    return sets[static_cast<size_t>(number - 1)];
}

NamedSet g_guiFrame{"guiFrame"};
NamedSet g_guiPrefTarget{"guiPrefTarget"};
NamedSet g_sgef{"GUI_sgef"};

// A missing set yields a null frame and Draw skips null images, so absent graphics leave out one
// piece of a button instead of stopping the rest.
PureGfx* Frame(CGfxSet* set, int32_t index)
{
    return set ? set->get(index) : nullptr;
}

int32_t Col(int16_t row, int16_t column, int16_t index = 0)
{
    return g_ItemDb.getInt(row, column, index);
}

void Draw(CGfxEngine* e, PureGfx* image, int32_t x, int32_t y)
{
    if (image)
        e->drawPureGfx(image, static_cast<float>(x), static_cast<float>(y));
}

// The draw mode and colour stay set on the engine afterwards, so whatever is drawn next has to
// choose its own.
void Box(CGfxEngine* e, int16_t mode, uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    e->setDrawMode(mode);
    e->setColor(colour);
    e->drawRect(nullptr, x1, y1, x2, y2);
}

void Outline(CGfxEngine* e, uint32_t colour, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    e->setDrawMode(MODE_LINE_FRAME);
    e->setColor(colour);
    e->drawFrame(x1, y1, x2, y2);
}

CFont* HudFont()
{
    return &GetStandardFont(FNT_INGAME);
}

// Acts only on a change: an effect that is already on is not assigned again at every draw.
void SetEffect(_OBJECT* item, int32_t bits, bool on)
{
    if (on && (item->lEffectBits & bits) != bits)
        AssignObjectEffects(bits, item);
    else if (!on && (item->lEffectBits & bits))
        DeassignObjectEffects(bits, item);
}

// With nothing selected the buttons are judged as the local party's.
int16_t PartyOf(const _OBJECT* obj)
{
    return obj ? obj->sParty : ObjLocalParty();
}

bool PartyMayBuild(int16_t party, int16_t row)
{
    if (!IsValidParty(party) || row < 0)
        return false;
    const auto& enabled = g_Parties[party].enabledTypes;
    // A row beyond the end of the party's table counts as not enabled.
    return static_cast<size_t>(row) < enabled.size() && enabled[static_cast<size_t>(row)];
}

bool MouseOver(const _OBJECT* item, int32_t x, int32_t y)
{
    const int32_t mx = MouseState.sX, my = MouseState.sY;
    // The right and bottom edges are exclusive: a button at x 2 with width 128 takes mouse
    // positions 2 to 129.
    return mx >= x && mx < x + item->sSize && my >= y && my < y + item->sSize2;
}

// The item's label: element 0 of row 5, column value, of the text data base.
const char* Label(int16_t value)
{
    // A negative value or a missing text becomes an empty string, so callers always get a pointer
    // they can draw.
    const char* text = value >= 0 ? g_TextDb.getString(5, value, 0) : nullptr;
    return text ? text : "";
}

void HoverText(CGfxEngine* e, const _OBJECT* item, int32_t x, int32_t y, int32_t panelOffset)
{
    const int16_t code = item->sCnt[kMenuCode];
    const int16_t value = item->sCnt[kMenuValue];
    if (code == MENU_CODE_PREF_TARGET)
        return;
    const auto& panel = GetOrderMenuHooks().showCostPanel;
    // Only orders and the silo rocket have a cost to show. Other kinds, or these two while the
    // panel hook is empty, fall through to the plain label beside the button.
    if ((code == MENU_CODE_ORDER || code == MENU_CODE_SILO_ROCKET) && panel) {
        panel(value, x + panelOffset, y);
        return;
    }
    e->setDrawMode(MODE_TINTED);
    e->setColor(kTextColour);
    e->setFont(HudFont());
    e->drawText(Label(value), x + item->sSize + 5, y);
}

// The icon with its shadow; false when the type has no icon.
bool DrawIcon(CGfxEngine* e, _OBJECT* item, int32_t x, int32_t y, bool centred)
{
    PureGfx* icon = GetTypeIcon(item->sCnt[kMenuValue], 0, -1);
    if (!icon)
        return false;
    if (!centred)
        Box(e, MODE_FILLED_BOX, kShadowColour, x + 5, y + 5, x + item->sSize + 5, y + item->sSize2 + 5);
    // The icon is drawn twice at the same place: first in the dark shade, then on top either
    // through its active effects or tinted with the local party's colour.
    e->setDrawMode(MODE_TEXTURED);
    e->setColor(kIconShade);
    Draw(e, icon, x, y);
    if (item->lEffectBits != 0) {
        PipeObjectEffects(e, item);
        Draw(e, icon, x, y);
        // Resets the draw effect once the icon is done, so that the outline, counts and frame
        // drawn next do not take it over.
        e->setDrawEffect(0, 0);
    } else {
        e->setDrawMode(MODE_TINTED);
        e->setColor(ColorBlend(GetPartyColor(ObjLocalParty()), 0xffffffffu, 0.3f));
        Draw(e, icon, x, y);
    }
    return true;
}

// Units of the type queued in the build lists of the selection, plus the one in production.
int32_t QueuedCount(int16_t row, const _OBJECT* selected)
{
    int32_t n = 0;
    // Build lists are summed over the whole selection, but the unit in production is counted for
    // the first selected object only. Three selected factories with two queued each give 6, or 7
    // if the first is also producing that type.
    if (const CObjectList* selection = GetSelectionList())
        for (const CObjectList::Node* node = selection->first(); node; node = node->pNext)
            n += CountInBuildList(static_cast<const _OBJECT*>(node->pObj), row);
    const int16_t first = do_col_getFirst(selected);
    if (first >= 0)
        if (const _OBJECT* building = MainObject(first); building && building->sGroup == row)
            ++n;
    return n;
}

void DrawCounts(CGfxEngine* e, const _OBJECT* item, const _OBJECT* selected, int32_t x, int32_t y)
{
    const int16_t value = item->sCnt[kMenuValue];
    const int32_t freeUnits = party_countFreeUnits(PartyOf(selected), value);
    char text[48] = {};
    e->setFont(HudFont());
    // Types without the unit flag show only the free count and have neither queue number nor
    // progress bar here.
    if (!(GetTypeObjectFlags(value) & TYPEFLAG_UNIT)) {
        if (freeUnits == 0)
            return;
        std::snprintf(text, sizeof text, "(+%d)", freeUnits);
        e->setDrawMode(MODE_TINTED);
        e->setColor(kTextColour);
        e->drawText(text, x + 126 - HudFont()->getTextWidth(-1, text), y + 2);
        return;
    }
    const int32_t queued = selected ? QueuedCount(value, selected) : 0;
    if (queued == 0 && freeUnits == 0)
        return;
    // Three queued and two free units read "3(+2)"; a zero part is left out, so two free units
    // alone read "(+2)".
    std::string shown;
    if (queued != 0)
        shown += std::to_string(queued);
    if (freeUnits != 0)
        shown += "(+" + std::to_string(freeUnits) + ")";
    Box(e, MODE_FILLED_BOX, kBoxColour, x + 1, y + 1, x + 127, y + 12);
    const int32_t width = HudFont()->getTextWidth(-1, shown.c_str());
    e->setDrawMode(MODE_TINTED);
    e->setColor(kTextColour);
    // Right-aligned: the text ends at x + 126 whatever its width, which leaves the space on its
    // left for the progress bar.
    e->drawText(shown.c_str(), x + 126 - width, y + 2);
    const int16_t first = do_col_getFirst(selected);
    const _OBJECT* building = first >= 0 ? MainObject(first) : nullptr;
    if (building && building->sGroup == value) {
        const float progress = std::clamp(selected->fProgress, 0.0f, 1.0f);
        // The bar fills the space left of the text. With a text 23 wide and progress 0.5 it is
        // (123 - 23) * 0.5 = 50 long, from x + 3 to x + 53. The clamp above keeps it from running
        // into the text.
        Box(e, MODE_LINE_FRAME, kBoxColour, x + 3, y + 5,
            x + 3 + static_cast<int32_t>(static_cast<float>(123 - width) * progress), y + 10);
    }
}

void DrawSilos(CGfxEngine* e, int16_t party, int32_t x, int32_t y)
{
    std::array<int16_t, kMostSilos> states{};
    const int32_t count = do_party_matchSilos(party, states.data(), kMostSilos);
    CGfxSet* icons = IconSet(1).get();
    e->setDrawMode(MODE_ADDITIVE);
    e->setColor(kSiloColour);
    for (int32_t i = 0; i < count; ++i) {
        int32_t frame = 15;
        if (states[static_cast<size_t>(i)] == kSiloStateLoaded)
            frame = 16;
        else if (states[static_cast<size_t>(i)] == kSiloStateLoading)
            frame = (g_lGameTick / 700) % 2 == 0 ? 15 : 16;
        // Six silos to a row, 20 pixels apart: index 7 lands in column 1 of row 1, at x + 24, y +
        // 24.
        Draw(e, Frame(icons, frame), x + 4 + (i % 6) * 20, y + 4 + (i / 6) * 20);
    }
}

// Usability of a button by its kind code; false when the button goes (its delete mark is set).
bool UpdateUsability(_OBJECT* item, _OBJECT* selected)
{
    const int16_t code = item->sCnt[kMenuCode];
    const int16_t value = item->sCnt[kMenuValue];
    switch (code) {
    case MENU_CODE_ORDER:
        // A type the party may not build gets the not-allowed mark and loses the not-now mark, so
        // the two never show together. For a permitted type bSelectable is only read here, so it
        // must have been set before drawing.
        if (!PartyMayBuild(PartyOf(selected), value)) {
            item->bSelectable = 0;
            SetEffect(item, MENU_EFFECT_NOT_ALLOWED, true);
            SetEffect(item, MENU_EFFECT_NOT_NOW, false);
        } else {
            SetEffect(item, MENU_EFFECT_NOT_ALLOWED, false);
            SetEffect(item, MENU_EFFECT_NOT_NOW, item->bSelectable == 0);
        }
        break;
    case MENU_CODE_RELEASE_SQUAD:
    case MENU_CODE_RELEASE_ALL: {
        const int32_t n = do_obj_callRequest(selected, nullptr, REQ_RELEASE_COUNT, 0).asInt();
        const int32_t u = selected ? Col(selected->sGroup, COL_SQUAD, 1) : 0;
        const int32_t position = item->sCnt[kMenuPosition];
        bool usable = false;
        // Each button stands for one squad of u units, and a last, partial squad counts too. With
        // n = 10 and u = 4, positions 0 and 1 are full squads, position 2 takes the remaining 2,
        // and position 3 is unusable. A squad size of 0 makes the button unusable and avoids the
        // division.
        if (u > 0)
            usable = position < n / u || (position == n / u && n % u != 0);
        item->bSelectable = usable ? 1 : 0;
        SetEffect(item, MENU_EFFECT_NOT_NOW, !usable);
        break;
    }
    case MENU_CODE_SPECIAL_ACTION:
    case MENU_CODE_SILO_ROCKET: {
        _OBJECT* asked = selected;
        // For types whose menu belongs to the group leader, the leader is asked about the action;
        // without a leader the selected object itself answers.
        if (asked && Col(asked->sGroup, COL_MENU_LEADER) != 0)
            if (_OBJECT* leader = GetCmdGroupLeader(asked))
                asked = leader;
        const int32_t answer = do_obj_callRequest(asked, nullptr, REQ_ACTION_STATUS, value).asInt();
        // An answer of -1 removes the button for good, 1 makes it clickable, and anything else
        // leaves it visible with the not-now mark.
        if (answer == -1) {
            item->bDeleteMark = 1;
            item->bSelectable = 0;
            return false;
        }
        item->bSelectable = answer == 1 ? 1 : 0;
        SetEffect(item, MENU_EFFECT_NOT_NOW, answer != 1);
        break;
    }
    default:
        break;
    }
    return true;
}

// The silo button only while its object may use it; the other buttons of a group that closed its
// menu go.
bool KindAllowsDrawing(_OBJECT* item, _OBJECT* selected)
{
    const int16_t code = item->sCnt[kMenuCode];
    if (code == MENU_CODE_SILO_ROCKET) {
        // Cleared first, so that an early return leaves no clickable button that isn't drawn. When
        // drawing goes on, UpdateUsability sets it again from the action status.
        item->bSelectable = 0;
        if (!selected)
            return false;
        // Only this type has the extra condition: operating mode 1 and none of the 0x1c attribute
        // bits. Silo buttons of other types pass straight on.
        if (selected->sGroup == ROW_MODE_SWITCH_SILO &&
            !(selected->sOperatingMode == 1 && (selected->lAttrs3 & 0x1c) == 0))
            return false;
    }
    const CCmdGroup* group = selected ? selected->cmdGroupMembership.pCmdGroup : nullptr;
    if (code == MENU_CODE_ORDER && (CCmdGroup::getAttribs(group) & kCmdGroupMenuGone)) {
        item->bSelectable = 0;
        item->bDeleteMark = 1;
        return false;
    }
    return true;
}

} // namespace

PureGfx* GetTypeIcon(int16_t row, int32_t kind, int32_t frame)
{
    if (kind != 0)
        return nullptr;
    const int32_t number = Col(row, COL_TYPE_ICON, 1);
    if (number < 1 || number > kIconSets)
        return nullptr;
    // Frame -1 means the type's own frame from column 99 [0]; any other number is used as given.
    return Frame(IconSet(number).get(), frame == -1 ? Col(row, COL_TYPE_ICON, 0) : frame);
}

void ForgetOrderMenuGraphics()
{
    // Assigning a fresh entry drops the cached pointer and the looked mark together, so the next
    // draw looks the set up in the rebuilt lists.
    for (int32_t number = 1; number <= kIconSets; ++number)
        IconSet(number) = NamedSet{kIconSetNames[static_cast<size_t>(number - 1)]};
    g_guiFrame = NamedSet{"guiFrame"};
    g_guiPrefTarget = NamedSet{"guiPrefTarget"};
    g_sgef = NamedSet{"GUI_sgef"};
}

PureGfx* GetMenuIconFrame(bool upgrade)
{
    return Frame(IconSet(upgrade ? 7 : 1).get(), 0);
}

void OrderMenuItemEnter(_OBJECT* item)
{
    GetShellSound().play(kSoundMenuHover);
    // The counters are zeroed and the bit is cleared before the effect is assigned, so entering
    // the button again starts the hover effect from its beginning.
    item->effectState.bCounterE = 0;
    item->effectState.lAccE = 0;
    item->lEffectBits &= ~MENU_EFFECT_HOVER;
    AssignObjectEffects(MENU_EFFECT_HOVER, item);
    item->sSubState = 1;
}

void OrderMenuItemLeave(_OBJECT* item)
{
    // Ends the hover state only; the effect bit is left as it is, and OrderMenuItemEnter clears it
    // before its next start.
    item->sSubState = 0;
}

void DrawOrderMenuItem(_OBJECT* item)
{
    CGfxEngine* e = GetObjectDrawEngine();
    const auto& screenshot = GetOrderMenuHooks().takingScreenshot;
    if (!e || !item || (screenshot && screenshot()))
        return;
    // Runs before the tests that may skip drawing, so effects keep their pace on a button that
    // stays hidden for a while.
    ProcessObjectEffects(item, g_lFrameTicks);
    _OBJECT* selected = GetFirstSelected();
    if (!KindAllowsDrawing(item, selected))
        return;
    const int16_t code = item->sCnt[kMenuCode];
    const bool centred = code == MENU_CODE_PREF_TARGET;
    const int32_t screenWidth = CGfxEngine::s_lScreenWidth;
    const int32_t x = centred ? screenWidth / 2 - item->sSize / 2 : 2;
    // Buttons stack downwards with a gap of 3: with a height of 64, position 2 starts at y = 134.
    // The preferred-target button ignores its position and sits at the top centre.
    const int32_t y = centred ? 0 : item->sCnt[kMenuPosition] * (item->sSize2 + 3);
    item->fX = static_cast<float>(x);
    item->fY = static_cast<float>(y);
    if (!UpdateUsability(item, selected))
        return;
    // Comes before the icon, so the text or cost panel shows even for a type without an icon.
    if (!centred && MouseOver(item, x, y))
        HoverText(e, item, x, y, 136);
    if (!DrawIcon(e, item, x, y, centred))
        return;
    if (code == MENU_CODE_ORDER || code == MENU_CODE_RELEASE_SQUAD || code == MENU_CODE_RELEASE_ALL)
        Outline(e, kShadowColour, x - 1, y - 1, x + item->sSize, y + item->sSize2);
    if (code == MENU_CODE_ORDER)
        DrawCounts(e, item, selected, x, y);
    if (code == MENU_CODE_SILO_ROCKET)
        DrawSilos(e, PartyOf(selected), x, y);
    if (centred) {
        e->setDrawMode(MODE_ADDITIVE);
        e->setColor(0xffffffffu);
        Draw(e, Frame(g_guiFrame.get(), 1), screenWidth / 2 - 128, y);
        const CCmdGroup* group = selected ? selected->cmdGroupMembership.pCmdGroup : nullptr;
        // The extra mark appears only while the selected object's group has a preferred target.
        if (CCmdGroup::getPreferredTargetObject(group)) {
            e->setDrawMode(MODE_TINTED);
            e->setColor(kPrefTargetColour);
            Draw(e, Frame(g_guiPrefTarget.get(), 0), screenWidth / 2 - 64, y);
        }
    } else if (const auto& frame = GetOrderMenuHooks().drawGuiFrame) {
        frame(x, y, x + 128, y + 64);
    }
}

void DrawUpgradeMenuItem(_OBJECT* item)
{
    CGfxEngine* e = GetObjectDrawEngine();
    const auto& screenshot = GetOrderMenuHooks().takingScreenshot;
    if (!e || !item || (screenshot && screenshot()))
        return;
    ProcessObjectEffects(item, g_lFrameTicks);
    auto* lab = static_cast<_OBJECT*>(GetFirstSelectedObject());
    if (!lab)
        return;
    const int16_t value = item->sCnt[kMenuValue];
    const int16_t position = item->sCnt[kMenuPosition];
    // Columns of ten, filled from the top: with 64 by 64 buttons, position 23 is column 2, row 3,
    // at x = 2 * 67 + 2 = 136 and y = 3 * 67 = 201.
    const int32_t x = (position / 10) * (item->sSize + 3) + 2;
    const int32_t y = (position % 10) * (item->sSize2 + 3);
    item->fX = static_cast<float>(x);
    item->fY = static_cast<float>(y);
    const int16_t party = lab->sParty;
    // An invalid party index falls back to entry 0 to stay inside the array, and a value outside
    // the state table reads as state 0.
    const auto& states = g_Parties[IsValidParty(party) ? party : 0].upgradeStates;
    const int16_t state = value >= 0 && static_cast<size_t>(value) < states.size()
                              ? states[static_cast<size_t>(value)]
                              : int16_t{0};
    // The not-now mark is limited to state 0; upgrades in states 1 and 2 are shown by the bar or
    // the covering box below.
    SetEffect(item, MENU_EFFECT_NOT_NOW, state == 0 && item->bSelectable == 0);
    if (MouseOver(item, x, y))
        HoverText(e, item, x, y, 72);
    if (!DrawIcon(e, item, x, y, false))
        return;
    Outline(e, kShadowColour, x - 1, y - 1, x + item->sSize, y + item->sSize2);
    CGfxSet* sgef = g_sgef.get();
    // State 1 is the party's, so the lab's own sBuildExtra must match as well: a selected lab that
    // isn't working on this upgrade shows no bar.
    if (state == 1 && lab->sBuildExtra == value) {
        Box(e, MODE_FILLED_BOX, kBoxColour, x + 1, y + 1, x + 63, y + 12);
        if ((g_lGameTick / 500) % 2 == 0) {
            e->setDrawMode(MODE_ADDITIVE);
            e->setColor(0x60ffffffu);
            Draw(e, Frame(sgef, 7), x + 40, y + 40);
        }
        const float progress = std::clamp(lab->fProgress, 0.0f, 1.0f);
        const int32_t w = HudFont()->getTextWidth(-1, "");
        Box(e, MODE_LINE_FRAME, kBoxColour, x + 2 + w, y + 5,
            x + 2 + w + static_cast<int32_t>(static_cast<float>(60 - w) * progress), y + 10);
    } else if (state == 2) {
        // Drawn after the icon, so the box covers it and the mark from the GUI_sgef set goes on
        // top, here without blinking.
        Box(e, MODE_FILLED_BOX, kShadowColour, x + 1, y + 1, x + 62, y + 62);
        e->setDrawMode(MODE_ADDITIVE);
        e->setColor(0xffffffffu);
        Draw(e, Frame(sgef, 7), x + 40, y + 40);
    }
}

} // namespace km
