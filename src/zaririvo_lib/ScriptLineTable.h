// The compiled lines of a context and its labels, both reaching the parent context by negative index.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct CScriptCodeStep;

// Case lines of integer literals that follow one another in a switch block (each is the line after
// the block of the one before), with the values they hold, so that the line loop finds the case
// line a switch value reaches without trying the ones between.
struct CScriptCaseChain
{
    // Per case line in order: its index, and the index of the line after its block.
    std::vector<int32_t> lines;
    std::vector<int32_t> after;
    // The first case line at or after position `from` that holds the value; the number of lines
    // when none does.
    int32_t find(int32_t value, int32_t from) const
    {
        size_t at;
        if (!direct.empty()) {
            const int64_t offset = int64_t(value) - low;
            if (offset < 0 || offset >= int64_t(direct.size()))
                return static_cast<int32_t>(lines.size());
            const int32_t first = direct[static_cast<size_t>(offset)];
            if (first < 0)
                return static_cast<int32_t>(lines.size());
            at = static_cast<size_t>(first);
        } else {
            at = findSorted(value);
        }
        for (; at < holders.size() && holders[at].value == value; ++at)
            if (holders[at].position >= from)
                return holders[at].position;
        return static_cast<int32_t>(lines.size());
    }
    // Builds the lookup from `lines` and each line's values.
    void index(const std::vector<std::vector<int32_t>>& values);

    struct Holder
    {
        int32_t value;
        int32_t position;
    };
    // Sorted by value, then position.
    std::vector<Holder> holders;
    // For values within a short range: per value from `low`, its first holder (-1 for none).
    int32_t low = 0;
    std::vector<int32_t> direct;

private:
    size_t findSorted(int32_t value) const;
};

// What the line loop (runPlainLines) reads of a line of the own table, the lines side by side so
// that running one takes no walk through line objects: filled at the line's first run in the loop
// from what the line decided (CScriptLine::plainStep), which stays as it is while the lines do.
struct alignas(64) CScriptLineRun
{
    CScriptLine* line = nullptr;
    // The program of the condition (if, while, for; a switch block's opening line: of the switch
    // value) or of the statement (expression lines); kScriptNoCodeSteps without one.
    const CScriptCodeStep* steps = nullptr;
    // A for line's step program (kScriptNoCodeSteps without one).
    const CScriptCodeStep* loopSteps = nullptr;
    // A case line of integer literals: its values (CScriptLine::caseConstants), null otherwise.
    const int32_t* caseValues = nullptr;
    // A case line of integer literals: the chain it belongs to and its position there (null until
    // the line first looks for its case; -1 for a line whose block the chain cannot pass).
    const CScriptCaseChain* chain = nullptr;
    int32_t chainAt = 0;
    int32_t caseCount = 0;
    // Where the line goes when it passes over its block (an if line also over an "else" reached
    // there), found at its first pass; 0 until then.
    int32_t skipTo = 0;
    // The line's plain step; 0 while the line is not decided.
    uint8_t step = 0;
    // How the loop runs it (0 while the line is not decided).
    uint8_t handler = 0;
    // An if or while line with parameters beyond its condition, which it evaluates as well.
    bool extras = false;
};
// A record's place is its index times a power of two, and a record fills one cache line.
static_assert(sizeof(CScriptLineRun) == 64);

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
    // The line loop's records of the own lines, one per line and one more that ends them (made
    // empty at the first ask after lines were appended, cleared or resolved).
    CScriptLineRun* lineRuns()
    {
        if (m_runs.size() != m_lines.size() + 1) [[unlikely]]
            makeRuns();
        return m_runs.data();
    }
    // Takes over a chain of case lines; it lives as long as the records.
    const CScriptCaseChain* keepCaseChain(std::unique_ptr<CScriptCaseChain> chain);
    int32_t getCount() const { return static_cast<int32_t>(m_lines.size()); }

    // Resolves every line; each line raising an error appends "resolve-error: %s...\n" to the
    // owner context's error text. True when no line failed.
    bool resolveAll();

private:
    CScriptContext* m_owner;
    CScriptLine* getFromParent(int32_t index) const;

    std::vector<std::unique_ptr<CScriptLine>> m_lines;
    std::vector<CScriptLineRun> m_runs;
    std::vector<std::unique_ptr<CScriptCaseChain>> m_caseChains;
    void makeRuns();
    void forgetRuns();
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
