// Compiled lines: parameters, the result cell, the call of a registered function, prototype binding.
#include "zaririvo_lib/ScriptLine.h"

#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptLineTable.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cstring>

// Keeps a compiled line's parameters together with the data that runs derive from them, and calls
// registered functions. Derived data is built at the first request and dropped by forgetRunData
// whenever addParam, resolve or failCompile touches the parameters. For a call, lCode selects the
// callback, which gets the line itself to read its parameters and store its result. A call of a
// prototyped function becomes an ordinary script call in resolve, which needs the definition's
// label to exist by then.
CScriptLine::CScriptLine() = default;

CScriptLine::~CScriptLine() = default;

void CScriptLine::failCompile()
{
    params.clear();
    forgetRunData();
}

// Much of this data is raw pointers into the parameters, so it must be dropped before anyone uses
// the line after a change. Zero, null and false mean "not decided yet" and make the next request
// work it out again.
void CScriptLine::forgetRunData()
{
    m_caches.reset();
    m_functionParams.reset();
    m_soleScriptCall = nullptr;
    m_soleScriptCallKnown = false;
    m_stepKind = 0;
    m_plainStep = 0;
    m_plainCondition = nullptr;
    m_plainDropped = nullptr;
    m_conditionSteps = nullptr;
    m_droppedSteps = nullptr;
    m_caseConstants.clear();
    m_declaredNames.clear();
    m_callPlan.reset();
}

void CScriptLine::findSoleScriptCall()
{
    struct Found
    {
        CScriptParamLine* call = nullptr;
        int32_t count = 0;
    } found;
    // The visitor captures nothing; the tally reaches it through the user pointer.
    auto visit = [](CScriptParam* param, void* user) {
        if (!param->isCallLine())
            return;
        auto* call = static_cast<CScriptParamLine*>(param);
        if (call->lCode == SSC_CALLFUNCTION || call->lCode == SSC_CALLFUNCTIONPROTOTYPE) {
            static_cast<Found*>(user)->call = call;
            ++static_cast<Found*>(user)->count;
        }
    };
    if (pObjectParam)
        pObjectParam->forEach(visit, &found);
    for (auto& param : params)
        param->forEach(visit, &found);
    m_soleScriptCall = found.count == 1 ? found.call : nullptr;
    // Null is a valid answer, so a separate flag records that the search is done. Without it, a
    // line with no call would be searched at every request.
    m_soleScriptCallKnown = true;
}

const std::vector<CScriptFunctionParam>& CScriptLine::getFunctionParams()
{
    if (m_functionParams)
        return *m_functionParams;
    m_functionParams = std::make_unique<std::vector<CScriptFunctionParam>>();
    // Parameter 0 is the function's name and each declared parameter adds three more. With 7 in
    // total the count is 2, the class indexes are at 2 and 5 and the names at 3 and 6.
    const int32_t count = (getParamCount() - 1) / 3;
    for (int32_t i = 0; i < count; ++i) {
        CScriptFunctionParam param;
        const char* declared = getParam(3 + 3 * i)->getText();
        param.name.assign(declared ? declared : "");
        // The marks are removed before the name is looked up or compared: "&list[]" becomes
        // "list", taken by reference.
        param.byReference = !param.name.empty() && param.name[0] == '&';
        if (param.byReference)
            param.name.erase(0, 1);
        for (size_t at = param.name.find("[]"); at != std::string::npos; at = param.name.find("[]"))
            param.name.erase(at, 2);
        param.classIndex = getParam(2 + 3 * i)->getLong();
        param.lastingName = CScriptScope::lastingName(param.name.c_str());
        // Only earlier parameters are compared, so for "a" and "A" the second alone is marked as a
        // repeat.
        for (const CScriptFunctionParam& earlier : *m_functionParams)
            param.repeatsName =
                param.repeatsName || ScriptStrICmp(earlier.name.c_str(), param.name.c_str()) == 0;
        m_functionParams->push_back(std::move(param));
    }
    return *m_functionParams;
}

void CScriptLine::gatherCaches()
{
    m_caches = std::make_unique<CScriptCacheList>();
    for (auto& param : params)
        param->collectCaches(*m_caches);
    if (pObjectParam)
        pObjectParam->collectCaches(*m_caches);
    // Every cell shares this line's run counter, so raising that one number empties them all
    // without visiting them.
    for (CScriptCachedValue* cell : m_caches->cells)
        cell->bindRuns(&m_cacheRuns);
}

// Taken at the first clearing and whenever some parameters need a clearing of their own; the
// counter takes care of the cells.
void CScriptLine::clearParamCachesSlow()
{
    if (!m_caches)
        gatherCaches();
    ++m_cacheRuns;
    for (CScriptParam* param : m_caches->params)
        param->clearCache();
}

// The line takes ownership of the parameter.
void CScriptLine::addParam(CScriptParam* param)
{
    params.emplace_back(param);
    forgetRunData();
}

void CScriptLine::setResultFloat(float value)
{
    // Copies the bits instead of converting: 1.5 is kept as 0x3FC00000, where a conversion would
    // store 1.
    std::memcpy(&lResult, &value, sizeof value);
}

float CScriptLine::getResultFloat() const
{
    float value;
    std::memcpy(&value, &lResult, sizeof value);
    return value;
}

int16_t CScriptLine::failNotCompiled()
{
    set("Line not compiled...");
    return SLR_ERROR;
}

namespace {

// The object of a member call; a whole variable is read straight from the running stack.
CScriptValue* callObject(CScriptParam* param)
{
    CScriptValue* value;
    return ScriptRunningPlainVariable(param, value) ? value : param->getVariable(nullptr);
}

} // namespace

int16_t CScriptLine::executeCall()
{
    // A line without a context and a code without a callback both end in the same error.
    CScriptFunctionTable* functions = pContext ? &pContext->functionTable : nullptr;
    ScriptFunctionCallback callback = functions ? functions->getCallback(lCode) : nullptr;
    if (!callback) {
        set("function %d not found...", lCode);
        return SLR_ERROR;
    }
    CScriptValue* object = pObjectParam ? callObject(pObjectParam.get()) : nullptr;
    // A string or plain number is never a reference: their members skip the virtual ask, and a
    // reference is told by its kind.
    if (CScriptReference::isReferenceValue(object))
        object = object->getReferencedVar();
    else if (object && !object->isStringValue() && !object->isPlainNumber() && object->isReference())
        object = object->getReferencedVar();
    ++g_ulRegisteredCalls;
    if (!callback(object, pContext, this, SFC_EXECUTE))
        return SLR_ERROR;
    // The flag is read only after the callback, which may have set it during this call.
    return (wFlags & FLAG_YIELD) ? SLR_YIELD : SLR_NEXT;
}

// Every path answers true; a missing definition is reported through ScriptRaiseError alone, and
// the line then keeps its prototype code.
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
    // Code and first parameter change together, from the prototype's label to the definition. A
    // later resolve then sees an ordinary call and does not bind it again.
    lCode = SSC_CALLFUNCTION;
    params[0] = std::make_unique<CScriptParamValue>(definition);
    return true;
}
