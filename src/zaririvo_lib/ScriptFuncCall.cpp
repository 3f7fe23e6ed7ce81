// Call parameters evaluated once per line execution; the type-list check of call arguments.
#include "zaririvo_lib/ScriptFuncCall.h"

#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptNumbers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// Lets a call stand as a parameter of another call and checks call arguments against a type list.
// A CScriptParamLine executes on its first read and keeps the result in m_cache, so later reads
// see the same value until clearCache empties it together with the cells nested below. A call that
// fails is noted in g_pFailedScriptCall, which holds on to the first one. checkParams splits the
// list at its commas, puts the arguments through checkParam and writes the reason into the line
// when one does not fit.
CScriptLine* g_pFailedScriptCall = nullptr;

void ScriptNoteFailedCall(CScriptLine* call)
{
    // The pointer has to be null again before another failure can be noted.
    if (!g_pFailedScriptCall)
        g_pFailedScriptCall = call;
}

CScriptParamLine::CScriptParamLine(int32_t code, CScriptContext* context)
{
    CScriptParam::setKind(KIND_CALL_LINE);
    lCode = code;
    pContext = context;
}

void CScriptParamLine::run()
{
    // Without this, reading one parameter as number and as text would execute the call twice, side
    // effects included.
    if (m_cache.has())
        return;
    // The result is stored after an error too, so a failed call is not repeated by the next read.
    if (execute() == SLR_ERROR)
        ScriptNoteFailedCall(this);
    // The cell keeps the result in the call's own type, so every later read converts it right.
    if (isFloatResult())
        m_cache.setFloat(getResultFloat());
    else
        m_cache.setLong(getResultLong());
}

int32_t CScriptParamLine::getLong()
{
    run();
    return cv_getLong();
}

float CScriptParamLine::getFloat()
{
    run();
    return cv_getFloat();
}

const char* CScriptParamLine::getText()
{
    run();
    // The text comes from the line's own result; run stores only a float or a long in the cell.
    return getResultText();
}

void CScriptParamLine::forEach(ScriptParamVisitor visitor, void* user)
{
    visitor(this, user);
    if (pObjectParam)
        visitor(pObjectParam.get(), user);
    for (auto& param : params)
        param->forEach(visitor, user);
}

void CScriptParamLine::collectCaches(CScriptCacheList& list)
{
    list.cells.push_back(&m_cache);
    for (auto& param : params)
        param->collectCaches(list);
    if (pObjectParam)
        pObjectParam->collectCaches(list);
}

void CScriptParamLine::clearCache()
{
    m_cache.clear();
    // Nested cells must be emptied as well, or the next execution would work with old argument
    // values.
    for (auto& param : params)
        param->clearCache();
    if (pObjectParam)
        pObjectParam->clearCache();
}

namespace {

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> splitTypes(const char* types)
{
    std::vector<std::string> entries;
    std::string text(types);
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // An empty list gives one empty entry, and "int,string&" gives "int" and "string&".
        entries.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return entries;
        start = comma + 1;
    }
}

// The class name of a variable access, "" when its class is unknown.
std::string accessClassName(const CScriptAccessClass& access, CScriptClassTable* classes)
{
    const CScriptClassInfo* info = classes ? classes->get(access.classIndex) : nullptr;
    return info ? info->name : std::string();
}

} // namespace

bool CScriptFuncCall::checkParam(const char* entry, CScriptParam* param, CScriptScope* scope,
                                 CScriptClassTable* classes)
{
    if (!entry || !param)
        return false;
    // Whatever follows a '|' in the entry is ignored; without one the whole entry counts.
    const std::string full(entry);
    // Type lists are written with blanks after their commas as often as without.
    const std::string expected = trimmed(full.substr(0, full.find('|')));
    if (expected == "*")
        return true;
    if (expected.empty())
        return false;

    // A variable reports only "var", so its class is looked up through the scope; if that fails,
    // the argument is refused.
    const bool isVar = std::strcmp(param->getTypeName(), "var") == 0;
    CScriptAccessClass access;
    if (isVar && !param->getAccessClass(scope, access))
        return false;
    const std::string name = isVar ? accessClassName(access, classes) : std::string(param->getTypeName());

    // A trailing '&' asks for a variable, so other parameters are refused whatever their type.
    // "value&" takes an int or a float variable.
    if (expected.back() == '&') {
        const std::string wanted = expected.substr(0, expected.size() - 1);
        if (!isVar)
            return false;
        if (wanted == "value")
            return name == "int" || name == "float";
        return name == wanted;
    }
    if (expected == "value") {
        if (isVar && access.namesPart)
            return true;
        for (const char* number : {"int", "float", "value", "expression", "line"})
            if (name == number)
                return true;
        return false;
    }
    return ScriptStrICmp(name.c_str(), expected.c_str()) == 0;
}

bool CScriptFuncCall::checkParams(const char* types, CScriptLine* line, int32_t expected,
                                  CScriptClassTable* classes, CScriptScope* scope)
{
    if (!line)
        return false;
    // An expected count of -1 leaves the number of parameters open.
    if (expected != -1 && expected != line->getParamCount()) {
        line->set("%d parameters expected...", expected);
        return false;
    }
    if (!types || !scope)
        return true;
    const std::vector<std::string> entries = splitTypes(types);
    // Only pairs of entry and argument are checked. A call without arguments passes an empty list
    // this way, although that list has one entry.
    const size_t count = std::min(entries.size(), static_cast<size_t>(line->getParamCount()));
    for (size_t i = 0; i < count; ++i) {
        CScriptParam* param = line->getParam(static_cast<int32_t>(i));
        if (!checkParam(entries[i].c_str(), param, scope, classes)) {
            line->set("Wrong type for parameter %d:'%s', expected '%s'...", static_cast<int>(i),
                      param->getTypeName(), entries[i].c_str());
            return false;
        }
    }
    return true;
}
