// "saveable": the registry of saveable variables, their keys and the value class.
#include "gamescript/ScriptVarSaveable.h"

#include "gamescript/GameScriptContexts.h"
#include "kmgen_lib/csb.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptCommon.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptThread.h"

#include <algorithm>
#include <string_view>
#include <vector>

// Keeps the list that ties each declared "saveable" to a key built from the functions on the
// script's call stack and the variable's name. Creating a named value while the level script is
// compiled adds it to the list or binds it to a restored entry of the same key, and destroying it
// takes the entry out. The script function load then copies the restored number into the value.
// Entries point to values without owning them, so the destructor has to remove them.
SaveableList g_saveableList;

namespace {

// The name of the function whose body holds the line; null for lines outside every function.
const char* FunctionOfLine(const CScriptLineTable& lines, int32_t index)
{
    int32_t depth = 0;
    for (int32_t i = index - 1; i >= 0; --i) {
        const CScriptLine* line = lines.get(i);
        if (!line)
            return nullptr;
        if (line->lCode == SSC_BLOCKCLOSE) {
            ++depth;
        } else if (line->lCode == SSC_BLOCKOPEN || line->lCode == SSC_BLOCKOPEN_FUNCTION) {
            if (depth > 0) {
                --depth;
                continue;
            }
            // An opener met at depth 0 encloses the line. When no function head stands directly
            // above it, it is an inner block, and the search goes on outwards.
            const CScriptLine* head = lines.get(i - 1);
            if (head && head->lCode == SSC_FUNCTION) {
                CScriptParam* name = head->getParam(0);
                return name ? name->getText() : nullptr;
            }
        }
    }
    return nullptr;
}

} // namespace

std::string SaveableKey(const CScriptThread* thread, const char* name)
{
    std::string key;
    if (thread && thread->pContext) {
        // A function marker holds the line its call returns to, which lies in the function of the
        // marker below it; the innermost function holds the running line. Markers without a line
        // open a thread's first function, which is left out.
        const CScriptScope& stack = thread->stack;
        // One return line for each function marker, in stack order from the outermost; the lookup
        // below relies on that order.
        std::vector<int32_t> returns;
        for (int32_t i = 0; i < stack.getCount(); ++i) {
            const char* entry = stack.getName(i);
            const CScriptValue* marker = stack.getValue(i);
            if (entry && marker && ScriptStrICmp(entry, CScriptScope::FUNCTION_BLOCK_BEGIN) == 0 &&
                std::string_view(marker->getClassName()) == SCRIPT_BLOCK_CLASS)
                returns.push_back(marker->getValue());
        }
        const CScriptLineTable& lines = thread->pContext->lineTable;
        for (size_t f = 0; f < returns.size(); ++f) {
            // The marker is skipped here rather than left out of the list, so that f + 1 still
            // means the next function inward.
            if (returns[f] == 0)
                continue;
            const int32_t inside = f + 1 < returns.size() ? returns[f + 1] : thread->lLine;
            if (const char* function = FunctionOfLine(lines, inside)) {
                key += function;
                key += '/';
            }
        }
    }
    return key + (name ? name : "");
}

int32_t SaveableList_indexOf(const SaveableList& list, const std::string& key)
{
    // The match is exact, including upper and lower case.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].key == key)
            return static_cast<int32_t>(i);
    return -1;
}

void SaveableList_add(SaveableList& list, CScriptVarSaveable* value, const char* name)
{
    std::string key = SaveableKey(g_pCurrentThread, name);
    const int32_t index = SaveableList_indexOf(list, key);
    if (index < 0) {
        // A new entry is not marked as restored, so load on this value answers 0.
        list.push_back({value, std::move(key), 0, 0});
    } else if (list[static_cast<size_t>(index)].restored) {
        // Only the pointer changes: savedValue and the restored mark must stay for load to find
        // them.
        list[static_cast<size_t>(index)].value = value;
    } else {
        log_printf("[E] saveables: multiple definition of savevar: '%s'\n", key.c_str());
    }
}

void SaveableList_remove(const CScriptVarSaveable* value, SaveableList& list)
{
    // Searches by address, since a value does not know its key. Values that were never registered,
    // such as nameless ones or rejected duplicates, simply find nothing. Removal drops the whole
    // entry with its restored number, so a later declaration under that key starts as a new one.
    auto it =
        std::find_if(list.begin(), list.end(), [value](const SaveableEntry& e) { return e.value == value; });
    if (it != list.end())
        list.erase(it);
}

namespace {

const SaveableEntry* EntryOf(const SaveableList& list, const CScriptVarSaveable* value)
{
    for (const SaveableEntry& e : list)
        if (e.value == value)
            return &e;
    return nullptr;
}

} // namespace

bool SaveableList_isRestored(const SaveableList& list, const CScriptVarSaveable* value)
{
    const SaveableEntry* e = EntryOf(list, value);
    return e && e->restored;
}

int32_t SaveableList_getRestoredValue(const SaveableList& list, const CScriptVarSaveable* value)
{
    const SaveableEntry* e = EntryOf(list, value);
    // 0 stands both for no entry and for a saved 0; ask SaveableList_isRestored first to tell them
    // apart.
    return e ? e->savedValue : 0;
}

void SaveableList_clear(SaveableList& list)
{
    list.clear();
}

CScriptValue* CScriptVarSaveable::create(const char* name, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    // The value is handed back whether or not it gets registered. Outside the registry it still
    // works as a plain integer, but load has nothing to give it.
    auto* value = new CScriptVarSaveable();
    // Prototypes and array elements come without a name and are no declarations.
    if (name && *name && g_gameScript && g_gameScript->isCompiled())
        SaveableList_add(g_saveableList, value, name);
    return value;
}

CScriptVarSaveable::~CScriptVarSaveable()
{
    // Always: an entry must never outlive its value, whatever state the level script is in.
    SaveableList_remove(this, g_saveableList);
}

bool CScriptVarSaveable::setFloatValue(float value)
{
    lValue = ScriptFloatToInt(value);
    return true;
}

bool CScriptVarSaveable::save(km::_datastream& stream) const
{
    stream.writeLong(lValue);
    return true;
}

bool CScriptVarSaveable::load(km::_datastream& stream)
{
    // Tested before reading, so a short record cannot touch lValue; 4 is the size of the long that
    // save writes.
    if (!stream.fits(4))
        return false;
    return stream.readLong(lValue);
}

namespace {

int32_t Load(CScriptVarSaveable& value)
{
    // The answer tells the script whether a saved number was taken up; on 0 the value keeps what
    // it had. The entry is not used up, so a second call sets the same number again.
    if (!SaveableList_isRestored(g_saveableList, &value))
        return 0;
    value.setValue(SaveableList_getRestoredValue(g_saveableList, &value));
    return 1;
}

} // namespace

GAME_SCRIPT_FUNCTION(saveable_load, Load, "()", "")
