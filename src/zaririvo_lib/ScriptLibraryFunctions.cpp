// The library's script functions print, dump, setMaxExecutionMs and pfunc, and the context dump.
#include "zaririvo_lib/ScriptLibraryFunctions.h"

#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptClassInstance.h"
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptReference.h"
#include "zaririvo_lib/ScriptServices.h"
#include "zaririvo_lib/ScriptThread.h"
#include "kmgen_lib/csb.h"

#include <cstring>

namespace {

// Lets scripts write values to the output and send dump and time limit commands, and builds the
// text of a context dump. Each script function is one callback called with a kind: it checks its
// parameters, tells its usage or executes, and refuses other kinds. The script's dump only
// dispatches a command and copies the text it gets back into the caller's variable.
// CScriptContext::dump does the formatting of code parts, threads and stacks, with formatVariable
// calling itself for nested values. Progress goes out as status events along the way and is no
// part of the returned text.
constexpr const char kDashes[] = "----------------------------------------\n";
constexpr int32_t kCommandStreamSize = 128;

// Without a dispatcher the progress text is dropped, so a dump works the same with nobody
// listening.
void sendProgress(const char* text)
{
    if (CScriptEventDispatcher* dispatcher = GetScriptEventDispatcher())
        dispatcher->sendString(SCRIPT_EVENT_STATUS_TEXT, text);
}

// A parameter prints as text if its own type is "string" or if it is a variable that designates a
// string, so a reference to a string counts too.
bool printsAsText(CScriptParam* param)
{
    if (std::strcmp(param->getTypeName(), "string") == 0)
        return true;
    CScriptValue* variable = param->isVariable() ? param->getVariable(nullptr) : nullptr;
    CScriptValue* designated = variable ? ScriptDesignatedValue(variable) : nullptr;
    return designated && std::strcmp(designated->getClassName(), "string") == 0;
}

// Text is written as it stands, with a backslash followed by n or r turned into the control
// character. Numbers get a trailing blank to part them: 1 and 2.5 come out as "1 2.500 ".
void printParam(CScriptParam* param)
{
    char number[32];
    if (printsAsText(param)) {
        km::_string text(param->getText());
        if (!text.hasText())
            return;
        text.replaceAll("\\n", "\n");
        text.replaceAll("\\r", "\r");
        ScriptWriteOutput(text.getText());
    } else if (param->isFloat()) {
        std::snprintf(number, sizeof number, "%0.3f ", static_cast<double>(param->getFloat()));
        ScriptWriteOutput(number);
    } else {
        std::snprintf(number, sizeof number, "%d ", param->getLong());
        ScriptWriteOutput(number);
    }
}

// The check accepts any number and type of parameters, and the script gets the parameter count as
// the result.
bool print(CScriptValue*, CScriptContext*, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        return true;
    case SFC_USAGE:
        return ScriptUsage("(...)");
    case SFC_EXECUTE:
        for (int32_t i = 0; i < line->getParamCount(); ++i)
            printParam(line->getParam(i));
        line->setResultLong(line->getParamCount());
        return true;
    default:
        return false;
    }
}

bool dump(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        return ScriptCheckParams("string&", context, line, 1);
    case SFC_USAGE:
        return ScriptUsage("(&str)");
    case SFC_EXECUTE: {
        CScriptValue* variable = line->getParam(0) ? line->getParam(0)->getVariable(nullptr) : nullptr;
        // The text goes to the value that the variable designates, so passing a reference changes
        // its target. With no target the command is still sent and its text is dropped.
        CScriptValue* target = variable ? ScriptDesignatedValue(variable) : nullptr;
        km::_string text;
        if (CScriptEventDispatcher* dispatcher = GetScriptEventDispatcher()) {
            km::_datastream command(kCommandStreamSize);
            command.writeLong(SCRIPT_CMD_DUMP);
            // The local text is handed over by address and read as soon as dispatch returns, so
            // the handler has to fill it during the call. Posting the command for later would
            // outlive the variable. With no dispatcher the text stays empty and the target is set
            // to that.
            ScriptWriteDumpTarget(command, &text);
            command.rewind();
            dispatcher->dispatch(SCRIPT_EVENT_GAME_CONTROL, command);
        }
        if (target)
            target->setText(text.getText());
        line->setResultLong(0);
        return true;
    }
    default:
        return false;
    }
}

bool setMaxExecutionMs(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        return ScriptCheckParams("*", context, line, 1);
    case SFC_USAGE:
        return ScriptUsage("()");
    case SFC_EXECUTE:
        if (CScriptEventDispatcher* dispatcher = GetScriptEventDispatcher()) {
            km::_datastream command(kCommandStreamSize);
            command.writeLong(SCRIPT_CMD_SET_MAX_EXECUTION_MS);
            // A missing parameter is sent as 0. The command holds just the code and this number,
            // with no address of a local, so it can be posted and handled after this function has
            // returned.
            command.writeFloat(line->getParam(0) ? line->getParam(0)->getFloat() : 0.0f);
            dispatcher->post(SCRIPT_EVENT_GAME_CONTROL, command);
        }
        line->setResultLong(0);
        return true;
    default:
        return false;
    }
}

// Counts top-level variables over the whole run, so long dumps show progress every 25.
int32_t g_formattedVariables = 0;

void appendIndent(km::_string& text, int32_t levels)
{
    for (int32_t i = 0; i < levels; ++i)
        text.append("   ");
}

// Appends a rule line and then one formatted entry for each element or member, one level deeper.
// Through formatVariable this recurses into nested arrays and instances.
void appendContainer(km::_string& text, CScriptValue* value, int32_t indent)
{
    char name[48];
    if (value->isArray()) {
        text.append("---------------------\n");
        // Member value 0 of an array is its element count.
        const int32_t count = value->getMemberValue(0);
        // Outside a running thread getArrayElement answers the first element for every index.
        auto* array = dynamic_cast<CScriptArray*>(value);
        for (int32_t i = 0; i < count; ++i) {
            CScriptValue* element = array ? array->elementAt(i) : value->getArrayElement(i);
            // A missing element ends the array's listing, whereas a missing member of an instance
            // further down is only skipped.
            if (!element)
                break;
            std::snprintf(name, sizeof name, "[%d]", i);
            text.appendString(formatVariable(name, element, indent + 1));
        }
        return;
    }
    // The caller passes arrays and class instances only, so whatever is not an array can be cast
    // without a check.
    auto* instance = static_cast<CScriptClassInstance*>(value);
    const CScriptMemberInfo* members = instance->getInfo() ? instance->getInfo()->members.get() : nullptr;
    text.append("---------------------\n");
    for (int32_t i = 0; i < instance->getMemberCount(); ++i) {
        CScriptValue* member = instance->getMemberVar(i);
        if (!member)
            continue;
        km::_string memberName;
        memberName.format(".%s", members ? members->getName(i) : "");
        text.appendString(formatVariable(memberName.c_str(), member, indent + 1));
    }
}

// Handles values whose class describes named members. It answers false before touching the text
// when there are none, which lets formatVariable go on and print the value itself.
bool appendMembers(km::_string& text, CScriptValue* value, int32_t indent)
{
    CScriptClassInfo info;
    value->getClassInfo(&info);
    if (!info.members || info.members->getCount() == 0)
        return false;
    text.append("---------------------\n");
    for (int32_t i = 0; i < info.members->getCount(); ++i) {
        text.append("              ");
        appendIndent(text, indent + 1);
        text.appendFormat(".%-29s   ", info.members->getName(i));
        if (info.members->isFloat(i))
            text.appendFormat("%.03f", static_cast<double>(value->getMemberFloatValue(i)));
        else
            text.appendFormat("%d", value->getMemberValue(i));
        text.append("\n");
    }
    return true;
}

} // namespace

// Builds one line from class name, indentation, name and value; containers and values with members
// continue on further lines. Every path ends the text with a line feed, so callers can simply join
// the results.
km::_string formatVariable(const char* name, CScriptValue* variable, int32_t indent)
{
    km::_string text;
    text.format("%-20s   ", variable->getClassName());
    appendIndent(text, indent);
    // The indent test comes first, so nested variables do not advance the counter. A dot is sent
    // for counts 0, 25, 50 and so on.
    if (indent == 0 && g_formattedVariables++ % 25 == 0)
        sendProgress(".");
    CScriptValue* value = variable;
    if (variable->isReference()) {
        CScriptValue* designated = ScriptDesignatedValue(variable);
        // Only a reference to a value flagged FLAG_LOOSE is followed and shown with its content.
        // Any other reference ends at its name, so its target is not expanded here.
        if (!designated || !(designated->getFlags() & CScriptValue::FLAG_LOOSE)) {
            text.appendFormat("&%-29s", name);
            text.append("\n");
            return text;
        }
        // The mark "(L)&", 26 characters of name and a blank take 31 columns, the same as the 30
        // and a blank of a plain name, so the values line up.
        text.appendFormat("(L)&%-26s ", name);
        value = designated;
    } else {
        text.appendFormat("%-30s ", name);
    }
    if (value->isArray() || value->isClassInstance()) {
        appendContainer(text, value, indent);
        return text;
    }
    if (appendMembers(text, value, indent))
        return text;
    if (value->isFloat())
        text.appendFormat("%.03f", static_cast<double>(value->getFloatValue()));
    else if (value->isString())
        text.appendFormat("%s", value->getText() ? value->getText() : "");
    else
        text.appendFormat("%d", value->getValue());
    text.append("\n");
    return text;
}

// Clears the output first, so one buffer can be reused from call to call. A section number outside
// the known ones leaves it empty.
km::_string& CScriptContext::dump(km::_string& out, int32_t section)
{
    out.clear();
    if (section == SDI_ALL) {
        km::_string part;
        // Each section is a full call that includes the parent contexts, so the output is grouped
        // by section first and by context second.
        for (int32_t s : {SDI_CODEPARTS, SDI_THREADS, SDI_STACKS})
            out.appendString(dump(part, s));
        out.append("\n");
        return out;
    }
    if (section < SDI_CODEPARTS || section > SDI_STACKS)
        return out;
    // The parent's entries come before this context's own, up to the outermost context. They need
    // a separate buffer because the nested call clears the one it is given.
    if (CScriptContext* parent = getParentContext()) {
        km::_string part;
        out.appendString(parent->dump(part, section));
    }
    switch (section) {
    case SDI_CODEPARTS:
        sendProgress("SDI_CODEPARTS");
        out.append("codeparts:\n");
        out.append(kDashes);
        for (const auto& codepart : codeparts) {
            out.appendFormat("%s\\%s           a:%d l:%d lrb: %d\n", codepart->strFolder.c_str(),
                             codepart->strName.c_str(), codepart->sFlags,
                             static_cast<int32_t>(codepart->lines.size()), codepart->lFirstLine);
            sendProgress(".");
        }
        break;
    case SDI_THREADS:
        sendProgress("SDI_THREADS");
        out.append("threads:\n");
        out.append(kDashes);
        for (int32_t i = 0; i < threadList.getCount(); ++i) {
            const CScriptThread* thread = threadList.get(i);
            out.appendFormat("%s(%d) a:%d ip:%d\n", thread->strName.c_str(), thread->lId, thread->lFlags,
                             thread->lLine);
            sendProgress(".");
        }
        break;
    default:
        sendProgress("SDI_STACKS");
        for (int32_t i = 0; i < threadList.getCount(); ++i) {
            CScriptThread* thread = threadList.get(i);
            // Makes the dumped thread the current one while its stack is formatted, since reading
            // some values depends on the running thread.
            CurrentThreadScope current(thread);
            out.appendFormat("stack (t%d):\n", thread->lId);
            out.append(kDashes);
            for (int32_t e = 0; e < thread->stack.getCount(); ++e) {
                CScriptValue* value = thread->stack.getValue(e);
                // Empty stack entries are left out. The others start at indent 0 and so count
                // towards the progress dots.
                if (value)
                    out.appendString(formatVariable(thread->stack.getName(e), value, 0));
            }
            sendProgress("\no");
        }
        break;
    }
    sendProgress("\n");
    out.append("\n");
    return out;
}

bool RegisterScriptLibraryFunctions(CScriptFunctionTable& functions)
{
    // The chain stops at a refusal, but the functions named before it have already been added.
    return functions.add("print", print, false) && functions.add("dump", dump, false) &&
           functions.add("setMaxExecutionMs", setMaxExecutionMs, false);
}
