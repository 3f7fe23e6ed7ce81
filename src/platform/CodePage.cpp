// Windows-1252 <-> UTF-8; the five unassigned bytes map to the C1 controls of the same number.
#include "platform/CodePage.h"

#include <cstdint>

namespace platform {
namespace {
// Converts through Unicode code points: bytes 0x80 to 0x9F go through this table in both
// directions, the others keep their number. The entry at index i belongs to byte 0x80 + i.
const uint16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                            0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        // Three bytes suffice, since no table entry exceeds 0xFFFF: 0x20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char ToCodePage(uint32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    // Finds the byte by position: 0x2122 stands at index 25 and gives 0x99.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return static_cast<char>(0x80 + i);
    return '?';
}
} // namespace

std::string CodePageToUtf8(std::string_view text)
{
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
    }
    return out;
}

std::string Utf8ToCodePage(std::string_view text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80             ? 0
                    : (c & 0xE0) == 0xC0 ? 1
                    : (c & 0xF0) == 0xE0 ? 2
                    : (c & 0xF8) == 0xF0 ? 3
                                         : -1;
        // The last continuation byte would lie past the end, so the loop below never reads outside
        // the text.
        const bool cutShort = extra > 0 && i + static_cast<size_t>(extra) >= text.size();
        if (extra < 0 || cutShort) {
            out += '?';
            ++i;
            continue;
        }
        // Strips the length bits from the lead byte: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // continuation bytes.
        uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += '?';
            // Skips only the lead byte, so the byte that broke the sequence is read afresh: C3 41
            // gives "?A".
            ++i;
            continue;
        }
        out += ToCodePage(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

} // namespace platform
