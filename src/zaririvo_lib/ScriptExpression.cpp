// Expressions: operator rewriting, precedence split, operands and calls, compiled once per text.
#include "zaririvo_lib/ScriptExpression.h"

#include "zaririvo_lib/ScriptBasicTypes.h"

#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLexer.h"
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptStatementText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Multi-character operators become one byte each, in this order. "++" and "--" get a dummy
// right operand "0", which makes them binary.
struct OperatorRewrite
{
    // Holds only printable characters, and no source contains "0", so text that has already been
    // rewritten does not match again when rewriteOperators runs a second time.
    const char* source;
    // The first byte identifies the operator. An optional second byte is the dummy operand, which
    // displayText has to drop again.
    const char* replacement;
};

// The dummy "0" is written as a separate literal because "\x100" would be read as one hexadecimal
// escape. displayText searches this table backwards by first byte, so no two entries may share
// one.
const OperatorRewrite kRewrites[] = {
    {"*-", "\x01"},
    {"/-", "\x02"},
    {"%-", "\x03"},
    {"==", "\x04"},
    {"!=", "\x05"},
    {">=", "\x06"},
    {"<=", "\x07"},
    {"+=", "\x08"},
    {"-=", "\x09"},
    {"*=", "\x0A"},
    {"/=", "\x0B"},
    {"%=", "\x0C"},
    {"&=", "\x0D"},
    {"|=", "\x0E"},
    {"^=", "\x0F"},
    {"++", "\x10"
           "0"},
    {"--", "\x11"
           "0"},
    {"&&", "\x12"},
    {"||", "\x13"},
    {"..", "\x14"},
    {"->", "\x15"},
};

// The operator text of each code (one character or code byte).
const char kOperatorBytes[] =
    "+-*/%\x01\x02\x03\x04\x05>\x06<\x07=&|^,\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11"
    "\x12\x13\x14\x15";

// Precedence levels from the loosest; "^" joins the bitwise level so that it can be written.
const char* const kLevels[] = {
    ",",        "=\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x15",
    "\x12\x13", "<>\x04\x05\x06\x07\x14",
    "+-",       "*/%\x01\x02\x03",
    "&|^",      "\x10\x11",
};

// Blanks next to these characters (outside strings) carry no meaning.
const char kBlankNeighbours[] =
    "~!&|+-*/%<>=^\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
    "\x11\x12\x13\x14\x15()[],\"";
// A call's name holding any of these is no name.
const char kNameOperators[] = "~!&|+-*/%<>=^\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
                              "\x11\x12\x13\x14\x15,";

// Number of expressions under construction on this thread. Each bracket or tighter precedence
// level that becomes a nested expression constructs another one inside its parent's constructor.
thread_local int32_t g_nesting = 0;

// The position of a character in kOperatorBytes is its ScriptOperator value: '>' stands at index
// 10, which is SOP_GREATER. The table and the enum must therefore change together. Gives -1 for a
// character that is no operator.
int32_t operatorCode(char c)
{
    // strchr also finds the terminating zero of the table, so a zero character is ruled out first.
    // Otherwise it would get an index one past the last operator.
    const char* p = c ? std::strchr(kOperatorBytes, c) : nullptr;
    return p ? static_cast<int32_t>(p - kOperatorBytes) : -1;
}

bool holdsAny(const std::string& text, const char* set)
{
    return text.find_first_of(set) != std::string::npos;
}

// Works on the whole text, one operator at a time in table order. The plain search first saves the
// string-aware replacement for operators that do not occur.
void rewriteOperators(std::string& text)
{
    for (const OperatorRewrite& rewrite : kRewrites) {
        if (text.find(rewrite.source) != std::string::npos)
            replaceOutsideStrings(text, rewrite.source, rewrite.replacement);
    }
}

void protectStringBlanks(std::string& text)
{
    bool inside = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\'))
            inside = !inside;
        else if (inside && text[i] == ' ')
            text[i] = SCRIPT_PROTECTED_BLANK;
    }
}

// The text as the writer typed it, for messages: operator bytes back to their operators.
std::string displayText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool done = false;
        for (const OperatorRewrite& rewrite : kRewrites) {
            if (c != rewrite.replacement[0])
                continue;
            out += rewrite.source;
            // Skips the dummy operand that came with "++" or "--": the code byte for "++" followed
            // by "0" is shown as "++", not as "++0".
            if (rewrite.replacement[1] && i + 1 < text.size() && text[i + 1] == rewrite.replacement[1])
                ++i;
            done = true;
            break;
        }
        if (!done)
            out += (c == SCRIPT_PROTECTED_BLANK) ? ' ' : c;
    }
    return out;
}

bool sameName(const char* a, const char* b)
{
    return ScriptStrICmp(a, b) == 0;
}

bool isNumberClass(const std::string& name)
{
    return sameName(name.c_str(), "int") || sameName(name.c_str(), "float");
}

// Tells a plain variable from other operands by its type name. A compound text such as "a+1"
// becomes an expression and is no variable here.
bool isVar(const CScriptParam* param)
{
    return std::strcmp(param->getTypeName(), "var") == 0;
}

} // namespace

// Parses at once; callers ask isValid() and read the error text afterwards. A null text is treated
// as empty, which is not valid.
CScriptExpression::CScriptExpression(const char* text, CScriptContext* context, CScriptScope* scope)
    : m_context(context), m_scope(scope)
{
    setKind(KIND_EXPRESSION);
    ++g_nesting;
    // The count already includes this expression, so 255 levels are parsed and the 256th is
    // refused before it can recurse further.
    if (g_nesting > MAX_NESTING) {
        // failNotValid builds its message from m_source, which parse would otherwise have set.
        m_source = text ? text : "";
        failNotValid();
    } else {
        parse(text ? text : "");
    }
    --g_nesting;
}

CScriptExpression::~CScriptExpression() = default;

// Records the error and empties the expression, so that a failed parse leaves no half-built
// operands or operators. Returns false so that callers can return its result directly. Messages
// beyond the buffer are cut. The finished message is stored through "%s", as script text in it may
// hold percent signs.
bool CScriptExpression::fail(const char* fmt, ...)
{
    char buffer[8192];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    set("%s", buffer);
    m_operands.clear();
    m_operators.clear();
    m_flags &= static_cast<uint16_t>(~FLAG_VALID);
    return false;
}

// Texts of up to 128 characters are shown whole, longer ones are cut with a mark. The source goes
// through displayText because a nested expression receives its parent's text, in which the
// operators are already code bytes.
bool CScriptExpression::failNotValid()
{
    const std::string shown = displayText(m_source);
    if (shown.size() >= 129)
        return fail("expression '%.128s...'(>) not valid...", shown.c_str());
    return fail("expression '%s' not valid...", shown.c_str());
}

// Normalises its own copy of the text, then tries it as one call, and only then splits it at
// operators. The order of the normalising steps matters, since each relies on what the earlier
// ones removed or protected.
bool CScriptExpression::parse(std::string text)
{
    for (char& c : text) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    }
    trimStatement(text);
    // Kept before any rewriting, so that messages show the text as it was given to this
    // expression.
    m_source = text;
    protectStringBlanks(text);
    trimAroundChars(text, "()");
    stripOuterBrackets(text, "()");
    // A leading minus becomes a subtraction from zero, "-b" turning into "0-b", because the
    // operators have no unary minus. This comes before the rewriting and the split, so that the
    // sign is handled as an ordinary operator.
    if (!text.empty() && text[0] == '-')
        text.insert(0, "0");
    rewriteOperators(text);
    trimAroundChars(text, kBlankNeighbours);
    // Once the blanks are gone, an operator followed by a sign ("a * -b") becomes one code too.
    rewriteOperators(text);
    // Blanks between two literals are already gone, as the quote is one of the blank neighbours,
    // so the strings now touch.
    joinAdjacentStrings(text);
    // A blank that survived the trimming stands between two words with no operator, as in "a b".
    if (text.empty() || text.find(' ') != std::string::npos)
        return failNotValid();

    // Remembered with its prefix operators for makeOperands, which compares each operand with it
    // to stop endless recursion.
    const std::string whole = text;
    // Each "!" flips the flag, so "!!a" leaves it clear and yields the value of a unchanged. The
    // flag applies to the result of all the text that follows.
    while (!text.empty() && text[0] == '!') {
        m_flags ^= FLAG_NOT;
        text.erase(0, 1);
    }
    // Only a "~" directly after the "!" signs is taken here. For "!~a" both flags are set and
    // finishLongRun complements before it negates. In "~!a" the rest, "!a", becomes a nested
    // operand.
    if (!text.empty() && text[0] == '~') {
        m_flags |= FLAG_COMPLEMENT;
        text.erase(0, 1);
    }
    if (text.empty())
        return failNotValid();

    if (m_context) {
        int32_t call = parseCall(text);
        if (call < 0)
            return false;
        // A call is the expression's only operand and has no operators. typeResult is not needed,
        // since parseRegisteredCall sets the float flags itself.
        if (call > 0) {
            m_flags |= FLAG_VALID;
            return true;
        }
    }
    // Must run before makeOperands, which cuts the text at m_level and checks the number of words
    // against m_operators.
    if (!splitOperators(text))
        return false;
    if (!makeOperands(text, whole))
        return false;
    // Needs the operands, because the float flags it narrows come from them.
    typeResult();
    m_flags |= FLAG_VALID;
    return true;
}

// Resolves the name to a script function, a prototype or a registered function, in that order, so
// a script function hides a registered one of the same name. After -1 the error text is already
// set; after 0 nothing was changed and parsing continues with the operators.
int32_t CScriptExpression::parseCall(const std::string& text)
{
    std::string name;
    // A name with an operator in it, such as "a+f" before a bracket, belongs to a larger
    // expression and is left to splitOperators.
    if (!isCallText(text.c_str(), name) || name.empty() || holdsAny(name, kNameOperators))
        return 0;
    std::string function = name;
    std::unique_ptr<CScriptParam> object;
    std::string objectText;
    // A call on an object is looked up under the object's class: for a variable of class C, a call
    // of its member m becomes "C.m". The path must compile to a variable that stands for an object
    // as a whole (memberIndex -1), not for one of its members.
    if (splitObjectPath(name.c_str(), objectText)) {
        std::string member;
        splitMemberName(member, name.c_str());
        auto var = std::make_unique<CScriptParamVar>(m_context);
        CScriptAccessClass access;
        const CScriptClassInfo* info = nullptr;
        if (var->compile(objectText.c_str(), m_scope) && var->getAccessClass(m_scope, access) &&
            access.memberIndex == -1)
            info = m_context->classTable.get(access.classIndex);
        if (!info) {
            fail("error in expression '%s'...", displayText(objectText).c_str());
            return -1;
        }
        function = info->name + "." + member;
        object = std::move(var);
    }
    bool prepared = false;
    // A leading "@" asks for a prepared call. It is removed before the lookup, as the tables hold
    // the bare name.
    if (function[0] == '@') {
        prepared = true;
        function.erase(0, 1);
    }
    CScriptLabelTable& labels = m_context->labelTable;
    if (labels.find(function.c_str(), CScriptLabelTable::KIND_FUNCTION) != SCRIPT_NONE ||
        labels.find(function.c_str(), CScriptLabelTable::KIND_PROTOTYPE) != SCRIPT_NONE)
        return parseScriptCall(function, text, prepared) ? 1 : -1;
    int32_t index = m_context->functionTable.find(function.c_str());
    if (index != SCRIPT_NONE)
        return parseRegisteredCall(index, text, std::move(object)) ? 1 : -1;
    return 0;
}

// Compiles the arguments in order and appends them to the call. Without a definition neither
// number nor types are checked here; parseRegisteredCall leaves that to the function's own
// callback.
bool CScriptExpression::addArguments(CScriptLine* call, const std::string& text, CScriptLine* definition,
                                     const std::string& function)
{
    const std::vector<std::string> arguments = getCallArguments(text.c_str());
    // A definition line holds one leading parameter and then three for each declared parameter, so
    // 7 parameters mean (7 - 1) / 3 = 2 arguments.
    if (definition && static_cast<size_t>((definition->getParamCount() - 1) / 3) != arguments.size())
        return fail("wrong number of arguments for function '%s'...", function.c_str());
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string error;
        CScriptParam* argument = makeOperand(arguments[i].c_str(), error, m_context, m_scope, true);
        if (!argument) {
            if (error.empty())
                return fail("Error in parameter: '%s'...", displayText(arguments[i]).c_str());
            return fail("%s", error.c_str());
        }
        call->addParam(argument);
        if (definition &&
            !checkArgument(definition, static_cast<int32_t>(i), argument, arguments[i], function))
            return false;
    }
    return true;
}

bool CScriptExpression::parseScriptCall(const std::string& function, const std::string& text, bool prepared)
{
    CScriptLabelTable& labels = m_context->labelTable;
    // The real function is preferred; the prototype serves only while no function of that name is
    // known, and gets its own line code.
    int32_t line = labels.find(function.c_str(), CScriptLabelTable::KIND_FUNCTION);
    int32_t code = SSC_CALLFUNCTION;
    if (line == SCRIPT_NONE) {
        line = labels.find(function.c_str(), CScriptLabelTable::KIND_PROTOTYPE);
        code = SSC_CALLFUNCTIONPROTOTYPE;
    }
    CScriptLine* definition = m_context->lineTable.get(line);
    if (!definition || (definition->lCode != SSC_FUNCTION && definition->lCode != SSC_PROTOTYPE))
        return fail("internal error: label/function error, cannot be maaaan...");
    std::unique_ptr<CScriptParamLine> call(prepared ? new CScriptParamPfc(code, m_context)
                                                    : new CScriptParamLine(code, m_context));
    // The definition's line number is the call's first parameter, so the arguments start at index
    // 1. In a registered call they start at 0.
    call->addParam(new CScriptParamValue(line));
    if (!addArguments(call.get(), text, definition, function))
        return false;
    call->wFlags |= CScriptLine::FLAG_PASS2_DONE;
    m_operands.push_back(std::move(call));
    return true;
}

// Compiles a call of a registered function and lets that function judge its own arguments while
// the script is being parsed.
bool CScriptExpression::parseRegisteredCall(int32_t function, const std::string& text,
                                            std::unique_ptr<CScriptParam> object)
{
    auto call = std::make_unique<CScriptParamLine>(function, m_context);
    if (m_context->functionTable.getReturnsFloat(function)) {
        call->wFlags |= CScriptLine::FLAG_FLOAT_RESULT;
        m_flags |= FLAG_FLOAT | FLAG_FLOAT_EVAL;
    }
    // Set before the callback runs, so that its check can see the object as well as the arguments.
    call->pObjectParam = std::move(object);
    if (!addArguments(call.get(), text, nullptr, std::string()))
        return false;
    ScriptFunctionCallback callback = m_context->functionTable.getCallback(function);
    // In check mode the callback is called with a null thread, so it must not touch one. If it
    // refuses, its reason is read from the call line's error text. A function without a callback
    // passes unchecked.
    if (callback && !callback(nullptr, m_context, call.get(), SFC_CHECK)) {
        std::string message = call->get();
        return fail("%s", message.c_str());
    }
    call->wFlags |= CScriptLine::FLAG_PASS2_DONE;
    m_operands.push_back(std::move(call));
    return true;
}

// Compares argument i with the declared type at parameter 1 + 3 * i and the declared name at 3 + 3
// * i. The name carries the passing mode: a leading "&" means by reference, "[]" means an array.
bool CScriptExpression::checkArgument(CScriptLine* definition, int32_t i, CScriptParam* argument,
                                      const std::string& text, const std::string& function)
{
    CScriptParam* typeParam = definition->getParam(1 + 3 * i);
    CScriptParam* nameParam = definition->getParam(3 + 3 * i);
    const char* typeText = typeParam ? typeParam->getText() : nullptr;
    const char* nameText = nameParam ? nameParam->getText() : nullptr;
    std::string type = typeText ? typeText : "";
    const std::string name = nameText ? nameText : "";
    const bool byReference = !name.empty() && name[0] == '&';
    const bool paramArray = name.find("[]") != std::string::npos;
    // For an array parameter the element class is what gets compared, so "array.int" is cut to
    // "int".
    if (paramArray && type.size() > 6 && ScriptStrICmp(type.substr(0, 6).c_str(), "array.") == 0)
        type.erase(0, 6);

    bool mismatch;
    if (isVar(argument)) {
        CScriptAccessClass access;
        argument->getAccessClass(m_scope, access);
        const CScriptClassTable& classes = m_context->classTable;
        std::string argClass;
        bool argArray = false;
        // A member is a number, so its class follows from isFloat. A whole variable takes its
        // class from the table, and an array takes that of its elements.
        if (access.memberIndex != -1) {
            argClass = argument->isFloat() ? "float" : "int";
        } else if (const CScriptClassInfo* info = classes.get(access.classIndex)) {
            argArray = (info->flags & CScriptClassInfo::FLAG_ARRAY) != 0;
            const CScriptClassInfo* element = argArray ? classes.get(info->elementClass) : nullptr;
            argClass = argArray ? (element ? element->name : std::string()) : info->name;
        }
        const bool differs = !sameName(argClass.c_str(), type.c_str());
        // By value, int and float may stand for each other: an int variable fits a float
        // parameter. By reference the classes must be the same. A variable of another class fits a
        // number parameter only by value and when namesPart is set. Whether both sides are arrays
        // must agree in each case.
        mismatch = (differs && (byReference || !isNumberClass(type) ||
                                (!isNumberClass(argClass) && !access.namesPart))) ||
                   paramArray != argArray;
    } else {
        const char* argType = argument->getTypeName();
        // Values and expressions fit a number parameter that is no array. As soon as either side
        // is a string, both must be.
        if (!sameName(argType, "string") && !sameName(type.c_str(), "string"))
            mismatch = paramArray || !isNumberClass(type);
        else
            mismatch = !sameName(argType, type.c_str());
    }
    if (mismatch)
        return fail("type of parameter '%s' doesn't match definition for function '%s'...",
                    displayText(text).c_str(), function.c_str());
    // Reached when the type fits but there is nothing to refer to, as with "a+1" for an int
    // parameter "&x".
    if (byReference && !isVar(argument))
        return fail("expected a variable for parameter '%s': call by reference defined in function...",
                    displayText(text).c_str());
    return true;
}

// Finds the loosest precedence level present outside strings and brackets and records its
// operators from left to right. Tighter operators stay inside the operands: "a+b*c-d" gives "+"
// and "-" here, and "b*c" is compiled as a nested expression.
bool CScriptExpression::splitOperators(const std::string& text)
{
    std::string masked = text;
    maskStrings(masked, ' ');
    maskInsideBrackets(1, "()[]", masked, "", ' ');
    m_level = nullptr;
    for (const char* level : kLevels) {
        if (holdsAny(masked, level)) {
            m_level = level;
            break;
        }
    }
    // No operator outside brackets: the text is a single operand.
    if (!m_level)
        return true;
    for (size_t i = 0; i < masked.size();) {
        // strchr matches the terminating zero too, so a zero character must not count as an
        // operator.
        if (!std::strchr(m_level, masked[i]) || masked[i] == 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < masked.size() && masked[end] && std::strchr(m_level, masked[end]))
            ++end;
        std::string run = masked.substr(i, end - i);
        // Neighbouring operator characters that were not rewritten to one code are no operator:
        // "a+-b" fails with "+-".
        if (run.size() != 1) {
            std::string shown = displayText(run);
            return fail("Unknown operator '%s' found, or invalid usage of '%s'...", shown.c_str(),
                        shown.c_str());
        }
        m_operators.push_back(operatorCode(run[0]));
        i = end;
    }
    return true;
}

// Blanks out the operators of the chosen level in a copy of equal length, then cuts the words from
// the untouched text at the same positions. This relies on parse having refused plain blanks and
// protected those in strings.
bool CScriptExpression::makeOperands(const std::string& text, const std::string& whole)
{
    std::string masked = text;
    if (m_level)
        maskOutsideBrackets(0, "()[]", masked, m_level, ' ');
    std::vector<std::string> words;
    size_t start = 0;
    while (start < masked.size()) {
        size_t end = masked.find(' ', start);
        if (end == std::string::npos)
            end = masked.size();
        if (end > start)
            words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // An operator at either end lacks an operand ("a +", "+ a").
    if (words.size() != m_operators.size() + 1)
        return failNotValid();
    for (const std::string& word : words) {
        std::string error;
        // A word equal to the whole text may not become a nested expression, as that would parse
        // the same text again without end. For an unknown name "foo" the parse stops here; for
        // "!foo" the word "foo" is shorter and may nest.
        CScriptParam* operand = makeOperand(word.c_str(), error, m_context, m_scope, word != whole);
        if (!operand) {
            if (error.empty())
                return fail("Error in parameter: '%s'...", displayText(word).c_str());
            return fail("%s", error.c_str());
        }
        m_operands.emplace_back(operand);
        // One float operand is enough to make both the evaluation and, until typeResult, the
        // result float.
        if (operand->isFloat())
            m_flags |= FLAG_FLOAT | FLAG_FLOAT_EVAL;
    }
    return true;
}

// FLAG_FLOAT is the type of the result, FLAG_FLOAT_EVAL that of the computation. The loop only
// clears flags, so the order of the operators does not matter.
void CScriptExpression::typeResult()
{
    if (!(m_flags & FLAG_FLOAT))
        return;
    for (int32_t code : m_operators) {
        switch (code) {
        case SOP_EQUAL:
        case SOP_NOT_EQUAL:
        case SOP_GREATER:
        case SOP_GREATER_EQUAL:
        case SOP_LESS:
        case SOP_LESS_EQUAL:
        case SOP_COMMA:
        case SOP_IN_LIST:
            // "1.5>1" is computed in float, but its answer is an integer.
            m_flags &= static_cast<uint16_t>(~FLAG_FLOAT);
            break;
        case SOP_ASSIGN:
            // An assignment has the type of its leftmost target: "i=1.5" with an integer i yields
            // an integer.
            if (!m_operands[0]->isFloat())
                m_flags &= static_cast<uint16_t>(~FLAG_FLOAT);
            break;
        case SOP_AND:
        case SOP_OR:
        case SOP_XOR:
        case SOP_LOGICAL_AND:
        case SOP_LOGICAL_OR:
            // Bitwise and logical operators work on integers, so the computation is not float
            // either.
            m_flags &= static_cast<uint16_t>(~(FLAG_FLOAT | FLAG_FLOAT_EVAL));
            break;
        default:
            break;
        }
    }
}

// Tries the readings of a text in a fixed order, and the first that fits wins: literal, define,
// variable, nested expression, label. The caller owns the returned parameter. Without a scope no
// variables are tried, without a context no defines or labels.
CScriptParam* CScriptExpression::makeOperand(const char* text, std::string& error, CScriptContext* context,
                                             CScriptScope* scope, bool allowExpression)
{
    error.clear();
    auto literal = [](const char* candidate) -> CScriptParam* {
        ScriptLiteral scanned = ScriptScanLiteral(candidate);
        switch (scanned.kind) {
        case ScriptLiteral::INT:
        case ScriptLiteral::HEX:
            return new CScriptParamValue(scanned.intValue);
        case ScriptLiteral::FLOAT:
            return new CScriptParamValue(scanned.floatValue);
        case ScriptLiteral::STRING:
            return new CScriptParamText(scanned.text.c_str());
        default:
            return nullptr;
        }
    };
    if (!text)
        return nullptr;
    if (CScriptParam* value = literal(text))
        return value;
    std::string work = text;
    if (context) {
        if (const CScriptDefine* define = context->defineTable.find(text)) {
            // The define's value replaces the text in all the tries that follow, so a define may
            // also name a variable or a label.
            work = define->value.c_str();
            if (CScriptParam* value = literal(work.c_str()))
                return value;
        }
    }
    if (scope) {
        auto var = std::make_unique<CScriptParamVar>(context);
        if (var->compile(work.c_str(), scope))
            return var.release();
    }
    if (allowExpression) {
        auto nested = std::make_unique<CScriptExpression>(work.c_str(), context, scope);
        if (nested->isValid()) {
            // A prepared call in parentheses is handed over as itself.
            if (nested->m_operands.size() == 1 &&
                std::strcmp(nested->m_operands[0]->getTypeName(), "pfc") == 0)
                return nested->m_operands[0].release();
            return nested.release();
        }
        // Copied before the nested expression is destroyed. It reaches the caller unless the text
        // turns out to be a label, which clears it.
        error = nested->get();
    }
    if (context) {
        int32_t line = context->labelTable.find(work.c_str(), CScriptLabelTable::KIND_LABEL);
        if (line != SCRIPT_NONE) {
            error.clear();
            return new CScriptParamLabel(line);
        }
    }
    return nullptr;
}

// Compiles the text completely and discards the result, so calls are checked as well, including
// the check mode of registered functions. The error is written only on failure.
bool CScriptExpression::tryExpression(const char* text, CScriptContext* context, CScriptScope* scope,
                                      std::string& error)
{
    CScriptExpression trial(text, context, scope);
    if (trial.isValid())
        return true;
    error = trial.get();
    return false;
}
