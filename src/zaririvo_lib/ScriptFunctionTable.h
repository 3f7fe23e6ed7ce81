// The function table of a context: names bound to the callbacks that check, run and describe calls.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

#include <algorithm>
#include <array>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class CScriptTableOwner;

// Kinds of the binding callback.
constexpr int16_t SFC_CHECK = 1;
constexpr int16_t SFC_EXECUTE = 2;
constexpr int16_t SFC_USAGE = 3;

// One callback per registered function: (object value or null, context, call line, kind).
using ScriptFunctionCallback = bool (*)(CScriptValue* object, CScriptContext* context, CScriptLine* line,
                                        int16_t kind);

// Set by a callback asked for SFC_USAGE.
extern const char* g_scriptUsageText;

// A member whose arguments are all read as integers and whose result is an integer, as a routine
// that compiled calls run directly: the same work as its callback's SFC_EXECUTE, on an object
// `takes` accepted and the arguments already read. Such a member is also one whose callback never
// fails when it runs a call (and only works on its object and arguments: inLineLoop).
struct CScriptIntMember
{
    // Whether the callback would work on the object (as the call finds it; never null here). A
    // call on any other object goes through the callback.
    bool (*takes)(CScriptValue* object);
    // The class takes accepts first (checked before takes is asked).
    const std::type_info* type;
    // The result the callback sets (0 for members that set none). args holds the count arguments
    // in the order the callback reads them: argument `first` to the last one, then argument 0 to
    // `first` - 1.
    int32_t (*run)(CScriptValue* object, const uint32_t* args, int32_t count);
    // Bit n: n arguments are taken.
    uint8_t counts;
    uint8_t first;
};

struct CScriptFunctionInfo
{
    std::string name;
    ScriptFunctionCallback callback = nullptr;
    int16_t returnsFloat = 0;
    // The callback only reads its object and arguments, changes its object and sets its result:
    // it never yields, sleeps, ends or makes threads, runs script code or changes the tables, so
    // the plain line loop may run the lines that call it.
    bool inLineLoop = false;
    // Set for members with integer arguments and result that compiled calls run directly.
    const CScriptIntMember* intMember = nullptr;
};

// The six member functions every array class shares, in registration order:
// add, delete, swap, clear, fill, append.
using CScriptArrayMembers = std::array<ScriptFunctionCallback, 6>;

// A function's index is its position; functions of the parent contexts have negative indices
// counting back from the end of the parent's table.
class CScriptFunctionTable
{
public:
    explicit CScriptFunctionTable(CScriptTableOwner* owner);
    virtual ~CScriptFunctionTable();
    CScriptFunctionTable(const CScriptFunctionTable&) = delete;
    CScriptFunctionTable& operator=(const CScriptFunctionTable&) = delete;

    // False, and nothing added, when the name is known here or in a parent.
    bool add(const char* name, ScriptFunctionCallback callback, bool returnsFloat);
    int32_t find(const char* name) const;
    const CScriptFunctionInfo* get(int32_t index) const
    {
        if (index >= 0)
            return index < getCount() ? &m_records[static_cast<size_t>(index)] : nullptr;
        return getFromParents(index);
    }

    const char* getName(int32_t index) const;
    ScriptFunctionCallback getCallback(int32_t index) const
    {
        const CScriptFunctionInfo* info = get(index);
        return info ? info->callback : nullptr;
    }
    ScriptFunctionCallback getCallback(const char* name) const;
    bool getReturnsFloat(int32_t index) const;
    // The callback's usage text, or null when it gives none.
    const char* getUsage(int32_t index) const;

    // Registers "<class name of prototype>.<member>".
    bool addMember(const char* memberName, const CScriptValue* prototype, ScriptFunctionCallback callback,
                   bool returnsFloat);
    // Registers the array members under the prototype's class name ("array" without one); stops
    // at the first refusal.
    bool addArrayMembers(const CScriptValue* prototype, const CScriptArrayMembers& members);

    // Marks the functions from index `first` to the last one registered as ones the line loop may
    // run (CScriptFunctionInfo::inLineLoop).
    void markInLineLoop(int32_t first)
    {
        for (size_t i = static_cast<size_t>(std::max(first, 0)); i < m_records.size(); ++i)
            m_records[i].inLineLoop = true;
    }

    // The direct routine of a function registered here (see CScriptIntMember).
    void setIntMember(int32_t index, const CScriptIntMember* member)
    {
        if (index >= 0 && index < getCount())
            m_records[static_cast<size_t>(index)].intMember = member;
    }

    void clear()
    {
        m_records.clear();
        m_index.clear();
    }
    int32_t getCount() const { return static_cast<int32_t>(m_records.size()); }

private:
    CScriptFunctionTable* parentTable() const;
    // get() of an index below 0: a function of a parent context.
    const CScriptFunctionInfo* getFromParents(int32_t index) const;

    // The position of this table's own record under its lower-case name.
    int32_t findOwn(const char* name) const;

    CScriptTableOwner* m_owner;
    std::vector<CScriptFunctionInfo> m_records;
    // Lower-case name -> position: contexts register hundreds of functions and every compiled
    // call looks its name up through the parents.
    std::unordered_map<std::string, int32_t> m_index;
};
