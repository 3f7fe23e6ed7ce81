// The define table of a context: names of "#define" and "#vdefine" with their replacement texts.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"
#include "kmgen_lib/_string.h"

#include <deque>
#include <string>
#include <unordered_map>

class CScriptTableOwner;

struct CScriptDefine
{
    // Kinds: the directive that made the record.
    static constexpr int32_t KIND_DEFINE = 1;
    static constexpr int32_t KIND_VDEFINE = 2;

    km::_string name;
    km::_string value;
    int32_t kind = KIND_DEFINE;
};

// A repeated name adds a record that shadows the older one. Lookups ignore letter case and fall
// back to the define table of the parent context.
class CScriptDefineTable
{
public:
    static constexpr size_t INDEX_BUCKETS = 100;

    explicit CScriptDefineTable(CScriptTableOwner* owner);
    virtual ~CScriptDefineTable();
    CScriptDefineTable(const CScriptDefineTable&) = delete;
    CScriptDefineTable& operator=(const CScriptDefineTable&) = delete;

    void add(const char* name, const char* value, int32_t kind);
    // The newest record of the name here or in a parent context; null when none knows it.
    const CScriptDefine* find(const char* name) const;
    void clear();

    int32_t getCount() const { return static_cast<int32_t>(m_records.size()); }
    const CScriptDefine& getRecord(int32_t i) const { return m_records[i]; }

private:
    CScriptTableOwner* m_owner;
    // A deque keeps records in place as it grows, so found records stay valid.
    std::deque<CScriptDefine> m_records;
    std::unordered_map<std::string, size_t> m_index;
};
