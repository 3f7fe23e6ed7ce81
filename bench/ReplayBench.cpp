// Replay files: a recording client writing 10,000 received frames, and a playback reading them
// all back as their ticks come, through the real chunk file.
#include "net/NetShell.h"
#include "net/Replay.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRecords = 10000;
// A frame of the size a client mostly receives: one package of a few state messages.
constexpr size_t kRecordBytes = 96;

int32_t s_tick = 0;

std::string ReplayFile()
{
    return (std::filesystem::temp_directory_path() / "km_replay_bench.rpl").string();
}

void UseBenchClock()
{
    NetShellHooks hooks;
    hooks.gameTick = [] { return s_tick; };
    hooks.setGameTick = [](int32_t tick) { s_tick = tick; };
    SetNetShellHooks(hooks);
}

bool Record(const std::string& file, const std::vector<uint8_t>& frame)
{
    s_tick = 0;
    if (!replay_startRecording(file.c_str()))
        return false;
    // Four records a tick of 32, as a client on a fixed frame step receives them.
    for (int32_t i = 0; i < kRecords; ++i) {
        s_tick = (i / 4) * 32;
        if (!replay_recordReceived(frame.data(), static_cast<int32_t>(frame.size())))
            return false;
    }
    replay_stopRecording();
    return true;
}

void BM_RecordTenThousandFrames(benchmark::State& state)
{
    UseBenchClock();
    const std::vector<uint8_t> frame(kRecordBytes, 0x5a);
    const std::string file = ReplayFile();
    for (auto _ : state)
        if (!Record(file, frame)) {
            state.SkipWithError("the recording failed");
            break;
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    std::filesystem::remove(file);
    SetNetShellHooks(NetShellHooks{});
}
BENCHMARK(BM_RecordTenThousandFrames)->Unit(benchmark::kMillisecond);

void BM_PlayBackTenThousandFrames(benchmark::State& state)
{
    UseBenchClock();
    const std::vector<uint8_t> frame(kRecordBytes, 0x5a);
    const std::string file = ReplayFile();
    if (!Record(file, frame)) {
        state.SkipWithError("the recording failed");
        return;
    }
    std::vector<uint8_t> buffer(kMaxReplayRecord);
    int32_t read = 0;
    for (auto _ : state) {
        if (!replay_startPlayback(file.c_str())) {
            state.SkipWithError("the playback did not start");
            break;
        }
        read = 0;
        // The clock moves on a frame at a time; every record due by then is read.
        for (s_tick = 0; replay_nextTick() >= 0; s_tick += 32)
            while (replay_readRecord(buffer.data(), static_cast<int32_t>(buffer.size())) > 0)
                ++read;
        replay_stopPlayback();
    }
    if (read != kRecords)
        state.SkipWithError("not every record came back");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
    std::filesystem::remove(file);
    SetNetShellHooks(NetShellHooks{});
}
BENCHMARK(BM_PlayBackTenThousandFrames)->Unit(benchmark::kMillisecond);

} // namespace
