// Calls inside expressions (call parameters, prepared calls) and the argument check of bindings.
#pragma once
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptScope.h"

#include <vector>

// A function call inside an expression; the CScriptLine part is its call line: code (a registered
// function's index, or SSC_CALLFUNCTION / SSC_CALLFUNCTIONPROTOTYPE), arguments, object parameter
// and result. The call runs at most once per execution of the line that holds it.
class CScriptParamLine : public CScriptParam, public CScriptLine
{
public:
    CScriptParamLine(int32_t code, CScriptContext* context);

    int32_t getLong() override;
    float getFloat() override;
    bool isFloat() const override { return isFloatResult(); }
    bool resolve(CScriptLabelTable* labels) override { return CScriptLine::resolve(labels); }
    const char* getTypeName() const override { return "line"; }
    void forEach(ScriptParamVisitor visitor, void* user) override;
    void clearCache() override;
    void collectCaches(CScriptCacheList& list) override;
    // The text the called function handed over.
    const char* getText() override;

    int32_t cv_getLong() override { return m_cache.getLong(isFloat()); }
    float cv_getFloat() override { return m_cache.getFloat(isFloat()); }
    void cv_setLong(int32_t value) override { m_cache.setLong(value); }
    void cv_setFloat(float value) override { m_cache.setFloat(value); }
    bool cv_hasCv() override { return m_cache.has(); }

private:
    // Runs the call line unless it ran in this line execution. A failed call leaves its message
    // in the call line's error text and the result as it is.
    void run();

    CScriptCachedValue m_cache;
};

// What a call of a script-defined function finds out once (ScriptExecute.cpp): its definition
// line, and how each argument becomes its parameter. Made for the thread context and line base of
// the call that made it; kept by the call line (CScriptLine::callPlan) only while the definition
// lies in the call's own line table, which lives exactly as long as the call line.
struct CScriptCallPlan
{
    enum ArgumentKind : uint8_t {
        // Through the general steps.
        ARG_GENERAL,
        // A whole variable handed to a by-reference parameter.
        ARG_REFERENCE_TO_VAR,
        // A whole variable handed to a by-value int or bool parameter.
        ARG_INT_FROM_VAR,
        // An expression or literal (no float) handed to a by-value int or bool parameter.
        ARG_INT_FROM_VALUE,
    };
    struct Argument
    {
        ArgumentKind kind = ARG_GENERAL;
        int32_t compiledIndex = 0;
        // The parameter's class.
        int32_t classIndex = SCRIPT_NONE;
    };

    // At most this many arguments make a quick frame.
    static constexpr size_t MAX_QUICK = 8;

    const CScriptContext* context = nullptr;
    int32_t lineBase = 0;
    int32_t definitionIndex = 0;
    CScriptLine* definition = nullptr;
    std::vector<Argument> arguments;
    // Every argument is a whole variable (ARG_REFERENCE_TO_VAR or ARG_INT_FROM_VAR: neither
    // ARG_GENERAL nor ARG_INT_FROM_VALUE, whose evaluation could not be undone), at most MAX_QUICK,
    // and every parameter name is lasting and not repeated: the frame can be made at once when the
    // arguments are as planned.
    bool quick = false;
    // At most MAX_QUICK parameters, each under a lasting name not repeated: a frame can be made at
    // once when every argument turns out as planned.
    bool sharedNames = false;
    // The declarations of plain ints that open the function's body, each declaring names new to
    // the frame a quick call makes: the line loop makes them with the frame instead of running
    // their lines (each still counted as a line of its own).
    struct Declaration
    {
        CScriptLine* line = nullptr;
        int32_t classIndex = 0;
        std::vector<const char*> names;
    };
    std::vector<Declaration> prologue;
    // Every argument is planned (none ARG_GENERAL) and the names are shared (sharedNames): a call
    // line of the line loop, whose arguments reach no function, reads its arguments and then makes
    // the frame in one step (see frame).
    bool compiled = false;
    // The entries of the frame a compiled call makes, in the order pushed: the function's marker,
    // the parameters, then the names of the prologue's declarations.
    std::vector<CScriptScope::FrameEntry> frame;
    // The class of each entry of that frame (the marker's and the references' unused).
    std::vector<int32_t> frameClasses;
    // The tag of the frame's entries (CScriptScope::frameTag).
    uint16_t frameTag = 0;
    // What entering a compiled call reads, without the vectors' arithmetic: the number of arguments,
    // the prologue's declaration lines, and the frame's entries with the first k of them made
    // (madeWith[k]).
    uint32_t argumentCount = 0;
    // Bit i: argument i is ARG_REFERENCE_TO_VAR.
    uint32_t referenceArguments = 0;
    std::vector<CScriptLine*> prologueLines;
    std::vector<uint8_t> madeWith;
    // At most this many entries are made with the frame: the prologue stops before a declaration
    // that would go beyond.
    static constexpr size_t MAX_FRAME = 32;
};

// A call that failed inside an expression is an error of the statement holding it: the call notes
// itself here, and the statement execution takes the note (exchanging, so nested runs keep theirs).
void ScriptNoteFailedCall(CScriptLine* call);
extern CScriptLine* g_pFailedScriptCall;
inline CScriptLine* ScriptExchangeFailedCall(CScriptLine* call)
{
    CScriptLine* previous = g_pFailedScriptCall;
    g_pFailedScriptCall = call;
    return previous;
}

// A call of a script-defined function written with a leading at sign: handed over whole instead
// of being entered by the statement that holds it.
class CScriptParamPfc : public CScriptParamLine
{
public:
    CScriptParamPfc(int32_t code, CScriptContext* context) : CScriptParamLine(code, context)
    {
        CScriptParam::setKind(KIND_OTHER);
    }
    const char* getTypeName() const override { return "pfc"; }
};

// The compile-time argument check shared by the callbacks of registered functions.
class CScriptFuncCall
{
public:
    // Checks the number of the call line's parameters (unless expected is -1), then each
    // parameter against the comma-separated type list. Without list or compile scope only the
    // number is checked. A failure leaves its message in the call line's error text.
    static bool checkParams(const char* types, CScriptLine* line, int32_t expected,
                            CScriptClassTable* classes, CScriptScope* scope);
    // One entry: "*" any; "name&" a variable of exactly that class ("value&": int or float);
    // "value" any number; any other name the parameter's type or class, ignoring case. Of
    // alternatives "a|b" only the first counts.
    static bool checkParam(const char* entry, CScriptParam* param, CScriptScope* scope,
                           CScriptClassTable* classes);
};
