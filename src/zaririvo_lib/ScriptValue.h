// The value base every script variable derives from: reference counts, release, typed access.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>

namespace km {
class _datastream;
}

// A script variable. Owners (stacks, arrays, class instances) call release(), never delete;
// references count the variable and the last one deletes it once its owner has let it go.
//
// Values are reached by the compiler, the evaluator, calls and saves only through the virtual
// operations below. The integer view is a script number and nothing else: texts travel through
// getText/setText and compound values (class instances, arrays, buffers) through assignFrom with
// the value itself, so no address is ever squeezed into 32 bits.
// The class name of the block markers.
constexpr const char* SCRIPT_BLOCK_CLASS = "block";

class CScriptValue
{
public:
    // The owner released the variable while references kept it: the last reference deletes it.
    static constexpr uint16_t FLAG_DELETE_ON_LAST = 0x0001;
    // Released by its owner but still referenced; saved state keeps such values apart.
    static constexpr uint16_t FLAG_LOOSE = 0x0040;
    // Deepest nesting of saved member and element records a load accepts.
    static constexpr int32_t MAX_LOAD_DEPTH = 256;

    CScriptValue() = default;
    CScriptValue(const CScriptValue&) = delete;
    CScriptValue& operator=(const CScriptValue&) = delete;
    virtual ~CScriptValue() = default;

    virtual void release();

    virtual int32_t getValue() const { return 0; }
    virtual bool setValue(int32_t) { return false; }
    virtual bool isFloat() const { return false; }
    virtual float getFloatValue() const { return 0.0f; }
    virtual bool setFloatValue(float) { return false; }
    virtual bool isString() const { return false; }
    virtual int32_t getClassIndex() const { return m_classIndex; }
    // Describes the class's member variables into the record; the base describes none.
    virtual bool getClassInfo(CScriptClassInfo* info);
    virtual const char* getClassName() const = 0;
    virtual bool isArray() const { return false; }
    virtual bool isReference() const { return false; }
    virtual bool isClassInstance() const { return false; }
    // The marker a block pushes on a stack (at run time and in the compile scope).
    virtual bool isBlockMarker() const { return false; }
    // int, bool and float values (and what derives from them): "=" goes through their number
    // views. Answered from a tag: the evaluator asks on every assignment.
    bool isPlainNumber() const { return m_kind == KIND_PLAIN_NUMBER; }
    // A variable of the compile scope (CScriptVarCT): it has a class but holds nothing.
    bool isCompileTimeVar() const { return m_kind == KIND_COMPILE_TIME; }
    // An int value whose number views are its own 32-bit cell (CScriptIntValue and the kinds that
    // keep its number views): the evaluator reads and writes the cell without a virtual call.
    bool isIntCell() const { return m_cell == CELL_INT; }
    // The same for a float value (CScriptFloatValue) and its cell.
    bool isFloatCell() const { return m_cell == CELL_FLOAT; }
    // Which of the two cells the value is, if any.
    enum Cell : uint8_t { CELL_NONE, CELL_INT, CELL_FLOAT };
    Cell cellKind() const { return m_cell; }
    // A CScriptArray itself (element list in a vector), which the evaluator indexes directly.
    bool isScriptArray() const { return m_kind == KIND_ARRAY; }
    // A CScriptReference (answered from the tag, without a virtual call).
    bool isScriptReference() const { return m_kind == KIND_REFERENCE; }
    // A CScriptStringValue itself (its text kept in a std::string).
    bool isStringValue() const { return m_kind == KIND_STRING; }
    // The variable a reference finally designates; every other value answers itself.
    virtual CScriptValue* getReferencedVar() { return this; }
    virtual CScriptValue* getArrayElement(int32_t) { return nullptr; }
    virtual CScriptValue* addArrayElement() { return nullptr; }
    virtual bool deleteArrayElement(int32_t) { return false; }
    virtual int32_t getElementClassIndex() const { return -1; }
    virtual CScriptValue* doElementCreation() { return nullptr; }
    virtual bool setMemberValue(int32_t, int32_t) { return false; }
    virtual int32_t getMemberValue(int32_t) const { return 0; }
    virtual bool setMemberFloatValue(int32_t member, float value);
    virtual float getMemberFloatValue(int32_t member) const;
    virtual CScriptValue* getMemberVar(int32_t) { return nullptr; }
    // The value's own record inside saved script state; the base writes and reads nothing.
    virtual bool save(km::_datastream&) const { return true; }
    virtual bool load(km::_datastream&) { return true; }

    // The text of a string value; null for "no text" and for every value that is not a text.
    virtual const char* getText() const { return nullptr; }
    // Stores a copy of the text (null: no text); false for values that hold no text.
    virtual bool setText(const char*) { return false; }
    // Script assignment "this = source". The base copies the float view into float values and the
    // integer view into all others; texts and compound values override it with typed copies.
    virtual bool assignFrom(CScriptValue* source);

    int16_t getRefCount() const { return m_refCount; }
    void setRefCount(int16_t count) { m_refCount = count; }
    uint16_t getFlags() const { return m_flags; }
    void setFlags(uint16_t flags) { m_flags = flags; }
    void setClassIndex(int32_t index) { m_classIndex = index; }
    // The identity read for this value from saved state, used to relink references after a load.
    uint32_t getSaveIdentity() const { return m_saveIdentity; }
    void setSaveIdentity(uint32_t identity) { m_saveIdentity = identity; }

    // The record every stacked, member, element and loose value shares behind its type name:
    // identity, flags, reference count, "8", own record, "8".
    bool saveRecord(km::_datastream& stream) const;
    // Reads that record into the value created for the type name; false when the stream is cut
    // short, a mark is wrong or records nest deeper than MAX_LOAD_DEPTH.
    bool loadRecord(km::_datastream& stream);
    // The record of a place without value (identity, flags and count 0, no own record), and
    // reading one.
    static void saveEmptyRecord(km::_datastream& stream);
    static bool skipEmptyRecord(km::_datastream& stream);
    // The bytes of the smallest record: the head and the two marks around no own record.
    static constexpr int32_t MIN_SAVED_RECORD = 8 + 3 + 3;

protected:
    enum Kind : uint8_t { KIND_OTHER, KIND_PLAIN_NUMBER, KIND_COMPILE_TIME, KIND_REFERENCE, KIND_ARRAY, KIND_STRING };
    void setKind(Kind kind) { m_kind = kind; }
    void setCellKind(Cell cell) { m_cell = cell; }

private:
    friend class CScriptReference;

    int16_t m_refCount = 0;
    uint16_t m_flags = 0;
    Kind m_kind = KIND_OTHER;
    Cell m_cell = CELL_NONE;
    int32_t m_classIndex = SCRIPT_NONE;
    uint32_t m_saveIdentity = 0;
};

// Numbers the values of one saved state so that references can name their targets in 32 bits.
// Each save operation opens one on the stack; nested ones share the outermost numbering, so
// identities are unique across everything one save writes. Identity 0 stands for no value.
class CScriptSaveIdentities
{
public:
    CScriptSaveIdentities();
    ~CScriptSaveIdentities();
    CScriptSaveIdentities(const CScriptSaveIdentities&) = delete;
    CScriptSaveIdentities& operator=(const CScriptSaveIdentities&) = delete;

    // The value's identity in the open numbering (assigned on first use); 0 for null or when no
    // numbering is open.
    static uint32_t of(const CScriptValue* value);

private:
    struct Numbering
    {
        std::unordered_map<const CScriptValue*, uint32_t> ids;
        uint32_t next = 1;
    };
    static Numbering* s_open;
    std::unique_ptr<Numbering> m_owned;
};

inline bool ScriptIsBlockMarker(const CScriptValue* value)
{
    return value && value->isBlockMarker();
}

// dynamic_cast<T*> of a value, answered without the class walk when the value is exactly a T (what
// member functions are nearly always called on).
template <typename T> T* ScriptValueAs(CScriptValue* value)
{
    if (value && typeid(*value) == typeid(T))
        return static_cast<T*>(value);
    return dynamic_cast<T*>(value);
}
