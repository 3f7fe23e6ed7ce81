// The string members: matching, fields, number reading, formatting, and their bindings.
#include "zaririvo_lib/ScriptString.h"

#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFormat.h"
#include "zaririvo_lib/ScriptLine.h"
#include "platform/TextCase.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// A "*" is a wildcard only as the last character of the pattern; anywhere else it stands for
// itself. "vesko" matches "ves*" because three characters agree and the "*" at index 3 then ends
// the comparison.
bool ScriptStringMatches(const char* text, const char* pattern, bool caseSensitive)
{
    if (!text || !pattern)
        return false;
    // One pass over both: a '*' that ends the pattern accepts whatever follows.
    for (size_t i = 0;; ++i) {
        const char p = pattern[i];
        // Tested before the text is read at this place, so "ves*" also accepts "ves" with nothing
        // behind it.
        if (p == '*' && pattern[i + 1] == 0)
            return true;
        const char t = text[i];
        if (t != p && (caseSensitive || platform::FoldCase(t) != platform::FoldCase(p)))
            return false;
        // The two characters have matched by now, so the end of the pattern is the end of the text
        // as well. This is also what keeps the loop from reading on behind the zeros.
        if (p == 0)
            return true;
    }
}

int32_t ScriptStringFieldCount(const char* text, const char* separators)
{
    std::vector<km::_string> fields;
    // Splits exactly as ScriptStringField does, so with the same separators the valid field
    // numbers run from 0 to this count less 1.
    km::_string(text).split(separators, fields, true);
    return static_cast<int32_t>(fields.size());
}

bool ScriptStringField(const char* text, int32_t n, const char* separators, km::_string& field)
{
    std::vector<km::_string> fields;
    km::_string(text).split(separators, fields, true);
    // The sign is tested before n is turned into a size_t, where a negative number would become a
    // huge index. field is left untouched when there is no such field.
    if (n < 0 || n >= static_cast<int32_t>(fields.size()))
        return false;
    field = fields[static_cast<size_t>(n)];
    return true;
}

int32_t ScriptStringToLong(const char* text)
{
    if (!text)
        return 0;
    errno = 0;
    // Reads leading white space, a sign and digits and stops at the first other character: "12abc"
    // gives 12, and a text without a leading number gives 0. The wider type makes values beyond 32
    // bits visible to the limits below, so "99999999999" gives 2147483647 and does not wrap.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

float ScriptStringToFloat(const char* text)
{
    // strtod also takes the longest leading number, so a text that does not begin with one gives
    // 0, the same as a null text.
    return text ? static_cast<float>(std::strtod(text, nullptr)) : 0.0f;
}

int32_t ScriptStringCharAt(const char* text, int32_t index)
{
    if (!text || index < 0 || static_cast<size_t>(index) >= std::strlen(text))
        return 0;
    // The character is returned as a signed byte, so values above 127 come out negative: 0xE4
    // gives -28. A zero result stands for an index outside the text.
    return static_cast<int8_t>(text[index]);
}

namespace {

const char* separatorsArg(CScriptLine* line, int32_t index)
{
    // The parameter count is tested first, so an argument that was not passed is not asked for. A
    // null argument text falls back to the default separators too.
    const char* separators = line->getParamCount() > index ? ScriptArgText(line, index) : nullptr;
    return separators ? separators : SCRIPT_DEFAULT_SEPARATORS;
}

// Formats the arguments behind the format; raises the reason when they do not fit it.
bool formatArguments(const char* member, CScriptLine* line, const char* format, std::string& out)
{
    // Begins at argument 1, since argument 0 is the format itself.
    const CScriptFormatArgList args(line, 1);
    std::string error;
    if (ScriptFormat(format, args.data(), args.size(), SCRIPT_MAX_FORMATTED, out, error))
        return true;
    ScriptRaiseError("string.%s; %s...", member, error.c_str());
    return false;
}

// The common body of create and append. A format that does not fit its arguments is reported
// through ScriptRaiseError and the call still returns true, so the return value does not tell
// whether the text changed.
bool formatInto(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind, bool append)
{
    // Answered before the prelude, because the arguments here depend on the format and a fixed
    // list of signatures cannot describe them.
    if (kind == SFC_CHECK)
        return ScriptCheckFormatCall(context, line);
    bool answer;
    // A false result means that the call is already dealt with and answer is what to return. The
    // other members begin in the same way, so their own work starts only behind this test.
    if (!ScriptMemberPrelude(kind, context, line, "(strFormat[,value ...])", {nullptr}, answer))
        return answer;
    // Set before the early returns below, so that each of them leaves a defined result.
    line->setResultLong(0);
    if (!object)
        return true;
    const char* format = ScriptArgText(line, 0);
    // With an empty format create empties the string, while append has nothing to add and leaves
    // it alone.
    if (!format || !*format) {
        if (!append)
            object->setText("");
        return true;
    }
    // isStringValue is what permits the cast to CScriptStringValue below; an object of another
    // kind takes the longer way through a temporary text.
    if (append && object->isStringValue()) {
        // Appending in place keeps a growing text linear.
        const CScriptFormatArgList args(line, 1);
        std::string error;
        if (!static_cast<CScriptStringValue*>(object)->appendFormatted(format, args.data(), args.size(),
                                                                       SCRIPT_MAX_FORMATTED, error))
            ScriptRaiseError("string.%s; %s...", "append", error.c_str());
        return true;
    }
    // The text is finished before the object is touched. A failed format therefore leaves the old
    // contents, and an argument can be the object's own text.
    std::string text;
    if (!formatArguments(append ? "append" : "create", line, format, text))
        return true;
    if (append) {
        // Other texts get the whole result.
        if (object->getText())
            text.insert(0, object->getText());
    }
    object->setText(text.c_str());
    return true;
}

bool stringCreate(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return formatInto(object, context, line, kind, false);
}

bool stringAppend(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return formatInto(object, context, line, kind, true);
}

// Turns a missing object into a null text, so that the members have one case to handle instead of
// two.
const char* textOf(CScriptValue* object)
{
    return object ? object->getText() : nullptr;
}

bool stringLength(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    const char* text = textOf(object);
    // A null text counts as length 0, the same as an empty one.
    line->setResultLong(text ? static_cast<int32_t>(std::strlen(text)) : 0);
    return true;
}

bool stringAt(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(index)", {"*"}, answer))
        return answer;
    line->setResultLong(ScriptStringCharAt(textOf(object), ScriptArgLong(line, 0)));
    return true;
}

bool stringCompare(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line,
                             "(string[,bCaseSensitive=false])\t\t// string e.g.: \"vesko\", \"ves*\"",
                             {"string", "string,*"}, answer))
        return answer;
    // The second argument is read only when it was passed; without it the comparison ignores case.
    const bool caseSensitive = line->getParamCount() > 1 && ScriptArgLong(line, 1) != 0;
    line->setResultLong(ScriptStringMatches(textOf(object), ScriptArgText(line, 0), caseSensitive) ? 1 : 0);
    return true;
}

// getWordCount and getTokenCount.
bool stringWordCount(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "([strSeps=\" \\n\\t\"])", {"", "string"}, answer))
        return answer;
    line->setResultLong(ScriptStringFieldCount(textOf(object), separatorsArg(line, 0)));
    return true;
}

bool stringSubString(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(int iFrom[, int iLen])", {"*", "*,*"}, answer))
        return answer;
    const km::_string text(textOf(object));
    // Without a length the whole text's length is passed, which is enough from any start. For
    // "abcdef" from 2 that asks for 6 characters where 4 are left, so this relies on mid accepting
    // a length that runs past the end.
    const int32_t length = line->getParamCount() > 1 ? ScriptArgLong(line, 1) : text.length();
    ScriptSetResultText(line, text.mid(ScriptArgLong(line, 0), length).getText());
    return true;
}

bool stringToken(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "(sTokenNr[,strSeps=\" \\n\\t\"])", {"*", "*,string"},
                             answer))
        return answer;
    km::_string field;
    const bool found =
        ScriptStringField(textOf(object), ScriptArgLong(line, 0), separatorsArg(line, 1), field);
    // A token number out of range gives a null text, which keeps it apart from a field that was
    // found.
    ScriptSetResultText(line, found ? field.getText() : nullptr);
    return true;
}

bool stringGetLong(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    line->setResultLong(ScriptStringToLong(textOf(object)));
    return true;
}

bool stringGetFloat(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    // Stored as a float, which must agree with the returnsFloat flag of getFloat in the member
    // table below.
    line->setResultFloat(ScriptStringToFloat(textOf(object)));
    return true;
}

bool stringTrim(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    // Also covers a null object, so object can be used without a test below.
    if (!textOf(object))
        return true;
    // Trims a copy, so that setText is not handed a pointer into the text it is replacing.
    km::_string text(textOf(object));
    text.trim("\r\n \t");
    // A text of nothing but blanks becomes null and not an empty string. The trimmed text goes
    // into the object itself; no result is set on the line.
    object->setText(text.length() > 0 ? text.getText() : nullptr);
    return true;
}

bool stringIsNumber(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(
            kind, context, line,
            "()\t\t\t\t// true, is string contents are a a number (non-float, but also signed)", {""},
            answer))
        return answer;
    line->setResultLong(km::_string(textOf(object)).isInteger() ? 1 : 0);
    return true;
}

bool stringIsFloat(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line,
                             "()\t\t\t\t// true, is string contents are a valid float number (also signed)",
                             {""}, answer))
        return answer;
    line->setResultLong(km::_string(textOf(object)).isFloat() ? 1 : 0);
    return true;
}

// Needs no object, as it is registered below as a plain function and not as a member. It gives
// scripts a quote character without having to escape one in a literal.
bool stringDoubleQuote(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer;
    if (!ScriptMemberPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    ScriptSetResultText(line, "\"");
    return true;
}

} // namespace

bool ScriptRegisterStringFunctions(CScriptFunctionTable& functions)
{
    struct Member
    {
        const char* name;
        ScriptFunctionCallback callback;
        bool returnsFloat;
    };
    // getWordCount and getTokenCount share one callback. returnsFloat has to match the setter the
    // callback uses: only getFloat stores its result with setResultFloat.
    static const Member members[] = {
        {"create", stringCreate, false},          {"append", stringAppend, false},
        {"length", stringLength, false},          {"at", stringAt, false},
        {"compare", stringCompare, false},        {"getWordCount", stringWordCount, false},
        {"getSubString", stringSubString, false}, {"getTokenCount", stringWordCount, false},
        {"getToken", stringToken, false},         {"getLong", stringGetLong, false},
        {"getFloat", stringGetFloat, true},       {"trim", stringTrim, false},
        {"isNumber", stringIsNumber, false},      {"isFloat", stringIsFloat, false},
    };
    CScriptStringValue prototype;
    // Has to be taken before the first addMember, since it marks where the entries of this
    // function begin for markInLineLoop.
    const int32_t first = functions.getCount();
    for (const Member& member : members) {
        // The first failure ends the registration; entries added before it are not taken back
        // here, and markInLineLoop is then not reached.
        if (!functions.addMember(member.name, &prototype, member.callback, member.returnsFloat))
            return false;
    }
    if (!functions.add("string::getdoublequote", stringDoubleQuote, false))
        return false;
    // Each member only works on its string and its arguments.
    functions.markInLineLoop(first);
    return true;
}
