// The shell's services as the network layer reaches them, with harmless defaults until installed.
#include "net/NetShell.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

NetShellHooks g_hooks;

constexpr size_t kLineBuffer = 2048;

} // namespace

void SetNetShellHooks(const NetShellHooks& hooks)
{
    // Replaces the whole set: a member left empty here falls back to its default even if an
    // earlier call had filled it.
    g_hooks = hooks;
}

const NetShellHooks& GetNetShellHooks()
{
    return g_hooks;
}

int32_t NetGameTick()
{
    return g_hooks.gameTick ? g_hooks.gameTick() : 0;
}

int32_t NetReplayTick()
{
    // With neither clock hook installed this ends at 0, through NetGameTick.
    return g_hooks.replayTick ? g_hooks.replayTick() : NetGameTick();
}

void NetSetGameTick(int32_t tick)
{
    if (g_hooks.setGameTick)
        g_hooks.setGameTick(tick);
}

float NetSpeedFactor()
{
    return g_hooks.speedFactor ? g_hooks.speedFactor() : 2.0f;
}

bool NetLogOn()
{
    // Requires the netLog hook too, so NetLogPrintf can call it without a test of its own.
    return g_hooks.netLogOn && g_hooks.netLog && g_hooks.netLogOn();
}

bool NetIsDedicated()
{
    return g_hooks.isDedicated && g_hooks.isDedicated();
}

void NetLogPrintf(const char* fmt, ...)
{
    // Tested before formatting, so a log that is off costs no formatting work.
    if (!NetLogOn())
        return;
    // A local buffer keeps lines from several threads apart.
    char line[kLineBuffer];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    g_hooks.netLog(line);
}

void GameLogPrintf(const char* fmt, ...)
{
    // This log has no on/off switch; the hook alone decides.
    if (!g_hooks.gameLog)
        return;
    char line[kLineBuffer];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    g_hooks.gameLog(line);
}

void NetShowProgressText(const char* fmt, const char* text)
{
    if (!NetIsDedicated() || !g_hooks.showProgressText)
        return;
    char line[kLineBuffer];
    // The format may take one string at most; a null text prints as empty, because %s must not
    // receive a null pointer.
    std::snprintf(line, sizeof line, fmt, text ? text : "");
    g_hooks.showProgressText(line);
}

void NetReportAssertion(const char* source, const char* function, int line)
{
    if (g_hooks.reportAssertion)
        g_hooks.reportAssertion(source, function, line);
}

bool NetExitRequested()
{
    return g_hooks.exitRequested && g_hooks.exitRequested();
}

void NetSleepMs(uint32_t ms)
{
    if (g_hooks.sleepMs)
        g_hooks.sleepMs(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
