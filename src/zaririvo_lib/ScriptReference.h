// A script variable that designates another variable, or one member of it, and forwards to it.
#pragma once
#include "zaririvo_lib/ScriptRecycler.h"
#include "zaririvo_lib/ScriptValue.h"

class CScriptReference : public CScriptValue
{
public:
    // Empty, for loading: no target, whole-value member index.
    CScriptReference() { setKind(KIND_REFERENCE); }
    // Designates target (or its member memberIndex, -1 for the whole value) and counts itself in
    // the target. A reference to a reference designates that reference's target.
    // Inline: every call makes one per by-reference argument.
    CScriptReference(CScriptValue* target, int32_t memberIndex) : m_memberIndex(memberIndex)
    {
        setKind(KIND_REFERENCE);
        if (target && target->m_kind == KIND_REFERENCE)
            target = static_cast<CScriptReference*>(target)->m_target;
        m_target = target;
        if (m_target)
            ++m_target->m_refCount;
    }
    ~CScriptReference() override { detach(); }
    // Lets the target go as the destructor does, leaving the reference without target (a frame
    // kept for the next call holds its references so).
    void detach()
    {
        CScriptValue* target = m_target;
        if (!target)
            return;
        m_target = nullptr;
        --target->m_refCount;
        if ((target->m_flags & FLAG_DELETE_ON_LAST) && target->m_refCount <= 0)
            delete target;
    }
    // Designates target as the constructor does, for a reference without target whose member index
    // is the whole value's.
    void attach(CScriptValue* target)
    {
        if (target && target->m_kind == KIND_REFERENCE)
            target = static_cast<CScriptReference*>(target)->m_target;
        m_target = target;
        if (target)
            ++target->m_refCount;
    }

    int32_t getValue() const override;
    bool setValue(int32_t value) override;
    bool isFloat() const override;
    float getFloatValue() const override;
    bool setFloatValue(float value) override;
    bool isString() const override;
    int32_t getClassIndex() const override;
    bool getClassInfo(CScriptClassInfo* info) override;
    const char* getClassName() const override;
    bool isBlockMarker() const override { return m_target && m_target->isBlockMarker(); }
    bool isArray() const override;
    bool isReference() const override { return true; }
    bool isClassInstance() const override { return false; }
    CScriptValue* getReferencedVar() override;
    CScriptValue* getArrayElement(int32_t index) override;
    CScriptValue* addArrayElement() override;
    bool deleteArrayElement(int32_t index) override;
    int32_t getElementClassIndex() const override;
    CScriptValue* doElementCreation() override;
    bool setMemberValue(int32_t member, int32_t value) override;
    int32_t getMemberValue(int32_t member) const override;
    CScriptValue* getMemberVar(int32_t member) override;
    bool save(km::_datastream& stream) const override;
    bool load(km::_datastream& stream) override;

    const char* getText() const override;
    bool setText(const char* text) override;
    bool assignFrom(CScriptValue* source) override;

    // A by-reference argument makes one per call: their memory is recycled.
    static void* operator new(size_t size) { return CScriptRecycler<sizeof(CScriptReference)>::take(size); }
    static void operator delete(void* memory, size_t size) { CScriptRecycler<sizeof(CScriptReference)>::give(memory, size); }

    CScriptValue* getTarget() const { return m_target; }
    int32_t getMemberIndex() const { return m_memberIndex; }
    // The variable this reference stands for: the target, or the member variable it names (null
    // for a plain-number member).
    CScriptValue* getDesignated() const
    {
        if (!m_target)
            return nullptr;
        return m_memberIndex == -1 ? m_target : m_target->getMemberVar(m_memberIndex);
    }
    // The designated variable of a reference (told apart by its tag), else the value itself.
    static CScriptValue* designatedOf(CScriptValue* value)
    {
        return isReferenceValue(value) ? static_cast<CScriptReference*>(value)->getDesignated() : value;
    }
    static bool isReferenceValue(const CScriptValue* value)
    {
        return value && value->m_kind == KIND_REFERENCE;
    }

    // After a load the target is known only by the identity read from the stream.
    uint32_t getTargetIdentity() const { return m_targetIdentity; }
    // Links a loaded reference to the variable with its target identity. The counts were loaded
    // with the values, so linking does not count again.
    void relink(CScriptValue* target);

private:
    CScriptValue* m_target = nullptr;
    int32_t m_memberIndex = -1;
    uint32_t m_targetIdentity = 0;
};

// The variable a value stands for: the designated variable of a reference, else the value.
inline CScriptValue* ScriptDesignatedValue(CScriptValue* value)
{
    return CScriptReference::designatedOf(value);
}
