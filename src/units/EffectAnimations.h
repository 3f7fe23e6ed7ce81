// Effect animations: runs of numbered images played at a map point (missile trails), advanced by
// their draw routine; the host announces each one to the clients, which make the same.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>

namespace km {

// The values of an effect animation as the announcement carries them.
struct EffectAnimationSpec
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t drawMode = 0; // 0 plain, 1 additive, 2 subtractive, 129 and 130 those at an even x
    int16_t firstSlot = 0;
    int16_t lastSlot = 0;
    int16_t frameMs = 0; // 0 or less: the frame never advances
    int16_t delayMs = 0;
    int16_t height = 0;
};

// Advances and draws the animation; only while the render pass draws layer 1.
void DrawEffectAnimation(_OBJECT* anim);

// Makes an effect animation on this machine (null when the store refuses it).
_OBJECT* AddEffectAnimation(const EffectAnimationSpec& params);
// The host's announcement into the queued package.
void RecordEffectAnimation(const EffectAnimationSpec& params);
// A client's animation from the announcement's body (the 16 bytes after the id); false, with a
// log line and nothing made, when a first slot lies above the last.
bool AddEffectAnimationFromHost(const uint8_t* body, int32_t length);
// The same from the extended announcement's body (26 bytes): the eight values, then the velocity
// in map units a second (two floats) and the depth offset (sOffsetY). A velocity that is not
// finite or beyond 32767 either way is refused with a log line.
bool AddMovingEffectAnimationFromHost(const uint8_t* body, int32_t length);

// The client's receivers of the two announcements.
void InstallEffectAnimationReceiver();

} // namespace km
