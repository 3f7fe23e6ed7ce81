// Script number arithmetic: 32-bit wrap-around integers and float-to-integer truncation.
#pragma once
#include <cstdint>

// Script integers wrap around at 32 bits on every machine, as the scripts were written for.
inline int32_t ScriptAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline int32_t ScriptSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline int32_t ScriptMul(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline int32_t ScriptNeg(int32_t a)
{
    return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Left shift by the low five bits of n; bits shifted out of 32 are lost.
inline int32_t ScriptShl(int32_t a, int32_t n)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(n) & 31u));
}

// Truncating division; the caller refuses a zero divisor. The one quotient that does not fit,
// INT32_MIN / -1, wraps to INT32_MIN instead of trapping.
inline int32_t ScriptDiv(int32_t a, int32_t b)
{
    return (b == -1) ? ScriptNeg(a) : a / b;
}

// Remainder with the sign of a; the caller refuses a zero divisor.
inline int32_t ScriptMod(int32_t a, int32_t b)
{
    return (b == -1) ? 0 : a % b;
}

// Truncation toward zero. A float outside the int32 range, and NaN, give INT32_MIN, the
// answer of the x86 conversion the scripts were written against.
inline int32_t ScriptFloatToInt(float value)
{
    // 2^31 is exact as a float; everything strictly inside (-2^31 - 1, 2^31) truncates into range.
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
