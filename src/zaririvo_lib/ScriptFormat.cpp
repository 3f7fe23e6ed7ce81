// The script formatter: parses each conversion and formats it only with an argument of its kind.
#include "zaririvo_lib/ScriptFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Formats text like printf, but checks each conversion against a typed argument before printing
// it. The entry points at the end each build a Formatter, whose run copies plain text and, at a
// '%', lets parse fill a Conversion, takes the next argument, compares the kinds and hands both to
// emit. Integers are laid out by IntegerPiece; floats, texts and characters go through snprintf
// with a rebuilt conversion. Arguments are used strictly in order through m_used. Added text is
// held to the length limit, by cutting or refusing, and the first failure puts its reason into the
// caller's error string and ends the run.
struct Conversion
{
    // The flags as written; a negative '*' width adds a '-' behind them.
    std::string_view flags;
    bool starLeft = false;
    // -1 means that no width was given.
    int64_t width = -1;
    // -1 means none, which differs from 0: for the value 0, "%d" prints "0" and "%.0d" prints no
    // digit.
    int64_t precision = -1;
    // 16 after h and 8 after hh; l leaves it at 32.
    int lengthBits = 32;
    char type = 0;
    // The kind of argument the conversion takes.
    CScriptFormatArg::Kind kind = CScriptFormatArg::Kind::Text;

    // flags is a view into the format and cannot take another character, so the '-' from a
    // negative '*' width is kept in starLeft and answered here.
    bool has(char flag) const { return (flag == '-' && starLeft) || flags.find(flag) != std::string_view::npos; }
};

bool isFlag(char c)
{
    // As '0' counts as a flag, a written width starts with 1 to 9: in "%08d" the 0 is a flag and 8
    // the width.
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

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

// The argument kind of a conversion; false for a conversion the formatter does not take.
bool kindOf(char type, CScriptFormatArg::Kind& kind)
{
    switch (type) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'c':
        kind = CScriptFormatArg::Kind::Int;
        return true;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        kind = CScriptFormatArg::Kind::Float;
        return true;
    case 's':
        kind = CScriptFormatArg::Kind::Text;
        return true;
    default:
        return false;
    }
}

bool isIntegerConversion(char type)
{
    // 'c' takes an int argument too but prints a character, so it is left out and emit sends it to
    // snprintf.
    return type == 'd' || type == 'i' || type == 'u' || type == 'o' || type == 'x' || type == 'X';
}

// An integer conversion laid out as printf lays it out: blanks, sign or "0x", zeros, digits, blanks.
class IntegerPiece
{
public:
    // Works out only the digits and the length of each part, so size() is known before a target is
    // chosen.
    IntegerPiece(const Conversion& c, int32_t value);
    size_t size() const { return m_leftBlanks + m_prefixLength + m_zeros + m_digitCount + m_rightBlanks; }
    // Writes size() characters.
    void write(char* to) const;

private:
    // The longest case is octal: 4294967295 has 11 digits there, 10 in decimal and 8 in
    // hexadecimal.
    char m_digits[12];
    size_t m_digitCount = 0;
    // Holds a sign or "0x", never both, as signs belong to d and i and "0x" to x and X.
    char m_prefix[2];
    size_t m_prefixLength = 0;
    size_t m_zeros = 0;
    size_t m_leftBlanks = 0;
    size_t m_rightBlanks = 0;
};

IntegerPiece::IntegerPiece(const Conversion& c, int32_t value)
{
    const bool isSigned = c.type == 'd' || c.type == 'i';
    uint32_t magnitude;
    if (isSigned) {
        // Narrowing keeps the low bits and their sign: "%hd" of 70000 prints 4464, "%hhd" of 200
        // prints -56.
        if (c.lengthBits == 16)
            value = static_cast<int16_t>(value);
        else if (c.lengthBits == 8)
            value = static_cast<int8_t>(value);
        // The negation is done unsigned because -2147483648 has no positive int32_t counterpart;
        // here it gives 2147483648.
        magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        if (value < 0)
            m_prefix[m_prefixLength++] = '-';
        else if (c.has('+'))
            m_prefix[m_prefixLength++] = '+';
        else if (c.has(' '))
            m_prefix[m_prefixLength++] = ' ';
    } else {
        // Negative values show their bit pattern: -1 prints 4294967295 with "%u" and 65535 with
        // "%hu".
        magnitude = static_cast<uint32_t>(value);
        if (c.lengthBits == 16)
            magnitude = static_cast<uint16_t>(magnitude);
        else if (c.lengthBits == 8)
            magnitude = static_cast<uint8_t>(magnitude);
    }
    const bool alternate = c.has('#');
    // Zero gets no "0x", as in printf. The type itself is the second character, so 255 prints as
    // 0xff or 0XFF.
    if (alternate && (c.type == 'x' || c.type == 'X') && magnitude != 0) {
        m_prefix[m_prefixLength++] = '0';
        m_prefix[m_prefixLength++] = c.type;
    }
    const uint32_t base = c.type == 'o' ? 8 : (c.type == 'x' || c.type == 'X') ? 16 : 10;
    const char* digitSet = c.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Precision 0 prints no digit for 0. The digits are kept lowest first.
    if (magnitude != 0 || c.precision != 0) {
        // The body runs at least once, so 0 yields the digit "0".
        do {
            m_digits[m_digitCount++] = digitSet[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }
    // Precision is a minimum number of digits: "%.5d" of 42 has 2 digits and gets 3 zeros,
    // "00042".
    if (c.precision > static_cast<int64_t>(m_digitCount))
        m_zeros = static_cast<size_t>(c.precision) - m_digitCount;
    // The alternate octal form starts with a 0.
    if (alternate && c.type == 'o' && m_zeros == 0 && (m_digitCount == 0 || m_digits[m_digitCount - 1] != '0'))
        m_zeros = 1;
    // The width covers prefix and zeros as well: "%6.3d" of -5 has a body of 1 + 2 + 1 = 4 and
    // gets 2 blanks, "  -005".
    const size_t body = m_prefixLength + m_zeros + m_digitCount;
    // The cast keeps the comparison signed, so a width of -1 returns here instead of turning into
    // a huge padding.
    if (c.width <= static_cast<int64_t>(body))
        return;
    const size_t pad = static_cast<size_t>(c.width) - body;
    // '-' wins over '0', and a precision switches '0' off: for 42, "%-05d" gives "42   ", "%05d"
    // gives "00042" and "%05.1d" gives "   42".
    if (c.has('-'))
        m_rightBlanks = pad;
    else if (c.has('0') && c.precision < 0)
        m_zeros += pad;
    else
        m_leftBlanks = pad;
}

void IntegerPiece::write(char* to) const
{
    // Each algorithm returns the position behind what it wrote, which is where the next part
    // starts. No terminator is added.
    to = std::fill_n(to, m_leftBlanks, ' ');
    to = std::copy_n(m_prefix, m_prefixLength, to);
    to = std::fill_n(to, m_zeros, '0');
    // The digits are stored lowest first, so they go out from the back.
    for (size_t i = m_digitCount; i > 0; --i)
        *to++ = m_digits[i - 1];
    std::fill_n(to, m_rightBlanks, ' ');
}

// Serves a single run: m_used is not set back, and the arguments and the error string are borrowed
// and must outlive the object.
class Formatter
{
public:
    Formatter(const CScriptFormatArg* args, size_t count, size_t maxLength, bool cut, std::string& error)
        : m_args(args), m_count(count), m_max(maxLength), m_cut(cut), m_error(error)
    {
    }

    bool run(const char* format, std::string& out);

private:
    // Returns false so that a caller can report and leave in one statement.
    bool fail(std::string text)
    {
        m_error = std::move(text);
        return false;
    }
    const CScriptFormatArg* next(size_t conversion);
    bool readNumber(const char*& p, int64_t& value, size_t conversion, bool& negative);
    bool parse(const char*& p, Conversion& c, size_t conversion);
    bool emit(const Conversion& c, const CScriptFormatArg& arg, std::string& out);
    bool emitInteger(const Conversion& c, int32_t value, std::string& out);
    // The plain "%d": sign and digits only.
    bool emitDecimal(int32_t value, std::string& out);
    // A formatted piece, cut at the limit or refused when longer, appended to out.
    bool appendPiece(std::string& out, std::string_view piece);
    bool append(std::string& out, std::string_view text);
    // The characters this run has added to out.
    size_t addedTo(const std::string& out) const { return out.size() - m_base; }

    const CScriptFormatArg* m_args;
    size_t m_count;
    // Index of the next unused argument, shared by '*' and the conversions themselves.
    size_t m_used = 0;
    size_t m_max;
    // Length of out when the run began, so the limit counts only what this run adds.
    size_t m_base = 0;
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
    if (addedTo(out) + text.size() <= m_max) {
        out.append(text);
        return true;
    }
    if (m_cut) {
        // The min keeps the unsigned subtraction from wrapping. With a limit of 10 and 8
        // characters added, "hello" leaves "he"; once the limit is reached nothing more is added.
        out.append(text.substr(0, m_max - std::min(m_max, addedTo(out))));
        return true;
    }
    return fail("the formatted text is longer than " + std::to_string(m_max) + " characters");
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
        // Sign and size are handed back separately, because a negative width means left alignment
        // and a negative precision means none. In 64 bits even -2147483648 can be negated.
        if (value < 0) {
            negative = true;
            value = -value;
        }
    } else {
        // Without digits the value stays 0, so "%.f" has precision 0.
        value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p - '0');
            // Tested after each digit, so a long run of digits stops at the first value past the
            // limit.
            if (value > static_cast<int64_t>(m_max))
                return fail("a width or precision longer than the text may be");
            ++p;
        }
    }
    // Catches the values taken from '*', which skip the loop above.
    if (value > static_cast<int64_t>(m_max))
        return fail("a width or precision longer than the text may be");
    return true;
}

// p comes in behind the '%' and leaves behind the type character. "%-8.3hx" gives flags "-", width
// 8, precision 3, lengthBits 16 and type 'x'.
bool Formatter::parse(const char*& p, Conversion& c, size_t conversion)
{
    const char* flags = p;
    while (isFlag(*p))
        ++p;
    c.flags = std::string_view(flags, static_cast<size_t>(p - flags));
    bool negative = false;
    if (*p == '*' || (*p >= '1' && *p <= '9')) {
        if (!readNumber(p, c.width, conversion, negative))
            return false;
        // With -6 as width, "%*d" of 42 acts like "%-6d" and gives "42    ".
        c.starLeft = negative;
    }
    if (*p == '.') {
        ++p;
        // readNumber sets negative afresh, so the width's sign does not carry over to the
        // precision.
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
        // Arguments have 32 bits, so l changes nothing. One l is taken; in "%lld" the second one
        // becomes the type and is refused.
        ++p;
    }
    c.type = *p;
    // A format that ends inside a conversion has type 0 and fails here, before ++p could step past
    // the terminator.
    if (!kindOf(c.type, c.kind))
        return fail(std::string("conversion ") + std::to_string(conversion) + " '%" +
                    (c.type ? std::string(1, c.type) : std::string()) + "' is not supported");
    ++p;
    return true;
}

bool Formatter::emitDecimal(int32_t value, std::string& out)
{
    char digits[12];
    // Filled from the back, as the lowest digit comes first; 12 bytes hold a sign and 10 digits.
    char* first = digits + sizeof digits;
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--first = '-';
    return append(out, std::string_view(first, static_cast<size_t>(digits + sizeof digits - first)));
}

bool Formatter::emitInteger(const Conversion& c, int32_t value, std::string& out)
{
    const IntegerPiece piece(c, value);
    const size_t size = piece.size();
    // A piece that fits is written straight into out, without a copy in between.
    if (addedTo(out) + size <= m_max) {
        const size_t at = out.size();
        out.resize(at + size);
        piece.write(out.data() + at);
        return true;
    }
    // Only pieces beyond the limit get here; they are built whole so that appendPiece can cut or
    // refuse them.
    char small[64];
    if (size <= sizeof small) {
        piece.write(small);
        return appendPiece(out, std::string_view(small, size));
    }
    std::string large(size, '\0');
    piece.write(large.data());
    return appendPiece(out, large);
}

bool Formatter::appendPiece(std::string& out, std::string_view piece)
{
    // Looks at the piece alone; append then weighs it against what was already added.
    if (piece.size() > m_max && m_cut)
        piece = piece.substr(0, m_max);
    if (piece.size() > m_max)
        return fail("the formatted text is longer than " + std::to_string(m_max) + " characters");
    return append(out, piece);
}

bool Formatter::emit(const Conversion& c, const CScriptFormatArg& arg, std::string& out)
{
    if (arg.kind == CScriptFormatArg::Kind::Int && isIntegerConversion(c.type))
        return emitInteger(c, arg.intValue, out);
    // Rebuilt from the parsed parts, so '*' has become a number and no length modifier is left:
    // "%-*.2f" with 8 turns into "%-8.2f".
    std::string conversion = "%";
    conversion += c.flags;
    if (c.starLeft)
        conversion += '-';
    if (c.width >= 0)
        conversion += std::to_string(c.width);
    if (c.precision >= 0)
        conversion += "." + std::to_string(c.precision);
    conversion += c.type;

    // A lambda, because the same print may be needed twice, the second time into a larger buffer.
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
    // snprintf returns the length the full text needs, so 64 or more means it was truncated; 63
    // characters and the terminator just fit.
    int written = print(small, sizeof small);
    std::string large;
    if (written >= static_cast<int>(sizeof small)) {
        large.assign(m_max + 1, '\0');
        written = print(large.data(), large.size());
        piece = large.data();
    }
    if (written < 0)
        return fail("conversion '" + conversion + "' could not be formatted");
    // written may exceed the characters really stored, but then it is above m_max, and appendPiece
    // shortens or refuses the view before reading it.
    return appendPiece(out, std::string_view(piece, static_cast<size_t>(written)));
}

bool Formatter::run(const char* format, std::string& out)
{
    m_base = out.size();
    // Counts from 0 and serves the messages only; "%%" is not counted.
    size_t conversion = 0;
    for (const char* p = format; *p;) {
        const char* end = p;
        while (*end && *end != '%')
            ++end;
        if (end != p && !append(out, std::string_view(p, static_cast<size_t>(end - p))))
            return false;
        if (!*end)
            break;
        p = end + 1;
        if (*p == '%') {
            if (!append(out, "%"))
                return false;
            ++p;
            continue;
        }
        // Shortcut for a bare "%d" with an int argument. A missing or different argument falls
        // through to the full path, which words the error.
        if (*p == 'd' && m_used < m_count && m_args[m_used].kind == CScriptFormatArg::Kind::Int) {
            if (!emitDecimal(m_args[m_used++].intValue, out))
                return false;
            ++p;
            ++conversion;
            continue;
        }
        Conversion c;
        // Must come before the value is fetched, because '*' takes its arguments first: "%*d" uses
        // width, then value.
        if (!parse(p, c, conversion))
            return false;
        // next is called only when the arguments have run out, to set the error and return null.
        const CScriptFormatArg* arg = m_used < m_count ? &m_args[m_used++] : next(conversion);
        if (!arg)
            return false;
        // Kinds must match exactly; an int given to "%f" is refused, not converted.
        if (arg->kind != c.kind)
            return fail("conversion " + std::to_string(conversion) + " '%" + std::string(1, c.type) +
                        "' expects " + kindName(c.kind) + ", the argument is " + kindName(arg->kind));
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
    // The text is built apart from out, so out survives a failure and an argument may even point
    // into its old text.
    std::string text;
    Formatter formatter(args, count, maxLength, false, error);
    if (!formatter.run(format ? format : "", text))
        return false;
    out = std::move(text);
    return true;
}

bool ScriptFormatAppend(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                        std::string& out, std::string& error)
{
    // Works in out directly and trims it back to this length on failure. No argument may point
    // into out, as growing it can move its characters.
    const size_t before = out.size();
    Formatter formatter(args, count, maxLength, false, error);
    if (formatter.run(format ? format : "", out))
        return true;
    out.resize(before);
    return false;
}

bool ScriptFormatCut(const char* format, const CScriptFormatArg* args, size_t count, size_t maxLength,
                     std::string& out, std::string& error)
{
    std::string text;
    // Cutting forgives only text that is too long; a width above maxLength still fails. With a
    // limit of 5, "%d-%s" of 1234 and "abc" gives "1234-".
    Formatter formatter(args, count, maxLength, true, error);
    if (!formatter.run(format ? format : "", text))
        return false;
    out = std::move(text);
    return true;
}
