// CSocket over loopback TCP: the round trip of one small package and the throughput of full ones.
#include "net/Socket.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Times CSocket between two sockets driven by one thread. Pair::open has to succeed before
// anything is sent: it connects the client and waits for the server's connection number, which the
// server needs to answer. The client sends on kOwnConnection instead. Neither end runs by itself,
// so the receive loops do the flushing and waiting.
struct Pair
{
    CSocket server;
    CSocket client;
    int32_t connection = -1;

    bool open()
    {
        // Port 0 lets the system pick a free port, so the server must be open before getPort can
        // tell the client where to connect.
        if (!server.open(0, -1, SKT_TCPSERVER) || !client.connect("127.0.0.1", server.getPort(), -1))
            return false;
        for (int i = 0; i < 1000 && connection < 0; ++i) {
            CSocket::waitReadable({&server}, 10);
            // Anything but 1 means no connection yet; -1 keeps the loop going, for at most 1000
            // rounds.
            if (server.accept(connection) != 1)
                connection = -1;
        }
        return connection >= 0;
    }
};

// Waits on the socket until `bytes` payload bytes have arrived.
void ReceiveAll(CSocket& socket, int64_t bytes)
{
    // Starts from zero on each call, which works because only one 64-byte package is under way at
    // a time.
    int64_t got = 0;
    const CSocket::FrameSink sink = [&got](int32_t, const uint8_t*, int32_t n) {
        got += n;
        return true;
    };
    while (got < bytes) {
        socket.flush();
        if (socket.receiveFrames(sink, 1 << 20) == 0)
            CSocket::waitReadable({&socket}, 100);
    }
}

void BM_RoundTrip64(benchmark::State& state)
{
    Pair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    std::vector<uint8_t> package(64, 0x30);
    for (auto _ : state) {
        pair.client.send_ss(kOwnConnection, package.data(), 64);
        ReceiveAll(pair.server, 64);
        pair.server.send_ss(pair.connection, package.data(), 64);
        ReceiveAll(pair.client, 64);
    }
}
BENCHMARK(BM_RoundTrip64)->Unit(benchmark::kMicrosecond);

void BM_Throughput16K(benchmark::State& state)
{
    Pair pair;
    if (!pair.open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    constexpr int kBatch = 64;
    std::vector<uint8_t> package(16384, 0x31);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            pair.client.send_ss(kOwnConnection, package.data(), 16384);
            pair.client.flush();
        }
        int64_t got = 0;
        const CSocket::FrameSink sink = [&got](int32_t, const uint8_t*, int32_t n) {
            got += n;
            return true;
        };
        while (got < int64_t{kBatch} * 16384) {
            // If part of the batch is still unsent, it has to go out while the server drains;
            // otherwise this loop would wait for bytes that never come.
            pair.client.flush();
            if (pair.server.receiveFrames(sink, 1 << 20) == 0)
                CSocket::waitReadable({&pair.server}, 10);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBatch * 16384);
}
BENCHMARK(BM_Throughput16K)->Unit(benchmark::kMillisecond);

} // namespace
