// The built-in simple values int, bool, float, string and block, their display text, the cached cell.
#pragma once
#include "zaririvo_lib/ScriptRecycler.h"
#include "zaririvo_lib/ScriptValue.h"
#include "kmgen_lib/_string.h"

#include <string>

struct CScriptFormatArg;

// "int" and "bool" (a bool is an integer value carrying the class index of "bool").
class CScriptIntValue : public CScriptValue
{
public:
    CScriptIntValue()
    {
        setKind(KIND_PLAIN_NUMBER);
        setCellKind(CELL_INT);
    }
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    int32_t getValue() const override { return m_value; }
    bool setValue(int32_t value) override;
    float getFloatValue() const override { return static_cast<float>(m_value); }
    bool setFloatValue(float value) override;
    const char* getClassName() const override { return "int"; }
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

    // Int values (and block markers, which keep the same size) come and go with every block and
    // call: their memory is recycled.
    static void* operator new(size_t size) { return CScriptRecycler<sizeof(CScriptIntValue)>::take(size); }
    static void operator delete(void* memory, size_t size)
    {
        CScriptRecycler<sizeof(CScriptIntValue)>::give(memory, size);
    }

    // The cell itself, for values that answer isIntCell.
    int32_t cell() const { return m_value; }
    void setCell(int32_t value) { m_value = value; }

private:
    int32_t m_value = 0;
};

// The integer view of a value, without a virtual call for int cells.
inline int32_t ScriptReadInt(const CScriptValue* value)
{
    return value->isIntCell() ? static_cast<const CScriptIntValue*>(value)->cell() : value->getValue();
}

inline bool ScriptWriteInt(CScriptValue* value, int32_t number)
{
    if (!value->isIntCell())
        return value->setValue(number);
    static_cast<CScriptIntValue*>(value)->setCell(number);
    return true;
}

// The marker a thread pushes at each block; its integer is where the block's end returns to.
class CScriptBlockValue : public CScriptIntValue
{
public:
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    const char* getClassName() const override { return SCRIPT_BLOCK_CLASS; }
    bool isBlockMarker() const override { return true; }
};

class CScriptFloatValue : public CScriptValue
{
public:
    CScriptFloatValue()
    {
        setKind(KIND_PLAIN_NUMBER);
        setCellKind(CELL_FLOAT);
    }
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    int32_t getValue() const override;
    bool setValue(int32_t value) override;
    bool isFloat() const override { return true; }
    float getFloatValue() const override { return m_value; }
    bool setFloatValue(float value) override;
    const char* getClassName() const override { return "float"; }
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

    // The cell itself, for values that answer isFloatCell.
    float cell() const { return m_value; }
    void setCell(float value) { m_value = value; }

private:
    float m_value = 0.0f;
};

// A text, or no text at all (the state after creation). Its integer view only tells whether it
// holds a text (1) or not (0); a number assigned to it becomes the number's decimal text.
class CScriptStringValue : public CScriptValue
{
public:
    // Longest text a saved record can carry (the length is a 16-bit number).
    static constexpr int32_t MAX_SAVED_LENGTH = 32767;

    CScriptStringValue() { setKind(KIND_STRING); }
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);

    int32_t getValue() const override { return m_hasText ? 1 : 0; }
    bool setValue(int32_t value) override;
    bool isString() const override { return true; }
    const char* getClassName() const override { return "string"; }
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;
    const char* getText() const override { return m_hasText ? m_text.c_str() : nullptr; }
    bool setText(const char* text) override;
    bool assignFrom(CScriptValue* source) override;
    // Appends to the text (to an empty one when there is none); the storage grows geometrically,
    // so a script that keeps appending costs linear time.
    void appendText(const char* text, size_t length);
    // Appends the formatted arguments (ScriptFormat; maxLength bounds the piece, which ends at a
    // NUL character it holds, as an appended text would); false, with the reason in error and the
    // text unchanged, when they do not fit the format.
    bool appendFormatted(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                         std::string& error);

private:
    // The storage keeps its capacity across assignments.
    std::string m_text;
    bool m_hasText = false;
};

// The text the debugger's stack view shows for a value (at most 1023 characters).
std::string ScriptValueDisplayText(CScriptValue* value);

// The 32-bit cell in which compiled parameters keep the value of one line execution. A cell a
// line gathered counts as filled while its stamp equals the line's run count, so the line
// empties all its cells at once by counting up; any other cell keeps a count of its own.
class CScriptCachedValue
{
public:
    void setLong(int32_t value)
    {
        m_cell = static_cast<uint32_t>(value);
        m_stamp = *m_runs;
    }
    void setFloat(float value);
    // The cell read as the parameter's own type and converted to the asked one.
    int32_t getLong(bool paramIsFloat) const
    {
        return paramIsFloat ? floatCellAsLong() : static_cast<int32_t>(m_cell);
    }
    float getFloat(bool paramIsFloat) const;
    bool has() const { return m_stamp == *m_runs; }
    void clear() { m_stamp = *m_runs - 1; }
    // Hands the cell to the run count of the line that gathered it; the cell is empty afterwards.
    void bindRuns(const uint64_t* runs)
    {
        m_runs = runs;
        clear();
    }

private:
    int32_t floatCellAsLong() const;

    static const uint64_t s_ownRuns;
    const uint64_t* m_runs = &s_ownRuns;
    uint64_t m_stamp = 0;
    uint32_t m_cell = 0;
};
