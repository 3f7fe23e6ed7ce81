// Small services without a class of their own.
#include "kmgen_lib/SmallServices.h"

#include "platform/Clock.h"
#include "platform/KeyState.h"
#include "platform/Process.h"

#include <cstdio>

namespace km {

const char* GetTimeText()
{
    // One buffer per thread, so threads do not overwrite each other's text; a caller that keeps
    // the text has to copy it.
    thread_local char text[32];
    const platform::LocalTime t = platform::GetLocalTime();
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

const char* GetTimeTextMs()
{
    thread_local char text[40];
    const platform::LocalTime t = platform::GetLocalTime();
    // Milliseconds are padded to four digits, so 7 ms reads 0007.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%04d", t.hour, t.minute, t.second, t.millisecond);
    return text;
}

const char* GetDateText()
{
    thread_local char text[32];
    const platform::LocalTime t = platform::GetLocalTime();
    std::snprintf(text, sizeof text, "%02d/%02d/%4d", t.month, t.day, t.year);
    return text;
}

bool IsKeyDown(int virtualKey)
{
    return platform::IsVirtualKeyDown(virtualKey);
}

uint64_t ReadTimeStampCounter()
{
    return platform::ReadCycleCounter();
}

const char* IntToTextRing(int32_t value, int32_t radix)
{
    // 33 characters hold the longest text, 32 binary digits and the closing zero.
    thread_local char ring[20][33];
    thread_local int index = 0;
    // The index moves on before use, so a text lasts through the next 19 calls on its thread and
    // the 20th overwrites it. A bad radix uses up a buffer too.
    index = (index + 1) % 20;
    char* out = ring[index];
    out[0] = 0;
    if (radix < 2 || radix > 36)
        return out;
    const bool negative = radix == 10 && value < 0;
    // Negating in unsigned arithmetic also works for the smallest int32_t, giving 2147483648. In
    // other radices the bit pattern is printed: -1 in radix 16 is ffffffff.
    uint32_t u = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[33];
    int n = 0;
    // The body runs at least once so that 0 gives "0". Digits come out lowest first and are copied
    // in reverse below.
    do {
        digits[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[u % static_cast<uint32_t>(radix)];
        u /= static_cast<uint32_t>(radix);
    } while (u);
    int k = 0;
    if (negative)
        out[k++] = '-';
    while (n)
        out[k++] = digits[--n];
    out[k] = 0;
    return out;
}

int32_t OemToAnsiKey(int32_t keyCode)
{
    // Two codes may share a target, as 129 and 134 both give 229, so the map cannot be turned
    // round.
    static const struct
    {
        uint8_t oem, ansi;
    } kMap[] = {
        {127, 202}, {128, 199}, {129, 229}, {130, 233}, {131, 226}, {132, 228}, {133, 224}, {134, 229},
        {135, 231}, {136, 234}, {137, 235}, {138, 232}, {139, 239}, {140, 238}, {141, 236}, {142, 196},
        {143, 197}, {144, 201}, {145, 230}, {146, 198}, {147, 244}, {148, 246}, {150, 251}, {151, 249},
        {152, 255}, {153, 214}, {154, 220}, {155, 162}, {157, 204}, {158, 195}, {159, 221}, {160, 225},
        {161, 237}, {162, 243}, {163, 250}, {164, 241}, {165, 209}, {166, 208}, {167, 240}, {168, 194},
        {169, 174}, {171, 138}, {172, 154}, {173, 253}, {174, 219}, {175, 190}, {176, 185}, {177, 222},
        {178, 254}, {215, 216}, {221, 128}, {225, 223}, {237, 248}, {238, 170}, {239, 200}, {240, 206},
        {241, 205}, {242, 217}, {243, 218}, {244, 213}, {245, 245}, {246, 211}, {247, 192}, {249, 193},
        {251, 212}, {252, 210}, {253, 203}, {254, 207},
    };
    // Codes outside the table's span skip the search.
    if (keyCode < 127 || keyCode > 254)
        return keyCode;
    for (const auto& m : kMap)
        if (m.oem == keyCode)
            return m.ansi;
    // Some codes within the span have no entry, such as 149, and come back unchanged.
    return keyCode;
}

} // namespace km
