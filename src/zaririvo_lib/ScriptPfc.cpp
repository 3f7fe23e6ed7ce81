// Prepared-call values: assignment, the resolvable saved record and the member "call".
#include "zaririvo_lib/ScriptPfc.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptReference.h"
#include "kmgen_lib/csb.h"

#include <cstring>

namespace {

// Names prepared calls by counting them in the context's compiled lines, and lets a script value
// hold, save and enter one. Both lookups, call to number and number to call, run the same walk
// over the line table, so a number leads back to its call as long as the lines stay the same.
// Assigning a number, loading and pfunc all rest on that walk. Entering a call goes through the
// runner kept here, which is null until SetScriptPreparedCallRunner installs one.
ScriptPreparedCallRunner preparedCallRunner = nullptr;

struct CallSearch
{
    const CScriptParamPfc* wanted = nullptr;
    int32_t wantedId = 0;
    int32_t seen = 0;
    int32_t foundId = 0;
    CScriptParamPfc* found = nullptr;
};

// Counts "pfc" parameters until one matches by pointer or by number, then ignores the rest. With
// calls A, B, C and B wanted, seen goes 1, 2 and foundId stays 2. An unset wantedId of 0 never
// matches, because seen is already 1 at the first comparison.
void visitParam(CScriptParam* param, void* user)
{
    auto* search = static_cast<CallSearch*>(user);
    if (search->foundId || search->found || std::strcmp(param->getTypeName(), "pfc") != 0)
        return;
    auto* call = static_cast<CScriptParamPfc*>(param);
    ++search->seen;
    if (call == search->wanted)
        search->foundId = search->seen;
    if (search->seen == search->wantedId)
        search->found = call;
}

void searchLines(CScriptContext* context, CallSearch& search)
{
    if (!context)
        return;
    for (int32_t i = 0; i < context->lineTable.getCount(); ++i) {
        CScriptLine* line = context->lineTable.get(i);
        if (!line)
            continue;
        // The visiting order defines the numbers: a line's parameters come before its object
        // parameter. Changing it would make saved numbers name other calls.
        for (auto& param : line->params)
            param->forEach(visitParam, &search);
        if (line->pObjectParam)
            line->pObjectParam->forEach(visitParam, &search);
    }
}

} // namespace

void SetScriptPreparedCallRunner(ScriptPreparedCallRunner runner)
{
    preparedCallRunner = runner;
}

int32_t ScriptPreparedCallId(CScriptContext* context, const CScriptParamPfc* call)
{
    if (!call)
        return 0;
    CallSearch search;
    search.wanted = call;
    searchLines(context, search);
    return search.foundId;
}

CScriptParamPfc* ScriptPreparedCallById(CScriptContext* context, int32_t id)
{
    if (id <= 0)
        return nullptr;
    CallSearch search;
    search.wantedId = id;
    searchLines(context, search);
    return search.found;
}

CScriptValue* CScriptPfc::create(const char*, CScriptClassTable* table, CScriptClassInfo*, int32_t)
{
    return new CScriptPfc(table);
}

CScriptContext* CScriptPfc::context() const
{
    // Null without a table, or when its owner is no script context; the search then finds nothing
    // and every nonzero number is refused.
    return m_table ? dynamic_cast<CScriptContext*>(m_table->getOwner()) : nullptr;
}

void CScriptPfc::setPreparedCall(CScriptParamPfc* call)
{
    m_call = call;
    m_id = ScriptPreparedCallId(context(), call);
}

bool CScriptPfc::setValue(int32_t value)
{
    // The lookup comes before any change, so a refused number leaves the held call and its number
    // as they were.
    CScriptParamPfc* call = value != 0 ? ScriptPreparedCallById(context(), value) : nullptr;
    if (value != 0 && !call) {
        ScriptRaiseError("pfc; %d is not the number of a prepared call...", value);
        return false;
    }
    m_call = call;
    m_id = value;
    return true;
}

bool CScriptPfc::setFloatValue(float value)
{
    return setValue(ScriptFloatToInt(value));
}

bool CScriptPfc::assignFrom(CScriptValue* source)
{
    CScriptValue* designated = ScriptDesignatedValue(source);
    if (auto* other = dynamic_cast<CScriptPfc*>(designated)) {
        // Copying pointer and number together needs no search, and keeps a call whose number is 0,
        // which the way through setValue would lose.
        m_call = other->m_call;
        m_id = other->m_id;
        return true;
    }
    return designated && setValue(designated->getValue());
}

bool CScriptPfc::save(km::_datastream& stream) const
{
    stream.writeLong(m_call ? m_id : 0);
    return true;
}

bool CScriptPfc::load(km::_datastream& stream)
{
    int32_t id = 0;
    if (!stream.readLong(id))
        return false;
    // The search reads the compiled lines, so they must be in place before values are loaded. An
    // unknown number still counts as a successful load.
    m_call = ScriptPreparedCallById(context(), id);
    m_id = m_call ? id : 0;
    return true;
}

bool CScriptPfc::pfunc(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(@pfc())", {"pfc"}, answer)) {
        // An argument list accepted at check time goes on to the test below; any other answer from
        // the prelude is final.
        if (kind != SFC_CHECK || !answer)
            return answer;
        auto* call = dynamic_cast<CScriptParamPfc*>(line->getParam(0));
        if (!call || (call->lCode != SSC_CALLFUNCTION && call->lCode != SSC_CALLFUNCTIONPROTOTYPE)) {
            line->set("pfunc expects a call to a function as parameter...");
            return false;
        }
        return true;
    }
    // The number is computed anew at each run by walking the lines; an argument that is no
    // prepared call gives 0.
    line->setResultLong(ScriptPreparedCallId(context, dynamic_cast<CScriptParamPfc*>(line->getParam(0))));
    return true;
}

namespace {

bool memberCall(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    auto* pfc = dynamic_cast<CScriptPfc*>(object);
    CScriptParamPfc* call = pfc ? pfc->getPreparedCall() : nullptr;
    if (!call) {
        line->setResultLong(0);
        return true;
    }
    // The runner needs a thread to enter the call in. Without one the script gets an error and the
    // result 0, yet the member itself still returns true.
    if (!preparedCallRunner || !g_pCurrentThread) {
        ScriptRaiseError("pfc.call; a prepared call can only be entered by a running script thread...");
        line->setResultLong(0);
        return true;
    }
    line->setResultLong(preparedCallRunner(g_pCurrentThread, call) ? 1 : 0);
    return true;
}

} // namespace

bool CScriptPfc::registerMembers(CScriptFunctionTable& functions)
{
    CScriptPfc prototype;
    return functions.addMember("call", &prototype, memberCall, false);
}
