// Encoding and decoding of object references in script values.
#include "gamescript/GameObjectRef.h"

// Converts between a script's 32-bit number and a record number with its follow-leader flag;
// decoding reports a bad number by returning false, while encoding turns a bad record number into
// 0.
bool DecodeScriptObjectRef(int32_t value, ScriptObjectRef& ref)
{
    ref = ScriptObjectRef{};
    const uint32_t bits = static_cast<uint32_t>(value);
    const bool follow = (bits & kScriptObjectFollowLeader) != 0;
    const uint32_t number = bits & ~kScriptObjectFollowLeader;
    if (number == 0) {
        ref.followLeader = follow;
        return true;
    }
    // Record 5 arrives as 0x10000005; 0x10002000, one past record 8191, is refused with ref still
    // at its defaults.
    if (number < kScriptObjectRefBase || number >= kScriptObjectRefBase + kScriptObjectRecords)
        return false;
    ref.objectNumber = static_cast<int16_t>(number - kScriptObjectRefBase);
    ref.followLeader = follow;
    return true;
}

int32_t EncodeScriptObjectRef(int32_t objectNumber, bool followLeader)
{
    if (objectNumber < 0 || objectNumber >= kScriptObjectRecords)
        return 0;
    uint32_t bits = kScriptObjectRefBase + static_cast<uint32_t>(objectNumber);
    if (followLeader)
        bits |= kScriptObjectFollowLeader;
    return static_cast<int32_t>(bits);
}
