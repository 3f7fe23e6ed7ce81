// The compile driver: reads the statements of the pending codeparts, runs both passes on each,
// collects the lines and reports errors by file and line.
#include "zaririvo_lib/ScriptContext.h"

#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/ScriptStatementReader.h"
#include "zaririvo_lib/scriptvarct.h"

#include <cstring>
#include <memory>

namespace {

// The compile state the passes keep in the flags word: switch block next, class open, block
// expected, function compiled.
constexpr uint16_t COMPILE_STATE_FLAGS = 0xF000;

// Statements allowed outside every block once a function has been defined.
bool isAllowedAfterFunction(int32_t code)
{
    switch (code) {
    case SSC_BLOCKOPEN:
    case SSC_BLOCKOPEN_FUNCTION:
    case SSC_BLOCKCLOSE:
    case SSC_INCLUDE:
    case SSC_DEFINE:
    case SSC_VDEFINE:
    case SSC_SKIPIF:
    case SSC_BREAKPOINT:
    case SSC_FUNCTION:
    case SSC_PROTOTYPE:
    case SSC_CLASS:
        return true;
    default:
        return false;
    }
}

const char* sourceLineStart(const char* text, const char* statement)
{
    const char* p = statement;
    while (p > text && p[-1] != '\n' && p[-1] != '\r')
        --p;
    return p;
}

// Keeps pCompileScope published while the compile runs.
class PublishedScope
{
public:
    PublishedScope(CScriptScope*& slot, CScriptScope* scope) : m_slot(slot) { m_slot = scope; }
    ~PublishedScope() { m_slot = nullptr; }
    PublishedScope(const PublishedScope&) = delete;
    PublishedScope& operator=(const PublishedScope&) = delete;

private:
    CScriptScope*& m_slot;
};

// Both passes inside a km try; an escaping exception fails the line like a failed pass.
bool runPasses(CScriptLine* line, const char* statement, CScriptContext* context, CScriptScope* scope,
               int32_t index, CScriptCodepart* codepart, int32_t sourceLine)
{
    try {
        km::_exception::TryScope inTry;
        return line->compile_pass1(statement, context, scope) &&
               line->compile_pass2(context, scope, index, codepart, sourceLine);
    } catch (...) {
        line->failCompile();
        line->set("some exception occured");
        return false;
    }
}

} // namespace

// The variables of the parent thread become compile-time placeholders, so the code can name them:
// its whole stack when the context asks for it, else the variables below its first block.
static void enterParentVariables(CScriptContext* context, CScriptScope& scope)
{
    CScriptThread* parent = context->pParentThread;
    if (!parent)
        return;
    const bool wholeStack = (context->wFlags & CScriptContext::FLAG_WHOLE_PARENT_STACK) != 0;
    for (int32_t i = 0; i < parent->stack.getCount(); ++i) {
        CScriptValue* value = parent->stack.getValue(i);
        if (ScriptIsBlockMarker(value)) {
            if (!wholeStack)
                break;
            continue;
        }
        const char* name = parent->stack.getName(i);
        // A reference without target (not relinked yet) has no class to offer.
        CScriptValue* target = value ? value->getReferencedVar() : nullptr;
        if (!target || !name || scope.findVariable(name, false) != SCRIPT_NONE)
            continue;
        const int32_t classIndex = target->getClassIndex();
        scope.declare(name, new CScriptVarCT(context->classTable.get(classIndex), classIndex), true);
    }
}

bool CScriptContext::compile()
{
    CScriptScope scope(nullptr, &classTable);
    enterParentVariables(this, scope);
    lineTable.clear();
    lineSources.clear();
    // A compile that stopped inside a block or a class must not leave its state to this one.
    wFlags &= static_cast<uint16_t>(~(FLAG_COMPILED | COMPILE_STATE_FLAGS));
    sOpenBlocks = 0;
    if (!currentCodepart()) {
        set("No code to compile...");
        return false;
    }
    km::_errorText::clear();
    PublishedScope published(pCompileScope, &scope);
    classTable.removeScriptClasses();

    int32_t count = 0;
    int32_t errors = 0;
    bool result = true;
    km::_string statement;
    for (;;) {
        CScriptCodepart* part = currentCodepart();
        if (!part) {
            if (!lineTable.resolveAll())
                result = false;
            break;
        }
        const char* folder = part->strFolder.c_str();
        const char* name = part->strName.c_str();
        part->pReadPos = skipToStatement(part->pReadPos, &part->lLine);
        const char* start = part->pReadPos;
        const int32_t read = readStatement(statement, part->pReadPos);
        const char* lineSource = sourceLineStart(part->strText.c_str(), start);

        if (read == SRS_END) {
            if (sOpenBlocks != 0) {
                append("%s\\%s(%d): %d block(s) has(have) not been closed...\n", folder, name, part->lLine,
                       sOpenBlocks);
                result = false;
            }
            part->sFlags |= CScriptCodepart::FLAG_DONE;
            continue;
        }
        if (read == SRS_TOO_LONG) {
            append("%s\\%s(%d): line too long. This is severe, aborting...\n", folder, name, part->lLine);
            result = false;
            break;
        }
        if (read == SRS_LINEBREAK_IN_STRING) {
            append("%s\\%s(%d): line break in string not allowed...\n", folder, name, part->lLine);
            result = false;
        }
        statement.replaceChars("\r\n", ' ');
        const int32_t breaks = countLineBreaks(start, part->pReadPos);

        auto line = std::make_unique<CScriptLine>();
        const size_t partsBefore = codeparts.size();
        if (!runPasses(line.get(), statement.c_str(), this, &scope, count, part, part->lLine - 1)) {
            append("%s\\%s(%d): %s\n", folder, name, part->lLine, line->get());
            result = false;
            ++errors;
            if (line->wFlags & CScriptLine::FLAG_SEVERE) {
                append("Aborting compile due to a severe error. Fix that, man. \n");
                break;
            }
            if (errors >= sMaxCompileErrors) {
                append("Aborting compile: Max errors (%d) exceeded.\n", sMaxCompileErrors);
                break;
            }
        }
        // "#skipif" may have dropped the codepart.
        const bool partDropped = codeparts.size() < partsBefore;
        if (line->lCode == SSC_EMPTY) {
            if (!partDropped)
                part->lLine += breaks;
            continue;
        }
        if ((wFlags & FLAG_FUNCTION_COMPILED) && sOpenBlocks == 0 && !isAllowedAfterFunction(line->lCode)) {
            append("%s\\%s(%d): no global code after first function-definition allowed, severe error: "
                   "exiting compilation...\n",
                   folder, name, part->lLine);
            result = false;
            break;
        }
        while (static_cast<int32_t>(part->lines.size()) < part->lLine)
            part->lines.push_back(line.get());
        lineTable.append(line.release());
        lineSources.push_back(lineSource);
        part->lLine += breaks;
        ++count;
    }

    if (result) {
        wFlags |= FLAG_COMPILED;
        auto end = std::make_unique<CScriptLine>();
        end->lCode = SSC_ENDOFCODE;
        end->wFlags = CScriptLine::FLAG_PASS2_DONE;
        end->lIndex = count;
        end->pContext = this;
        lineTable.append(end.release());
    }
    return result;
}
