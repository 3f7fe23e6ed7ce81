// Binding helpers of the library's classes: type-list checks, usage texts and typed arguments.
#include "zaririvo_lib/ScriptBinding.h"

#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptThread.h"

#include <cstring>

namespace {

// Counts the entries of a comma-separated type list as commas plus one: "int,string" gives 2, null
// or an empty list 0.
int32_t entryCount(const char* types)
{
    if (!types || !*types)
        return 0;
    int32_t count = 1;
    for (const char* p = types; *p; ++p)
        count += *p == ',';
    return count;
}

CScriptParam* param(CScriptLine* line, int32_t index)
{
    // A null line reads as a missing parameter, which lets the ScriptArg functions below answer 0,
    // false or null instead of failing.
    return line ? line->getParam(index) : nullptr;
}

} // namespace

// Returns true only when the caller should go on and execute the member with a line that is not
// null. On false the call is finished and answer holds its result, which stays false for an
// unknown kind.
bool ScriptMemberPreludeOther(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                              std::initializer_list<const char*> typeLists, bool& answer)
{
    answer = false;
    switch (kind) {
    case SFC_EXECUTE:
        return line != nullptr;
    case SFC_USAGE:
        g_scriptUsageText = usage;
        answer = usage != nullptr;
        return false;
    case SFC_CHECK:
        answer = ScriptCheckTypeLists(context, line, std::span<const char* const>(typeLists.begin(), typeLists.size()));
        return false;
    default:
        return false;
    }
}

// Tries the lists as alternatives in order and accepts at the first match; with no lists at all
// the answer is false.
bool ScriptCheckTypeLists(CScriptContext* context, CScriptLine* line, std::span<const char* const> typeLists)
{
    for (const char* types : typeLists) {
        // A null list takes any number of parameters of any type.
        const int32_t expected = types ? entryCount(types) : -1;
        // An empty list and a null one both go on as null, so only expected tells them apart: 0
        // for no parameters, -1 for any number.
        const char* list = (types && *types) ? types : nullptr;
        if (ScriptCheckParams(list, context, line, expected))
            return true;
    }
    return false;
}

bool ScriptCheckFormatCall(CScriptContext* context, CScriptLine* line)
{
    CScriptScope* scope = context ? context->pCompileScope : nullptr;
    // The count is tested first so that parameter 0 is requested only when it exists. Without a
    // compile scope the type test is skipped and one parameter of any type passes.
    if (line->getParamCount() < 1 ||
        (scope && !CScriptFuncCall::checkParam("string", line->getParam(0), scope, &context->classTable))) {
        line->set("first parameter (string) expected...");
        return false;
    }
    return true;
}

bool ScriptCheckParams(const char* types, CScriptContext* context, CScriptLine* line, int32_t expected)
{
    return CScriptFuncCall::checkParams(types, line, expected, context ? &context->classTable : nullptr,
                                        context ? context->pCompileScope : nullptr);
}

bool ScriptUsage(const char* text)
{
    g_scriptUsageText = text;
    return true;
}

namespace {

// Visitor for ScriptReachesOnlyIntMembers; user points to the one flag shared by the whole walk.
// Once the flag is false, later visits return at once, so no later parameter can set it back to
// true.
void noteIntMembers(CScriptParam* param, void* user)
{
    bool& only = *static_cast<bool*>(user);
    if (!only || param->isExpression())
        return;
    if (param->isVarAccess()) {
        // Index expressions of the path are walked here with the same flag, so a call inside an
        // index counts too. A step may have no index.
        if (const CScriptVarPath* path = static_cast<CScriptParamVar*>(param)->getPath())
            for (int32_t step = 0; step < path->getCount(); ++step)
                if (CScriptExpression* index = path->getIndex(step))
                    index->forEach(noteIntMembers, user);
        return;
    }
    if (param->isCallLine()) {
        // Its object and arguments are visited after it.
        const auto* call = static_cast<const CScriptParamLine*>(param);
        // The function is looked up only for a call that has a context, is no statement and has
        // finished pass 2; any other call leaves info null and makes the answer false.
        const CScriptFunctionInfo* info =
            call->pContext && !ScriptIsStatementCode(call->lCode) && (call->wFlags & CScriptLine::FLAG_PASS2_DONE)
                ? call->pContext->functionTable.get(call->lCode)
                : nullptr;
        only = info && info->intMember && info->inLineLoop;
        return;
    }
    // Whatever is left passes by type name alone; a name other than these three ends the walk with
    // false.
    const char* type = param->getTypeName();
    only = std::strcmp(type, "value") == 0 || std::strcmp(type, "string") == 0 || std::strcmp(type, "label") == 0;
}

} // namespace

bool ScriptReachesOnlyIntMembers(CScriptParam* param)
{
    bool only = true;
    param->forEach(noteIntMembers, &only);
    return only;
}

int32_t ScriptArgLong(CScriptLine* line, int32_t index)
{
    CScriptParam* p = param(line, index);
    if (!p)
        return 0;
    // What getLong answers, without its virtual call for the common kinds.
    if (p->isExpression())
        return static_cast<CScriptExpression*>(p)->evalLong();
    // The helper can succeed and still hand back a null value, which reads as 0 here.
    if (CScriptValue* value; ScriptRunningPlainVariable(p, value))
        return value ? ScriptReadInt(value) : 0;
    return p->getLong();
}

float ScriptArgFloat(CScriptLine* line, int32_t index)
{
    CScriptParam* p = param(line, index);
    return p ? p->getFloat() : 0.0f;
}

bool ScriptArgIsFloat(CScriptLine* line, int32_t index)
{
    CScriptParam* p = param(line, index);
    return p && p->isFloat();
}

const char* ScriptArgText(CScriptLine* line, int32_t index)
{
    CScriptParam* p = param(line, index);
    if (!p)
        return nullptr;
    if (CScriptValue* value; ScriptRunningPlainVariable(p, value))
        return value ? value->getText() : nullptr;
    return p->getText();
}

CScriptValue* ScriptArgVariable(CScriptLine* line, int32_t index)
{
    CScriptParam* p = param(line, index);
    // A parameter that designates no variable gives null, just as a missing one does; otherwise
    // the result is the value the variable designates, not necessarily the variable itself.
    CScriptValue* variable = p ? p->getVariable(nullptr) : nullptr;
    return variable ? ScriptDesignatedValue(variable) : nullptr;
}

// Decides by the cheapest evidence first: expression, running plain variable, type name, then the
// variable's own class. Having a text is the test only for expressions and where no variable is
// found.
bool ScriptParamIsText(CScriptParam* param)
{
    if (!param)
        return false;
    // An expression is no "string" parameter and designates no variable.
    if (param->isExpression())
        return param->getText() != nullptr;
    if (CScriptValue* value; ScriptRunningPlainVariable(param, value))
        return value ? value->isString() : param->getText() != nullptr;
    if (std::strcmp(param->getTypeName(), "string") == 0)
        return true;
    if (CScriptValue* variable = param->getVariable(nullptr))
        return variable->isString();
    return param->getText() != nullptr;
}

namespace {

CScriptFormatArg formatArgOf(CScriptParam* param)
{
    // Float is tested before text and integer is the fallback, so each argument is read through
    // exactly one view.
    if (param->isFloat())
        return CScriptFormatArg::ofFloat(param->getFloat());
    if (ScriptParamIsText(param))
        return CScriptFormatArg::ofText(param->getText());
    return CScriptFormatArg::ofInt(param->getLong());
}

} // namespace

std::vector<CScriptFormatArg> ScriptFormatArgs(CScriptLine* line, int32_t first)
{
    std::vector<CScriptFormatArg> args;
    // Text arguments hold pointers, not copies, so the list must be used before the parameters'
    // texts change. A first index at or past the count gives an empty list.
    for (int32_t i = first; i < line->getParamCount(); ++i)
        args.push_back(formatArgOf(line->getParam(i)));
    return args;
}

CScriptFormatArgList::CScriptFormatArgList(CScriptLine* line, int32_t first)
{
    const int32_t count = line->getParamCount();
    if (first < 0 || first >= count)
        return;
    m_count = static_cast<size_t>(count - first);
    // This test and the one in the loop must agree, since the count alone decides which of the two
    // stores holds the arguments.
    if (m_count > FEW)
        m_more.reserve(m_count);
    for (int32_t i = first; i < count; ++i) {
        const CScriptFormatArg arg = formatArgOf(line->getParam(i));
        if (m_count > FEW)
            m_more.push_back(arg);
        else
            m_few.args[i - first] = arg;
    }
}

// Copies the parameter in the richest form it offers: float, then variable, then text, then
// integer. A null target or parameter changes nothing.
void ScriptAssignParam(CScriptValue* target, CScriptParam* param)
{
    if (!target || !param)
        return;
    // Comes before the variable branch, so a float variable reaches the target through
    // setFloatValue and the target does its own conversion.
    if (param->isFloat()) {
        target->setFloatValue(param->getFloat());
        return;
    }
    if (CScriptValue* variable = param->getVariable(nullptr)) {
        target->assignFrom(variable);
        return;
    }
    const char* text = param->getText();
    // A target that refuses the text falls through and receives the integer view instead.
    if (text && target->setText(text))
        return;
    target->setValue(param->getLong());
}

void ScriptSetResultText(CScriptLine* line, const char* text)
{
    line->setResultText(text);
    // The integer result follows the rule of string values: 1 with a text, 0 without.
    line->setResultLong(text ? 1 : 0);
}

// Stops at the first member that cannot be added and returns false; the members added before it
// stay in the table.
bool ScriptAddMembers(CScriptFunctionTable& functions, const CScriptValue& prototype,
                      std::initializer_list<CScriptMemberEntry> members)
{
    for (const CScriptMemberEntry& member : members) {
        if (!functions.addMember(member.name, &prototype, member.callback, false))
            return false;
        // Takes the last entry as the member just added, so nothing may be added to the table
        // between the two calls.
        functions.setIntMember(functions.getCount() - 1, member.intMember);
    }
    return true;
}
