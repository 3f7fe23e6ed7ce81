// How a game object travels in a 32-bit script value: a reference number, never an address.
#pragma once
#include <cstdint>

// 0 is no object; 0x10000000 + n names object record n (0 to 8191); bit 31 marks a reference
// that follows its squad's leader. Every other number names no object.
constexpr uint32_t kScriptObjectRefBase = 0x10000000u;
constexpr uint32_t kScriptObjectFollowLeader = 0x80000000u;
constexpr int32_t kScriptObjectRecords = 8192;

struct ScriptObjectRef
{
    // -1 for no object.
    int16_t objectNumber = -1;
    bool followLeader = false;
};

// False for a number that is neither 0 nor a reference (ref is then left as none); bit 31 alone
// is "no object, following the leader".
bool DecodeScriptObjectRef(int32_t value, ScriptObjectRef& ref);
// An object number outside the records gives 0 (and no flag).
int32_t EncodeScriptObjectRef(int32_t objectNumber, bool followLeader = false);
