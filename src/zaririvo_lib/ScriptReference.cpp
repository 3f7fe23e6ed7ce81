// References: counting in the target, forwarding every operation, saved as target identity.
#include "zaririvo_lib/ScriptReference.h"

#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptRecycler.h"
#include "kmgen_lib/csb.h"

// Passes the operations on a reference to its target, choosing between the whole value and one
// member by m_memberIndex, where -1 means the whole. Without a target, reads give neutral answers
// and writes return false. Saving writes the target's identity instead of a pointer, so a loaded
// reference designates nothing until relink gives it the target.
void CScriptReference::relink(CScriptValue* target)
{
    // Takes the other reference's target as it is at this moment, so that one must be linked first
    // or this one ends up without target.
    if (auto* other = dynamic_cast<CScriptReference*>(target))
        target = other->m_target;
    m_target = target;
}

int32_t CScriptReference::getValue() const
{
    if (!m_target)
        return 0;
    return m_memberIndex == -1 ? m_target->getValue() : m_target->getMemberValue(m_memberIndex);
}

bool CScriptReference::setValue(int32_t value)
{
    if (!m_target)
        return false;
    return m_memberIndex == -1 ? m_target->setValue(value) : m_target->setMemberValue(m_memberIndex, value);
}

bool CScriptReference::isFloat() const
{
    return m_target && m_memberIndex == -1 && m_target->isFloat();
}

float CScriptReference::getFloatValue() const
{
    if (m_target && m_memberIndex == -1)
        return m_target->getFloatValue();
    // A member is read through the integer view, so a member holding 7 gives 7.0, in keeping with
    // isFloat answering false for members.
    return static_cast<float>(getValue());
}

bool CScriptReference::setFloatValue(float value)
{
    if (m_target && m_memberIndex == -1)
        return m_target->setFloatValue(value);
    // A member takes the converted integer, so a fraction does not survive; without a target
    // setValue returns false.
    return setValue(ScriptFloatToInt(value));
}

bool CScriptReference::isString() const
{
    return m_target && m_memberIndex == -1 && m_target->isString();
}

int32_t CScriptReference::getClassIndex() const
{
    return m_target ? m_target->getClassIndex() : SCRIPT_NONE;
}

bool CScriptReference::getClassInfo(CScriptClassInfo* info)
{
    return m_target ? m_target->getClassInfo(info) : CScriptValue::getClassInfo(info);
}

const char* CScriptReference::getClassName() const
{
    return m_target ? m_target->getClassName() : "reference";
}

bool CScriptReference::isArray() const
{
    return m_target && m_target->isArray();
}

CScriptValue* CScriptReference::getReferencedVar()
{
    return m_target ? m_target->getReferencedVar() : nullptr;
}

CScriptValue* CScriptReference::getArrayElement(int32_t index)
{
    return m_target ? m_target->getArrayElement(index) : nullptr;
}

CScriptValue* CScriptReference::addArrayElement()
{
    return m_target ? m_target->addArrayElement() : nullptr;
}

bool CScriptReference::deleteArrayElement(int32_t index)
{
    return m_target && m_target->deleteArrayElement(index);
}

int32_t CScriptReference::getElementClassIndex() const
{
    return m_target ? m_target->getElementClassIndex() : -1;
}

CScriptValue* CScriptReference::doElementCreation()
{
    return m_target ? m_target->doElementCreation() : nullptr;
}

bool CScriptReference::setMemberValue(int32_t member, int32_t value)
{
    return m_target && m_target->setMemberValue(member, value);
}

// The member is looked up in the target itself; the reference's own m_memberIndex plays no part.
int32_t CScriptReference::getMemberValue(int32_t member) const
{
    return m_target ? m_target->getMemberValue(member) : 0;
}

CScriptValue* CScriptReference::getMemberVar(int32_t member)
{
    return m_target ? m_target->getMemberVar(member) : nullptr;
}

bool CScriptReference::save(km::_datastream& stream) const
{
    // Identity first, then member index: load reads them in this order. The cast to a signed long
    // is undone there by the cast back to unsigned.
    stream.writeLong(static_cast<int32_t>(CScriptSaveIdentities::of(m_target)));
    stream.writeLong(m_memberIndex);
    return true;
}

bool CScriptReference::load(km::_datastream& stream)
{
    int32_t identity = 0;
    int32_t member = -1;
    // Both numbers are read into locals, so a short stream leaves the reference's fields
    // unchanged.
    if (!stream.readLong(identity) || !stream.readLong(member))
        return false;
    m_targetIdentity = static_cast<uint32_t>(identity);
    m_memberIndex = member;
    return true;
}

const char* CScriptReference::getText() const
{
    // Null for a missing target and for a plain-number member alike, so neither has text to read
    // or set.
    CScriptValue* designated = getDesignated();
    return designated ? designated->getText() : nullptr;
}

bool CScriptReference::setText(const char* text)
{
    CScriptValue* designated = getDesignated();
    return designated && designated->setText(text);
}

bool CScriptReference::assignFrom(CScriptValue* source)
{
    // Assignment changes the designated variable and never makes the reference designate something
    // else. A reference without target falls through to the base version as well, where its own
    // setValue and setFloatValue return false.
    if (CScriptValue* designated = getDesignated())
        return designated->assignFrom(source);
    // A plain-number member: through the forwarded integer view.
    return CScriptValue::assignFrom(source);
}


