// The library's heap text with explicit capacity and growth step, and the free text helpers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__GNUC__)
#define KM_PRINTF(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))
#else
#define KM_PRINTF(fmtIndex, firstArg)
#endif

namespace km {

// A zero-terminated 8-bit text in a heap block, or no text at all (null). Null and empty are
// different states: lengths and number conversions treat null as empty, equality does not.
class _string
{
public:
    static constexpr int32_t kDefaultGrowStep = 64;
    static constexpr int32_t kFormatBufferSize = 65536;

    _string() = default;
    explicit _string(int32_t growStep);
    _string(const char* text, int32_t growStep = kDefaultGrowStep);
    _string(const _string& other);
    _string(_string&& other) noexcept;
    _string& operator=(const _string& other);
    _string& operator=(_string&& other) noexcept;
    _string& operator=(const char* text) { return assign(text); }
    virtual ~_string();

    void clear();

    // Assignment; the old block is replaced (self-assignment is safe).
    _string& assign(const char* text);
    _string& assignString(const _string& other) { return assign(other.m_text); }
    // n = -1 takes the whole text; otherwise at most n characters, terminated at position n.
    _string& assignN(int32_t n, const char* text);
    _string& assignRepeat(char c, int32_t n);
    _string& assignInt(int32_t value);
    _string& assignFloat(float value);
    _string& format(const char* fmt, ...) KM_PRINTF(2, 3);
    // Discards the text and hands out a zero-filled block with room for n characters.
    char* getBuffer(int32_t n);

    // Concatenation and appending.
    _string concat(const char* text) const;
    _string concatText(const char* text) const { return concat(text); }
    _string concatString(const _string& other) const { return concat(other.m_text); }
    _string& append(const char* text);
    _string& appendText(const char* text) { return append(text); }
    _string& appendString(const _string& other) { return append(other.m_text); }
    _string& appendFormat(const char* fmt, ...) KM_PRINTF(2, 3);
    _string& operator+=(const char* text) { return append(text); }
    _string& operator+=(const _string& other) { return append(other.m_text); }
    void reserveMore(int32_t n);

    // Editing in place; all do nothing on a null text.
    void insert(int32_t pos, const char* text);
    void erase(int32_t count, int32_t pos);
    void cut(int32_t n);
    void trim(const char* set);
    void replaceAll(const char* find, const char* replacement);
    void replaceChars(const char* set, char c, bool invert = false);
    void removeChars(const char* set);
    void removeCharsAround(const char* setA, const char* setB);
    void toLower();
    void toUpper();
    void mapCharsByNesting(const char* set, char open, char close, const char* replacements, bool outside);
    void replaceCharsOutsideBrackets(const char* set, char c);

    // Queries.
    const char* getText() const { return m_text; }
    char* getText() { return m_text; }
    // Never null: an empty text stands in for a null one (for printf and std APIs).
    const char* c_str() const { return m_text ? m_text : ""; }
    bool hasText() const { return m_text != nullptr; }
    int32_t length() const;
    int32_t getCapacity() const { return m_capacity; }
    int32_t getGrowStep() const { return m_growStep; }
    bool isEqual(const char* text, bool caseSensitive) const;
    bool isEqualText(const char* text) const { return isEqual(text, true); }
    bool isEqualString(const _string& other) const { return isEqual(other.m_text, true); }
    const char* findText(const char* text, bool caseSensitive) const;
    _string mid(int32_t pos, int32_t len) const;
    int16_t countChar(char c) const;
    const char* ptrAt(int32_t pos) const;
    bool hasRoom(int32_t n) const { return m_capacity >= n + 1; }
    float toFloat() const;
    int32_t toLong() const;
    int32_t toInt() const;
    bool isInteger() const;
    bool isFloat() const;
    bool isHex() const;
    bool isAlnumOrDash() const;
    bool isAlnum() const;
    bool isAlpha() const;

    // Splitting: clears the vector and fills it with the fields; returns their count.
    int16_t split(const char* separators, std::vector<_string>& fields, bool skipEmpty) const;
    int16_t splitOutsideBrackets(const char* separators, std::vector<_string>& fields, bool skipEmpty) const;

    // For an opening bracket at pos, its matching closing bracket, or null.
    const char* findClosingBracket(int32_t pos, bool checkRange) const;
    static int findInVector(const std::vector<_string>& vec, const char* text, bool caseSensitive);

    friend bool operator==(const _string& a, const _string& b) { return a.isEqualString(b); }
    friend bool operator==(const _string& a, const char* b) { return a.isEqualText(b); }

private:
    int32_t roundCapacity(int32_t n) const;
    void adopt(char* block, int32_t capacity);
    int16_t splitImpl(const char* separators, std::vector<_string>& fields, bool skipEmpty,
                      bool outsideBrackets) const;

    char* m_text = nullptr;
    int32_t m_capacity = 0;
    int32_t m_growStep = kDefaultGrowStep;
};

// Global bracket sets: the i-th opening character pairs with the i-th closing one.
void SetBracketSets(const char* openSet, const char* closeSet);

// 0 when both are null, -1 when only one is, else -1/0/1 by unsigned byte comparison.
int StrCmpNullSafe(const char* a, const char* b);

// The current local date: "dd.mm.yyyy" with dayFirst, else "mm/dd/yyyy". Returns buffer.
char* FormatDate(char* buffer, size_t bufferSize, bool dayFirst);
template <size_t N> char* FormatDate(char (&buffer)[N], bool dayFirst)
{
    return FormatDate(buffer, N, dayFirst);
}

} // namespace km
