// What the network layer needs of the application shell: game clock, logs, assertion report and the
// dedicated server's status window. The shell installs its own routines; until then the defaults run.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <functional>

#if defined(__GNUC__)
#define NET_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define NET_PRINTF(f, a)
#endif

// Filled by InstallNetShellHooks (app/AppMain.cpp).
struct NetShellHooks
{
    // The current game tick (start 0).
    std::function<int32_t()> gameTick;
    // The game clock as replays stamp and hand out their records, and its set (a replay's start).
    // Without the first, replays use gameTick.
    std::function<int32_t()> replayTick;
    std::function<void(int32_t)> setGameTick;
    // The game speed factor by which milliseconds become ticks (start 2.0).
    std::function<float()> speedFactor;
    // True while the network log is switched on.
    std::function<bool()> netLogOn;
    // Appends finished text to the network log or the game log; called from several threads.
    std::function<void(const char*)> netLog;
    std::function<void(const char*)> gameLog;
    // The assertion report box, which offers to continue.
    std::function<void(const char* source, const char* function, int line)> reportAssertion;
    // One status line of the dedicated server's window.
    std::function<void(const char*)> showProgressText;
    // True on a dedicated server.
    std::function<bool()> isDedicated;
    // Waits the given milliseconds (the join wait); tests make it return at once.
    std::function<void(uint32_t)> sleepMs;
    // True once the program was asked to end (Ctrl+C): the network's waits end at once.
    std::function<bool()> exitRequested;
};

// Empty members keep their defaults: tick 0, speed 2.0, logs off and dropped, no report, no status
// window, a real sleep, no exit request.
void SetNetShellHooks(const NetShellHooks& hooks);
const NetShellHooks& GetNetShellHooks();

int32_t NetGameTick();
int32_t NetReplayTick();
void NetSetGameTick(int32_t tick);
float NetSpeedFactor();
bool NetLogOn();
bool NetIsDedicated();
// Bounded formatting (longer texts are cut at 2047 characters); nothing happens while the log is off.
void NetLogPrintf(const char* fmt, ...) NET_PRINTF(1, 2);
void GameLogPrintf(const char* fmt, ...) NET_PRINTF(1, 2);
// Status window line, on a dedicated server only.
void NetShowProgressText(const char* fmt, const char* text);
void NetReportAssertion(const char* source, const char* function, int line);
void NetSleepMs(uint32_t ms);
bool NetExitRequested();
