// Script-declared class instances: creation from the class record, member access, saved record.
#include "zaririvo_lib/ScriptClassInstance.h"

#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

// Builds and serves the values of classes declared in script code. Creation walks the member list
// of the class record and asks the class table for one value per member, in member-index order, so
// an index of the record is also an index into m_members. The member accessors go through one
// bounds-checked lookup, which yields null both for a bad index and for an empty slot, and forward
// to the member's own value. Saving and loading walk the same order, so a record fits only an
// instance with as many members.
CScriptValue* CScriptClassInstance::create(const char*, CScriptClassTable* table, CScriptClassInfo* info,
                                           int32_t)
{
    auto* instance = new CScriptClassInstance(info);
    const CScriptMemberInfo* members = info ? info->members.get() : nullptr;
    if (!members)
        return instance;
    instance->m_members.reserve(members->getCount());
    for (int32_t i = 0; i < members->getCount(); ++i) {
        // The result is stored even when null: skipping it would shift the later members off their
        // indices.
        CScriptValue* value = table ? table->createValue(members->getClass(i), members->getName(i)) : nullptr;
        instance->m_members.push_back(value);
    }
    return instance;
}

CScriptClassInstance::~CScriptClassInstance()
{
    for (CScriptValue* value : m_members) {
        if (value)
            value->release();
    }
}

CScriptValue* CScriptClassInstance::member(int32_t index) const
{
    if (index < 0 || index >= getMemberCount())
        return nullptr;
    return m_members[index];
}

const char* CScriptClassInstance::getClassName() const
{
    return m_info ? m_info->name.c_str() : "";
}

bool CScriptClassInstance::setMemberValue(int32_t index, int32_t value)
{
    CScriptValue* m = member(index);
    if (!m)
        return false;
    m->setValue(value);
    return true;
}

int32_t CScriptClassInstance::getMemberValue(int32_t index) const
{
    CScriptValue* m = member(index);
    return m ? m->getValue() : 0;
}

bool CScriptClassInstance::setMemberFloatValue(int32_t index, float value)
{
    CScriptValue* m = member(index);
    if (!m)
        return false;
    m->setFloatValue(value);
    return true;
}

float CScriptClassInstance::getMemberFloatValue(int32_t index) const
{
    CScriptValue* m = member(index);
    return m ? m->getFloatValue() : 0.0f;
}

CScriptValue* CScriptClassInstance::getMemberVar(int32_t index)
{
    return member(index);
}

bool CScriptClassInstance::assignFrom(CScriptValue* source)
{
    auto* other = dynamic_cast<CScriptClassInstance*>(ScriptDesignatedValue(source));
    // Compares the class records by address, so the member lists line up index by index in the
    // loop below.
    if (!other || other->m_info != m_info)
        return false;
    if (other == this)
        return true;
    for (int32_t i = 0; i < getMemberCount(); ++i) {
        if (m_members[i] && other->m_members[i])
            m_members[i]->assignFrom(other->m_members[i]);
    }
    return true;
}

bool CScriptClassInstance::save(km::_datastream& stream) const
{
    CScriptSaveIdentities numbering;
    stream.writeLong(getMemberCount());
    bool ok = true;
    for (CScriptValue* value : m_members) {
        stream.writeString(value ? value->getClassName() : "");
        // saveRecord stands before ok, so the members after a failed one are still written and the
        // record keeps one entry per member.
        if (value)
            ok = value->saveRecord(stream) && ok;
        else
            CScriptValue::saveEmptyRecord(stream);
    }
    return ok;
}

bool CScriptClassInstance::load(km::_datastream& stream)
{
    int32_t count = 0;
    if (!stream.readLong(count))
        return false;
    if (count != getMemberCount()) {
        ScriptRaiseError("CScriptClassInstance::load; %d members saved for class '%s' of %d members...",
                         count, getClassName(), getMemberCount());
        return false;
    }
    for (CScriptValue* value : m_members) {
        char className[4096];
        // Read to move the stream past the name; it is not compared with the member's class. A
        // failure further on leaves the earlier members already loaded.
        if (!stream.readStringTo(className))
            return false;
        if (value ? !value->loadRecord(stream) : !CScriptValue::skipEmptyRecord(stream))
            return false;
    }
    return true;
}
