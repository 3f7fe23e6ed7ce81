// The library's heap text: capacity rule, editing, queries, splitting and bracket matching.
#include "kmgen_lib/_string.h"

#include "kmgen_lib/TextBuffer.h"
#include "platform/Clock.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace km {
namespace {

// The two sets pair up by position: the character at index i of the first is closed by the one at
// index i of the second. All strings share them; SetBracketSets fills them.
std::string g_openBrackets;
std::string g_closeBrackets;

// Stops at the first difference or at the common end. The cast to unsigned char is needed because
// tolower is undefined for negative values other than EOF.
int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

// The zero fill is what terminates the text: callers copy just the characters and leave the rest
// of the block as it is.
char* ZeroBlock(int32_t capacity)
{
    return static_cast<char*>(std::calloc(static_cast<size_t>(capacity), 1));
}

// Formats into the per-thread work buffer; a result longer than the buffer is cut.
const char* FormatWork(const char* fmt, va_list args)
{
    // One buffer per thread, so the returned pointer holds its text until the next formatting on
    // the same thread.
    thread_local char work[_string::kFormatBufferSize];
    if (!fmt) {
        work[0] = '\0';
        return work;
    }
    std::vsnprintf(work, sizeof work, fmt, args);
    return work;
}

// The matching closing bracket of the opening one at pos in text[0..len), or -1.
int32_t MatchBracket(const char* text, int32_t len, int32_t pos)
{
    const size_t sets = g_openBrackets.size();
    // Without bracket sets, or with sets of unequal length, nothing can be paired and the answer
    // is -1.
    if (!text || pos < 0 || pos >= len || sets == 0 || sets != g_closeBrackets.size())
        return -1;
    if (g_openBrackets.find(text[pos]) == std::string::npos)
        return -1;
    // Holds the set index of each open bracket, so that a closing one must fit the innermost. With
    // the sets "([" and ")]", the text "a(b[c]d)e" from position 1 pushes 0, then 1, pops both and
    // returns 7. Nesting deeper than 255 gives -1.
    unsigned char stack[255];
    int depth = 0;
    for (int32_t i = pos; i < len; ++i) {
        const char c = text[i];
        const size_t open = c ? g_openBrackets.find(c) : std::string::npos;
        // The opening set is asked first, so a character in both sets counts as opening.
        if (open != std::string::npos) {
            if (depth == 255)
                return -1;
            stack[depth++] = static_cast<unsigned char>(open);
            continue;
        }
        const size_t close = c ? g_closeBrackets.find(c) : std::string::npos;
        if (close == std::string::npos)
            continue;
        // depth is at least 1 here: the character at pos was pushed in the first pass, and the
        // loop returns as soon as the count falls to 0.
        if (stack[depth - 1] != close)
            return -1;
        if (--depth == 0)
            return i;
    }
    return -1;
}

// Replaces set characters by c in text[0..len), jumping over bracket pairs.
void ReplaceOutsideBrackets(char* text, int32_t len, const char* set, char c)
{
    for (int32_t i = 0; i < len; ++i) {
        // An opening bracket without a partner ends the whole pass, leaving the remaining text
        // unchanged. Otherwise the scan resumes after the closing bracket, so the pair and its
        // contents are kept.
        if (text[i] && g_openBrackets.find(text[i]) != std::string::npos) {
            const int32_t close = MatchBracket(text, len, i);
            if (close < 0)
                return;
            i = close;
        } else if (InSet(set, text[i])) {
            text[i] = c;
        }
    }
}

// Null text fails, but empty text passes because no character is refused. With dash set, '-' is
// accepted as well.
bool AllChars(const char* text, int (*accept)(int), bool dash)
{
    if (!text)
        return false;
    for (const char* p = text; *p; ++p) {
        const int c = static_cast<unsigned char>(*p);
        if (!accept(c) && !(dash && c == '-'))
            return false;
    }
    return true;
}

} // namespace

_string::_string(int32_t growStep) : m_growStep(growStep > 0 ? growStep : kDefaultGrowStep) {}

_string::_string(const char* text, int32_t growStep) : _string(growStep)
{
    assign(text);
}

_string::_string(const _string& other) : m_growStep(other.m_growStep)
{
    // The copy gets the same capacity and grow step, not just room for the text.
    if (other.m_capacity > 0 && other.m_text) {
        m_text = ZeroBlock(other.m_capacity);
        m_capacity = other.m_capacity;
        std::strcpy(m_text, other.m_text);
    }
}

_string::_string(_string&& other) noexcept
    : m_text(other.m_text), m_capacity(other.m_capacity), m_growStep(other.m_growStep)
{
    // The source becomes a null string, so its destructor does not free the block that now belongs
    // here.
    other.m_text = nullptr;
    other.m_capacity = 0;
}

_string& _string::operator=(const _string& other)
{
    if (this != &other) {
        // The copy is complete before the old block is released by the move. The grow step is
        // taken over with the text.
        _string copy(other);
        *this = std::move(copy);
    }
    return *this;
}

_string& _string::operator=(_string&& other) noexcept
{
    if (this != &other) {
        std::free(m_text);
        m_text = other.m_text;
        m_capacity = other.m_capacity;
        m_growStep = other.m_growStep;
        other.m_text = nullptr;
        other.m_capacity = 0;
    }
    return *this;
}

_string::~_string()
{
    clear();
}

void _string::clear()
{
    std::free(m_text);
    m_text = nullptr;
    m_capacity = 0;
}

int32_t _string::roundCapacity(int32_t n) const
{
    // Gives a multiple of the grow step that is greater than n, even when n is itself a multiple:
    // with a step of 16, 15 gives 16 and 16 gives 32.
    return m_growStep * (n / m_growStep + 1);
}

void _string::adopt(char* block, int32_t capacity)
{
    // The old block is freed here, so callers must have finished reading from it. The assign
    // functions fill their new block first, which lets them take text from this same string.
    std::free(m_text);
    m_text = block;
    m_capacity = block ? capacity : 0;
}

_string& _string::assign(const char* text)
{
    if (!text) {
        clear();
        return *this;
    }
    // Null and empty differ: null text releases the block, while "" keeps one holding an empty
    // string.
    const int32_t len = static_cast<int32_t>(std::strlen(text));
    const int32_t cap = roundCapacity(len + 1);
    char* block = ZeroBlock(cap);
    std::memcpy(block, text, static_cast<size_t>(len));
    adopt(block, cap);
    return *this;
}

_string& _string::assignN(int32_t n, const char* text)
{
    // A length of -1 means the whole text. Other negative lengths count as 0.
    if (n == -1)
        return assign(text);
    if (n < 0)
        n = 0;
    if (!text && n == 0) {
        clear();
        return *this;
    }
    const int32_t cap = roundCapacity(n + 2);
    char* block = ZeroBlock(cap);
    if (text) {
        // Stops at the end of the text, so n may be larger than its length; the rest of the block
        // stays zero.
        for (int32_t i = 0; i < n && text[i]; ++i)
            block[i] = text[i];
    }
    adopt(block, cap);
    return *this;
}

_string& _string::assignRepeat(char c, int32_t n)
{
    if (n < 0)
        n = 0;
    const int32_t cap = roundCapacity(n + 2);
    char* block = ZeroBlock(cap);
    std::memset(block, c, static_cast<size_t>(n));
    adopt(block, cap);
    return *this;
}

_string& _string::assignInt(int32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return assign(buf);
}

_string& _string::assignFloat(float value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(value));
    return assign(buf);
}

_string& _string::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // Formatting finishes in the work buffer before this string's block is touched, so the
    // arguments may point into it. The block is kept when it is large enough, and otherwise
    // replaced by a rounded one.
    const char* result = FormatWork(fmt, args);
    va_end(args);
    const int32_t n = static_cast<int32_t>(std::strlen(result)) + 1;
    if (!m_text || m_capacity < n)
        adopt(ZeroBlock(roundCapacity(n)), roundCapacity(n));
    std::memcpy(m_text, result, static_cast<size_t>(n));
    return *this;
}

char* _string::getBuffer(int32_t n)
{
    if (n < 0)
        n = 0;
    // Old contents are discarded. The caller may fill n characters and still has a zero behind
    // them.
    const int32_t cap = roundCapacity(n + 1);
    adopt(ZeroBlock(cap), cap);
    return m_text;
}

_string _string::concat(const char* text) const
{
    if (!text)
        return *this;
    _string result(m_growStep);
    const int32_t own = length();
    const int32_t add = static_cast<int32_t>(std::strlen(text));
    // The result has its own block, so text may point into this string. append relies on that and
    // replaces the block only once the joined text is ready.
    char* block = result.getBuffer(own + add);
    if (own)
        std::memcpy(block, m_text, static_cast<size_t>(own));
    std::memcpy(block + own, text, static_cast<size_t>(add));
    return result;
}

_string& _string::append(const char* text)
{
    *this = concat(text);
    return *this;
}

_string& _string::appendFormat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const char* result = FormatWork(fmt, args);
    va_end(args);
    // The work buffer is shared by the thread: keep a copy before appending.
    const std::string copy(result);
    return append(copy.c_str());
}

void _string::reserveMore(int32_t n)
{
    if (n <= 0)
        return;
    // Grows from the current capacity, not from the text length, so at least n more characters fit
    // on top of whatever did before.
    const int32_t cap = m_growStep * ((n + m_capacity + 1) / m_growStep + 1);
    char* block = ZeroBlock(cap);
    if (m_text)
        std::strcpy(block, m_text);
    adopt(block, cap);
}

void _string::insert(int32_t pos, const char* text)
{
    const int32_t len = length();
    if (!m_text || !text || pos < 0 || pos > len)
        return;
    const std::string ins(text); // the text may live inside this string's block
    const int32_t add = static_cast<int32_t>(ins.size());
    // Equality also calls for growth, because the terminator needs a byte of its own.
    if (len + add >= m_capacity)
        reserveMore(add);
    // The ranges can overlap, hence memmove; the + 1 carries the terminator along.
    std::memmove(m_text + pos + add, m_text + pos, static_cast<size_t>(len - pos + 1));
    std::memcpy(m_text + pos, ins.data(), static_cast<size_t>(add));
}

void _string::erase(int32_t count, int32_t pos)
{
    if (!m_text)
        return;
    // In 64 bits: a count meant as "to the end" (INT32_MAX) must not wrap around.
    int64_t first = pos, n = count;
    // The part of the range before the text is cut off the count: erasing 5 at -2 from "abcdef"
    // removes 3 at 0 and leaves "def".
    if (first < 0) {
        n += first;
        first = 0;
    }
    const int32_t len = length();
    if (n <= 0 || first >= len)
        return;
    // Moves the tail together with its terminator; a range reaching the end simply shortens the
    // text.
    if (first + n < len)
        std::memmove(m_text + first, m_text + first + n, static_cast<size_t>(len - first - n + 1));
    else
        m_text[first] = '\0';
}

void _string::cut(int32_t n)
{
    if (!m_text)
        return;
    const int32_t len = length();
    // A positive n drops that many characters from the end, while zero or a negative n keeps the
    // first -n. From "abcdef", cut(2) leaves "abcd" and cut(-2) leaves "ab".
    const int64_t keep = -static_cast<int64_t>(n); // for n <= 0; INT32_MIN has no int32 negation
    if (n >= len)
        m_text[0] = '\0';
    else if (n > 0)
        m_text[len - n] = '\0';
    else if (keep < len)
        m_text[keep] = '\0';
}

void _string::trim(const char* set)
{
    if (!m_text || !set)
        return;
    const int32_t len = length();
    int32_t first = 0;
    while (first < len && InSet(set, m_text[first]))
        ++first;
    // Text made up wholly of set characters becomes empty but keeps its block.
    if (first == len) {
        m_text[0] = '\0';
        return;
    }
    int32_t last = len - 1;
    while (last > first && InSet(set, m_text[last]))
        --last;
    m_text[last + 1] = '\0';
    const std::string kept(m_text + first);
    assign(kept.c_str());
}

void _string::replaceAll(const char* find, const char* replacement)
{
    if (!m_text || !*m_text || !find || !*find)
        return;
    const int32_t findLen = static_cast<int32_t>(std::strlen(find));
    const int32_t replLen = replacement ? static_cast<int32_t>(std::strlen(replacement)) : 0;
    // Copied because erase and insert change or replace the block that replacement might point
    // into. A null replacement deletes the matches.
    const std::string repl(replacement ? replacement : "");
    int32_t from = 0;
    while (const char* hit = std::strstr(m_text + from, find)) {
        const int32_t at = static_cast<int32_t>(hit - m_text);
        erase(findLen, at);
        insert(at, repl.c_str());
        // Continues behind the inserted text, so a replacement containing the search text is not
        // matched again: "a" to "aa" turns "ab" into "aab" and stops.
        from = at + replLen;
    }
}

void _string::replaceChars(const char* set, char c, bool invert)
{
    if (!m_text || !set)
        return;
    for (char* p = m_text; *p; ++p)
        if (InSet(set, *p) != invert)
            *p = c;
}

void _string::removeChars(const char* set)
{
    if (!m_text || !set)
        return;
    // Compacts in place; the write position cannot overtake the read position.
    char* out = m_text;
    for (const char* p = m_text; *p; ++p)
        if (!InSet(set, *p))
            *out++ = *p;
    *out = '\0';
}

void _string::removeCharsAround(const char* setA, const char* setB)
{
    if (!m_text || !setA || !setB)
        return;
    const int32_t len = length();
    // Neighbours are first marked with '\1' and removed together at the end, so the indices hold
    // during the scan. With " " as setA and "," as setB, "a , b" becomes "a,b"; blanks not
    // adjoining a comma stay.
    for (int32_t i = 0; i < len; ++i) {
        if (!InSet(setB, m_text[i]))
            continue;
        for (int32_t j = i - 1; j >= 0 && InSet(setA, m_text[j]); --j)
            m_text[j] = '\1';
        for (int32_t j = i + 1; j < len && InSet(setA, m_text[j]); ++j)
            m_text[j] = '\1';
    }
    removeChars("\1");
}

void _string::toLower()
{
    if (m_text)
        for (char* p = m_text; *p; ++p)
            *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
}

void _string::toUpper()
{
    if (m_text)
        for (char* p = m_text; *p; ++p)
            *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
}

void _string::mapCharsByNesting(const char* set, char open, char close, const char* replacements,
                                bool outside)
{
    if (!m_text || !set || !replacements)
        return;
    const size_t replCount = std::strlen(replacements);
    int depth = 0;
    // The depth is updated before the character is mapped, so an opening bracket counts as inside
    // and the one that closes the outermost pair as outside. For set "," and replacements ";",
    // "a,(b,c)" becomes "a,(b;c)", or "a;(b,c)" with outside set.
    for (char* p = m_text; *p; ++p) {
        // One character serving as both brackets, such as a quote, toggles between 0 and 1 because
        // it cannot nest.
        if (open == close && *p == open)
            depth = depth ? 0 : 1;
        else if (*p == open)
            ++depth;
        else if (*p == close && depth > 0)
            --depth;
        const char* hit = InSet(set, *p) ? std::strchr(set, *p) : nullptr;
        if (!hit || (outside ? depth != 0 : depth == 0))
            continue;
        const size_t index = static_cast<size_t>(hit - set);
        // A set character without a replacement at its position stays as it is.
        if (index < replCount)
            *p = replacements[index];
    }
}

void _string::replaceCharsOutsideBrackets(const char* set, char c)
{
    if (m_text)
        ReplaceOutsideBrackets(m_text, length(), set, c);
}

int32_t _string::length() const
{
    return m_text ? static_cast<int32_t>(std::strlen(m_text)) : 0;
}

bool _string::isEqual(const char* text, bool caseSensitive) const
{
    // A null string equals null text only; it is not equal to "".
    if (!m_text || !text)
        return !m_text && !text;
    return caseSensitive ? std::strcmp(m_text, text) == 0 : CompareNoCase(m_text, text) == 0;
}

const char* _string::findText(const char* text, bool caseSensitive) const
{
    if (!m_text || !text)
        return nullptr;
    if (caseSensitive)
        return std::strstr(m_text, text);
    // Searches lower-case copies. Lowering works byte by byte and keeps positions, so the offset
    // of the hit applies to the original text, into which the returned pointer leads.
    _string hay(m_text), needle(text);
    hay.toLower();
    needle.toLower();
    const char* hit = std::strstr(hay.m_text, needle.m_text);
    return hit ? m_text + (hit - hay.m_text) : nullptr;
}

_string _string::mid(int32_t pos, int32_t len) const
{
    _string result;
    const int32_t own = length();
    // A start outside the text or a length below 1 gives an empty string, not a null one. Too long
    // a length is clipped: mid(3, 10) of "abcde" is "de".
    if (len <= 0 || pos < 0 || pos >= own)
        return result.assign("");
    return result.assignN(len < own - pos ? len : own - pos, m_text + pos);
}

int16_t _string::countChar(char c) const
{
    int16_t n = 0;
    if (m_text)
        for (const char* p = m_text; *p; ++p)
            n = static_cast<int16_t>(n + (*p == c));
    return n;
}

const char* _string::ptrAt(int32_t pos) const
{
    if (!m_text)
        return nullptr;
    const int32_t len = length();
    // Negative positions count from the end, -1 being the last character. Position len is allowed
    // and points at the terminator.
    const int32_t at = pos < 0 ? len + pos : pos;
    return at >= 0 && at <= len ? m_text + at : nullptr;
}

float _string::toFloat() const
{
    return m_text ? static_cast<float>(std::atof(m_text)) : 0.0f;
}

int32_t _string::toLong() const
{
    return m_text ? static_cast<int32_t>(std::atol(m_text)) : 0;
}

int32_t _string::toInt() const
{
    return m_text ? std::atoi(m_text) : 0;
}

bool _string::isInteger() const
{
    if (!m_text || !*m_text || !std::strchr("+-0123456789", m_text[0]))
        return false;
    for (const char* p = m_text + 1; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

bool _string::isFloat() const
{
    if (!m_text || !*m_text || !std::strchr("+-0123456789", m_text[0]))
        return false;
    int dots = 0;
    for (const char* p = m_text + 1; *p; ++p) {
        // The first dot is passed over; a second one reaches the digit test and fails there.
        if (*p == '.' && ++dots == 1)
            continue;
        if (!std::isdigit(static_cast<unsigned char>(*p)))
            return false;
    }
    return true;
}

bool _string::isHex() const
{
    // Asks for at least one digit after the prefix. A null string has length 0 and is turned away
    // before its text is read.
    if (length() < 3 || m_text[0] != '0' || (m_text[1] != 'x' && m_text[1] != 'X'))
        return false;
    for (const char* p = m_text + 2; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

bool _string::isAlnumOrDash() const
{
    return AllChars(
        m_text, [](int c) { return std::isalnum(c); }, true);
}

bool _string::isAlnum() const
{
    return AllChars(
        m_text, [](int c) { return std::isalnum(c); }, false);
}

bool _string::isAlpha() const
{
    return AllChars(
        m_text, [](int c) { return std::isalpha(c); }, false);
}

int16_t _string::splitImpl(const char* separators, std::vector<_string>& fields, bool skipEmpty,
                           bool outsideBrackets) const
{
    fields.clear();
    if (!m_text)
        return 0;
    const int32_t len = length();
    // Works on a copy in which separators become zeros, so each field can be read as an ordinary C
    // string from its start.
    std::string work(m_text, static_cast<size_t>(len));
    if (outsideBrackets) {
        // With "(" and ")" as the bracket sets, "a,(b,c),d" splits at commas into "a", "(b,c)" and
        // "d". After an unmatched opening bracket no more separators are replaced, so the rest is
        // one field.
        ReplaceOutsideBrackets(work.data(), len, separators, '\0');
    } else {
        for (char& c : work)
            if (InSet(separators, c))
                c = '\0';
    }
    int32_t start = 0;
    // Runs up to and including len so that the end of the text closes the last field. ",a" gives
    // "" and "a", or just "a" with skipEmpty; empty text gives one empty field, or none.
    for (int32_t i = 0; i <= len; ++i) {
        if (i < len && work[static_cast<size_t>(i)] != '\0')
            continue;
        if (!skipEmpty || i > start)
            fields.emplace_back(work.c_str() + start);
        start = i + 1;
    }
    return static_cast<int16_t>(fields.size());
}

int16_t _string::split(const char* separators, std::vector<_string>& fields, bool skipEmpty) const
{
    return splitImpl(separators, fields, skipEmpty, false);
}

int16_t _string::splitOutsideBrackets(const char* separators, std::vector<_string>& fields,
                                      bool skipEmpty) const
{
    return splitImpl(separators, fields, skipEmpty, true);
}

const char* _string::findClosingBracket(int32_t pos, bool checkRange) const
{
    // Without the range check a position past the end still must not be read.
    (void)checkRange;
    // MatchBracket does its own range test and handles null text, so the result is null for a bad
    // position or an unpaired bracket.
    const int32_t at = MatchBracket(m_text, length(), pos);
    return at < 0 ? nullptr : m_text + at;
}

int _string::findInVector(const std::vector<_string>& vec, const char* text, bool caseSensitive)
{
    for (size_t i = 0; i < vec.size(); ++i)
        if (vec[i].isEqual(text, caseSensitive))
            return static_cast<int>(i);
    return -1;
}

void SetBracketSets(const char* openSet, const char* closeSet)
{
    // Null empties a set, after which MatchBracket finds nothing. Both strings must be equally
    // long and list the pairs in the same order.
    g_openBrackets = openSet ? openSet : "";
    g_closeBrackets = closeSet ? closeSet : "";
}

int StrCmpNullSafe(const char* a, const char* b)
{
    // Two nulls are equal; a single null gives -1 whichever side it is on.
    if (!a || !b)
        return a == b ? 0 : -1;
    const int r = std::strcmp(a, b);
    // Reduced to -1, 0 or 1, because strcmp promises only the sign.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

char* FormatDate(char* buffer, size_t bufferSize, bool dayFirst)
{
    if (!buffer || bufferSize == 0)
        return buffer;
    const platform::LocalTime now = platform::GetLocalTime();
    // 5 March 2024 reads "05.03.2024" with dayFirst and "03/05/2024" without. snprintf cuts the
    // text to the buffer and terminates it.
    if (dayFirst)
        std::snprintf(buffer, bufferSize, "%02d.%02d.%4d", now.day, now.month, now.year);
    else
        std::snprintf(buffer, bufferSize, "%02d/%02d/%4d", now.month, now.day, now.year);
    return buffer;
}

} // namespace km
