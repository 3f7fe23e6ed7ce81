// Line table with parent fallback and the resolve pass; the label table with its two maps.
#include "zaririvo_lib/ScriptLineTable.h"

#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"

#include <algorithm>

namespace {

// Keeps a context's compiled lines and label names, and answers lookups for both through the chain
// of parent contexts. Negative indexes carry a position across tables: a label search subtracts
// the parent's line count at each level, and the line and name lookups add it back on the way up.
// The line table owns its line objects together with the run records and case chains derived from
// them, and drops the derived data whenever lines are appended, cleared or resolved. Label names
// are lower-cased before they are stored or looked up.
std::string lowerAscii(const char* text)
{
    std::string out(text ? text : "");
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace

CScriptLineTable::CScriptLineTable(CScriptContext* owner) : m_owner(owner) {}

CScriptLineTable::~CScriptLineTable() = default;

// With 10 parent lines, index -3 becomes 7 there. With only 2 it becomes -1, and the next parent's
// count turns that into its last line. Null when the contexts run out first.
CScriptLine* CScriptLineTable::getFromParent(int32_t index) const
{
    const CScriptLineTable* table = this;
    while (index < 0) {
        CScriptContext* parent = table->m_owner ? table->m_owner->getParentContext() : nullptr;
        if (!parent)
            return nullptr;
        table = &parent->lineTable;
        index += table->getCount();
    }
    return table->m_lines[static_cast<size_t>(index)].get();
}

void CScriptLineTable::append(CScriptLine* line)
{
    m_lines.emplace_back(line);
    forgetRuns();
}

void CScriptLineTable::clear()
{
    m_lines.clear();
    forgetRuns();
}

void CScriptLineTable::forgetRuns()
{
    // Both go together, because run records point at chains held in m_caseChains. An empty m_runs
    // also makes the next lineRuns call rebuild.
    m_runs.clear();
    m_caseChains.clear();
}

void CScriptLineTable::makeRuns()
{
    forgetRuns();
    m_runs.assign(m_lines.size() + 1, CScriptLineRun{});
}

const CScriptCaseChain* CScriptLineTable::keepCaseChain(std::unique_ptr<CScriptCaseChain> chain)
{
    // Later pushes move only the owning pointers, so the address handed out stays valid until
    // forgetRuns.
    m_caseChains.push_back(std::move(chain));
    return m_caseChains.back().get();
}

void CScriptCaseChain::index(const std::vector<std::vector<int32_t>>& values)
{
    holders.clear();
    direct.clear();
    for (size_t position = 0; position < values.size(); ++position)
        for (const int32_t value : values[position])
            holders.push_back({value, static_cast<int32_t>(position)});
    // The tie on position matters: find scans equal values forward and takes the first position
    // not below its start.
    std::sort(holders.begin(), holders.end(), [](const Holder& a, const Holder& b) {
        return a.value != b.value ? a.value < b.value : a.position < b.position;
    });
    if (holders.empty())
        return;
    // Values close together (states, kinds) are looked up by their offset.
    const int64_t range = int64_t(holders.back().value) - holders.front().value + 1;
    // Three holders allow a range of 76: values 1, 5, 70 get the direct table, while 1, 5, 100
    // leave it empty, which sends find to the binary search.
    if (range > 64 + 4 * int64_t(holders.size()))
        return;
    low = holders.front().value;
    direct.assign(static_cast<size_t>(range), -1);
    // Running backwards lets the first of several equal values be written last, so direct holds
    // the start of their group.
    for (size_t i = holders.size(); i-- > 0;)
        direct[static_cast<size_t>(int64_t(holders[i].value) - low)] = static_cast<int32_t>(i);
}

size_t CScriptCaseChain::findSorted(int32_t value) const
{
    return static_cast<size_t>(std::lower_bound(holders.begin(), holders.end(), value,
                                                [](const Holder& holder, int32_t wanted) {
                                                    return holder.value < wanted;
                                                }) -
                               holders.begin());
}

bool CScriptLineTable::resolveAll()
{
    bool ok = true;
    forgetRuns();
    for (auto& line : m_lines) {
        // The try sits inside the loop so that one failing line does not keep the later ones from
        // being resolved.
        try {
            km::_exception::TryScope scope;
            line->resolve(m_owner ? &m_owner->labelTable : nullptr);
        } catch (const km::_exception& error) {
            if (m_owner)
                m_owner->append("resolve-error: %s...\n", error.c_str());
            ok = false;
        }
    }
    return ok;
}

CScriptLabelTable::CScriptLabelTable(CScriptContext* owner) : m_owner(owner)
{
    m_byName.reserve(INDEX_BUCKETS);
    m_byLine.reserve(INDEX_BUCKETS);
}

CScriptLabelTable::~CScriptLabelTable() = default;

std::string CScriptLabelTable::makeKey(const char* name, int16_t kind)
{
    // The leading character keeps the kinds apart, so a label and a function may share a name.
    return static_cast<char>(10 + kind) + lowerAscii(name);
}

const CScriptLabelTable* CScriptLabelTable::parentTable() const
{
    CScriptContext* parent = m_owner ? m_owner->getParentContext() : nullptr;
    return parent ? &parent->labelTable : nullptr;
}

bool CScriptLabelTable::add(int16_t kind, const char* name, int32_t line)
{
    m_labels.push_back({name ? name : "", line, kind});
    // Adding the same name and kind again redirects this entry to the newer record; the older one
    // stays in m_labels.
    m_byName[makeKey(name, kind)] = m_labels.size() - 1;
    m_byLine[line] = lowerAscii(name);
    return true;
}

int32_t CScriptLabelTable::findOwn(const char* name, int16_t kind) const
{
    const int16_t first = kind == KIND_LABEL ? KIND_LABEL : kind;
    const int16_t last = kind == KIND_LABEL ? KIND_PROTOTYPE : kind;
    for (int16_t k = first; k <= last; ++k) {
        auto it = m_byName.find(makeKey(name, k));
        if (it != m_byName.end())
            return static_cast<int32_t>(it->second);
    }
    return -1;
}

int32_t CScriptLabelTable::find(const char* name, int16_t kind) const
{
    if (!name)
        return SCRIPT_NONE;
    const int32_t pos = findOwn(name, kind);
    if (pos >= 0)
        return m_labels[static_cast<size_t>(pos)].line;
    const CScriptLabelTable* parent = parentTable();
    if (!parent)
        return SCRIPT_NONE;
    const int32_t hit = parent->find(name, kind);
    return hit == SCRIPT_NONE ? SCRIPT_NONE : hit - parent->m_owner->lineTable.getCount();
}

const CScriptLabel* CScriptLabelTable::findRecord(const char* name) const
{
    if (!name)
        return nullptr;
    const int32_t pos = findOwn(name, KIND_LABEL);
    if (pos >= 0)
        return &m_labels[static_cast<size_t>(pos)];
    const CScriptLabelTable* parent = parentTable();
    return parent ? parent->findRecord(name) : nullptr;
}

const char* CScriptLabelTable::getName(int32_t line) const
{
    const CScriptLabelTable* table = this;
    while (line < 0) {
        const CScriptLabelTable* parent = table->parentTable();
        if (!parent)
            break;
        table = parent;
        line += parent->m_owner->lineTable.getCount();
    }
    auto it = table->m_byLine.find(line);
    return it == table->m_byLine.end() ? "" : it->second.c_str();
}

void CScriptLabelTable::clear()
{
    m_labels.clear();
    m_byName.clear();
    m_byLine.clear();
}
