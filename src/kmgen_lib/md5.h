// MD5 digests (RFC 1321) and the text-to-hexadecimal convenience.
#pragma once
#include <cstddef>
#include <cstdint>

namespace km {

struct md5_context
{
    uint32_t state[4];
    uint32_t count[2]; // message length in bits: low word, high word
    uint8_t buffer[64];
};

void md5_init(md5_context& context);
void md5_update(md5_context& context, const void* bytes, size_t count);
// Writes the 16 digest bytes and wipes the context.
void md5_final(md5_context& context, uint8_t digest[16]);

// The digest followed by its 32 lower-case hexadecimal characters and a zero byte.
struct md5Result
{
    uint8_t digest[16]{};
    char hexText[33]{};

    md5Result() = default;
    const char* hex() const { return hexText; }
};
static_assert(sizeof(md5Result) == 49);

// Digest of the text's bytes (without the terminator); always true.
bool md5_textToHex(md5Result& result, const char* text);

} // namespace km
