// Game speed steps, the sound refill thread and the waits that keep players in step.
#include "services/GameSpeed.h"

#include "kmgen_lib/HighResTimer.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/NetMsgTypes.h"
#include "services/ShellServices.h"

#include <atomic>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

// Changes the game speed, runs the background thread that services sound streams, and holds the
// blocking waits of a multiplayer start. A speed change writes the clock's speedFactor and, on the
// host, queues a message with the factor and current tick. The waits pump the network themselves
// until the ready flags or startSignal change, the time runs out or the installed end test answers
// true.
int16_t speedIndex = kNormalSpeedIndex;
int32_t readyCounter = 0;
int32_t startSignal = 0;

namespace {

const float kSpeedTable[kGameSpeedCount] = {0.1f, 0.25f, 0.5f, 1.0f, 2.0f,  3.0f,  4.0f,
                                            5.0f, 6.0f,  7.0f, 8.0f, 16.0f, 32.0f, 256.0f};

std::function<bool()> s_startWaitEnd;
std::thread s_soundThread;
std::atomic<bool> s_stopSoundThread{false};

void StreamingSoundThread()
{
    // The stop flag is tested again after the sleep so that no refill begins once a stop was asked
    // for. A stop can therefore block for the rest of a 150 ms sleep.
    while (!s_stopSoundThread.load()) {
        const double before = km::GetTimeMs();
        ShellSleep(150);
        if (s_stopSoundThread.load())
            break;
        // The measured time is passed on, not the nominal 150, since a sleep can last longer.
        const double passed = km::GetTimeMs() - before;
        GetShellSound().serviceStreams(static_cast<int32_t>(passed));
    }
}

void WriteSpeedMessage()
{
    if (!GetShellNet().isHost())
        return;
    ShellNetServices& net = GetShellNet();
    NetMsg<NETMSG_SETGAMESPEED>{.factor = speedFactor, .tick = g_lGameTick}.write(net.queued());
}

} // namespace

bool StartStreamingSoundThread()
{
    if (s_soundThread.joinable())
        return true;
    // An earlier stop leaves the flag true; unless it is reset before the thread is created, the
    // new thread would end at once.
    s_stopSoundThread = false;
    try {
        s_soundThread = std::thread(StreamingSoundThread);
    } catch (const std::system_error&) {
        log_printf("[E] CreateThread for StreamingSoundThread failed...\n");
        return false;
    }
    return true;
}

void StopStreamingSoundThread()
{
    if (!s_soundThread.joinable())
        return;
    s_stopSoundThread = true;
    s_soundThread.join();
}

bool IsStreamingSoundThreadRunning()
{
    return s_soundThread.joinable();
}

float GameSpeedTableEntry(int16_t index)
{
    return index >= 0 && index < kGameSpeedCount ? kSpeedTable[index] : 0.0f;
}

void SetGameSpeed(int32_t step)
{
    // speedIndex is a writable global, so a value outside the table is put back to normal before
    // it is used as an index.
    if (speedIndex < 0 || speedIndex >= kGameSpeedCount)
        speedIndex = kNormalSpeedIndex;
    // Adding the count first keeps the remainder from going negative: from 0, (0 + 14 - 1) % 14 is
    // 13.
    if (step == -1)
        speedIndex = static_cast<int16_t>((speedIndex + kGameSpeedCount - 1) % kGameSpeedCount);
    else if (step == 1)
        speedIndex = static_cast<int16_t>((speedIndex + 1) % kGameSpeedCount);
    speedFactor = kSpeedTable[speedIndex];
    WriteSpeedMessage();
    char text[64];
    std::snprintf(text, sizeof text, "speed = %.1f...", static_cast<double>(speedFactor / 2.0f));
    GetShellNet().chatAddInfo(text);
}

void SetGameSpeedFactor(float factor)
{
    // speedIndex stays as it was, so the next SetGameSpeed steps from the old table entry, not
    // from this factor.
    speedFactor = factor;
    WriteSpeedMessage();
}

void SendReadySignal()
{
    ShellNetServices& net = GetShellNet();
    // The flags are cleared before the request goes out, so that a wait afterwards does not count
    // an earlier answer.
    for (int32_t i = 0; i < 8; ++i)
        net.setPlayerReady(i, false);
    NetMsg<NETMSG_REQUESTREADY>{.counter = readyCounter}.write(net.immediate());
    net.sendImmediatePackage();
    ++readyCounter;
}

bool WaitForPlayersReady(int32_t timeoutMs)
{
    ShellNetServices& net = GetShellNet();
    const double start = km::GetTimeMs();
    for (;;) {
        bool waiting = false;
        // Player 0 is the host and never waited for.
        for (int32_t i = 1; i < 8 && !waiting; ++i)
            waiting = net.isPlayerActive(i) && !net.isPlayerReady(i);
        if (!waiting)
            return true;
        while (net.poll() != 0) {
        }
        net.processIncoming(false);
        // Tested after the messages are processed, so even a timeout of 0 gets one full pass.
        if (km::GetTimeMs() - start > timeoutMs || StartWaitEnded())
            return false;
    }
}

bool WaitForStartSignal(int32_t timeoutMs)
{
    ShellNetServices& net = GetShellNet();
    // Time is counted in sleeps of 10 ms, not by the clock: 100 allows ten sleeps, and the time
    // spent on messages comes on top.
    int32_t remaining = timeoutMs;
    while (startSignal == 0) {
        net.poll();
        net.processIncoming(true);
        if (startSignal != 0)
            return true;
        if (remaining <= 0 || StartWaitEnded())
            return false;
        ShellSleep(10);
        remaining -= 10;
    }
    return true;
}

void SetStartWaitEnd(std::function<bool()> ended)
{
    s_startWaitEnd = std::move(ended);
}

bool StartWaitEnded()
{
    return s_startWaitEnd && s_startWaitEnd();
}
