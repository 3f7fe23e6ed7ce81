// What the library's class members share for the binding protocol: checks, usage, typed arguments.
#pragma once
#include "zaririvo_lib/ScriptFormat.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptThread.h"

#include <initializer_list>
#include <span>
#include <vector>

class CScriptParam;

// Answers SFC_CHECK and SFC_USAGE (and unknown kinds) for a member: true only for SFC_EXECUTE,
// which the caller then runs; for the other kinds answer holds the callback's result.
// typeLists are tried in order with the expected count equal to each list's number of entries
// ("" for no parameters, null for any number of any type); the first that passes accepts the call, so a wrong
// count reports the count of the last list. A null usage answers SFC_USAGE with false.
bool ScriptMemberPreludeOther(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                              std::initializer_list<const char*> typeLists, bool& answer);
inline bool ScriptMemberPrelude(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                                std::initializer_list<const char*> typeLists, bool& answer)
{
    // Running a call is what happens most; the other kinds answer out of line.
    if (kind == SFC_EXECUTE) {
        answer = false;
        return line != nullptr;
    }
    return ScriptMemberPreludeOther(kind, context, line, usage, typeLists, answer);
}

// SFC_CHECK against type lists tried in order, as the prelude does: true for the first that passes.
bool ScriptCheckTypeLists(CScriptContext* context, CScriptLine* line, std::span<const char* const> typeLists);
// SFC_CHECK of a call whose first argument is a format text and the rest its values (string create
// and append, the console's cprint).
bool ScriptCheckFormatCall(CScriptContext* context, CScriptLine* line);
// SFC_CHECK of a function with one type list: the call's parameters against the types (null: any
// types) and the expected count (-1: any), in the context's compile scope.
bool ScriptCheckParams(const char* types, CScriptContext* context, CScriptLine* line, int32_t expected);
// SFC_USAGE: hands the text over and answers true.
bool ScriptUsage(const char* text);

// The stack value a whole-variable access reaches while a thread runs, read without the access's
// general walk (null, with the access's error raised, outside the stack); false for any other
// parameter or without a running thread.
inline bool ScriptRunningPlainVariable(CScriptParam* param, CScriptValue*& value)
{
    if (!param->isVarAccess() || !g_pCurrentThread)
        return false;
    auto* access = static_cast<CScriptParamVar*>(param);
    if (!access->isPlain())
        return false;
    value = g_pCurrentThread->stack.valueAtCompiledIndex(access->getVariableIndex());
    return true;
}

// Whether every call the parameter reaches (in index expressions too) is a call of a registered
// member with a direct routine (CScriptIntMember), which never fails: a line whose calls are all
// such needs no check for failed calls.
bool ScriptReachesOnlyIntMembers(CScriptParam* param);

// Arguments of a running call; missing ones read as 0, 0.0, no text and no variable.
int32_t ScriptArgLong(CScriptLine* line, int32_t index);
float ScriptArgFloat(CScriptLine* line, int32_t index);
bool ScriptArgIsFloat(CScriptLine* line, int32_t index);
const char* ScriptArgText(CScriptLine* line, int32_t index);
// The variable an argument designates (through references), for arguments passed with "&".
CScriptValue* ScriptArgVariable(CScriptLine* line, int32_t index);

// True when the parameter stands for a text: a literal, a string variable, or a call or
// expression that hands one over.
bool ScriptParamIsText(CScriptParam* param);
// The call's arguments from index `first` on as format arguments, each of its own kind: floats as
// floats, texts as texts, everything else as its integer.
std::vector<CScriptFormatArg> ScriptFormatArgs(CScriptLine* line, int32_t first);
// The same arguments, the few a call usually has kept without allocating.
class CScriptFormatArgList
{
public:
    CScriptFormatArgList(CScriptLine* line, int32_t first);
    CScriptFormatArgList(const CScriptFormatArgList&) = delete;
    CScriptFormatArgList& operator=(const CScriptFormatArgList&) = delete;

    const CScriptFormatArg* data() const { return m_more.empty() ? m_few.args : m_more.data(); }
    size_t size() const { return m_count; }

private:
    static constexpr size_t FEW = 8;
    // Filled up to m_count, the rest left unset.
    union Few
    {
        Few() {}
        CScriptFormatArg args[FEW];
    } m_few;
    std::vector<CScriptFormatArg> m_more;
    size_t m_count = 0;
};
// "target = param" with typed copies: floats as floats, texts as texts, variables of compound
// classes by value, everything else as its integer.
void ScriptAssignParam(CScriptValue* target, CScriptParam* param);

// The text handed over as a call's result: its integer is 1 with a text, 0 without.
void ScriptSetResultText(CScriptLine* line, const char* text);

struct CScriptMemberEntry
{
    const char* name;
    ScriptFunctionCallback callback;
    // The member's direct routine, when it has one.
    const CScriptIntMember* intMember = nullptr;
};
// Registers "<class of prototype>.<name>" for each entry in order (none returning floats); stops
// at the first refusal.
bool ScriptAddMembers(CScriptFunctionTable& functions, const CScriptValue& prototype,
                      std::initializer_list<CScriptMemberEntry> members);
