// The two compile passes of a statement line: statement recognition, then block structure,
// preprocessor and definitions.
#include "zaririvo_lib/ScriptLine.h"

#include "zaririvo_lib/ScriptCodepart.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDeclarations.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptFuncCall.h"
#include "zaririvo_lib/ScriptLexer.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/ScriptStatementText.h"
#include "zaririvo_lib/scriptvarct.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The switch kind of a block marker, as the running block values carry it.
constexpr uint16_t BLOCK_FLAG_SWITCH = 0x0004;

// Keywords match without regard to case, so "While" and "while" select the same statement in
// Pass1::run().
bool isWord(const km::_string& word, const char* keyword)
{
    return ScriptStrICmp(word.c_str(), keyword) == 0;
}

// Every defined name outside strings is replaced by its value, left to right; a replacement is
// not scanned again.
std::string substituteDefines(const char* text, const CScriptDefineTable& defines)
{
    std::string out;
    const char* rest = text;
    int32_t length = 0;
    // findIdentifier() yields the start of the next name and its length. The text between names is
    // copied as it stands, so with N defined as 10, "a = N + b" becomes "a = 10 + b".
    while (const char* identifier = findIdentifier(rest, length)) {
        out.append(rest, identifier);
        const std::string name(identifier, static_cast<size_t>(length));
        const CScriptDefine* define = defines.find(name.c_str());
        out += define ? define->value.c_str() : name;
        rest = identifier + length;
    }
    return out + rest;
}

// A missing parameter and a null text both come back as "", so callers can hand the result to
// strcmp, to a define lookup or to a "%s" without a check of their own.
const char* paramText(const CScriptLine* line, int32_t index)
{
    CScriptParam* param = line->getParam(index);
    const char* text = param ? param->getText() : nullptr;
    return text ? text : "";
}

// Callback for CScriptParam::forEach, with the line passed as `user`. The flag it sets is what
// makes the stepper look for a pending call before it runs the statement; a script call left
// unmarked would not be entered first.
void markScriptCalls(CScriptParam* param, void* user)
{
    // The type name has to be tested before the cast below, as other kinds of parameter have no
    // lCode to read.
    if (std::strcmp(param->getTypeName(), "line") != 0)
        return;
    const int32_t code = static_cast<CScriptParamLine*>(param)->lCode;
    if (code == SSC_CALLFUNCTION || code == SSC_CALLFUNCTIONPROTOTYPE)
        static_cast<CScriptLine*>(user)->wFlags |= CScriptLine::FLAG_HAS_SCRIPT_CALL;
}

// The list of a keyword statement or of a function head ('name(list)'); false when the text
// does not have that form.
bool splitCallForm(const char* text, std::string& name, std::vector<std::string>& elements)
{
    // A bracketed list without a name in front is refused here. An empty list is accepted, so
    // callers that need elements must check for them themselves.
    if (!isCallText(text, name) || name.empty())
        return false;
    elements = getCallArguments(text);
    return true;
}

} // namespace

// Compiles one element of a statement into an expression parameter of the line; false with the
// expression's error as the line's error.
static bool addExpression(CScriptLine* line, const std::string& text, CScriptContext* context,
                          CScriptScope* scope)
{
    auto* expression = new CScriptExpression(text.c_str(), context, scope);
    if (!expression->isValid()) {
        // The text belongs to the expression, so it is copied into the line before the expression
        // is deleted.
        line->set("%s", expression->get());
        delete expression;
        return false;
    }
    line->addParam(expression);
    return true;
}

namespace {

// What both passes share: the line they compile and how they fail it.
struct LinePass
{
    CScriptLine* line;

    // Gives the line the error text (a severe one marks the line); always false.
    bool fail(bool severe, const char* fmt, ...) KM_PRINTF(3, 4);
};

// The message is formatted once into a local buffer and then passed on through "%s", so a percent
// sign that came from script text is not read as a format again. Text beyond the buffer is cut
// off. Returning false lets callers write "return fail(...)".
bool LinePass::fail(bool severe, const char* fmt, ...)
{
    char message[km::_errorText::kBufferSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    line->set("%s", message);
    if (severe)
        line->wFlags |= CScriptLine::FLAG_SEVERE;
    return false;
}

// First pass over one statement. run() picks a handler by the first word; the handler sets the
// line's code and turns the rest of the statement into parameters. `text` is the normalized
// statement and `words` the same text cut up, so handlers use whichever suits them. A result of
// false fails the whole line.
struct Pass1 : LinePass
{
    CScriptContext* context;
    CScriptScope* scope;
    std::string text;
    std::vector<km::_string> words;

    bool expressions(const std::vector<std::string>& elements);
    bool keywordList(int32_t code, bool multiple);
    bool forStatement();
    bool include();
    bool define(int32_t code);
    bool function();
    bool prototype();
    bool declarationOrExpression();
    bool run();
};

// Stops at the first element that fails to compile, so the line carries that element's error. The
// elements before it have already been added as parameters.
bool Pass1::expressions(const std::vector<std::string>& elements)
{
    for (const std::string& element : elements)
        if (!addExpression(line, element, context, scope))
            return false;
    return true;
}

// "switch", "case", "while", "lock" and "if": 'keyword (list)', one expression per element.
bool Pass1::keywordList(int32_t code, bool multiple)
{
    line->lCode = code;
    std::string name;
    std::vector<std::string> elements;
    // A list without element would leave the statement nothing to run on. The message names the
    // keyword as written, except "if", which it always names in lower case.
    if (!splitCallForm(text.c_str(), name, elements) || elements.empty())
        return fail(false, "error in %s...", code == SSC_IF ? "if" : words[0].c_str());
    if (!expressions(elements))
        return false;
    // The count is tested after the elements are compiled, so a broken expression is reported
    // ahead of a surplus one. "while (a, b)" compiles both and is then refused, while "if (a, b)"
    // passes because `multiple` is true.
    if (!multiple && elements.size() > 1)
        return fail(false, "%s doesn't allow multiple parameters...", words[0].c_str());
    return true;
}

bool Pass1::forStatement()
{
    line->lCode = SSC_FOR;
    std::string name;
    std::vector<std::string> elements;
    if (!splitCallForm(text.c_str(), name, elements))
        return fail(false, "error in for...");
    if (!expressions(elements))
        return false;
    // Unlike keywordList(), an empty list gets through the split and is caught here, with "found
    // 0" in the message.
    if (elements.size() != 3)
        return fail(false, "for expects 3 expressions, found %d...", static_cast<int>(elements.size()));
    return true;
}

bool Pass1::include()
{
    line->lCode = SSC_INCLUDE;
    const std::string file = words.size() > 1 ? words[1].c_str() : "";
    // The length test comes first because a lone quote would otherwise count as both the opening
    // and the closing one, and front() and back() need a string that is not empty.
    if (file.size() < 2 || file.front() != '"' || file.back() != '"')
        return fail(false, "filename expected after #include...");
    // Drops the two quotes: a quoted name of 6 characters gives substr(1, 4), the 4 characters
    // between them.
    line->addParam(CScriptParamText::fromSource(file.substr(1, file.size() - 2).c_str(), false));
    return true;
}

bool Pass1::define(int32_t code)
{
    line->lCode = code;
    if (words.size() < 2)
        return fail(false, "token expected after #define / #vdefine ...");
    // The remaining words are joined without blanks, so "#define SUM a + b" stores "a+b". With no
    // word after the name the value stays empty, and substituteDefines() then removes the name
    // wherever it occurs.
    std::string value;
    for (size_t w = 2; w < words.size(); ++w)
        value += words[w].c_str();
    line->addParam(CScriptParamText::fromSource(words[1].c_str(), true));
    line->addParam(CScriptParamText::fromSource(value.c_str(), true));
    return true;
}

// A failed declaration of a parameter fails the line with the declaration's text, which is
// empty when the type names no class.
bool Pass1::function()
{
    line->lCode = SSC_FUNCTION;
    // Skips the 8 letters of "function", which run() has already matched as the first word. The
    // count must change along with the keyword.
    std::string head = text.substr(8);
    trimStatement(head);
    std::string name;
    std::vector<std::string> elements;
    if (!splitCallForm(head.c_str(), name, elements))
        return fail(true, "error in function definition...");
    line->addParam(CScriptParamText::fromSource(name.c_str(), true));
    for (const std::string& element : elements) {
        // Each parameter has to be exactly two words, a type and a name. The check runs before
        // declareVariables(), so an element of another form gets a message that quotes it.
        if (ScriptCutWords(element.c_str()).size() != 2)
            return fail(false, "error in function definition ('%s')...", element.c_str());
        if (!declareVariables(element.c_str(), line, &context->classTable, nullptr,
                              &context->functionTable)) {
            if (!line->hasText())
                line->set("%s", "");
            return false;
        }
    }
    return true;
}

bool Pass1::prototype()
{
    line->lCode = SSC_PROTOTYPE;
    // Skips the 9 letters of "prototype", matched by run() beforehand.
    std::string head = text.substr(9);
    trimStatement(head);
    std::string name;
    std::vector<std::string> elements;
    if (!splitCallForm(head.c_str(), name, elements))
        return fail(true, "error in function prototype definition...");
    line->addParam(CScriptParamText::fromSource(name.c_str(), true));
    // No word count is demanded here, unlike in function(): whatever declareVariables() accepts is
    // a valid prototype parameter.
    for (const std::string& element : elements) {
        if (!declareVariables(element.c_str(), line, &context->classTable, nullptr,
                              &context->functionTable)) {
            if (!line->hasText())
                line->set("%s", "");
            return false;
        }
    }
    return true;
}

// Tries the statement as a declaration first and falls back to an expression. The error text tells
// the two failures apart: with a text it was a faulty declaration and the line fails, without one
// it was no declaration at all, as with "x = 5" where x names no class.
bool Pass1::declarationOrExpression()
{
    line->lCode = SSC_DECLARATION;
    if (declareVariables(text.c_str(), line, &context->classTable, nullptr, &context->functionTable))
        return true;
    if (line->hasText())
        return false;
    // Clears whatever the declaration attempt may have added, so that the expression becomes the
    // first parameter of the line.
    line->params.clear();
    line->lCode = SSC_EXPRESSION;
    return addExpression(line, text, context, scope);
}

// Needs at least one word, which compile_pass1() ensures by treating a statement without words as
// empty. The tests run from top to bottom, and what matches no keyword ends up as a declaration or
// an expression.
bool Pass1::run()
{
    const km::_string& first = words[0];
    const size_t firstLength = static_cast<size_t>(first.length());
    // The length test keeps the index from going below zero on an empty word. A first word such as
    // "start:" is refused here, before any keyword is compared.
    if (firstLength > 0 && first.c_str()[firstLength - 1] == ':')
        return fail(false, "Labels not supported at the moment...");

    if (isWord(first, "class")) {
        line->lCode = SSC_CLASS;
        line->addParam(CScriptParamText::fromSource(words.size() > 1 ? words[1].c_str() : "", true));
        return true;
    }
    if (isWord(first, "{") || isWord(first, "}")) {
        line->lCode = isWord(first, "{") ? SSC_BLOCKOPEN : SSC_BLOCKCLOSE;
        if (words.size() > 1)
            return fail(false, "block commands {,} need a single line (just for now, ok?)...");
        const CScriptLineTable& table = context->lineTable;
        // A brace right after a function head gets its own code, because pass 2 handles it without
        // blockOpen(). This relies on the function's line being the last one in the table when the
        // brace is compiled.
        if (line->lCode == SSC_BLOCKOPEN && table.getCount() > 0 &&
            table.get(table.getCount() - 1)->lCode == SSC_FUNCTION)
            line->lCode = SSC_BLOCKOPEN_FUNCTION;
        return true;
    }
    if (isWord(first, "switch"))
        return keywordList(SSC_SWITCH, false);
    if (isWord(first, "case"))
        return keywordList(SSC_CASE, true);
    if (isWord(first, "while"))
        return keywordList(SSC_WHILE, false);
    if (isWord(first, "lock"))
        return keywordList(SSC_LOCK, false);
    if (isWord(first, "atonce")) {
        line->lCode = SSC_ATONCE;
        return true;
    }
    if (isWord(first, "return")) {
        line->lCode = SSC_RETURN;
        if (words.size() > 1)
            return fail(false, "return does not allow return-values (yet). sorry.");
        return true;
    }
    if (isWord(first, "continue") || isWord(first, "break")) {
        line->lCode = isWord(first, "continue") ? SSC_CONTINUE : SSC_BREAK;
        return true;
    }
    if (isWord(first, "for"))
        return forStatement();
    if (isWord(first, "if"))
        return keywordList(SSC_IF, true);
    if (isWord(first, "else")) {
        line->lCode = SSC_ELSE;
        return true;
    }
    if (isWord(first, "#include"))
        return include();
    if (isWord(first, "#define"))
        return define(SSC_DEFINE);
    if (isWord(first, "#vdefine"))
        return define(SSC_VDEFINE);
    if (isWord(first, "#skipif")) {
        line->lCode = SSC_SKIPIF;
        if (words.size() < 2)
            return fail(false, "token expected after #skipif...");
        line->addParam(CScriptParamText::fromSource(words[1].c_str(), true));
        return true;
    }
    if (isWord(first, "#breakpoint")) {
        line->lCode = SSC_BREAKPOINT;
        ReportScriptAssertion("ScriptLine", "CScriptLine::compile_pass1", __LINE__);
        return true;
    }
    if (isWord(first, "skip")) {
        line->lCode = SSC_SKIP;
        return true;
    }
    if (isWord(first, "function"))
        return function();
    if (isWord(first, "prototype"))
        return prototype();
    return declarationOrExpression();
}

} // namespace

// Turns the source text into a code and parameters: defines are substituted, the text is
// normalized and cut into words, and Pass1 does the rest. A null statement counts as an empty one.
// FLAG_PASS1_DONE is set on success alone, and pass 2 refuses a line without it.
bool CScriptLine::compile_pass1(const char* statement, CScriptContext* context, CScriptScope* scope)
{
    pContext = nullptr;
    lCode = -1;
    forgetRunData();
    std::string work(statement ? statement : "");
    // Preprocessor lines keep their names. With N defined as 10, substitution would turn "#skipif
    // N" into "#skipif 10" and the lookup of N in pass 2 would miss.
    if (work.empty() || work[0] != '#')
        work = substituteDefines(work.c_str(), context->defineTable);
    km::_string normalized(work.c_str());
    ScriptNormalizeStatement(normalized);

    // Aggregate initialization: the values follow the member order of LinePass and then Pass1, so
    // reordering those members means reordering this list.
    Pass1 pass{{this}, context, scope, normalized.c_str(), ScriptCutWords(normalized.c_str())};
    if (pass.words.empty()) {
        lCode = SSC_EMPTY;
    } else if (!pass.run()) {
        failCompile();
        return false;
    }
    // Marking waits until the parameters are complete, and the object parameter is walked
    // separately because it is not in `params`. The stepper searches both places for a pending
    // call.
    for (auto& param : params)
        param->forEach(markScriptCalls, this);
    if (pObjectParam)
        pObjectParam->forEach(markScriptCalls, this);
    wFlags |= FLAG_PASS1_DONE;
    return true;
}

namespace {

// Second pass, working from the code and parameters that pass 1 left in the line. State that spans
// lines, such as an expected block or the number of open ones, lives in the context's flags and
// sOpenBlocks, so lines must come through here in source order.
struct Pass2 : LinePass
{
    CScriptContext* context;
    CScriptScope* scope;
    CScriptCodepart* codepart;
    int32_t index;

    bool blockOpen();
    bool blockClose();
    bool include();
    bool define(int32_t kind);
    bool skipIf();
    bool statement();
    bool run();
};

// Counts the block and puts a marker for it on the scope, which blockClose() takes off again. The
// marker carries the switch flag that a later "case" looks for.
bool Pass2::blockOpen()
{
    context->wFlags &= static_cast<uint16_t>(~CScriptContext::FLAG_BLOCK_EXPECTED);
    ++context->sOpenBlocks;
    CScriptVarCT* marker = ScriptMakeBlockMarker(&context->classTable);
    if (context->wFlags & CScriptContext::FLAG_NEXT_IS_SWITCH_BLOCK) {
        // The request is used up by this block; left set, it would make the next nested block a
        // switch block as well.
        context->wFlags &= static_cast<uint16_t>(~CScriptContext::FLAG_NEXT_IS_SWITCH_BLOCK);
        marker->setFlags(marker->getFlags() | BLOCK_FLAG_SWITCH);
    }
    scope->declare("___blockbegin", marker, true);
    return true;
}

// The count drops before it is tested, so a "}" with nothing open brings it from 0 to -1 and fails
// without popping the scope.
bool Pass2::blockClose()
{
    --context->sOpenBlocks;
    if (context->wFlags & CScriptContext::FLAG_CLASS_OPEN) {
        context->wFlags &= static_cast<uint16_t>(~CScriptContext::FLAG_CLASS_OPEN);
        if (!completeClassDefinition(context))
            return fail(false, "error in class definition (name already defined?)");
    }
    if (context->sOpenBlocks < 0)
        return fail(false, "}: no more block to close...");
    scope->popBlock();
    return true;
}

// The included file becomes the newest codepart, so the driver compiles it next. Its loader
// reports through the context's error text, which holds this compile's messages: they are kept.
bool Pass2::include()
{
    if (context->wFlags & CScriptContext::FLAG_ECHO_FILES)
        std::printf("CP: %s includes: ", codepart ? codepart->strName.c_str() : "<unknown>");
    // Copied as a string because loading may overwrite the text behind get(). The loader's own
    // text is likewise saved in `reason` before the old messages are put back, and on failure it
    // becomes the error of this line.
    const std::string messages = context->get();
    const bool hadMessages = context->hasText();
    CScriptParam* file = line->getParam(0);
    const bool loaded = context->loadScriptFile(file ? file->getText() : nullptr);
    const std::string reason = context->get();
    if (hadMessages)
        context->set("%s", messages.c_str());
    else
        context->clear();
    if (!loaded)
        return fail(false, "%s", reason.c_str());
    return true;
}

// A name keeps the kind it was first defined with. Repeating "#define N 1" is accepted, "#define N
// 2" after it is not, whereas a second #vdefine may bring a different value.
bool Pass2::define(int32_t kind)
{
    const char* name = paramText(line, 0);
    const char* value = paramText(line, 1);
    const CScriptDefine* earlier = context->defineTable.find(name);
    if (kind == CScriptDefine::KIND_DEFINE && earlier) {
        if (earlier->kind == CScriptDefine::KIND_VDEFINE)
            return fail(false, "#define after #vdefine '%s' is not allowed...", name);
        if (std::strcmp(earlier->value.c_str(), value) != 0)
            return fail(false, "#define '%s' has previously been defined with '%s'...", name,
                        earlier->value.c_str());
    }
    if (kind == CScriptDefine::KIND_VDEFINE && earlier && earlier->kind == CScriptDefine::KIND_DEFINE)
        return fail(false, "#vdefine after #define '%s' is not allowed...", name);
    context->defineTable.add(name, value, kind);
    return true;
}

// The rest of the codepart is not compiled. A codepart that already gave lines stays (done), as
// those lines and the line sources point into it.
bool Pass2::skipIf()
{
    if (!context->defineTable.find(paramText(line, 0)))
        return true;
    CScriptCodepart* current = context->currentCodepart();
    if (current && !current->lines.empty())
        current->sFlags |= CScriptCodepart::FLAG_DONE;
    else
        context->dropCurrentCodepart();
    // The codepart may just have been dropped, and compile_pass2() stores this member in the line,
    // so it must not keep the old pointer.
    codepart = nullptr;
    line->lCode = SSC_EMPTY;
    return true;
}

bool Pass2::statement()
{
    uint16_t& flags = context->wFlags;
    switch (line->lCode) {
    case SSC_EMPTY:
    case SSC_EXPRESSION:
    case SSC_CALLFUNCTION:
    case SSC_BREAK:
    case SSC_CALLFUNCTIONPROTOTYPE:
    case SSC_RETURN:
    case SSC_CONTINUE:
    case SSC_SKIP:
    case SSC_ENDOFCODE:
        return true;
    case SSC_DECLARATION:
        // Pass 1 declared the variables without a scope; here the declaration is linked again with
        // the scope given. A failure already has its text, so just the severe mark is added.
        if (!relinkDeclaration(line, &context->classTable, scope, &context->functionTable)) {
            line->wFlags |= CScriptLine::FLAG_SEVERE;
            return false;
        }
        return true;
    case SSC_BLOCKOPEN:
        return blockOpen();
    case SSC_BLOCKOPEN_FUNCTION:
        // The brace of a function body satisfies the expected block but neither counts one nor
        // declares a marker here. From then on the line carries the ordinary block code.
        flags &= static_cast<uint16_t>(~CScriptContext::FLAG_BLOCK_EXPECTED);
        line->lCode = SSC_BLOCKOPEN;
        return true;
    case SSC_BLOCKCLOSE:
        return blockClose();
    case SSC_INCLUDE:
        return include();
    case SSC_DEFINE:
        return define(CScriptDefine::KIND_DEFINE);
    case SSC_VDEFINE:
        return define(CScriptDefine::KIND_VDEFINE);
    case SSC_SKIPIF:
        return skipIf();
    case SSC_BREAKPOINT:
        ReportScriptAssertion("ScriptLine", "CScriptLine::compile_pass2", __LINE__);
        return true;
    case SSC_IF:
    case SSC_ELSE:
    case SSC_WHILE:
    case SSC_FOR:
    case SSC_ATONCE:
    case SSC_LOCK:
        // The next line has to open a block, since run() refuses anything else while this flag is
        // set. Hence "if (a)" cannot be followed directly by a statement.
        flags |= CScriptContext::FLAG_BLOCK_EXPECTED;
        return true;
    case SSC_SWITCH:
        flags |= CScriptContext::FLAG_BLOCK_EXPECTED | CScriptContext::FLAG_NEXT_IS_SWITCH_BLOCK;
        return true;
    case SSC_CASE: {
        // Looks at the innermost block alone, so a "case" inside an "if" block is refused even
        // when that block stands in a switch.
        const CScriptValue* block = scope->topBlock();
        if (!block || !(block->getFlags() & BLOCK_FLAG_SWITCH))
            return fail(false, "case: only allowed in a switch block...");
        flags |= CScriptContext::FLAG_BLOCK_EXPECTED;
        return true;
    }
    case SSC_FUNCTION:
        return compileFunctionDefinition(line, context, scope, index);
    case SSC_PROTOTYPE:
        return compilePrototype(line, context, index);
    case SSC_CLASS:
        flags |= CScriptContext::FLAG_CLASS_OPEN | CScriptContext::FLAG_BLOCK_EXPECTED;
        if (context->sOpenBlocks >= 1)
            return fail(true, "class definition not allowed in block...");
        return true;
    // Reached by a code that ScriptIsStatementCode() accepts but that has no case above, so a new
    // statement code needs an entry in both places.
    default:
        return fail(true, "unknown command: %d found in pass1-code...", static_cast<int>(line->lCode));
    }
}

bool Pass2::run()
{
    if (!(line->wFlags & CScriptLine::FLAG_PASS1_DONE))
        return fail(true, "line hasn't passed compile pass1...");
    // Taken before statement() runs, which may rewrite the line's code, as skipIf() and the
    // function brace do.
    const int32_t code = line->lCode;
    // An expected block must come with the very next line; even an empty statement fails here.
    if ((context->wFlags & CScriptContext::FLAG_BLOCK_EXPECTED) && code != SSC_BLOCKOPEN &&
        code != SSC_BLOCKOPEN_FUNCTION)
        return fail(false, "expected block open ('{')...");
    if (!ScriptIsStatementCode(code))
        return fail(true, "unknown command: %d found in pass1-code...", static_cast<int>(code));
    if (!statement())
        return false;
    // Tested after statement() so that the count includes this line. The class line itself passes
    // with 0 open blocks, its "{" raises the count to 1 and is allowed by code, and from there on
    // declarations are accepted while an expression, for example, is refused.
    if ((context->wFlags & CScriptContext::FLAG_CLASS_OPEN) && context->sOpenBlocks == 1 &&
        line->lCode != SSC_DECLARATION && line->lCode != SSC_BLOCKOPEN)
        return fail(false, "only member definitions allowed in class block");
    return true;
}

} // namespace

// Runs Pass2 and, on success alone, ties the line to its context, index and codepart.
bool CScriptLine::compile_pass2(CScriptContext* context, CScriptScope* scope, int32_t index,
                                CScriptCodepart* codepart, int32_t sourceLine)
{
    Pass2 pass{{this}, context, scope, codepart, index};
    forgetRunData();
    if (!pass.run()) {
        failCompile();
        return false;
    }
    forgetRunData();
    wFlags |= FLAG_PASS2_DONE;
    // The source line arrives counted from 0 and is kept counted from 1, as the stepper's messages
    // show it.
    lSourceLine = sourceLine + 1;
    lIndex = index;
    pContext = context;
    // Read back from the pass rather than from the argument, because skipIf() may have cleared it.
    pCodepart = pass.codepart;
    return true;
}
