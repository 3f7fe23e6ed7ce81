// Declarations at compile time: variables, function parameters, prototypes and script classes.
#include "zaririvo_lib/ScriptDeclarations.h"

#include "zaririvo_lib/ScriptArray.h"
#include "zaririvo_lib/ScriptClassInstance.h"
#include "zaririvo_lib/ScriptCodepart.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLexer.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptLineTable.h"
#include "zaririvo_lib/ScriptParam.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/scriptvarct.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The size test comes first because compare() with a start position past the end of the string
// throws, and size() - 2 would wrap around for a one-letter word. A bare "[]" counts as ending
// with brackets.
bool endsWithBrackets(const std::string& word)
{
    return word.size() >= 2 && word.compare(word.size() - 2, 2, "[]") == 0;
}

// A missing parameter or one without text reads as "", so callers can compare and print the result
// without a null test. The pointer comes from the parameter itself, so it must not be used after
// that parameter is replaced.
const char* paramText(const CScriptLine* line, int32_t index)
{
    CScriptParam* param = line->getParam(index);
    const char* text = param ? param->getText() : nullptr;
    return text ? text : "";
}

// A missing parameter reads as SCRIPT_NONE, the same value the tables' find() gives for "not
// found".
int32_t paramValue(const CScriptLine* line, int32_t index)
{
    CScriptParam* param = line->getParam(index);
    return param ? param->getLong() : SCRIPT_NONE;
}

// Enters a declared name into the compile scope as a compile-time variable of its class.
bool enterName(CScriptScope* scope, CScriptClassTable* classes, const std::string& name, int32_t classIndex)
{
    // The variable is created before it is known whether the scope takes the name. When declare()
    // refuses it, the reference made here has to be given up again or the object would leak.
    auto* variable = new CScriptVarCT(classes->get(classIndex), classIndex);
    if (scope->declare(name.c_str(), variable, false))
        return true;
    variable->release();
    return false;
}

// The checks every declared name passes in pass 2, then its entry in the compile scope.
bool declareName(CScriptLine* line, const char* word, int32_t classIndex, CScriptClassTable* classes,
                 CScriptScope* scope, CScriptFunctionTable* functions)
{
    // The scope and the function table are asked for the bare name, so "&list[]" collides with an
    // earlier "list".
    const std::string name = ScriptDeclaredName(word);
    if (functions && functions->find(name.c_str()) != SCRIPT_NONE) {
        line->set("variable-name not allowed: '%s' is a function...", name.c_str());
        return false;
    }
    // A refusal by enterName() is reported as a duplicate too, so the caller finds an error text
    // on the line whichever of the two tests failed.
    if (scope->findVariable(name.c_str(), true) != SCRIPT_NONE ||
        !enterName(scope, classes, name, classIndex)) {
        line->set("duplicate variable-definition '%s'...", name.c_str());
        return false;
    }
    return true;
}

// Finds the class of a type name text again when the stored index no longer names it.
bool relinkClass(CScriptLine* line, int32_t typeParam, CScriptClassTable* classes)
{
    // The type name is the authority and the index beside it is a cached result. If the line holds
    // "foo" with index 5 and slot 5 now belongs to another class, "foo" is looked up again and its
    // new index replaces the 5.
    const char* typeName = paramText(line, typeParam);
    const CScriptClassInfo* info = classes->get(paramValue(line, typeParam + 1));
    if (info && ScriptStrICmp(info->name.c_str(), typeName) == 0)
        return true;
    const int32_t index = classes->find(typeName);
    if (index == SCRIPT_NONE) {
        line->set("class relinking error: pass1 - compiled class '%s' not found...", typeName);
        return false;
    }
    // This swaps the index parameter, not the text one, so typeName stays valid. Callers must read
    // the class index after this call, not before.
    line->params[static_cast<size_t>(typeParam + 1)] = std::make_unique<CScriptParamValue>(index);
    return true;
}

// "name(line)" of the codepart and source line a line came from.
std::string placeOf(const CScriptLine* line)
{
    // Longer names are cut to fit the buffer. A null line gives "<unknown>(-1)", so error messages
    // can be built even when the table has no line for an index.
    char place[512];
    const char* name = line && line->pCodepart ? line->pCodepart->strName.c_str() : "<unknown>";
    std::snprintf(place, sizeof place, "%s(%d)", name, line ? line->lSourceLine : -1);
    return place;
}

// Index of the first parameter on which two function or prototype lines differ in class or
// name (names compared ignoring case); -1 when all match. Both must have the same count.
int32_t firstDifferentParameter(const CScriptLine* a, const CScriptLine* b)
{
    // Parameter 0 is the function name, then come groups of three: class name, class index,
    // parameter name. The groups start at 1, 4, 7, so (p - 1) / 3 gives 0, 1, 2, and the error
    // messages count parameters from zero. Names are compared as written, so "&a" and "a" differ.
    for (int32_t p = 1; p + 2 < a->getParamCount(); p += 3) {
        if (paramValue(a, p + 1) != paramValue(b, p + 1) ||
            ScriptStrICmp(paramText(a, p + 2), paramText(b, p + 2)) != 0)
            return (p - 1) / 3;
    }
    return -1;
}

} // namespace

CScriptVarCT* ScriptMakeBlockMarker(CScriptClassTable* classes)
{
    static CScriptClassInfo standIn = [] {
        CScriptClassInfo info;
        info.name = SCRIPT_BLOCK_CLASS;
        return info;
    }();
    const int32_t index = classes->find(SCRIPT_BLOCK_CLASS);
    CScriptClassInfo* info = classes->get(index);
    return info ? new CScriptVarCT(info, index) : new CScriptVarCT(&standIn, SCRIPT_NONE);
}

namespace {

void registerArrayClassOf(CScriptContext* context, int32_t elementClass, const std::string& arrayName)
{
    CScriptClassTable& classes = context->classTable;
    if (!context->registerArrayClass(elementClass, CScriptArray::create, arrayName.c_str(),
                                     CScriptArray::describeMembers, CScriptArray::memberFunctions()))
        return;
    // Registration reports just success or failure, so the new class is found again by name before
    // it is marked as coming from a script.
    if (CScriptClassInfo* info = classes.get(classes.find(arrayName.c_str())))
        info->flags |= CScriptClassInfo::FLAG_SCRIPT;
}

} // namespace

std::string ScriptDeclaredName(const char* word)
{
    // Takes off one leading "&" and one trailing "[]": "&list[]" becomes "list". Null gives an
    // empty string, and so does a bare "[]", which isIdentifier() then has to judge in
    // declareVariables().
    std::string name(word ? word : "");
    if (!name.empty() && name[0] == '&')
        name.erase(0, 1);
    if (endsWithBrackets(name))
        name.resize(name.size() - 2);
    return name;
}

// Turns "int a, b" into the parameters type name, class index, "a", "b", the layout that
// relinkDeclaration() and completeClassDefinition() read back. An empty text or an unknown first
// word returns false before the line is touched and without an error text. Later failures do set
// one. Names entered in the scope before a later word fails stay there.
bool declareVariables(const char* text, CScriptLine* line, CScriptClassTable* classes, CScriptScope* scope,
                      CScriptFunctionTable* functions)
{
    std::string list(text ? text : "");
    for (char& c : list)
        if (c == ',')
            c = ' ';
    const std::vector<km::_string> words = ScriptCutWords(list.c_str());
    if (words.empty())
        return false;
    const std::string typeName = words[0].c_str();
    int32_t classIndex = classes->find(typeName.c_str());
    if (classIndex == SCRIPT_NONE)
        return false;
    // The type's position is kept because an array declaration rewrites both type parameters once
    // the first name has been seen.
    const int32_t typeParam = line->getParamCount();
    line->addParam(CScriptParamText::fromSource(typeName.c_str(), true));
    line->addParam(new CScriptParamValue(classIndex));

    bool arrays = false;
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string word = words[w].c_str();
        line->addParam(CScriptParamText::fromSource(word.c_str(), true));
        const std::string name = ScriptDeclaredName(word.c_str());
        if (!isIdentifier(name.c_str())) {
            line->set("error in variable definition: '%s'", word.c_str());
            return false;
        }
        if (functions && functions->find(name.c_str()) != SCRIPT_NONE) {
            line->set("variable-name not allowed: '%s' is a function...", name.c_str());
            return false;
        }
        // The first name decides for the whole line, since one class index serves all its names.
        const bool isArray = endsWithBrackets(word);
        if (w == 1) {
            arrays = isArray;
        } else if (isArray != arrays) {
            // The offending word was already appended above, so it is taken off again: "int a,
            // b[]" keeps "a" as its last name.
            line->params.pop_back();
            line->set("mixing of array & non-array declaration in one instructionline is not allowed...");
            return false;
        }
        // For "int a[], b[]" the stored type becomes "array.int" with that class's index. Text and
        // index must change together, because relinkClass() compares the one with the other. Doing
        // it at the first name is enough, as later names must also be arrays.
        if (isArray && w == 1) {
            const std::string arrayName = "array." + typeName;
            classIndex = classes->find(arrayName.c_str());
            if (classIndex == SCRIPT_NONE) {
                line->set("unknown array type '%s'...", arrayName.c_str());
                return false;
            }
            line->params[static_cast<size_t>(typeParam)].reset(new CScriptParamText(arrayName.c_str()));
            line->params[static_cast<size_t>(typeParam + 1)] =
                std::make_unique<CScriptParamValue>(classIndex);
        }
        // Without a scope the line is just parsed and duplicates go unnoticed; declareName() makes
        // this check when the line is relinked.
        if (scope && (scope->findVariable(name.c_str(), true) != SCRIPT_NONE ||
                      !enterName(scope, classes, name, classIndex))) {
            line->set("duplicate variable-definition '%s'...", name.c_str());
            return false;
        }
    }
    return true;
}

bool relinkDeclaration(CScriptLine* line, CScriptClassTable* classes, CScriptScope* scope,
                       CScriptFunctionTable* functions)
{
    if (!relinkClass(line, 0, classes))
        return false;
    // Read after relinkClass(), which may have replaced this parameter. Names start at parameter
    // 2.
    const int32_t classIndex = paramValue(line, 1);
    for (int32_t p = 2; p < line->getParamCount(); ++p)
        if (!declareName(line, paramText(line, p), classIndex, classes, scope, functions))
            return false;
    return true;
}

bool declareFunctionParams(CScriptLine* line, CScriptClassTable* classes, CScriptScope* scope,
                           CScriptFunctionTable* functions)
{
    // A function without parameters has just its name at 0, so the loop does not run. Each group
    // is relinked before its index is used to declare the name.
    for (int32_t p = 1; p + 2 < line->getParamCount(); p += 3) {
        if (!relinkClass(line, p, classes))
            return false;
        if (!declareName(line, paramText(line, p + 2), paramValue(line, p + 1), classes, scope, functions))
            return false;
    }
    return true;
}

bool compileFunctionDefinition(CScriptLine* line, CScriptContext* context, CScriptScope* scope, int32_t index)
{
    if (context->sOpenBlocks != 0) {
        line->set("function-definition in block not allowed...");
        line->wFlags |= CScriptLine::FLAG_SEVERE;
        return false;
    }
    // The marker is entered ahead of the parameters, and just once per scope.
    if (scope->findVariable("___funcblockbegin", true) == SCRIPT_NONE)
        scope->declare("___funcblockbegin", ScriptMakeBlockMarker(&context->classTable), true);
    // Counted before the checks that follow, so the block stays counted as open even when one of
    // them fails.
    ++context->sOpenBlocks;
    // This must come before the prototype comparison, because it brings this line's class indexes
    // up to date and firstDifferentParameter() compares indexes, not class names.
    if (!declareFunctionParams(line, &context->classTable, scope, &context->functionTable)) {
        line->wFlags |= CScriptLine::FLAG_SEVERE;
        return false;
    }

    const char* name = paramText(line, 0);
    const int32_t defined = context->labelTable.find(name, CScriptLabelTable::KIND_FUNCTION);
    if (defined != SCRIPT_NONE) {
        line->set("function or label '%s' is already defined in '%s'...", name,
                  placeOf(context->lineTable.get(defined)).c_str());
        return false;
    }
    const int32_t prototypeIndex = context->labelTable.find(name, CScriptLabelTable::KIND_PROTOTYPE);
    if (prototypeIndex != SCRIPT_NONE) {
        const CScriptLine* prototype = context->lineTable.get(prototypeIndex);
        const std::string place = placeOf(prototype);
        // Equal counts are required before the parameters are compared one by one, as the loop
        // there runs over the count of one line alone.
        if (!prototype || prototype->getParamCount() != line->getParamCount()) {
            line->set(
                "function '%s' - number of parameters does not match prior prototype definition in '%s'",
                name, place.c_str());
            return false;
        }
        const int32_t different = firstDifferentParameter(line, prototype);
        if (different >= 0) {
            line->set("function '%s' - parameter %d does not match prior prototype definition in '%s'", name,
                      different, place.c_str());
            return false;
        }
    }
    // Reached after all checks passed, so a rejected definition leaves no label behind. The stored
    // value is an index into the line table, which is how placeOf() finds the earlier definition
    // for an error message.
    context->labelTable.add(CScriptLabelTable::KIND_FUNCTION, name, index);
    context->wFlags |= CScriptContext::FLAG_BLOCK_EXPECTED | CScriptContext::FLAG_FUNCTION_COMPILED;
    return true;
}

bool compilePrototype(CScriptLine* line, CScriptContext* context, int32_t index)
{
    if (context->sOpenBlocks != 0) {
        line->set("function-definition in block not allowed...");
        line->wFlags |= CScriptLine::FLAG_SEVERE;
        return false;
    }
    const char* name = paramText(line, 0);
    // The label found here may belong to a function or a prototype as well, hence the test of the
    // line's code below.
    const int32_t earlier = context->labelTable.find(name, CScriptLabelTable::KIND_LABEL);
    if (earlier == SCRIPT_NONE) {
        context->labelTable.add(CScriptLabelTable::KIND_PROTOTYPE, name, index);
        return true;
    }
    const CScriptLine* other = context->lineTable.get(earlier);
    const std::string place = placeOf(other);
    if (!other || (other->lCode != SSC_FUNCTION && other->lCode != SSC_PROTOTYPE)) {
        line->set("prototype: '%s' has already been defined as something in '%s'", name, place.c_str());
        return false;
    }
    if (other->getParamCount() != line->getParamCount()) {
        line->set("prototype: '%s' - number of parameters donot match prior definition in '%s'", name,
                  place.c_str());
        return false;
    }
    const int32_t different = firstDifferentParameter(line, other);
    if (different >= 0) {
        line->set("prototype: '%s' - parameter %d does not match prior definition in '%s'", name, different,
                  place.c_str());
        return false;
    }
    // A matching repeat is accepted without a second entry, so the label table keeps pointing to
    // the earlier line.
    return true;
}

// Builds the class from the last class line in the table and takes every declaration after it as a
// member. It therefore has to run before lines that follow the class are added.
bool completeClassDefinition(CScriptContext* context)
{
    CScriptLineTable& lines = context->lineTable;
    int32_t classLine = lines.getCount() - 1;
    while (classLine >= 0 && lines.get(classLine)->lCode != SSC_CLASS)
        --classLine;
    if (classLine < 0)
        return false;
    const std::string name = paramText(lines.get(classLine), 0);
    CScriptClassTable& classes = context->classTable;
    if (classes.find(name.c_str()) != SCRIPT_NONE)
        return false;

    std::vector<std::string> memberNames;
    std::vector<int32_t> memberClasses;
    // The line directly after the class line is skipped: with the class at 10, the scan starts at
    // 12.
    for (int32_t i = classLine + 2; i < lines.getCount(); ++i) {
        const CScriptLine* line = lines.get(i);
        if (line->lCode != SSC_DECLARATION)
            continue;
        for (int32_t p = 2; p < line->getParamCount(); ++p) {
            memberNames.push_back(ScriptDeclaredName(paramText(line, p)));
            // All names of a declaration share the class index in parameter 1; for "int a[]" that
            // is already the array class.
            memberClasses.push_back(paramValue(line, 1));
        }
    }
    // The member count is handed on as int16_t, so more than 32767 members would not fit. Testing
    // before classes.add() leaves the class table unchanged on failure.
    if (memberNames.size() > static_cast<size_t>(std::numeric_limits<int16_t>::max()))
        return false;

    if (!classes.add(name.c_str(), nullptr, CScriptClassInstance::create, CScriptClassInfo::FLAG_SCRIPT))
        return false;
    const int32_t classIndex = classes.find(name.c_str());
    CScriptClassInfo* info = classes.get(classIndex);
    // These pointers refer into memberNames, which must stay unchanged until init() has returned.
    std::vector<const char*> names;
    for (const std::string& member : memberNames)
        names.push_back(member.c_str());
    info->members = std::make_unique<CScriptMemberInfo>();
    CScriptMemberInfo::init(memberClasses.data(), names.data(), info->members.get(),
                            static_cast<int16_t>(names.size()), nullptr);
    // With "array." before the class name registered, declareVariables() can resolve declarations
    // such as "Foo list[]" for a class Foo.
    registerArrayClassOf(context, classIndex, "array." + name);
    return true;
}
