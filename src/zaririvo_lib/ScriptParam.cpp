// The parameter base with its reported cache operations, text literals and literal numbers.
#include "zaririvo_lib/ScriptParam.h"

#include "zaririvo_lib/ScriptLexer.h"
#include "zaririvo_lib/ScriptNumbers.h"

// Only kinds that keep a cached value may be asked for it; anything else is a fault of the library.
int32_t CScriptParam::cv_getLong()
{
    ReportScriptAssertion("ScriptParam", "CScriptParam::cv_getLong", 54);
    return 0;
}

float CScriptParam::cv_getFloat()
{
    ReportScriptAssertion("ScriptParam", "CScriptParam::cv_getFloat", 55);
    return 0.0f;
}

void CScriptParam::cv_setLong(int32_t)
{
    ReportScriptAssertion("ScriptParam", "CScriptParam::cv_setLong", 56);
}

void CScriptParam::cv_setFloat(float)
{
    ReportScriptAssertion("ScriptParam", "CScriptParam::cv_setFloat", 57);
}

bool CScriptParam::cv_hasCv()
{
    ReportScriptAssertion("ScriptParam", "CScriptParam::cv_hasCv", 58);
    return false;
}

CScriptParamText* CScriptParamText::fromSource(const char* text, bool escapes)
{
    km::_string literal = ScriptLiteralText(text, escapes);
    return new CScriptParamText(literal.getText());
}

int32_t CScriptParamValue::getLong()
{
    return m_isFloat ? ScriptFloatToInt(m_floatValue) : m_value;
}

float CScriptParamValue::getFloat()
{
    return m_isFloat ? m_floatValue : static_cast<float>(m_value);
}
