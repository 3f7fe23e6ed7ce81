// The streaming sound thread, the game speed and the blocking waits of a multiplayer start.
#pragma once
#include "services/NetMsgIds.h"

#include <cstdint>
#include <functional>

extern int16_t speedIndex;
extern int32_t readyCounter;
// Set by the network layer when the host's start message arrives; cleared by the level reset.
extern int32_t startSignal;

// Starts the thread that refills streamed sounds every 150 ms; false (and an "[E]" log line)
// when it cannot start. The thread runs until StopStreamingSoundThread.
bool StartStreamingSoundThread();
// Asks the thread to stop and waits for it; nothing when none runs.
void StopStreamingSoundThread();
bool IsStreamingSoundThreadRunning();

// Steps through the 14 speeds (-1 or +1, wrapping); any other value re-applies the current one.
void SetGameSpeed(int32_t step);
void SetGameSpeedFactor(float factor);
float GameSpeedTableEntry(int16_t index);
constexpr int16_t kGameSpeedCount = 14;
constexpr int16_t kNormalSpeedIndex = 4;

void SendReadySignal();
// Both answer false at once when the waits have ended (StartWaitEnded).
bool WaitForPlayersReady(int32_t timeoutMs);
bool WaitForStartSignal(int32_t timeoutMs);
// Whether the waits of a multiplayer start end at once: nothing can answer any more, because the
// program is asked to exit or the session can bring nothing more (a replay whose playback ended).
// The program fills it; empty: never.
void SetStartWaitEnd(std::function<bool()> ended);
bool StartWaitEnded();
