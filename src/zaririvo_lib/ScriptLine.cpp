// Compiled lines: parameters, the result cell, the call of a registered function, prototype binding.
#include "zaririvo_lib/ScriptLine.h"

#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptLineTable.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstring>

bool ScriptIsStatementCode(int32_t code)
{
    switch (code) {
    case SSC_EMPTY:
    case SSC_DECLARATION:
    case SSC_EXPRESSION:
    case SSC_BLOCKOPEN:
    case SSC_BLOCKOPEN_FUNCTION:
    case SSC_BLOCKCLOSE:
    case SSC_INCLUDE:
    case SSC_DEFINE:
    case SSC_VDEFINE:
    case SSC_SKIPIF:
    case SSC_BREAKPOINT:
    case SSC_IF:
    case SSC_ELSE:
    case SSC_WHILE:
    case SSC_FOR:
    case SSC_FUNCTION:
    case SSC_CALLFUNCTION:
    case SSC_ENDOFCODE:
    case SSC_SWITCH:
    case SSC_CASE:
    case SSC_BREAK:
    case SSC_ATONCE:
    case SSC_PROTOTYPE:
    case SSC_CALLFUNCTIONPROTOTYPE:
    case SSC_RETURN:
    case SSC_CLASS:
    case SSC_LOCK:
    case SSC_CONTINUE:
    case SSC_SKIP:
        return true;
    default:
        return false;
    }
}

CScriptLine::CScriptLine() = default;

CScriptLine::~CScriptLine() = default;

void CScriptLine::failCompile()
{
    params.clear();
    forgetRunData();
}

void CScriptLine::forgetRunData()
{
    m_caches.reset();
    m_functionParams.reset();
}

const std::vector<CScriptFunctionParam>& CScriptLine::getFunctionParams()
{
    if (m_functionParams)
        return *m_functionParams;
    m_functionParams = std::make_unique<std::vector<CScriptFunctionParam>>();
    const int32_t count = (getParamCount() - 1) / 3;
    for (int32_t i = 0; i < count; ++i) {
        CScriptFunctionParam param;
        const char* declared = getParam(3 + 3 * i)->getText();
        param.name.assign(declared ? declared : "");
        param.byReference = !param.name.empty() && param.name[0] == '&';
        if (param.byReference)
            param.name.erase(0, 1);
        for (size_t at = param.name.find("[]"); at != std::string::npos; at = param.name.find("[]"))
            param.name.erase(at, 2);
        param.classIndex = getParam(2 + 3 * i)->getLong();
        m_functionParams->push_back(std::move(param));
    }
    return *m_functionParams;
}

void CScriptLine::clearParamCaches()
{
    if (!m_caches) {
        m_caches = std::make_unique<CScriptCacheList>();
        for (auto& param : params)
            param->collectCaches(*m_caches);
        if (pObjectParam)
            pObjectParam->collectCaches(*m_caches);
    }
    for (CScriptCachedValue* cell : m_caches->cells)
        cell->clear();
    for (CScriptParam* param : m_caches->params)
        param->clearCache();
}

CScriptParam* CScriptLine::getParam(int32_t index) const
{
    if (index < 0 || index >= getParamCount())
        return nullptr;
    return params[static_cast<size_t>(index)].get();
}

void CScriptLine::addParam(CScriptParam* param)
{
    params.emplace_back(param);
    forgetRunData();
}

void CScriptLine::setResultFloat(float value)
{
    std::memcpy(&lResult, &value, sizeof value);
}

float CScriptLine::getResultFloat() const
{
    float value;
    std::memcpy(&value, &lResult, sizeof value);
    return value;
}

int16_t CScriptLine::execute()
{
    if (!(wFlags & FLAG_PASS2_DONE)) {
        set("Line not compiled...");
        return SLR_ERROR;
    }
    lResult = 0;
    if (resultText.hasText())
        resultText.clear();
    return ScriptIsStatementCode(lCode) ? executeStatement() : executeCall();
}

int16_t CScriptLine::executeCall()
{
    CScriptFunctionTable* functions = pContext ? &pContext->functionTable : nullptr;
    ScriptFunctionCallback callback = functions ? functions->getCallback(lCode) : nullptr;
    if (!callback) {
        set("function %d not found...", lCode);
        return SLR_ERROR;
    }
    CScriptValue* object = pObjectParam ? pObjectParam->getVariable(nullptr) : nullptr;
    if (object && object->isReference())
        object = object->getReferencedVar();
    ++g_ulRegisteredCalls;
    if (!callback(object, pContext, this, SFC_EXECUTE))
        return SLR_ERROR;
    return (wFlags & FLAG_YIELD) ? SLR_YIELD : SLR_NEXT;
}

bool CScriptLine::resolve(CScriptLabelTable* labels)
{
    forgetRunData();
    for (auto& param : params)
        param->resolve(labels);
    if (pObjectParam)
        pObjectParam->resolve(labels);
    if (lCode != SSC_CALLFUNCTIONPROTOTYPE || !labels || params.empty())
        return true;
    const km::_string name(labels->getName(params[0]->getLong()));
    const int32_t definition = labels->find(name.c_str(), CScriptLabelTable::KIND_FUNCTION);
    if (definition == SCRIPT_NONE) {
        ScriptRaiseError("prototyped function '%s' could not be found", name.c_str());
        return true;
    }
    lCode = SSC_CALLFUNCTION;
    params[0] = std::make_unique<CScriptParamValue>(definition);
    return true;
}
