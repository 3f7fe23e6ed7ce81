// Float-to-integer conversion of script numbers.
#include "zaririvo_lib/ScriptNumbers.h"

int32_t ScriptFloatToInt(float value)
{
    // 2^31 is exact as a float; everything strictly inside (-2^31 - 1, 2^31) truncates into range.
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}
