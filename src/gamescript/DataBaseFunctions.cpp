// Script queries of the item, language and misc data bases.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptDataBases.h"
#include "gamescript/GameScriptFunctions.h"

#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/textItemDb.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

namespace {

km::CItemDb* s_items = nullptr;
km::CTextItemDb* s_language = nullptr;
km::CTextItemDb* s_misc = nullptr;

// Rows, columns and elements are 16-bit numbers in the data base; a script number outside that
// range addresses nothing (instead of wrapping onto another row).
bool addressArg(CScriptLine* line, int32_t index, int16_t& out)
{
    const int32_t v = ScriptArgLong(line, index);
    if (v < INT16_MIN || v > INT16_MAX)
        return false;
    out = static_cast<int16_t>(v);
    return true;
}

// Row, column and the optional element (0 without one).
bool cellArgs(CScriptLine* line, int16_t& row, int16_t& column, int16_t& element)
{
    element = 0;
    return addressArg(line, 0, row) && addressArg(line, 1, column) &&
           (line->getParamCount() < 3 || addressArg(line, 2, element));
}

bool getValueCount(km::CItemDb* db, CScriptContext* context, CScriptLine* line, int16_t kind,
                   const char* usage)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, usage, {"*,*"}, answer))
        return answer;
    int16_t row = 0, column = 0, element = 0;
    line->setResultLong(db && cellArgs(line, row, column, element) ? db->getCount(row, column) : 0);
    return true;
}

bool getItemCount(km::CItemDb* db, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    line->setResultLong(db ? db->getRowCount() : 0);
    return true;
}

bool getString(km::CItemDb* db, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sItem,sProperty[,sSubValue=0])", {"*,*", "*,*,*"}, answer))
        return answer;
    int16_t row = 0, column = 0, element = 0;
    const char* text =
        db && cellArgs(line, row, column, element) ? db->getStringOrNull(row, column, element) : nullptr;
    ScriptSetResultText(line, text);
    return true;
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

bool gsf_idb_getLong(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sGroup,sProperty[,sSubValue=0])", {"*,*", "*,*,*"}, answer))
        return answer;
    int16_t row = 0, column = 0, element = 0;
    line->setResultLong(
        s_items && cellArgs(line, row, column, element) ? s_items->getInt(row, column, element) : 0);
    return true;
}

bool gsf_idb_getFloat(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sGroup,sProperty[,sSubValue=0])", {"*,*", "*,*,*"}, answer))
        return answer;
    int16_t row = 0, column = 0, element = 0;
    line->setResultFloat(
        s_items && cellArgs(line, row, column, element) ? s_items->getFloat(row, column, element) : 0.0f);
    return true;
}

bool gsf_idb_getValueCnt(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getValueCount(s_items, context, line, kind, "(sGroup,sProperty)");
}

bool gsf_idb_containsValue(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sGroup,sProperty,iValue)", {"*,*,*"}, answer))
        return answer;
    int16_t row = 0, column = 0;
    const bool found = s_items && addressArg(line, 0, row) && addressArg(line, 1, column) &&
                       s_items->findInList(row, column, ScriptArgLong(line, 2)) >= 0;
    line->setResultLong(found ? 1 : 0);
    return true;
}

bool gsf_idb_getItemCnt(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getItemCount(s_items, context, line, kind);
}

bool gsf_idb_getItemName(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    // The usage names no parameter, but the function takes the row.
    if (!GameScriptPrelude(kind, context, line, "()", {"*"}, answer))
        return answer;
    const int32_t row = ScriptArgLong(line, 0);
    const bool inside = s_items && row >= 0 && row < s_items->getRowCount();
    ScriptSetResultText(line, inside ? s_items->getRowName(static_cast<int16_t>(row)) : nullptr);
    return true;
}

bool gsf_tdb_getValueCnt(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getValueCount(s_language, context, line, kind, "(sItem,sProperty)");
}

bool gsf_tdb_getString(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getString(s_language, context, line, kind);
}

bool gsf_tdb_getItemCnt(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getItemCount(s_language, context, line, kind);
}

bool gsf_tdbmisc_getValueCnt(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getValueCount(s_misc, context, line, kind, "(sItem,sProperty)");
}

bool gsf_tdbmisc_getString(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getString(s_misc, context, line, kind);
}

bool gsf_tdbmisc_getItemCnt(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return getItemCount(s_misc, context, line, kind);
}
