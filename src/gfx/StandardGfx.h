// The standard graphics lists, the program's 23 fonts and the loading screen.
//
// Fonts: GetStandardFont(id) / FindStandardFont(name) give the program's font records. They live
// for the whole run; LoadStandardGfx binds each to the glyph set of its name in the named list of
// graphics (GameResources.h) and computes its metrics, so a font has no glyphs until then (its
// metrics are empty and drawing with it draws nothing). The GUI and the drawing utilities keep
// pointers to these records; binding again updates them in place.
#pragma once
#include "gfx/Font.h"
#include "gfx/GfxList.h"

#include <cstdint>

class CGfxEngine;

enum StandardFontId : int16_t {
    FNT_SYSTEM = 0,    // "fnt_system"
    FNT_SMALL,         // "fnt_small": fixed width = its widest glyph
    FNT_TINY,          // "fnt_tiny": fixed width = its widest glyph
    FNT_INGAME,        // "fnt_ingame"
    FNT_INGAME_BOLD,   // "fnt_ingame_bold"
    FNT_DIALOG,        // "fnt_dialog"
    FNT_DIGITAL,       // "fnt_digital": digits of equal width
    FNT_IG0,           // "fnt_ig0" .. "fnt_ig15": digits of equal width
    FNT_IG15 = FNT_IG0 + 15,
    FNT_COUNT = 23,
};

km::CFont& GetStandardFont(int16_t id);
// The font of that name ("fnt_ig1"); null when the program has none of that name.
km::CFont* FindStandardFont(const char* name);
const char* GetStandardFontName(int16_t id);
// Binds every font to its glyph set (none when the named list lacks it) in the table's order and
// applies the font's width rule.
void BindStandardFonts();

// The standard gfx list ("STANDARD_GFX" then "DEBUG_GFX"), the dynamic gfx list (emptied here,
// filled by the level loading) and the standard 3D gfx list ("STANDARD_GFX_3D").
extern GfxList g_StandardGfxList;
extern GfxList g_DynamicGfxList;
extern GfxList g_Standard3DGfxList;

// Empties the sprite table's three planes (start-up, before any list loads).
void ClearSpriteTables();
// Loads the standard gfx list's archives into the sprite table, packs them and binds the fonts.
void LoadStandardGfx();
void LoadStandard3DGfx();
// Loads every archive of a list, then packs the list.
void LoadGfxListArchives(GfxList& list);

// The loading screen: one line of text in the lower left corner, chosen at random on the first
// loading screen of a run (index 0-22, -1 until then) and kept for the rest of the run.
constexpr int16_t kLoadingTextCount = 23;
extern int16_t loadingTextIndex;
const char* GetLoadingText(int16_t index);
// Draws the loading text over the current frame with "fnt_ig1" (recorded when a pipe is open).
void DrawLoadingScreen(CGfxEngine& engine);
