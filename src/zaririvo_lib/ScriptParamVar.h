// Compiled variable accesses: a stack place plus a path of element indices and members.
#pragma once
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptParam.h"

#include <memory>
#include <string>
#include <vector>

class CScriptExpression;

// One step per part of 'name[index].member[index]...': the part's index expression (or none) and
// the member the next part names (-1 for none).
class CScriptVarPath
{
public:
    explicit CScriptVarPath(int16_t steps);
    ~CScriptVarPath();
    CScriptVarPath(const CScriptVarPath&) = delete;
    CScriptVarPath& operator=(const CScriptVarPath&) = delete;

    int16_t getCount() const { return m_count; }
    CScriptExpression* getIndex(int32_t step) const { return m_indices[step].get(); }
    int32_t getMember(int32_t step) const { return m_members[step]; }
    void setIndex(int32_t step, CScriptExpression* index);
    void setMember(int32_t step, int32_t member) { m_members[step] = member; }
    // A plain-number member ends the path one step early.
    void dropLastStep() { --m_count; }

private:
    int16_t m_count;
    std::vector<std::unique_ptr<CScriptExpression>> m_indices;
    std::vector<int32_t> m_members;
};

// A variable named in compiled code; type name "var". The variable is found on the current
// thread's stack, or on the owner context's compile scope when no thread runs (compile time).
class CScriptParamVar : public CScriptParam
{
public:
    explicit CScriptParamVar(CScriptContext* context);
    ~CScriptParamVar() override;

    // Compiles the text against the compile scope and the context's class table; false (the
    // parameter stays empty) when the text is no access to a declared variable.
    bool compile(const char* text, CScriptScope* scope);

    int32_t getLong() override;
    bool setLong(int32_t value) override;
    float getFloat() override;
    bool setFloat(float value) override;
    bool isFloat() const override { return m_isFloat; }
    bool isVariable() const override { return true; }
    bool resolve(CScriptLabelTable* labels) override;
    CScriptValue* getVariable(CScriptScope* scope) override;
    const char* getTypeName() const override { return "var"; }
    void clearCache() override;
    void collectCaches(CScriptCacheList& list) override;
    int32_t cv_getLong() override { return m_cache.getLong(m_isFloat); }
    float cv_getFloat() override { return m_cache.getFloat(m_isFloat); }
    void cv_setLong(int32_t value) override { m_cache.setLong(value); }
    void cv_setFloat(float value) override { m_cache.setFloat(value); }
    bool cv_hasCv() override { return m_cache.has(); }
    const char* getText() override;
    bool setText(const char* text) override;
    bool getAccessClass(CScriptScope* scope, CScriptAccessClass& access) const override;

    // Walks to the value the access reaches and the plain member it names there (-1 for the value
    // itself); false when the walk finds nothing. scope null: the current thread's stack, else the
    // compile scope.
    bool findValue(CScriptScope* scope, CScriptValue*& value, int32_t& member);

    // By-reference arguments: the entry of the current thread's stack at the compiled index now
    // designates the caller's value. False when no thread runs or the index lies outside its stack.
    static bool bindReference(int32_t compiledIndex, CScriptValue* callerValue);
    // Element n of an array value as a running access takes it; null, with the errors raised, when
    // there is none.
    static CScriptValue* runningElement(CScriptValue* array, int32_t n);

    int32_t getVariableIndex() const { return m_index; }
    // A whole variable (no element, no member): at run time its stack entry is the value.
    bool isPlain() const { return m_plain; }
    const char* getName() const { return m_name.c_str(); }
    const CScriptVarPath* getPath() const { return m_path.get(); }
    CScriptContext* getContext() const { return m_context; }

private:
    CScriptClassTable* classTable(CScriptScope* scope) const;
    bool compilePath(const std::vector<std::string>& parts, const std::vector<std::string>& indexTexts,
                     CScriptScope* scope, int32_t classIndex);
    void computeAccessClass(int32_t rootClass);
    CScriptScope* defaultStack() const;
    // The plain access's value on the current thread's stack (a thread must run).
    CScriptValue* plainValue() const;
    bool walkCompileTime(CScriptValue*& value, int32_t& member);
    void keepStandIn(CScriptValue* value);

    int32_t m_index = -1;
    // The access names a whole variable (no element, no member): the run-time reads and writes
    // take it straight from the stack.
    bool m_plain = false;
    std::string m_name;
    std::unique_ptr<CScriptVarPath> m_path;
    bool m_isFloat = false;
    CScriptContext* m_context;
    CScriptClassTable* m_classes = nullptr;
    CScriptAccessClass m_access;
    CScriptCachedValue m_cache;
    // A value that stands in for what compile-time walks cannot reach (an element of an empty
    // array, a place below a compile-time variable); owned, replaced by the next walk.
    CScriptValue* m_standIn = nullptr;
};
