// The class table of a context: type names, their factories, member lists and array classes.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

#include <memory>
#include <string>
#include <vector>

class CScriptTableOwner;

// The named member variables of a class, in member-index order.
class CScriptMemberInfo
{
public:
    virtual ~CScriptMemberInfo() = default;

    // Fills info with count members: names (required), classes and float flags (each optional,
    // copied when given). A member class SCRIPT_NONE marks a plain number, not a value of its own.
    static void init(const int32_t* memberClasses, const char* const* names, CScriptMemberInfo* info,
                     int16_t count, const uint8_t* floatFlags);

    int16_t getCount() const { return static_cast<int16_t>(m_names.size()); }
    const char* getName(int32_t pos) const;
    bool hasClasses() const { return !m_classes.empty(); }
    bool hasFloatFlags() const { return !m_floatFlags.empty(); }
    // SCRIPT_NONE when the list has no classes or pos is out of range.
    int32_t getClass(int32_t pos) const;
    bool isFloat(int32_t pos) const;
    // The first member whose name matches ignoring case, or SCRIPT_NONE.
    int32_t find(const char* name) const;

private:
    std::vector<std::string> m_names;
    std::vector<int32_t> m_classes;
    std::vector<uint8_t> m_floatFlags;
};

using ScriptValueFactory = CScriptValue* (*)(const char* initText, CScriptClassTable* table,
                                             CScriptClassInfo* info, int32_t classIndex);
using ScriptMemberCallback = bool (*)(CScriptClassInfo* info);

// One registered class.
class CScriptClassInfo
{
public:
    static constexpr uint32_t FLAG_ARRAY = 1;
    static constexpr uint32_t FLAG_FLOAT = 2;
    // Declared by script code: dropped again before every compile.
    static constexpr uint32_t FLAG_SCRIPT = 4;

    std::string name;
    ScriptValueFactory factory = nullptr;
    uint32_t flags = 0;
    std::unique_ptr<CScriptMemberInfo> members;
    int32_t elementClass = SCRIPT_NONE;
};

// Class index of record i is base + i. A context with a parent numbers its own classes after
// all of the parent's, and a name the parent knows always resolves to the parent's record.
class CScriptClassTable
{
public:
    static constexpr size_t RESERVED_RECORDS = 1024;

    explicit CScriptClassTable(CScriptTableOwner* owner);
    virtual ~CScriptClassTable();
    CScriptClassTable(const CScriptClassTable&) = delete;
    CScriptClassTable& operator=(const CScriptClassTable&) = delete;

    // False, and nothing added, when the name is known here or in a parent.
    bool add(const char* name, ScriptMemberCallback memberCallback, ScriptValueFactory factory,
             uint32_t flags);
    bool addArrayClass(const char* name, ScriptMemberCallback memberCallback, ScriptValueFactory factory,
                       int32_t elementClass);

    int32_t find(const char* name) const;
    CScriptClassInfo* get(int32_t index) const
    {
        // Own records at once; a parent's through the chain.
        const uint32_t pos = static_cast<uint32_t>(index) - static_cast<uint32_t>(m_base);
        if (index >= m_base && pos < m_records.size())
            return m_records[pos].get();
        return getInherited(index);
    }
    // A new value of the class, its class index stored; null for an unknown class or no factory.
    CScriptValue* createValue(int32_t index, const char* initText);

    ScriptValueFactory getFactory(const char* name) const;
    int32_t getElementClass(int32_t index) const;
    // For an array class "array.x" found by name, the class index of "x".
    int32_t findElementClass(const char* arrayClassName) const;
    int32_t getMemberCount(int32_t index) const;
    const char* getMemberName(int32_t index, int32_t pos) const;
    int32_t getMemberClass(int32_t index, int32_t pos) const;
    bool isMemberFloat(int32_t index, int32_t pos) const;
    int32_t findMember(int32_t index, const char* memberName) const;

    // Numbers this table after the parent's classes and drops the classes the parent knows.
    void inheritFrom(CScriptTableOwner* parent);
    // Drops the script-declared classes from the end of the table.
    void removeScriptClasses();
    void clear();

    int32_t getBase() const { return m_base; }
    int32_t getCount() const { return static_cast<int32_t>(m_records.size()); }
    // The context that owns the table (values reach their context through it).
    CScriptTableOwner* getOwner() const { return m_owner; }

private:
    CScriptClassTable* parentTable() const;
    CScriptClassInfo* getInherited(int32_t index) const;
    int32_t findOwn(const char* name) const;

    CScriptTableOwner* m_owner;
    // Records stay at one address while the table grows, so instances may keep theirs.
    std::vector<std::unique_ptr<CScriptClassInfo>> m_records;
    int32_t m_base = 0;
};
