// Shared fixtures of the network tests: a capturing transport, the shell hooks on a test clock, and
// a package builder.
#pragma once
#include "kmgen_lib/ByteCodec.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"
#include "net/Socket.h"
#include "support/ByteBuilder.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

struct CaptureTransport : NetTransport
{
    std::vector<Bytes> packages;
    bool fail = false;
    std::string error = "socket gone";

    bool send(const uint8_t* data, int32_t length) override
    {
        packages.emplace_back(data, data + length);
        return !fail;
    }
    const char* lastError() const override { return error.c_str(); }
};

// The shell as the tests see it: a tick they set, logs they read.
struct TestShell
{
    int32_t tick = 0;
    float speed = 2.0f;
    bool netLogOn = false;
    bool dedicated = false;
    std::string netLog;
    std::string gameLog;
    std::string status;
    int assertions = 0;
    std::mutex lock; // the UDP listener thread logs too

    // A copy of the game log, safe while other threads write to it.
    std::string gameLogText()
    {
        std::lock_guard<std::mutex> guard(lock);
        return gameLog;
    }

    void install()
    {
        NetShellHooks hooks;
        hooks.gameTick = [this] { return tick; };
        hooks.speedFactor = [this] { return speed; };
        hooks.netLogOn = [this] { return netLogOn; };
        hooks.netLog = [this](const char* text) { netLog += text; };
        hooks.gameLog = [this](const char* text) {
            std::lock_guard<std::mutex> guard(lock);
            gameLog += text;
        };
        hooks.reportAssertion = [this](const char*, const char*, int) { ++assertions; };
        hooks.showProgressText = [this](const char* text) { status += text; };
        hooks.isDedicated = [this] { return dedicated; };
        hooks.sleepMs = [](uint32_t) {};
        SetNetShellHooks(hooks);
    }
    static void uninstall() { SetNetShellHooks(NetShellHooks{}); }
};

// Builds messages and packages byte by byte, independent of the writers under test.
struct PackageBuilder : testsupport::ByteBuilder<PackageBuilder>
{
    PackageBuilder& begin(int32_t tick) { return i16(30).i32(tick); }
    PackageBuilder& end() { return i16(31); }
};

// A whole package with one message 58 (object hit) for the object number.
inline Bytes HitPackage(int32_t tick, int16_t obj)
{
    return PackageBuilder().begin(tick).i16(58).i16(obj).end().bytes;
}

inline int32_t TickOf(const uint8_t* package)
{
    return km::bytes::getI32(package + 2);
}

// How long a loopback test waits for what the other side sends.
constexpr uint32_t kDeadlineMs = 10000;

// A package as a stream socket carries it: the frame marker and the length before the bytes.
inline Bytes Framed(const Bytes& payload)
{
    Bytes frame{kFrameMarker, static_cast<uint8_t>(payload.size()), static_cast<uint8_t>(payload.size() >> 8)};
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

} // namespace nettest
