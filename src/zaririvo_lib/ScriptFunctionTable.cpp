// Function table: registration, lookups and fetches through the parent contexts, member names.
#include "zaririvo_lib/ScriptFunctionTable.h"

#include "zaririvo_lib/ScriptTableOwner.h"
#include "zaririvo_lib/ScriptValue.h"

// Stores function records by position with a lower-case name index beside them, and extends both
// lookups through the parent contexts. find turns a name into an index: zero or more for an own
// record, negative for a parent's. get and getFromParents turn that index back into the record by
// adding the counts that find subtracted. A negative index therefore holds only while the parent
// tables keep the size they had at the lookup. The usage text travels through one shared pointer,
// which a callback sets and getUsage hands on.
const char* g_scriptUsageText = nullptr;

namespace {

// The key ScriptStrICmp compares by: ASCII letters lowered, every other byte as it is.
std::string lowerName(const char* name)
{
    std::string key(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

} // namespace

CScriptFunctionTable::CScriptFunctionTable(CScriptTableOwner* owner) : m_owner(owner) {}

CScriptFunctionTable::~CScriptFunctionTable() = default;

CScriptFunctionTable* CScriptFunctionTable::parentTable() const
{
    CScriptTableOwner* parent = m_owner ? m_owner->getParentOwner() : nullptr;
    return parent ? parent->getFunctionTable() : nullptr;
}

// The name is looked up through the parents too and without regard to ASCII case, so a child
// context can't shadow a parent's function.
bool CScriptFunctionTable::add(const char* name, ScriptFunctionCallback callback, bool returnsFloat)
{
    if (!name || find(name) != SCRIPT_NONE)
        return false;
    // The size is read before the record is pushed, which makes it the new record's position.
    m_index.emplace(lowerName(name), static_cast<int32_t>(m_records.size()));
    m_records.push_back({name, callback, static_cast<int16_t>(returnsFloat ? 1 : 0), false});
    return true;
}

// The -1 for a miss must stay inside find: as a public index it would mean the last function of
// the parent.
int32_t CScriptFunctionTable::findOwn(const char* name) const
{
    auto it = m_index.find(lowerName(name));
    return it == m_index.end() ? -1 : it->second;
}

int32_t CScriptFunctionTable::find(const char* name) const
{
    if (!name)
        return SCRIPT_NONE;
    const int32_t own = findOwn(name);
    if (own >= 0)
        return own;
    CScriptFunctionTable* parent = parentTable();
    if (!parent)
        return SCRIPT_NONE;
    int32_t index = parent->find(name);
    // With 10 functions in the parent, its position 3 becomes -7. Position 19 of a grandparent
    // with 20 functions is -1 to the parent and -11 here.
    return index == SCRIPT_NONE ? SCRIPT_NONE : index - parent->getCount();
}

const CScriptFunctionInfo* CScriptFunctionTable::getFromParents(int32_t index) const
{
    const CScriptFunctionTable* table = this;
    while (table) {
        // A negative index plus a table's count stays below that count, so this stops only an
        // index that was passed in too large.
        if (index >= table->getCount())
            return nullptr;
        if (index >= 0)
            return &table->m_records[index];
        table = table->parentTable();
        // Undoes find one level at a time: -11 becomes -1 with a parent of 10 functions, then 19
        // with a grandparent of 20.
        if (table)
            index += table->getCount();
    }
    return nullptr;
}

const char* CScriptFunctionTable::getName(int32_t index) const
{
    const CScriptFunctionInfo* info = get(index);
    return info ? info->name.c_str() : nullptr;
}

ScriptFunctionCallback CScriptFunctionTable::getCallback(const char* name) const
{
    return getCallback(find(name));
}

bool CScriptFunctionTable::getReturnsFloat(int32_t index) const
{
    const CScriptFunctionInfo* info = get(index);
    return info && info->returnsFloat != 0;
}

const char* CScriptFunctionTable::getUsage(int32_t index) const
{
    ScriptFunctionCallback callback = getCallback(index);
    if (!callback)
        return nullptr;
    // Cleared first, so a callback that returns true without setting a text yields null and not
    // the text of an earlier query. The callback gets null for object, context and line and must
    // answer SFC_USAGE without using them.
    g_scriptUsageText = nullptr;
    return callback(nullptr, nullptr, nullptr, SFC_USAGE) ? g_scriptUsageText : nullptr;
}

bool CScriptFunctionTable::addMember(const char* memberName, const CScriptValue* prototype,
                                     ScriptFunctionCallback callback, bool returnsFloat)
{
    if (!prototype || !memberName)
        return false;
    std::string name = prototype->getClassName();
    name += '.';
    name += memberName;
    return add(name.c_str(), callback, returnsFloat);
}

bool CScriptFunctionTable::addArrayMembers(const CScriptValue* prototype, const CScriptArrayMembers& members)
{
    static const char* const names[] = {"add", "delete", "swap", "clear", "fill", "append"};
    const std::string className = prototype ? prototype->getClassName() : "array";
    // Members added before a refusal stay registered: if the name with "swap" is taken, "add" and
    // "delete" remain.
    for (size_t i = 0; i < members.size(); ++i) {
        if (!add((className + '.' + names[i]).c_str(), members[i], false))
            return false;
    }
    return true;
}
