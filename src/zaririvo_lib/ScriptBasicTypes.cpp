// Simple script values: conversions between their views, saved records, display text, cached cell.
#include "zaririvo_lib/ScriptBasicTypes.h"

#include "zaririvo_lib/ScriptFormat.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "zaririvo_lib/ScriptRecycler.h"
#include "kmgen_lib/csb.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Converts the simple script values between their integer, float and text views, writes and reads
// their saved records, and renders a value for display. Each load reads back the form its save
// wrote, so the two have to change together. A string keeps a flag beside its characters, and the
// integer view, the text view and the assignments depend on that flag. The cached cell stores raw
// bits plus a stamp, and counts as filled only while the stamp equals the run counter it points
// to.
CScriptValue* CScriptIntValue::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptIntValue;
}

bool CScriptIntValue::setValue(int32_t value)
{
    m_value = value;
    return true;
}

bool CScriptIntValue::setFloatValue(float value)
{
    // CScriptFloatValue::getValue and the cached cell convert through the same function, so a
    // float gives the same integer whichever side does the conversion.
    m_value = ScriptFloatToInt(value);
    return true;
}

bool CScriptIntValue::save(km::_datastream& stream) const
{
    stream.writeLong(m_value);
    return true;
}

bool CScriptIntValue::load(km::_datastream& stream)
{
    return stream.readLong(m_value);
}

CScriptValue* CScriptBlockValue::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptBlockValue;
}

CScriptValue* CScriptFloatValue::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptFloatValue;
}

int32_t CScriptFloatValue::getValue() const
{
    return ScriptFloatToInt(m_value);
}

bool CScriptFloatValue::setValue(int32_t value)
{
    // A float holds integers exactly only up to 16777216; 16777217 is stored as 16777216.
    m_value = static_cast<float>(value);
    return true;
}

bool CScriptFloatValue::setFloatValue(float value)
{
    m_value = value;
    return true;
}

bool CScriptFloatValue::save(km::_datastream& stream) const
{
    stream.writeFloat(m_value);
    return true;
}

bool CScriptFloatValue::load(km::_datastream& stream)
{
    return stream.readFloat(m_value);
}

CScriptValue* CScriptStringValue::create(const char*, CScriptClassTable*, CScriptClassInfo*, int32_t)
{
    return new CScriptStringValue;
}

// A number is no text: the string is left without one, and anything but 0 is refused loudly, since a
// script that assigns a number to a string means a text it does not have (texts travel typed).
bool CScriptStringValue::setValue(int32_t value)
{
    setText(nullptr);
    if (value != 0)
        ScriptRaiseError("tried to copy invalid string from address: 0x%08X", static_cast<uint32_t>(value));
    return true;
}

bool CScriptStringValue::setText(const char* text)
{
    // The flag tells an empty text from none: after "" getValue gives 1 and getText an empty
    // string, after null they give 0 and null.
    m_hasText = text != nullptr;
    if (text)
        m_text.assign(text);
    else
        m_text.clear();
    return true;
}

void CScriptStringValue::appendText(const char* text, size_t length)
{
    // Without a text m_text is already empty, because setText clears it, so the piece becomes the
    // whole text. Even a zero length turns no text into an empty one.
    m_text.append(text, length);
    m_hasText = true;
}

bool CScriptStringValue::appendFormatted(const char* format, const CScriptFormatArg* args, size_t count,
                                         size_t maxLength, std::string& error)
{
    // Texts read from this very storage would move while it grows: those are formatted apart.
    const auto inStorage = [this](const char* text) {
        // Compared as integers, since C++ leaves the order of pointers into unrelated objects
        // unspecified.
        const auto at = reinterpret_cast<uintptr_t>(text);
        const auto begin = reinterpret_cast<uintptr_t>(m_text.data());
        return text && at >= begin && at <= begin + m_text.capacity();
    };
    bool apart = inStorage(format);
    for (size_t i = 0; i < count && !apart; ++i)
        apart = args[i].kind == CScriptFormatArg::Kind::Text && inStorage(args[i].text);
    if (apart) {
        std::string piece;
        if (!ScriptFormat(format, args, count, maxLength, piece, error))
            return false;
        appendText(piece.c_str(), std::strlen(piece.c_str()));
        return true;
    }
    // Marks where the new piece starts, so the NUL search leaves the old text alone. With "ab" and
    // a piece of c, NUL, d, the search from 2 finds 3 and the result is "abc".
    const size_t before = m_text.size();
    if (!ScriptFormatAppend(format, args, count, maxLength, m_text, error))
        return false;
    const size_t end = m_text.find('\0', before);
    if (end != std::string::npos)
        m_text.resize(end);
    m_hasText = true;
    return true;
}

bool CScriptStringValue::assignFrom(CScriptValue* source)
{
    if (!source)
        return false;
    if (source->isString())
        return setText(source->getText());
    // Any other class arrives as its integer view: 0 leaves no text, while 5 also raises the
    // error, and both return true.
    return setValue(source->getValue());
}

bool CScriptStringValue::save(km::_datastream& stream) const
{
    // Clamped before the cast, as a huge size could turn negative and pass the length test below.
    const int32_t length = static_cast<int32_t>(std::min<size_t>(m_text.size(), INT32_MAX));
    if (length <= MAX_SAVED_LENGTH) {
        stream.writeString(getText());
        return true;
    }
    // Keep the stream readable: the record carries the first part of the text.
    ScriptRaiseError("CScriptStringValue::save; a text of %d characters is longer than %d...", length,
                     MAX_SAVED_LENGTH);
    km::_string head;
    head.assignN(MAX_SAVED_LENGTH, m_text.c_str());
    stream.writeString(head.getText());
    return false;
}

bool CScriptStringValue::load(km::_datastream& stream)
{
    km::_string loaded;
    const bool ok = stream.readStringTo(loaded);
    // Runs even after a failed read, so the old text is gone when this returns false.
    setText(loaded.getText());
    return ok;
}

std::string ScriptValueDisplayText(CScriptValue* value)
{
    if (!value)
        return std::string();
    // snprintf cuts at 1023 characters, so a quoted text of more than 1021 loses its closing
    // quote.
    char buffer[1024];
    if (value->isString()) {
        const char* text = value->getText();
        std::snprintf(buffer, sizeof buffer, "\"%s\"", text ? text : "");
    } else if (value->isArray()) {
        std::snprintf(buffer, sizeof buffer, "%d<raw>", value->getValue());
    } else if (value->isFloat()) {
        std::snprintf(buffer, sizeof buffer, "%0.3f", value->getFloatValue());
    } else {
        std::snprintf(buffer, sizeof buffer, "%d", value->getValue());
    }
    return buffer;
}

// A cell not bound to a line compares with this constant: its initial stamp 0 means empty, a set
// makes it 1, and clear returns it to 0.
const uint64_t CScriptCachedValue::s_ownRuns = 1;

void CScriptCachedValue::setFloat(float value)
{
    // Copies the bits without converting: 1.0f is kept as 0x3F800000. The cell does not record its
    // type, so readers must pass the matching paramIsFloat.
    std::memcpy(&m_cell, &value, sizeof m_cell);
    m_stamp = *m_runs;
}

int32_t CScriptCachedValue::floatCellAsLong() const
{
    float value;
    std::memcpy(&value, &m_cell, sizeof value);
    return ScriptFloatToInt(value);
}

float CScriptCachedValue::getFloat(bool paramIsFloat) const
{
    if (!paramIsFloat)
        return static_cast<float>(static_cast<int32_t>(m_cell));
    float value;
    std::memcpy(&value, &m_cell, sizeof value);
    return value;
}
