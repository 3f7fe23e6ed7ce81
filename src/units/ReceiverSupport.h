// What every receiver of the host's world messages on a client does alike: name the message it
// skips in the network log, and find the client object a message names.
#pragma once

#include <cstdint>

namespace km {
struct _OBJECT;

namespace receivers {

// One network-log line for a message skipped because of the value named.
void Skip(int16_t id, const char* why, int32_t value);
// The client object a message names by the host's number; null when it has none.
_OBJECT* Named(int16_t hostNumber);
// The current update object the host set with its last object message.
_OBJECT* Current();
// The effect object the receiver of the host's last animation message made; the height message
// that follows it applies to that one. Null when none was noted or it is gone.
void NoteEffectObject(_OBJECT* obj);
_OBJECT* LastEffectObject();

} // namespace receivers
} // namespace km
