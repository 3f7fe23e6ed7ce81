// Variable accesses: compiling 'name[i].member' paths against the compile scope and walking them.
#include "zaririvo_lib/ScriptParamVar.h"
#include "zaririvo_lib/ScriptBasicTypes.h"

#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptExpression.h"
#include "zaririvo_lib/ScriptScope.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/scriptvarct.h"

#include <cstring>

namespace {

// Operator characters that make a text an expression rather than a variable access.
bool isOperatorChar(char c)
{
    // The character must not be zero: strchr would match the end of its list and report an
    // operator.
    return std::strchr("&|+-*/%<>=,()", c) != nullptr || (c >= 1 && c <= 21);
}

// The text without square-bracketed groups and blanks holds no operator: operators may appear
// inside element indices only.
bool looksLikeAccess(const char* text)
{
    // Bracketed text is skipped at any depth, so "list[i+1]" passes while "list+1" fails at the
    // plus. A text of nothing but blanks and bracketed groups leaves any false and is refused as
    // well.
    int depth = 0;
    bool any = false;
    for (const char* p = text; *p; ++p) {
        if (*p == '[') {
            ++depth;
        } else if (*p == ']' && depth > 0) {
            --depth;
        } else if (depth == 0 && *p != ' ') {
            if (isOperatorChar(*p))
                return false;
            any = true;
        }
    }
    return any;
}

// Splits at the points outside square brackets; each part into its name and its index text.
bool splitParts(const char* text, std::vector<std::string>& names, std::vector<std::string>& indices)
{
    // A point inside brackets belongs to the index: "units[a.b].hp" splits into "units[a.b]" and
    // "hp". Starting with one part keeps names from being empty on success, which compile relies
    // on when it reads names[0].
    std::vector<std::string> parts(1);
    int depth = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '[')
            ++depth;
        else if (*p == ']' && depth > 0)
            --depth;
        if (*p == '.' && depth == 0)
            parts.emplace_back();
        else
            parts.back().push_back(*p);
    }
    for (const std::string& part : parts) {
        size_t open = part.find('[');
        if (open == std::string::npos) {
            names.push_back(part);
            indices.emplace_back();
            continue;
        }
        // Anything after the closing bracket, as in "a[1]x", refuses the whole access.
        if (part.back() != ']' || part.size() < open + 2)
            return false;
        names.push_back(part.substr(0, open));
        // The access without index ("list[]") asks the array for index -2147483648: arrays
        // that have a default element answer it, the others report it out of bounds.
        if (part.size() == open + 2)
            indices.emplace_back("0x80000000");
        else
            indices.push_back(part.substr(open + 1, part.size() - open - 2));
    }
    return true;
}

} // namespace

// Each step starts without an index and with member -1, the mark the path walks test for "no
// member here".
CScriptVarPath::CScriptVarPath(int16_t steps) : m_count(steps), m_indices(steps), m_members(steps, -1) {}

CScriptVarPath::~CScriptVarPath() = default;

void CScriptVarPath::setIndex(int32_t step, CScriptExpression* index)
{
    // The path takes ownership of the expression and frees one set earlier for the same step.
    m_indices[step].reset(index);
}

CScriptParamVar::CScriptParamVar(CScriptContext* context) : m_context(context)
{
    setKind(KIND_VAR);
}

CScriptParamVar::~CScriptParamVar()
{
    keepStandIn(nullptr);
}

CScriptClassTable* CScriptParamVar::classTable(CScriptScope* scope) const
{
    if (m_context)
        return &m_context->classTable;
    return scope ? scope->getClassTable() : nullptr;
}

// Looks up the first name in the scope, then lets compilePath check the remaining parts against
// the class table, starting from that variable's class. Only after the whole path is accepted are
// the name, index, access class and float flag stored. False means that the text is no variable
// access in this scope.
bool CScriptParamVar::compile(const char* text, CScriptScope* scope)
{
    if (!text || !scope || !looksLikeAccess(text))
        return false;
    std::vector<std::string> names, indexTexts;
    if (!splitParts(text, names, indexTexts) || names.size() > INT16_MAX)
        return false;

    int32_t found = scope->findVariable(names[0].c_str(), false);
    CScriptValue* value = found == SCRIPT_NONE ? nullptr : scope->getValue(found);
    if (!value || value->getClassIndex() == SCRIPT_NONE)
        return false;
    // The pointer is kept for compile-time walks after this call, so the table must outlive the
    // parameter. A single name can do without a table, but members cannot be looked up without
    // one.
    m_classes = classTable(scope);
    if (!m_classes && names.size() > 1)
        return false;
    if (!compilePath(names, indexTexts, scope, value->getClassIndex())) {
        m_path.reset();
        return false;
    }
    m_name = names[0];
    // Stored as the distance from the scope's last variable: position 3 of 5 becomes 1. Loose
    // indexes are kept unchanged, and getCompiledPosition does the mapping back.
    m_index = CScriptScope::isLooseIndex(found) ? found : scope->getCount() - 1 - found;
    // A bare variable name qualifies for the short route in the getters and setters, which reads
    // the thread's stack without walking a path.
    m_plain = m_path->getCount() == 1 && !m_path->getIndex(0) && m_path->getMember(0) == -1;
    computeAccessClass(value->getClassIndex());
    const CScriptClassInfo* info = m_classes ? m_classes->get(m_access.classIndex) : nullptr;
    if (m_access.memberIndex == -1)
        m_isFloat = info && (info->flags & CScriptClassInfo::FLAG_FLOAT);
    else
        m_isFloat = m_classes->isMemberFloat(m_access.classIndex, m_access.memberIndex);
    return true;
}

// Fills one step per part, holding the part's index and the member that leads to the next part,
// while c follows the class reached so far. An index needs an array class and moves c to its
// element class. A false return leaves a partly built path, which compile throws away.
bool CScriptParamVar::compilePath(const std::vector<std::string>& names,
                                  const std::vector<std::string>& indexTexts, CScriptScope* scope,
                                  int32_t classIndex)
{
    const int32_t parts = static_cast<int32_t>(names.size());
    m_path = std::make_unique<CScriptVarPath>(static_cast<int16_t>(parts));
    int32_t c = classIndex;
    for (int32_t f = 0; f < parts; ++f) {
        if (!indexTexts[f].empty()) {
            const CScriptClassInfo* info = m_classes ? m_classes->get(c) : nullptr;
            if (!info || !(info->flags & CScriptClassInfo::FLAG_ARRAY))
                return false;
            auto* index = new CScriptExpression(indexTexts[f].c_str(), m_context, scope);
            // Handed to the path before the validity test, so that discarding the path also frees
            // a rejected expression.
            m_path->setIndex(f, index);
            if (!index->isValid())
                return false;
            c = info->elementClass;
        }
        if (f + 1 == parts)
            break;
        int32_t member = m_classes->findMember(c, names[f + 1].c_str());
        if (member == SCRIPT_NONE)
            return false;
        m_path->setMember(f, member);
        int32_t memberClass = m_classes->getMemberClass(c, member);
        if (memberClass != SCRIPT_NONE) {
            c = memberClass;
            continue;
        }
        // A plain number has no parts of its own: it must be the last part, without index.
        if (f + 2 != parts || !indexTexts[f + 1].empty())
            return false;
        // The number is already named by step f, so the step reserved for its own part has nothing
        // to do. If hp is a plain number, "units[2].hp" ends as one step with index 2 and member
        // hp.
        m_path->dropLastStep();
        break;
    }
    return true;
}

// Follows the finished path through classes alone, without touching values. For a path ending in a
// plain number, the result is the class that owns the member plus the member's index; otherwise it
// is the class of the value reached, with memberIndex left at -1.
void CScriptParamVar::computeAccessClass(int32_t rootClass)
{
    m_access = CScriptAccessClass();
    int32_t c = rootClass;
    for (int32_t s = 0; m_path && s < m_path->getCount(); ++s) {
        if (m_path->getIndex(s)) {
            c = m_classes ? m_classes->getElementClass(c) : SCRIPT_NONE;
            // An index alone is enough to name a part, even when the element's class equals that
            // of the whole variable.
            m_access.namesPart = true;
        }
        int32_t member = m_path->getMember(s);
        if (member == -1)
            continue;
        m_access.namesPart = true;
        int32_t memberClass = m_classes->getMemberClass(c, member);
        if (memberClass == SCRIPT_NONE) {
            m_access.classIndex = c;
            m_access.memberIndex = member;
            return;
        }
        c = memberClass;
    }
    m_access.classIndex = c;
}

bool CScriptParamVar::getAccessClass(CScriptScope*, CScriptAccessClass& access) const
{
    // An index of -1 marks a parameter without a compiled access, so the caller's record is left
    // untouched.
    if (m_index == -1)
        return false;
    access = m_access;
    return true;
}

CScriptScope* CScriptParamVar::defaultStack() const
{
    // A running thread takes precedence; the compile scope serves only while no thread is current,
    // and the result may be null.
    if (g_pCurrentThread)
        return &g_pCurrentThread->stack;
    return m_context ? m_context->pCompileScope : nullptr;
}

void CScriptParamVar::keepStandIn(CScriptValue* value)
{
    // Handing in the value already held must not release it, hence the comparison.
    if (m_standIn && m_standIn != value)
        m_standIn->release();
    m_standIn = value;
}

// Compile-time variables have no elements or members to walk into: the access is answered by a
// compile-time variable of the class it reaches.
bool CScriptParamVar::walkCompileTime(CScriptValue*& value, int32_t& member)
{
    // The variable itself was named, so the value found by the caller is already the answer.
    if (!m_access.namesPart) {
        member = -1;
        return true;
    }
    CScriptClassInfo* info = m_classes ? m_classes->get(m_access.classIndex) : nullptr;
    if (!info)
        return false;
    keepStandIn(new CScriptVarCT(info, m_access.classIndex));
    value = m_standIn;
    member = m_access.memberIndex;
    return true;
}

// Turns the compiled access into a value and a member index. Member -1 means the value itself is
// meant; otherwise value is the object holding the plain number and member says which one. The
// outputs count only when the result is true.
bool CScriptParamVar::findValue(CScriptScope* scope, CScriptValue*& value, int32_t& member)
{
    if (m_plain && !scope && g_pCurrentThread) {
        value = plainValue();
        member = -1;
        return value != nullptr;
    }
    CScriptScope* stack = scope ? scope : defaultStack();
    if (!stack || m_index == -1)
        return false;
    // The distance stored by compile is converted for the stack in use now, which may have another
    // size than the compile scope had.
    int32_t pos = stack->getCompiledPosition(m_index);
    CScriptValue* v = pos < 0 ? nullptr : stack->getValue(pos);
    if (!v)
        return false;
    // Only compile scopes hold compile-time variables.
    const bool compileTime = scope || !g_pCurrentThread;
    // Handled before the path walk, because these variables answer from the class computed at
    // compile time.
    if (compileTime && v->isCompileTimeVar()) {
        value = v;
        return walkCompileTime(value, member);
    }
    // Within a step the index comes first, then the member: "units[2].hp" fetches element 2 and
    // asks that element for hp.
    for (int32_t s = 0; m_path && s < m_path->getCount(); ++s) {
        if (CScriptExpression* index = m_path->getIndex(s)) {
            int32_t n = 0;
            CScriptValue* element = nullptr;
            if (!compileTime) {
                // The index expression is evaluated on every access, so a changed index variable
                // selects another element next time.
                n = index->getLong();
                element = runningElement(v, n);
                if (!element)
                    return false;
            } else {
                // Only the type matters at compile time; an empty array lends a fresh element.
                element = v->getArrayElement(0);
                if (!element) {
                    keepStandIn(v->doElementCreation());
                    element = m_standIn;
                }
            }
            if (!element) {
                ScriptRaiseError("accessing out-of-bounds-element %d", n);
                return false;
            }
            v = element;
        }
        int32_t m = m_path->getMember(s);
        if (m == -1)
            continue;
        // Null means that the member has no value object of its own, so the walk ends with its
        // owner and the member index.
        CScriptValue* memberVar = v->getMemberVar(m);
        if (!memberVar) {
            value = v;
            member = m;
            return true;
        }
        v = memberVar;
    }
    value = v;
    member = -1;
    return true;
}

CScriptValue* CScriptParamVar::runningElement(CScriptValue* array, int32_t n)
{
    CScriptValue* element = array->getArrayElement(n);
    // The error is raised here, and the null result still lets findValue stop with false.
    if (!element)
        ScriptRaiseError("accessing out-of-bounds-element %d", n);
    return element;
}

bool CScriptParamVar::bindReference(int32_t compiledIndex, CScriptValue* callerValue)
{
    // Without a running thread there is no stack to bind on, and the answer is false.
    return g_pCurrentThread && g_pCurrentThread->stack.bindReference(compiledIndex, callerValue);
}

CScriptValue* CScriptParamVar::plainValue() const
{
    // Uses the current thread unchecked; each caller tests g_pCurrentThread first.
    return g_pCurrentThread->stack.valueAtCompiledIndex(m_index);
}

int32_t CScriptParamVar::getLong()
{
    // A bare name in a running thread skips findValue. Other accesses take the full walk, and an
    // access that cannot be found reads as 0.
    if (m_plain && g_pCurrentThread) {
        const CScriptValue* value = plainValue();
        return value ? ScriptReadInt(value) : 0;
    }
    CScriptValue* value = nullptr;
    int32_t member = -1;
    if (!findValue(nullptr, value, member))
        return 0;
    return member == -1 ? value->getValue() : value->getMemberValue(member);
}

bool CScriptParamVar::setLong(int32_t number)
{
    // False covers both a missing variable and a value that refuses the number.
    if (m_plain && g_pCurrentThread) {
        CScriptValue* value = plainValue();
        return value && value->setValue(number);
    }
    CScriptValue* value = nullptr;
    int32_t member = -1;
    if (!findValue(nullptr, value, member))
        return false;
    return member == -1 ? value->setValue(number) : value->setMemberValue(member, number);
}

float CScriptParamVar::getFloat()
{
    // Same two routes as getLong, but the value is asked for its float view, so no fraction is
    // lost through an integer.
    if (m_plain && g_pCurrentThread) {
        const CScriptValue* value = plainValue();
        return value ? value->getFloatValue() : 0.0f;
    }
    CScriptValue* value = nullptr;
    int32_t member = -1;
    if (!findValue(nullptr, value, member))
        return 0.0f;
    return member == -1 ? value->getFloatValue() : value->getMemberFloatValue(member);
}

bool CScriptParamVar::setFloat(float number)
{
    if (m_plain && g_pCurrentThread) {
        CScriptValue* value = plainValue();
        return value && value->setFloatValue(number);
    }
    CScriptValue* value = nullptr;
    int32_t member = -1;
    // Nothing is stored when the access leads nowhere.
    if (!findValue(nullptr, value, member))
        return false;
    return member == -1 ? value->setFloatValue(number) : value->setMemberFloatValue(member, number);
}

const char* CScriptParamVar::getText()
{
    CScriptValue* value = nullptr;
    int32_t member = -1;
    // A plain member is reached only as a number inside its owner, so it has no text; answering
    // with the owner's text would be wrong.
    if (!findValue(nullptr, value, member) || member != -1)
        return nullptr;
    return value->getText();
}

bool CScriptParamVar::setText(const char* text)
{
    CScriptValue* value = nullptr;
    int32_t member = -1;
    // Refusing a member here keeps the text from being written into the object that owns it.
    if (!findValue(nullptr, value, member) || member != -1)
        return false;
    return value->setText(text);
}

// With a scope the access is walked at compile time, with null on the running stack. For a plain
// member the owning value is returned, so the caller cannot tell from the pointer that a member
// was named.
CScriptValue* CScriptParamVar::getVariable(CScriptScope* scope)
{
    CScriptValue* value = nullptr;
    int32_t member = -1;
    return findValue(scope, value, member) ? value : nullptr;
}

bool CScriptParamVar::resolve(CScriptLabelTable* labels)
{
    // The variable was already bound by compile; only the index expressions may still hold
    // operands that need the label table.
    for (int32_t s = 0; m_path && s < m_path->getCount(); ++s) {
        if (CScriptExpression* index = m_path->getIndex(s))
            index->resolve(labels);
    }
    return true;
}

// A variable's own cell is never filled (its reads go to the variable), so only the index
// expressions of its path have caches to empty.
void CScriptParamVar::collectCaches(CScriptCacheList& list)
{
    for (int32_t s = 0; m_path && s < m_path->getCount(); ++s) {
        if (CScriptExpression* index = m_path->getIndex(s))
            index->collectCaches(list);
    }
}

void CScriptParamVar::clearCache()
{
    m_cache.clear();
    // Index expressions are cleared on every step, since each may hold a number cached from an
    // earlier execution of the line.
    for (int32_t s = 0; m_path && s < m_path->getCount(); ++s) {
        if (CScriptExpression* index = m_path->getIndex(s))
            index->clearCache();
    }
}
