// Define table: records in the order added, an index by lower-cased name, parent fallback.
#include "zaririvo_lib/ScriptDefineTable.h"

#include "zaririvo_lib/ScriptTableOwner.h"

namespace {

// Turns names into replacement texts through records appended in order and an index from each
// name, with A to Z lowered, to the position of its newest record. Adding a known name moves that
// position on, so the older record stays listed but is no longer found. A miss climbs from owner
// to owner until one has no parent or no define table.
std::string lowerName(const char* name)
{
    std::string key = name ? name : "";
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return key;
}

} // namespace

CScriptDefineTable::CScriptDefineTable(CScriptTableOwner* owner) : m_owner(owner), m_index(INDEX_BUCKETS) {}

CScriptDefineTable::~CScriptDefineTable() = default;

void CScriptDefineTable::add(const char* name, const char* value, int32_t kind)
{
    CScriptDefine& record = m_records.emplace_back();
    record.name.assign(name);
    record.value.assign(value);
    record.kind = kind;
    m_index[lowerName(name)] = m_records.size() - 1;
}

const CScriptDefine* CScriptDefineTable::find(const char* name) const
{
    auto it = m_index.find(lowerName(name));
    if (it != m_index.end())
        return &m_records[it->second];
    CScriptTableOwner* parent = m_owner ? m_owner->getParentOwner() : nullptr;
    CScriptDefineTable* parentDefines = parent ? parent->getDefineTable() : nullptr;
    return parentDefines ? parentDefines->find(name) : nullptr;
}

void CScriptDefineTable::clear()
{
    // The index holds positions into the records, so both are emptied together.
    m_index.clear();
    m_records.clear();
}
