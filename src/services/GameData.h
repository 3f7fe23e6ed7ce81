// The game's data bases: the item data base every subsystem reads.
#pragma once
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/textItemDb.h"

// Loaded at start-up (LoadItemDb) and kept for the whole run.
extern km::CItemDb g_ItemDb;
// The texts of the language ("lng\\<language>\\tdb_general.txt" and "tdb_maps.txt") and the
// miscellaneous texts ("misc\\tdb_misc.txt"), loaded by the normal start.
extern km::CTextItemDb g_TextDb;
extern km::CTextItemDb g_MiscTextDb;

// Rows and columns of the item data base the shell reads.
constexpr int16_t ITEMDB_ROW_GLOBALS = 524;
constexpr int16_t ITEMDB_COL_VOICE_WARNING_INTERVAL = 569;
constexpr int16_t ITEMDB_COL_OWN_SIDE_RELATION = 480;
