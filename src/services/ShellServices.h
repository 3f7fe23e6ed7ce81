// What the shell needs of the subsystems it drives but does not own: the network session, the
// sound manager and the map. Each owner installs its part; until then the defaults do nothing
// and answer "none", which is what a single-player game without those subsystems would see.
#pragma once
#include <cstdint>
#include <functional>

class NetMsgSink;
NetMsgSink& NetMsgNullSink();

// The network layer's side of the shell (session role, package writers, player table).
struct ShellNetServices
{
    std::function<bool()> isHost = [] { return false; };
    std::function<bool()> isClient = [] { return false; };
    // The queued and the immediate package: a typed message (services/NetMsgTypes.h) writes itself
    // to one, `NetMsg<id>{...}.write(net.queued())`.
    std::function<NetMsgSink&()> queued = []() -> NetMsgSink& { return NetMsgNullSink(); };
    std::function<NetMsgSink&()> immediate = []() -> NetMsgSink& { return NetMsgNullSink(); };
    std::function<void()> sendImmediatePackage = [] {};
    // One session step; non-zero while there is more to do.
    std::function<int32_t()> poll = [] { return 0; };
    // Executes due received packages (at most one with the flag); non-zero when one ran.
    std::function<int32_t(bool onePackage)> processIncoming = [](bool) { return 0; };
    std::function<void(const char*)> chatAddInfo = [](const char*) {};
    // Player table slots 0-7.
    std::function<bool(int32_t)> isPlayerActive = [](int32_t) { return false; };
    std::function<bool(int32_t)> isPlayerReady = [](int32_t) { return false; };
    std::function<void(int32_t, bool)> setPlayerReady = [](int32_t, bool) {};
    // The local player's party.
    std::function<int16_t()> localParty = [] { return int16_t(0); };
};

// The sound manager's side: slots played by number, streamed sounds refilled by the sound thread.
struct ShellSoundServices
{
    std::function<bool(int32_t slot)> play = [](int32_t) { return false; };
    std::function<void(int32_t elapsedMs)> serviceStreams = [](int32_t) {};
    // Plays from a race's voice set at the index (the weighted voice choice of the game frame).
    std::function<void(int16_t race, int32_t index)> playVoiceWarning = [](int16_t, int32_t) {};
    std::function<bool(int32_t slot)> isPlaying = [](int32_t) { return false; };
    // The manager's faders and playing sounds (elapsed milliseconds, current time).
    std::function<void(int32_t elapsedMs, int32_t nowMs)> update = [](int32_t, int32_t) {};
    // The listener in map coordinates; the effect volumes follow it.
    std::function<void(int32_t x, int32_t y)> setListener = [](int32_t, int32_t) {};
    // The second volume factors of effects and music (ducking under a voice).
    std::function<void(float effects, float music)> setDuckFactors = [](float, float) {};
    std::function<void(float target, int32_t ms)> musicFadeTo = [](float, int32_t) {};
    std::function<void()> stopAll = [] {};
};

ShellNetServices& GetShellNet();
ShellSoundServices& GetShellSound();
// Back to the defaults (tests).
void ResetShellServices();

// Every sleep of the shell's waits and of the sound thread goes through here, so tests can stand
// in for time. Thread-safe to call; set it before starting threads.
using ShellSleepFunction = std::function<void(uint32_t ms)>;
void SetShellSleep(ShellSleepFunction sleep);
void ShellSleep(uint32_t ms);
