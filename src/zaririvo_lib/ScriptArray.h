// Arrays of script values: the array classes "array.<class>", their factories and member functions.
#pragma once
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptValue.h"

#include <vector>

// An ordered list of element values of one element class, each held once (released when it goes).
// Indexing needs a running thread: at compile time every index yields the first element.
class CScriptArray : public CScriptValue
{
public:
    static constexpr size_t RESERVED = 256;

    // The factory of every array class without one of its own: the element class is the record's.
    static CScriptValue* create(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                int32_t classIndex);
    // "array.int" and "array.string": the element class by name, the class name fixed.
    static CScriptValue* createInt(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                   int32_t classIndex);
    static CScriptValue* createString(const char* initText, CScriptClassTable* table, CScriptClassInfo* info,
                                      int32_t classIndex);
    // The member callback of every array class: the single plain-number member "size".
    static bool describeMembers(CScriptClassInfo* info);
    // add, delete, swap, clear, fill, append.
    static const CScriptArrayMembers& memberFunctions();
    // The array classes of the library's element classes in their fixed order ("array.int",
    // "array.string", "array.bool", ...; element classes a context lacks are left out), then
    // "find" of "array.int" and of "array.string".
    static void registerLibraryArrays(CScriptContext& context);
    // "find" of "array.int" and of "array.string".
    static bool findInt(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind);
    static bool findString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind);

    // The untyped array (class name "array"), which creates no elements.
    CScriptArray() { setKind(KIND_ARRAY); }
    CScriptArray(CScriptClassTable* table, int32_t elementClass, int32_t arrayClass, const char* fixedName);
    ~CScriptArray() override;

    const char* getClassName() const override;
    bool getClassInfo(CScriptClassInfo* info) override;
    bool isArray() const override { return true; }
    CScriptValue* getArrayElement(int32_t index) override;
    CScriptValue* addArrayElement() override;
    bool deleteArrayElement(int32_t index) override;
    int32_t getElementClassIndex() const override { return m_elementClass; }
    CScriptValue* doElementCreation() override;
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;
    // "=" from another array: cleared, then a copy of each element when the element classes
    // agree; a mismatch raises and leaves the array empty. An array assigned to itself stays.
    bool assignFrom(CScriptValue* source) override;

    // Releases every element.
    virtual void clear();
    // Appends a copy of every element of source (its count at the start, so an array appended
    // to itself doubles); a different element class raises and appends nothing.
    bool append(CScriptArray* source);
    // Exchanges the values of two elements (reported through getArrayElement when missing).
    bool swap(int32_t first, int32_t second);
    bool sameElementClass(const CScriptArray& other) const;

    int32_t getCount() const { return static_cast<int32_t>(m_elements.size()); }
    // The element at a position, without the thread rule; null outside.
    CScriptValue* elementAt(int32_t index) const
    {
        // A negative index turns into one past every element count.
        if (static_cast<size_t>(static_cast<uint32_t>(index)) >= m_elements.size())
            return nullptr;
        return m_elements[static_cast<size_t>(index)];
    }
    CScriptClassTable* getTable() const { return m_table; }

private:
    CScriptClassInfo* elementInfo() const;
    void resize(int32_t count);

    std::vector<CScriptValue*> m_elements;
    ScriptValueFactory m_elementFactory = nullptr;
    int32_t m_elementClass = SCRIPT_NONE;
    int32_t m_arrayClass = SCRIPT_NONE;
    CScriptClassTable* m_table = nullptr;
    const char* m_fixedName = nullptr;
};
