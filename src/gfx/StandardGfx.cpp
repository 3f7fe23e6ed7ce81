// Standard graphics lists, font binding and the loading screen.
#include "gfx/StandardGfx.h"

#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ProjectRand.h"
#include "services/Log.h"

#include <algorithm>
#include <cstring>

// Loads the standard graphics lists, ties the font records to their glyph sets and draws the
// loading text. LoadStandardGfx empties the dynamic and standard lists, reads two sections into
// the standard one, loads and packs its archives and binds the fonts last; LoadStandard3DGfx
// follows the same path for its own list, without fonts. Font names and font records are parallel
// arrays, so one index serves both. DrawLoadingScreen picks a text on its first call and keeps the
// index in loadingTextIndex for later calls.
GfxList g_StandardGfxList;
GfxList g_DynamicGfxList;
GfxList g_Standard3DGfxList;
int16_t loadingTextIndex = -1;

namespace {

enum class FontRule { Metrics, FixedWidth, DigitWidth };

struct FontLayout
{
    const char* name;
    FontRule rule;
};

// The rows must stay in the order of StandardFontId, because an id indexes this table and s_fonts
// directly. A row out of place would give a font another one's name and width rule.
constexpr FontLayout kFonts[FNT_COUNT] = {
    {"fnt_system", FontRule::Metrics},     {"fnt_small", FontRule::FixedWidth},
    {"fnt_tiny", FontRule::FixedWidth},    {"fnt_ingame", FontRule::Metrics},
    {"fnt_ingame_bold", FontRule::Metrics}, {"fnt_dialog", FontRule::Metrics},
    {"fnt_digital", FontRule::DigitWidth}, {"fnt_ig0", FontRule::DigitWidth},
    {"fnt_ig1", FontRule::DigitWidth},     {"fnt_ig2", FontRule::DigitWidth},
    {"fnt_ig3", FontRule::DigitWidth},     {"fnt_ig4", FontRule::DigitWidth},
    {"fnt_ig5", FontRule::DigitWidth},     {"fnt_ig6", FontRule::DigitWidth},
    {"fnt_ig7", FontRule::DigitWidth},     {"fnt_ig8", FontRule::DigitWidth},
    {"fnt_ig9", FontRule::DigitWidth},     {"fnt_ig10", FontRule::DigitWidth},
    {"fnt_ig11", FontRule::DigitWidth},    {"fnt_ig12", FontRule::DigitWidth},
    {"fnt_ig13", FontRule::DigitWidth},    {"fnt_ig14", FontRule::DigitWidth},
    {"fnt_ig15", FontRule::DigitWidth},
};

km::CFont s_fonts[FNT_COUNT];

const char* const kLoadingTexts[kLoadingTextCount] = {
    "Loading...",
    "Loading...",
    "Loading...",
    "Loading...",
    "Loading. Almost there...",
    "Loading. Almost there...",
    "Loading. Almost there...",
    "Loading, please wait...",
    "Loading pure RTS awesomeness...",
    "Vova says, 'Loading is fun...'",
    "It's 23:42, i'm dizzily crunching, and don't know why the lasers damage twice...",
    "Velm means, 'If you can read this, your hard-drive sucks...'",
    "In FOW we trust...",
    "11 years in the making and still no time for a worthy loading splash...",
    "Be the cool guy around - buy Tarvok merchandise...",
    "Ruvaravud is made of win...",
    "Fear my mighty snipers...",
    "Coders' knowledge #1: baadf00d > cdcdcdcd...",
    "World in the Slingers' eyes: 'Not all birds must fly...'",
    "Reriz admits, 'With feet of steel you lose appeal...'",
    "Ol'skool for the win !",
    "Ol'skool for the win !",
    "Ol'skool for the win !",
};

// Digits line up in counters: every glyph without one of its own advances like '0'.
void ApplyDigitWidth(km::CFont& font)
{
    const PureGfx* zero = nullptr;
    // 48 is the character code of '0', so the set needs at least 49 glyphs to have one. A shorter
    // set falls through to the glyph table, if the font has that.
    if (font.pGlyphSet && font.pGlyphSet->size() > 48)
        zero = font.pGlyphSet->get(48);
    else if (font.pGlyphTable)
        zero = font.pGlyphTable[48];
    // With spacing 1, a '0' 7 wide and hot spot x 0, the default advance becomes 8. Without a '0'
    // the spacing is added to the default width already there.
    if (zero)
        font.sDefaultWidth = static_cast<int16_t>(font.sCharSpacing + zero->sWidth + zero->sHotX);
    else
        font.sDefaultWidth = static_cast<int16_t>(font.sDefaultWidth + font.sCharSpacing);
}

} // namespace

km::CFont& GetStandardFont(int16_t id)
{
    // An id out of range gives the nearest font instead of failing: -1 gives "fnt_system", 99
    // gives "fnt_ig15".
    return s_fonts[std::clamp<int16_t>(id, 0, FNT_COUNT - 1)];
}

km::CFont* FindStandardFont(const char* name)
{
    if (!name)
        return nullptr;
    // Unlike the named resource lists, this comparison is sensitive to letter case.
    for (int16_t i = 0; i < FNT_COUNT; ++i)
        if (std::strcmp(kFonts[i].name, name) == 0)
            return &s_fonts[i];
    return nullptr;
}

const char* GetStandardFontName(int16_t id)
{
    return id >= 0 && id < FNT_COUNT ? kFonts[id].name : nullptr;
}

void BindStandardFonts()
{
    const GameResourceHooks& resources = GetGameResourceHooks();
    for (int16_t i = 0; i < FNT_COUNT; ++i) {
        km::CFont& font = s_fonts[i];
        // Without a lookup hook the font is bound to a null set, just as when the lookup finds
        // nothing.
        CGfxSet* set = resources.findGfx ? resources.findGfx(kFonts[i].name) : nullptr;
        font.computeMetricsFromSet(set);
        // The width rules build on the metrics computed just above (widest glyph, default width,
        // spacing), so they must run after them.
        switch (kFonts[i].rule) {
        case FontRule::FixedWidth:
            font.sFixedWidth = font.sMaxWidth;
            break;
        case FontRule::DigitWidth:
            ApplyDigitWidth(font);
            break;
        case FontRule::Metrics:
            break;
        }
    }
}

void ClearSpriteTables()
{
    GfxTab_clear();
}

void LoadGfxListArchives(GfxList& list)
{
    for (const GfxListFile& file : list.files)
        LoadNumberedGfxSet(file);
    // Packing works on the list as a whole and therefore waits until its last archive is loaded.
    CompactAnimTab4GFXList(list);
}

void LoadStandardGfx()
{
    g_DynamicGfxList.reset();
    g_StandardGfxList.reset();
    log_printf("Loading standard gfx...\n");
    LoadGFXList(g_StandardGfxList, "STANDARD_GFX");
    LoadGFXList(g_StandardGfxList, "DEBUG_GFX");
    LoadGfxListArchives(g_StandardGfxList);
    BindStandardFonts();
}

void LoadStandard3DGfx()
{
    g_Standard3DGfxList.reset();
    log_printf("Loading standard 3d gfx...\n");
    LoadGFXList(g_Standard3DGfxList, "STANDARD_GFX_3D");
    LoadGfxListArchives(g_Standard3DGfxList);
}

const char* GetLoadingText(int16_t index)
{
    // Any other index, including the initial -1, yields an empty string rather than null, so
    // callers can measure and draw the result unchecked.
    return index >= 0 && index < kLoadingTextCount ? kLoadingTexts[index] : "";
}

void DrawLoadingScreen(CGfxEngine& engine)
{
    // -1 means no text has been chosen yet. Choosing one reseeds the ProjectRand generator from
    // the clock, so a sequence seeded before the first loading screen does not continue after it.
    if (loadingTextIndex == -1) {
        km::ProjectSeedRand(static_cast<uint32_t>(km::GetHighResTicks()));
        loadingTextIndex = static_cast<int16_t>(km::ProjectRand() % kLoadingTextCount);
    }
    const char* text = GetLoadingText(loadingTextIndex);
    // A text without a line break counts as one line; each '\n' adds another and moves the start
    // further up.
    const int32_t lines = 1 + static_cast<int32_t>(std::count(text, text + std::strlen(text), '\n'));
    km::CFont& font = GetStandardFont(FNT_IG0 + 1);
    engine.setFont(&font);
    engine.setDrawMode(4);
    engine.setDrawEffect(CGfxEngine::EFFECT_SHADOWTEXT, 1);
    engine.setColor(0xFFFFFFFF);
    // The block ends 5 pixels above the bottom edge: at screen height 768, glyph height 14, line
    // spacing 2 and one line, y is 768 - 16 - 5 = 747.
    const int32_t y = CGfxEngine::s_lScreenHeight - (font.sMaxHeight + font.sLineSpacing) * lines - 5;
    engine.drawText(text, 5, y);
    // The shadow effect is engine state, so it is switched off again to keep it from later
    // drawing.
    engine.setDrawEffect(0, 0);
}
