// The compiled lines of a context and its labels, both reaching the parent context by negative index.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Line index i is position i; a negative index addresses the lines of the parent context
// (-1 is the parent's last line).
class CScriptLineTable
{
public:
    explicit CScriptLineTable(CScriptContext* owner);
    virtual ~CScriptLineTable();
    CScriptLineTable(const CScriptLineTable&) = delete;
    CScriptLineTable& operator=(const CScriptLineTable&) = delete;

    // Null outside this table and its parents' tables.
    CScriptLine* get(int32_t index) const
    {
        if (index >= 0 && index < getCount())
            return m_lines[static_cast<size_t>(index)].get();
        return index < 0 ? getFromParent(index) : nullptr;
    }
    // A line of this table, for an index already checked against getCount.
    CScriptLine* ownLine(int32_t index) const { return m_lines[static_cast<size_t>(index)].get(); }
    // The line d places before the last one.
    CScriptLine* getFromEnd(int32_t d) const { return get(getCount() - 1 - d); }
    // Takes over the line.
    void append(CScriptLine* line);
    void clear();
    int32_t getCount() const { return static_cast<int32_t>(m_lines.size()); }

    // Resolves every line; each line raising an error appends "resolve-error: %s...\n" to the
    // owner context's error text. True when no line failed.
    bool resolveAll();

private:
    CScriptContext* m_owner;
    CScriptLine* getFromParent(int32_t index) const;

    std::vector<std::unique_ptr<CScriptLine>> m_lines;
};

struct CScriptLabel
{
    std::string name;
    int32_t line = 0;
    int16_t kind = 0;
};

// Names of labels, functions and prototypes mapped to line indices and back. A name may be
// defined once per kind; lookups ignore letter case and fall back to the parent context.
class CScriptLabelTable
{
public:
    static constexpr int16_t KIND_LABEL = 0;
    static constexpr int16_t KIND_FUNCTION = 1;
    static constexpr int16_t KIND_PROTOTYPE = 2;
    static constexpr size_t INDEX_BUCKETS = 100;

    explicit CScriptLabelTable(CScriptContext* owner);
    virtual ~CScriptLabelTable();
    CScriptLabelTable(const CScriptLabelTable&) = delete;
    CScriptLabelTable& operator=(const CScriptLabelTable&) = delete;

    // No duplicate test: the compiler checks first.
    bool add(int16_t kind, const char* name, int32_t line);
    // The line of the name with that kind; KIND_LABEL looks for a label, then a function, then a
    // prototype. A parent's line comes back negative. SCRIPT_NONE when unknown.
    int32_t find(const char* name, int16_t kind) const;
    // The record of the name of any kind, here or in a parent; null when unknown.
    const CScriptLabel* findRecord(const char* name) const;
    // The lower-cased name of the label on the line; "" when it carries none.
    const char* getName(int32_t line) const;
    void clear();

    int32_t getCount() const { return static_cast<int32_t>(m_labels.size()); }
    const CScriptLabel& getLabel(int32_t i) const { return m_labels[static_cast<size_t>(i)]; }

private:
    static std::string makeKey(const char* name, int16_t kind);
    int32_t findOwn(const char* name, int16_t kind) const;
    const CScriptLabelTable* parentTable() const;

    CScriptContext* m_owner;
    std::vector<CScriptLabel> m_labels;
    std::unordered_map<std::string, size_t> m_byName;
    std::unordered_map<int32_t, std::string> m_byLine;
};
