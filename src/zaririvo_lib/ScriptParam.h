// The parameters a compiled line holds: the base interface, texts, literal numbers and labels.
#pragma once
#include "zaririvo_lib/ScriptCommon.h"
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <vector>

class CScriptParam;
class CScriptLabelTable;
class CScriptCachedValue;

// What clearing a line's caches touches, gathered once: the cells to empty and the parameters
// whose own clearCache must run.
struct CScriptCacheList
{
    std::vector<CScriptCachedValue*> cells;
    std::vector<CScriptParam*> params;
};

// Called by CScriptParam::forEach for every parameter reached.
using ScriptParamVisitor = void (*)(CScriptParam* param, void* user);

// Where a compiled variable access ends: the class of the value it reaches, the plain member it
// names (-1 for none) and whether it names an element or member rather than the whole variable.
struct CScriptAccessClass
{
    int32_t classIndex = SCRIPT_NONE;
    int32_t memberIndex = -1;
    bool namesPart = false;
};

// Everything a compiled line holds is a parameter. Numbers travel through getLong/getFloat and
// nothing else: texts through getText/setText, compound values through getVariable, so no address
// is ever carried in a script integer.
class CScriptParam
{
public:
    CScriptParam() = default;
    CScriptParam(const CScriptParam&) = delete;
    CScriptParam& operator=(const CScriptParam&) = delete;
    virtual ~CScriptParam() = default;

    virtual int32_t getLong() { return 0; }
    virtual bool setLong(int32_t) { return false; }
    virtual float getFloat() { return 0.0f; }
    virtual bool setFloat(float) { return false; }
    virtual bool isFloat() const { return false; }
    virtual bool isVariable() const { return false; }
    virtual bool resolve(CScriptLabelTable*) { return true; }
    // The variable the parameter designates (at run time pass null; at compile time the compile
    // scope); null for every parameter that designates none.
    virtual CScriptValue* getVariable(CScriptScope*) { return nullptr; }
    virtual const char* getTypeName() const = 0;
    virtual void forEach(ScriptParamVisitor visitor, void* user) { visitor(this, user); }
    virtual void clearCache() {}
    // Adds what clearCache clears to the list; a kind that does not override it adds itself.
    virtual void collectCaches(CScriptCacheList& list) { list.params.push_back(this); }

    // The cached value of one line execution; kinds that keep one override all five.
    virtual int32_t cv_getLong();
    virtual float cv_getFloat();
    virtual void cv_setLong(int32_t value);
    virtual void cv_setFloat(float value);
    virtual bool cv_hasCv();

    // The text the parameter stands for; null for no text and for parameters that carry none.
    virtual const char* getText() { return nullptr; }
    // Stores a copy of the text in the designated variable; false where no text can be stored.
    virtual bool setText(const char*) { return false; }
    // For a compiled variable access, where it ends (the compile scope, or null at run time);
    // false for every other kind.
    virtual bool getAccessClass(CScriptScope*, CScriptAccessClass&) const { return false; }

    // The evaluator and the line stepper tell the kinds they treat apart by this tag, not by casts.
    bool isVarAccess() const { return m_kind == KIND_VAR; }
    bool isExpression() const { return m_kind == KIND_EXPRESSION; }
    // A call inside an expression (CScriptParamLine, but not a prepared call).
    bool isCallLine() const { return m_kind == KIND_CALL_LINE; }

protected:
    enum Kind : uint8_t { KIND_OTHER, KIND_VAR, KIND_EXPRESSION, KIND_CALL_LINE };
    void setKind(Kind kind) { m_kind = kind; }

private:
    Kind m_kind = KIND_OTHER;
};

// A string literal, name, type name or file name of a compiled line; type name "string".
class CScriptParamText : public CScriptParam
{
public:
    // The text exactly as given.
    explicit CScriptParamText(const char* text) : m_text(text) {}
    // A literal cut from a statement: protected blanks become blanks, and with escapes the
    // sequences \" \\ \n \r \t are replaced.
    static CScriptParamText* fromSource(const char* text, bool escapes);

    // Like a string value, the integer view only tells whether there is a text; nothing can be
    // assigned to a literal.
    int32_t getLong() override { return m_text.hasText() ? 1 : 0; }
    const char* getTypeName() const override { return "string"; }
    void collectCaches(CScriptCacheList&) override {}
    const char* getText() override { return m_text.getText(); }

private:
    km::_string m_text;
};

// A numeric literal: an int32 or a 32-bit float; type name "value".
class CScriptParamValue : public CScriptParam
{
public:
    explicit CScriptParamValue(int32_t value) : m_value(value) {}
    explicit CScriptParamValue(float value) : m_floatValue(value), m_isFloat(true) {}

    int32_t getLong() override;
    float getFloat() override;
    bool isFloat() const override { return m_isFloat; }
    const char* getTypeName() const override { return "value"; }
    void collectCaches(CScriptCacheList&) override {}
    // The integer literal's value (what getLong answers for one).
    const int32_t* intValue() const { return m_isFloat ? nullptr : &m_value; }

private:
    int32_t m_value = 0;
    float m_floatValue = 0.0f;
    bool m_isFloat = false;
};

// A label or function name used as an operand: the index of the line it stands for.
class CScriptParamLabel : public CScriptParam
{
public:
    explicit CScriptParamLabel(int32_t lineIndex) : m_lineIndex(lineIndex) {}

    int32_t getLong() override { return m_lineIndex; }
    const char* getTypeName() const override { return "label"; }
    void collectCaches(CScriptCacheList&) override {}

private:
    int32_t m_lineIndex;
};
