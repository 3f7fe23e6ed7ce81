// The script formatter: parses each conversion and formats it only with an argument of its kind.
#include "zaririvo_lib/ScriptFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct Conversion
{
    std::string flags;
    int64_t width = -1;
    int64_t precision = -1;
    int lengthBits = 32;
    char type = 0;
};

const char* kindName(CScriptFormatArg::Kind kind)
{
    switch (kind) {
    case CScriptFormatArg::Kind::Int:
        return "int";
    case CScriptFormatArg::Kind::Float:
        return "float";
    default:
        return "string";
    }
}

CScriptFormatArg::Kind kindOf(char type)
{
    if (std::strchr("diuoxXc", type))
        return CScriptFormatArg::Kind::Int;
    if (std::strchr("eEfFgGaA", type))
        return CScriptFormatArg::Kind::Float;
    return CScriptFormatArg::Kind::Text;
}

class Formatter
{
public:
    Formatter(const CScriptFormatArg* args, size_t count, size_t maxLength, bool cut, std::string& error)
        : m_args(args), m_count(count), m_max(maxLength), m_cut(cut), m_error(error)
    {
    }

    bool run(const char* format, std::string& out);

private:
    bool fail(std::string text)
    {
        m_error = std::move(text);
        return false;
    }
    const CScriptFormatArg* next(size_t conversion);
    bool readNumber(const char*& p, int64_t& value, size_t conversion, bool& negative);
    bool parse(const char*& p, Conversion& c, size_t conversion);
    bool emit(const Conversion& c, const CScriptFormatArg& arg, std::string& out);
    bool append(std::string& out, std::string_view text);

    const CScriptFormatArg* m_args;
    size_t m_count;
    size_t m_used = 0;
    size_t m_max;
    bool m_cut;
    std::string& m_error;
};

const CScriptFormatArg* Formatter::next(size_t conversion)
{
    if (m_used >= m_count) {
        fail("conversion " + std::to_string(conversion) + " has no argument");
        return nullptr;
    }
    return &m_args[m_used++];
}

bool Formatter::append(std::string& out, std::string_view text)
{
    if (out.size() + text.size() > m_max && m_cut) {
        out.append(text.substr(0, m_max - std::min(m_max, out.size())));
        return true;
    }
    if (out.size() + text.size() > m_max)
        return fail("the formatted text is longer than " + std::to_string(m_max) + " characters");
    out.append(text);
    return true;
}

// A width or precision: digits, or '*' taking an int argument.
bool Formatter::readNumber(const char*& p, int64_t& value, size_t conversion, bool& negative)
{
    negative = false;
    if (*p == '*') {
        ++p;
        const CScriptFormatArg* arg = next(conversion);
        if (!arg)
            return false;
        if (arg->kind != CScriptFormatArg::Kind::Int)
            return fail(std::string("'*' of conversion ") + std::to_string(conversion) +
                        " needs an int, not " + kindName(arg->kind));
        value = arg->intValue;
        if (value < 0) {
            negative = true;
            value = -value;
        }
    } else {
        value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            if (value > static_cast<int64_t>(m_max))
                return fail("a width or precision longer than the text may be");
            ++p;
        }
    }
    if (value > static_cast<int64_t>(m_max))
        return fail("a width or precision longer than the text may be");
    return true;
}

bool Formatter::parse(const char*& p, Conversion& c, size_t conversion)
{
    while (*p && std::strchr("-+ #0", *p))
        c.flags += *p++;
    bool negative = false;
    if (*p == '*' || (*p >= '1' && *p <= '9')) {
        if (!readNumber(p, c.width, conversion, negative))
            return false;
        if (negative)
            c.flags += '-';
    }
    if (*p == '.') {
        ++p;
        if (!readNumber(p, c.precision, conversion, negative))
            return false;
        // A negative precision counts as none, as in printf.
        if (negative)
            c.precision = -1;
    }
    if (*p == 'h') {
        ++p;
        c.lengthBits = 16;
        if (*p == 'h') {
            ++p;
            c.lengthBits = 8;
        }
    } else if (*p == 'l') {
        ++p;
    }
    c.type = *p;
    if (!c.type || !std::strchr("diuoxXceEfFgGaAs", c.type))
        return fail(std::string("conversion ") + std::to_string(conversion) + " '%" +
                    (c.type ? std::string(1, c.type) : std::string()) + "' is not supported");
    ++p;
    return true;
}

bool Formatter::emit(const Conversion& c, const CScriptFormatArg& arg, std::string& out)
{
    std::string conversion = "%" + c.flags;
    if (c.width >= 0)
        conversion += std::to_string(c.width);
    if (c.precision >= 0)
        conversion += "." + std::to_string(c.precision);
    conversion += c.type;

    auto print = [&](char* piece, size_t size) {
        if (arg.kind == CScriptFormatArg::Kind::Float)
            return std::snprintf(piece, size, conversion.c_str(), static_cast<double>(arg.floatValue));
        if (arg.kind == CScriptFormatArg::Kind::Text)
            return std::snprintf(piece, size, conversion.c_str(), arg.text ? arg.text : "(null)");
        if (std::strchr("di", c.type)) {
            int32_t v = arg.intValue;
            if (c.lengthBits == 16)
                v = static_cast<int16_t>(v);
            else if (c.lengthBits == 8)
                v = static_cast<int8_t>(v);
            return std::snprintf(piece, size, conversion.c_str(), static_cast<int>(v));
        }
        if (c.type == 'c')
            return std::snprintf(piece, size, conversion.c_str(), static_cast<int>(arg.intValue));
        uint32_t v = static_cast<uint32_t>(arg.intValue);
        if (c.lengthBits == 16)
            v = static_cast<uint16_t>(v);
        else if (c.lengthBits == 8)
            v = static_cast<uint8_t>(v);
        return std::snprintf(piece, size, conversion.c_str(), static_cast<unsigned>(v));
    };
    // Most pieces fit a small buffer. Width and precision are bounded by the text's limit, so a
    // piece stays below that too except for long texts, which are cut at the limit and refused.
    char small[64];
    const char* piece = small;
    int written = print(small, sizeof small);
    std::string large;
    if (written >= static_cast<int>(sizeof small)) {
        large.assign(m_max + 1, '\0');
        written = print(large.data(), large.size());
        piece = large.data();
    }
    if (written < 0)
        return fail("conversion '" + conversion + "' could not be formatted");
    if (static_cast<size_t>(written) > m_max && m_cut)
        written = static_cast<int>(m_max);
    if (static_cast<size_t>(written) > m_max)
        return fail("the formatted text is longer than " + std::to_string(m_max) + " characters");
    return append(out, std::string_view(piece, static_cast<size_t>(written)));
}

bool Formatter::run(const char* format, std::string& out)
{
    size_t conversion = 0;
    for (const char* p = format; *p;) {
        const char* percent = std::strchr(p, '%');
        const size_t plain = percent ? static_cast<size_t>(percent - p) : std::strlen(p);
        if (!append(out, std::string_view(p, plain)))
            return false;
        if (!percent)
            break;
        p = percent + 1;
        if (*p == '%') {
            if (!append(out, "%"))
                return false;
            ++p;
            continue;
        }
        Conversion c;
        if (!parse(p, c, conversion))
            return false;
        const CScriptFormatArg* arg = next(conversion);
        if (!arg)
            return false;
        if (arg->kind != kindOf(c.type))
            return fail("conversion " + std::to_string(conversion) + " '%" + std::string(1, c.type) +
                        "' expects " + kindName(kindOf(c.type)) + ", the argument is " + kindName(arg->kind));
        if (!emit(c, *arg, out))
            return false;
        ++conversion;
    }
    return true;
}

} // namespace

bool ScriptFormat(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                  std::string& out, std::string& error)
{
    std::string text;
    Formatter formatter(args, count, maxLength, false, error);
    if (!formatter.run(format ? format : "", text))
        return false;
    out = std::move(text);
    return true;
}

bool ScriptFormatCut(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                     std::string& out, std::string& error)
{
    std::string text;
    Formatter formatter(args, count, maxLength, true, error);
    if (!formatter.run(format ? format : "", text))
        return false;
    out = std::move(text);
    return true;
}
