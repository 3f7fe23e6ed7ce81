// Compile-time variables: class queries answered, value operations reported as faults.
#include "zaririvo_lib/scriptvarct.h"

#include "zaririvo_lib/ScriptClassTable.h"

#include <cstring>

namespace {

// Stands in for a variable while a context compiles: it answers questions about the declared class
// and has no value to give. The constructor records the class, and getClassName(), isArray() and
// getElementClassIndex() answer from it, with neutral results when there is no class info. The
// other operations here report an assertion through this helper and then return 0, false or null,
// so the caller goes on running. The number each one passes is a literal that does not follow
// edits to the file.
void unsupported(const char* function, int line)
{
    ReportScriptAssertion("scriptvarct", function, line);
}

} // namespace

CScriptVarCT::CScriptVarCT(CScriptClassInfo* info, int32_t classIndex) : m_info(info)
{
    // With this tag callers can ask isCompileTimeVar() first and so avoid the operations that
    // report an assertion.
    setKind(KIND_COMPILE_TIME);
    setClassIndex(classIndex);
    // The name is compared once here, so isBlockMarker() and isBlock() only read a flag.
    m_isBlock = info && info->name == SCRIPT_BLOCK_CLASS;
}

const char* CScriptVarCT::getClassName() const
{
    // The returned text belongs to the constant or to the class info; the info is not owned here
    // and must outlive both this variable and the pointer handed out.
    if (m_isBlock)
        return SCRIPT_BLOCK_CLASS;
    return m_info ? m_info->name.c_str() : "";
}

bool CScriptVarCT::isArray() const
{
    return m_info && (m_info->flags & CScriptClassInfo::FLAG_ARRAY);
}

int32_t CScriptVarCT::getElementClassIndex() const
{
    // Without class info the answer is SCRIPT_NONE, the same value a class index has before it is
    // set.
    return m_info ? m_info->elementClass : SCRIPT_NONE;
}

int32_t CScriptVarCT::getValue() const
{
    unsupported("CScriptVarCT::getValue", 13);
    return 0;
}

bool CScriptVarCT::setValue(int32_t)
{
    unsupported("CScriptVarCT::setValue", 14);
    return false;
}

bool CScriptVarCT::isFloat() const
{
    unsupported("CScriptVarCT::isFloat", 16);
    return false;
}

float CScriptVarCT::getFloatValue() const
{
    unsupported("CScriptVarCT::getFloatValue", 17);
    return 0.0f;
}

bool CScriptVarCT::setFloatValue(float)
{
    unsupported("CScriptVarCT::setFloatValue", 18);
    return false;
}

bool CScriptVarCT::isString() const
{
    unsupported("CScriptVarCT::isString", 19);
    return false;
}

bool CScriptVarCT::getClassInfo(CScriptClassInfo*)
{
    // Unlike the base version, this leaves the caller's record untouched instead of clearing it.
    unsupported("CScriptVarCT::getClassInfo", 21);
    return false;
}

bool CScriptVarCT::isReference() const
{
    // The base release() asks this question while references remain; the override in this class
    // deletes directly and so never gets here.
    unsupported("CScriptVarCT::isReference", 25);
    return false;
}

CScriptValue* CScriptVarCT::getReferencedVar()
{
    // Null, where the base answers the value itself, so a caller cannot use the result without a
    // check.
    unsupported("CScriptVarCT::getReferencedVar", 30);
    return nullptr;
}

CScriptValue* CScriptVarCT::getArrayElement(int32_t)
{
    unsupported("CScriptVarCT::getArrayElement", 36);
    return nullptr;
}

CScriptValue* CScriptVarCT::addArrayElement()
{
    unsupported("CScriptVarCT::addArrayElement", 37);
    return nullptr;
}

bool CScriptVarCT::deleteArrayElement(int32_t)
{
    unsupported("CScriptVarCT::deleteArrayElement", 38);
    return false;
}

CScriptValue* CScriptVarCT::doElementCreation()
{
    unsupported("CScriptVarCT::doElementCreation", 44);
    return nullptr;
}

bool CScriptVarCT::setMemberValue(int32_t, int32_t)
{
    unsupported("CScriptVarCT::setMemberValue", 56);
    return false;
}

int32_t CScriptVarCT::getMemberValue(int32_t) const
{
    unsupported("CScriptVarCT::getMemberValue", 57);
    return 0;
}

bool CScriptVarCT::setMemberFloatValue(int32_t, float)
{
    unsupported("CScriptVarCT::setMemberFloatValue", 59);
    return false;
}

float CScriptVarCT::getMemberFloatValue(int32_t) const
{
    unsupported("CScriptVarCT::getMemberFloatValue", 60);
    return 0.0f;
}

CScriptValue* CScriptVarCT::getMemberVar(int32_t)
{
    unsupported("CScriptVarCT::getMemberVar", 63);
    return nullptr;
}

const char* CScriptVarCT::getText() const
{
    unsupported("CScriptVarCT::getText", 64);
    return nullptr;
}

bool CScriptVarCT::setText(const char*)
{
    unsupported("CScriptVarCT::setText", 65);
    return false;
}

bool CScriptVarCT::assignFrom(CScriptValue*)
{
    unsupported("CScriptVarCT::assignFrom", 66);
    return false;
}
