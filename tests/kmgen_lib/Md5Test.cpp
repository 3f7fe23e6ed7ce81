// MD5: the RFC 1321 test suite, padding boundaries and updates split at odd places.
#include "kmgen_lib/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Writes the high half of each byte first, in lower case, so 0xd4 becomes "d4". It works from the
// raw digest and does not depend on md5Result::hex().
std::string HexOf(const uint8_t digest[16])
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        s += digits[digest[i] >> 4];
        s += digits[digest[i] & 15];
    }
    return s;
}

} // namespace

TEST(Md5, Rfc1321Suite)
{
    const struct
    {
        const char* text;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        km::md5Result result;
        EXPECT_TRUE(km::md5_textToHex(result, c.text));
        EXPECT_STREQ(result.hex(), c.hex);
        // The text from hex() and the raw bytes are checked separately, so a failure shows whether
        // the digest or its formatting is at fault.
        EXPECT_EQ(HexOf(result.digest), c.hex);
    }
}

TEST(Md5, PaddingBoundaries)
{
    // 55 bytes fit one padding block, 56 need a second one, 64 are a full block plus padding.
    const struct
    {
        // Padding needs at least 9 bytes, one marker and eight for the length: 55 + 9 = 64 fills a
        // block exactly, while 56 + 9 = 65 spills into a second one.
        size_t length;
        const char* hex;
    } cases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"}, {56, "3b0c8ac703f828b04c6c197006d17218"},
        {63, "b06521f39153d618550606be297466d5"}, {64, "014842d480b571495a4a0363793f7367"},
        {65, "c743a45e0d2e6a95cb859adae0248435"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        km::md5Result result;
        km::md5_textToHex(result, std::string(c.length, 'a').c_str());
        EXPECT_STREQ(result.hex(), c.hex);
    }
}

TEST(Md5, SplitUpdatesGiveTheSameDigestAndFinalWipesTheContext)
{
    const std::string text(200, 'x');
    km::md5Result whole;
    km::md5_textToHex(whole, text.c_str());

    km::md5_context context;
    km::md5_init(context);
    size_t pos = 0;
    // The running totals are 1, 63, 65, 135, 199 and 200. The third update crosses the first
    // 64-byte border, and the 64-byte one starts with 7 bytes still waiting in the buffer.
    for (size_t step : {1u, 62u, 2u, 70u, 64u, 1u}) {
        km::md5_update(context, text.data() + pos, step);
        pos += step;
    }
    ASSERT_EQ(pos, text.size());
    uint8_t digest[16];
    km::md5_final(context, digest);
    EXPECT_EQ(HexOf(digest), whole.hex());

    // The comparison covers the whole structure, so a field added to md5_context must be wiped
    // too. A wiped context is not a starting state: md5_init has to run before it is used again.
    const km::md5_context zero{};
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}
