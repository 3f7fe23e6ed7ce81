// The package codec under a multiplayer frame's load: writing host state messages, receiving and
// walking them, and one small package from writer to dispatch.
#include "kmgen_lib/ByteCodec.h"
#include "net/Multiplayer.h"
#include "net/NetMsgCatalogue.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Keeps the sent bytes in one preallocated block, so sending allocates nothing.
struct CaptureSender : NetTransport
{
    std::vector<uint8_t> bytes;
    // Length of the filled part of the block and the offset of the next copy. A package that no
    // longer fits is not copied, yet it still counts in packages and send still returns true.
    size_t used = 0;
    int64_t packages = 0;

    CaptureSender() { bytes.resize(4 << 20); }
    bool send(const uint8_t* data, int32_t length) override
    {
        if (used + static_cast<size_t>(length) <= bytes.size()) {
            std::memcpy(bytes.data() + used, data, static_cast<size_t>(length));
            used += static_cast<size_t>(length);
        }
        ++packages;
        return true;
    }
    const char* lastError() const override { return ""; }
};

constexpr int kObjects = 200;
constexpr int kMessagesPerObject = 4; // 500 and three state messages

// One object takes 24 bytes: 4 for message 500, 10 for 502, 6 for 509 and 4 for 517, so 200
// objects give 4,800 bytes before the package framing. The closing SendPackage sends what the
// writes have left in the open package.
void WriteHostFrame()
{
    for (int i = 0; i < kObjects; ++i) {
        net_writeShort(500);
        net_writeShort(static_cast<int16_t>(i));
        net_writeShort(502);
        net_writeFloat(static_cast<float>(i) * 1.5f);
        net_writeFloat(320.0f);
        net_writeShort(509);
        net_writeFloat(2.25f);
        net_writeShort(517);
        net_writeUShort(static_cast<uint16_t>(100 + i));
    }
    SendPackage(-1);
}

void BM_WriteHostFrame(benchmark::State& state)
{
    CaptureSender sender;
    net_setTransport(&sender);
    net_resetPackage();
    for (auto _ : state) {
        // Rewinding puts each frame at the start of the block. Without it the block would fill up
        // over the iterations, and the byte rate below, which multiplies used by the iterations,
        // would count earlier frames again.
        sender.used = 0;
        WriteHostFrame();
        benchmark::DoNotOptimize(sender.used);
    }
    state.SetItemsProcessed(state.iterations() * kObjects * kMessagesPerObject);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sender.used));
    // The sender lives in this function's stack frame, so the codec has to let go of it before the
    // return.
    net_setTransport(nullptr);
}
BENCHMARK(BM_WriteHostFrame);

void BM_ReceiveAndDispatchFrame(benchmark::State& state)
{
    CaptureSender sender;
    net_setTransport(&sender);
    net_resetPackage();
    WriteHostFrame();
    net_setTransport(nullptr);
    const std::vector<uint8_t> frame(sender.bytes.begin(), sender.bytes.begin() + static_cast<long>(sender.used));

    int64_t messages = 0;
    // The walk starts at 6, behind the package header, and steps over two type bytes plus the size
    // from net_getMsgSize: a message 500 at 6 carries one short, so the next type stands at 10.
    // NETMSG_PACKAGEEND is the only way out of the loop, so every package must carry it.
    net_setPackageProcessor([&messages](const uint8_t* p, int32_t, NetConnection) {
        int32_t at = 6;
        while (km::bytes::getI16(p + at) != NETMSG_PACKAGEEND) {
            ++messages;
            at += 2 + net_getMsgSize(p + at);
        }
        return 1;
    });
    net_clearReceived();
    for (auto _ : state) {
        net_addReceived(static_cast<int32_t>(frame.size()), frame.data(), 1);
        net_processIncoming(false);
    }
    // The processor has already counted over all iterations, so the total is not multiplied here.
    state.SetItemsProcessed(messages);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
    // The lambda holds a reference to the local counter and must be unhooked before that goes out
    // of scope.
    net_setPackageProcessor(nullptr);
    net_clearReceived();
}
BENCHMARK(BM_ReceiveAndDispatchFrame);

// Writer to dispatch of one package of 66 bytes: the sent package goes straight into the receive side.
struct LoopbackSender : NetTransport
{
    bool send(const uint8_t* data, int32_t length) override { return net_addReceived(length, data, 1); }
    const char* lastError() const override { return ""; }
};

void BM_PackageLatency(benchmark::State& state)
{
    LoopbackSender loopback;
    net_setTransport(&loopback);
    net_resetPackage();
    net_clearReceived();
    int64_t dispatched = 0;
    net_setPackageProcessor([&dispatched](const uint8_t*, int32_t, NetConnection) {
        ++dispatched;
        return 1;
    });
    for (auto _ : state) {
        for (int i = 0; i < 6; ++i) { // 6 + 6 x 10 bytes: the cut sends it
            net_writeShort(502);
            net_writeFloat(1.0f);
            net_writeFloat(2.0f);
        }
        net_processIncoming(false);
    }
    benchmark::DoNotOptimize(dispatched);
    net_setPackageProcessor(nullptr);
    net_setTransport(nullptr);
    net_clearReceived();
}
BENCHMARK(BM_PackageLatency);

} // namespace
