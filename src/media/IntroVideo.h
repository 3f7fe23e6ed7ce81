// The intro videos: one static player, its frames uploaded into a 1024 x 1024 texture and drawn as a quad.
#pragma once
#include "media/AviPlayer.h"

#include <cstdint>
#include <functional>

class kmgapi;
struct kmgTexture;

// What the caller prepares before the first video: the sub-API, the video texture it created
// (1024 x 1024, 4 bytes per texel), the screen size and the vertex pool for the three quads.
struct IntroVideoTarget
{
    kmgapi* api = nullptr;
    kmgTexture* texture = nullptr;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int16_t vertexPool = 0;
};

constexpr int32_t kIntroVideoTextureSize = 1024;

void IntroVideo_setTarget(const IntroVideoTarget& target);
// The game clock step the shell provides (reset when a video opens); nothing until set.
void SetIntroVideoClockHook(std::function<void()> updateGameClock);
// The static player (the caller reads the duration and closes it at the end).
CAviPlayer& IntroVideo_player();

bool IntroVideo_open(const char* fileName);
void IntroVideo_fillQuad();
void IntroVideo_uploadFrame(int32_t timeMs);
void IntroVideo_draw(int32_t small);

// The four corners (x, y) of a quad as last written: 0 background, 1 small, 2 full (tests).
void IntroVideo_getQuad(int which, float out[8]);
