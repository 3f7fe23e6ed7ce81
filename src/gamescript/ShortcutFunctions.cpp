// shortcut:: functions of the key options screen over the shell's shortcut sets, and font::renderTo,
// which renders a text with a standard font into an integer array.
#include "gamescript/SettingsFunctions.h"

#include "gfx/StandardGfx.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptDataBases.h"
#include "gfx/GfxEngine.h"
#include "gfx/PureGfx.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/textItemDb.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/ShortcutSet.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptDimArray.h"
#include "zaririvo_lib/ScriptLine.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// The four sets of bindings the key options screen shows, by their number there: 1 the cursor
// keys, 2 the game's key commands, 3 the held-state queries, 4 the confirm key. All four are the
// sets "user.keys" stores.
CShortcutSet& ShortcutSet(int number)
{
    switch (number) {
    case 1:
        return g_CursorShortcuts;
    case 2:
        return g_GameShortcuts;
    case 3:
        return g_ModifierQueryShortcuts;
    default:
        return g_ConfirmShortcuts;
    }
}

// The actions the script may rebind, by the set that owns them.
bool InGameSet(int32_t action)
{
    return (action >= 601 && action <= 608) || (action >= 621 && action <= 629) || action == 631 ||
           (action >= 651 && action <= 653) || action == 663;
}

bool InModifierQuerySet(int32_t action)
{
    return action == 641 || action == 661 || action == 662;
}

bool SaveKeys()
{
    const SettingsScriptHooks& hooks = GetSettingsScriptHooks();
    const bool saved = hooks.saveUserKeys ? hooks.saveUserKeys() : SaveUserKeys();
    if (!saved)
        log_printf("[E] the key bindings could not be written to \"user.keys\"\n");
    return saved;
}

// A key's name in the language text data base (row 1, the key code as the column).
std::string KeyName(uint8_t key)
{
    const km::CTextItemDb* texts = GameScriptLanguageDb();
    const char* name = texts ? texts->getString(1, key) : nullptr;
    return name ? name : "";
}

const char* kFontNames[] = {"fnt_tiny", "fnt_small", "fnt_ingame", "fnt_ingame_bold", "fnt_system"};

km::CFont* FontOfNumber(int32_t number)
{
    const char* name = number >= 0 && number < 5 ? kFontNames[number] : "fnt_ig0";
    return FindStandardFont(name);
}

// The engine that writes glyphs into a raster: the program's own, or one that never drew (the
// tools and tests run without a device).
CGfxEngine& UploadEngine()
{
    if (CGfxEngine* engine = CGfxEngine::primary())
        return *engine;
    // Made once and kept for the run: it holds no device, and its end would only log noise.
    static CGfxEngine* const detached = new CGfxEngine();
    return *detached;
}

// The raster of 16-bit cells for a two-dimensional array; false when it cannot be made.
bool MakeRaster(km::_mrb& raster, int32_t width, int32_t height)
{
    try {
        raster.setSize(width, height, 2);
        raster.data_alloc();
    } catch (const std::bad_alloc&) {
        return false;
    }
    return raster.getData() != nullptr && raster.getWidth() == width && raster.getHeight() == height;
}

void RenderText(km::_mrb& raster, const km::CFont& font, const char* text)
{
    CGfxEngine& engine = UploadEngine();
    const int64_t lineHeight = int64_t(font.sMaxHeight) + font.sLineSpacing;
    // Glyphs may stand up to a 16-bit hot spot away from the pen; past that nothing can land.
    const int64_t reachX = int64_t(raster.getWidth()) + 32768, reachY = int64_t(raster.getHeight()) + 32768;
    int64_t x = 0, y = 0;
    for (const char* p = text; *p; ++p) {
        // Glyph sets are indexed by the unsigned character code.
        const auto c = static_cast<unsigned char>(*p);
        if (x >= -32768 && x <= reachX && y >= -32768 && y <= reachY)
            if (const PureGfx* glyph = font.getGlyph(c))
                engine.uploadPureGfx(static_cast<int32_t>(x), static_cast<int32_t>(y), raster, glyph);
        if (c == '\n') {
            y += lineHeight;
            x = 0;
        } else {
            x += font.getCharWidth(c);
        }
    }
}

} // namespace

namespace {

int32_t Pressed()
{
    const uint32_t pressed = g_TemplateShortcuts.getPressed();
    // One key alone: its code; none or a combination: 0.
    return pressed < 256 ? static_cast<int32_t>(pressed) : 0;
}

std::string ShortcutName(int32_t shortcut)
{
    const uint32_t combination = static_cast<uint32_t>(shortcut) & 0xFFFFu;
    const auto first = static_cast<uint8_t>(combination & 0xFF);
    const auto second = static_cast<uint8_t>(combination >> 8);
    return combination < 256 ? KeyName(first) : KeyName(second) + "+" + KeyName(first);
}

int32_t SetForAction(int32_t action, int32_t shortcut)
{
    // Only the first key is bound, alone.
    const auto key = static_cast<uint8_t>(static_cast<uint32_t>(shortcut) & 0xFF);
    CShortcutSet* set = InGameSet(action)            ? &ShortcutSet(2)
                        : InModifierQuerySet(action) ? &ShortcutSet(3)
                                                     : nullptr;
    if (set) {
        set->removeAction(static_cast<uint16_t>(action));
        km::CShortcutBinding binding;
        binding.set(key, static_cast<uint16_t>(action), 0);
        set->addBinding(binding);
        set->updateKeyMask();
    }
    SaveKeys();
    return 0;
}

int32_t ForAction(int32_t uiAction)
{
    const auto action = static_cast<uint16_t>(uiAction);
    uint32_t combination = 0;
    for (int number : {1, 3, 2, 4})
        if ((combination = ShortcutSet(number).getForAction(action)) != 0)
            break;
    return static_cast<int32_t>(combination);
}

int32_t AssignedAction(int32_t shortcut)
{
    const auto combination = static_cast<uint32_t>(shortcut);
    uint16_t action = 0;
    for (int number : {1, 2, 3, 4})
        if ((action = ShortcutSet(number).getAssignedAction(combination)) != 0)
            break;
    return action;
}

int32_t SetDefaults()
{
    SetDefaultKeyBindings();
    SaveKeys();
    return 0;
}

int32_t RenderTo(int32_t fontNumber, CScriptDimArray* array, const char* text)
{
    if (!array)
        return 0;
    array->zero();
    const int32_t width = array->getSize(0), height = array->getSize(1);
    km::_mrb raster;
    // Only a two-dimensional array has a raster's shape; any other stays all 0.
    if (array->getDimensionCount() != 2 || !MakeRaster(raster, width, height))
        return 0;
    const km::CFont* font = FontOfNumber(fontNumber);
    if (font && text)
        RenderText(raster, *font, text);
    const auto* cells = reinterpret_cast<const uint16_t*>(raster.getData());
    int32_t* out = array->getData();
    const size_t count =
        std::min(array->getElementCount(), static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(cells[i]);
    return 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_shortcut_getPressed, Pressed, "()", "")
GAME_SCRIPT_FUNCTION(gsf_shortcut_getString, ShortcutName, "(iUb4ShortCut)", "*")
GAME_SCRIPT_FUNCTION(gsf_shortcut_setForAction, SetForAction, "(iUiAction, iUb4ShortCut)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_shortcut_getForAction, ForAction, "(iUiAction)", "*")
GAME_SCRIPT_FUNCTION(gsf_shortcut_getAssignedAction, AssignedAction, "(iUb4ShortCut)", "*")
GAME_SCRIPT_FUNCTION(gsf_shortcut_setDefaults, SetDefaults, "()", "")
GAME_SCRIPT_FUNCTION(gsf_font_renderTo, RenderTo, "(fontno,dimarray&,str)", "*,dimarray&,*")
