// Script queries of the item, language and misc data bases.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptDataBases.h"
#include "gamescript/GameScriptFunctions.h"

#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/textItemDb.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <optional>

namespace {

// Answers script queries against three data bases, held as plain pointers that
// SetGameScriptDataBases replaces together. Cell queries turn script numbers into checked 16-bit
// addresses before they ask the data base; an unset data base or an address out of range gives 0
// or a null text. The templates take a getter function as their argument, so one body serves
// several data bases and reads the pointer in force at the time of the call. Nothing here deletes
// the data bases, so their owner must set null before destroying them.
km::CItemDb* s_items = nullptr;
km::CTextItemDb* s_language = nullptr;
km::CTextItemDb* s_misc = nullptr;

// Rows, columns and elements are 16-bit numbers in the data base; a script number outside that
// range addresses nothing (instead of wrapping onto another row).
bool Address(int32_t v, int16_t& out)
{
    // The range test must precede the cast: 65537 would otherwise become row 1. On failure out
    // keeps its old value.
    if (v < INT16_MIN || v > INT16_MAX)
        return false;
    out = static_cast<int16_t>(v);
    return true;
}

// A cell: row, column and the optional element (0 without one).
struct Cell
{
    // These three must stay declared above valid. Members are initialised in declaration order,
    // and valid's initialiser writes into them through Address; declared later, their default of 0
    // would overwrite the address just stored.
    int16_t row = 0, column = 0, element = 0;
    bool valid = false;

    Cell(int32_t r, int32_t c, std::optional<int32_t> e = std::nullopt)
        : valid(Address(r, row) && Address(c, column) && (!e || Address(*e, element)))
    {
    }
};

template <auto Db> int32_t ValueCount(int32_t row, int32_t column)
{
    // No element is passed, so the cell keeps element 0 and only row and column decide whether it
    // is valid.
    const Cell cell(row, column);
    return Db() && cell.valid ? Db()->getCount(cell.row, cell.column) : 0;
}

template <auto Db> int32_t ItemCount()
{
    return Db() ? Db()->getRowCount() : 0;
}

template <auto Db> GameScriptText String(int32_t row, int32_t column, std::optional<int32_t> element)
{
    const Cell cell(row, column, element);
    return {Db() && cell.valid ? Db()->getStringOrNull(cell.row, cell.column, cell.element) : nullptr};
}

int32_t IdbLong(int32_t row, int32_t column, std::optional<int32_t> element)
{
    const Cell cell(row, column, element);
    return s_items && cell.valid ? s_items->getInt(cell.row, cell.column, cell.element) : 0;
}

float IdbFloat(int32_t row, int32_t column, std::optional<int32_t> element)
{
    const Cell cell(row, column, element);
    return s_items && cell.valid ? s_items->getFloat(cell.row, cell.column, cell.element) : 0.0f;
}

int32_t IdbContainsValue(int32_t row, int32_t column, int32_t value)
{
    const Cell cell(row, column);
    // A result of 0 or more counts as found, so a match at position 0 still answers 1.
    return s_items && cell.valid && s_items->findInList(cell.row, cell.column, value) >= 0 ? 1 : 0;
}

GameScriptText IdbItemName(int32_t row)
{
    // The row is compared as a 32-bit number before it is narrowed; with 10 rows, 0 to 9 pass,
    // while -1 and 10 give a null text.
    const bool inside = s_items && row >= 0 && row < s_items->getRowCount();
    return {inside ? s_items->getRowName(static_cast<int16_t>(row)) : nullptr};
}

} // namespace

void SetGameScriptDataBases(km::CItemDb* items, km::CTextItemDb* language, km::CTextItemDb* misc)
{
    s_items = items;
    s_language = language;
    s_misc = misc;
}

km::CItemDb* GameScriptItemDb()
{
    return s_items;
}

km::CTextItemDb* GameScriptLanguageDb()
{
    return s_language;
}

km::CTextItemDb* GameScriptMiscDb()
{
    return s_misc;
}

GAME_SCRIPT_FUNCTION(gsf_idb_getLong, IdbLong, "(sGroup,sProperty[,sSubValue=0])", "*,*", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_idb_getFloat, IdbFloat, "(sGroup,sProperty[,sSubValue=0])", "*,*", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_idb_getValueCnt, ValueCount<GameScriptItemDb>, "(sGroup,sProperty)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_idb_containsValue, IdbContainsValue, "(sGroup,sProperty,iValue)", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_idb_getItemCnt, ItemCount<GameScriptItemDb>, "()", "")
// The usage names no parameter, but the function takes the row.
GAME_SCRIPT_FUNCTION(gsf_idb_getItemName, IdbItemName, "()", "*")
GAME_SCRIPT_FUNCTION(gsf_tdb_getValueCnt, ValueCount<GameScriptLanguageDb>, "(sItem,sProperty)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_tdb_getString, String<GameScriptLanguageDb>, "(sItem,sProperty[,sSubValue=0])", "*,*", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_tdb_getItemCnt, ItemCount<GameScriptLanguageDb>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_tdbmisc_getValueCnt, ValueCount<GameScriptMiscDb>, "(sItem,sProperty)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_tdbmisc_getString, String<GameScriptMiscDb>, "(sItem,sProperty[,sSubValue=0])", "*,*", "*,*,*")
GAME_SCRIPT_FUNCTION(gsf_tdbmisc_getItemCnt, ItemCount<GameScriptMiscDb>, "()", "")
