// Fuzz target: replay files. Any file plays back at most one frame's bytes per record and stops at
// damage; records cut from the input and written by the recorder play back record for record.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "net/NetShell.h"
#include "net/Replay.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int32_t g_tick = 0;

void InstallClock()
{
    NetShellHooks hooks;
    hooks.gameTick = [] { return g_tick; };
    hooks.setGameTick = [](int32_t tick) { g_tick = tick; };
    SetNetShellHooks(hooks);
}

struct Record
{
    int32_t tick;
    std::vector<uint8_t> bytes;
};

// Cuts the input into records: each byte n starts a record of n + 1 bytes at a tick that grows by n.
std::vector<Record> RecordsOf(const uint8_t* data, size_t size)
{
    std::vector<Record> records;
    int32_t tick = 100;
    for (size_t at = 0; at < size;) {
        const size_t n = std::min<size_t>(data[at] + 1u, size - at);
        tick += data[at];
        records.push_back({tick, std::vector<uint8_t>(data + at, data + at + n)});
        at += n;
    }
    return records;
}

void WriteReplay(const std::string& path, const std::vector<Record>& records)
{
    g_tick = 100;
    KM_FUZZ_CHECK(replay_startRecording(path.c_str()));
    for (const Record& r : records) {
        g_tick = r.tick;
        KM_FUZZ_CHECK(replay_recordReceived(r.bytes.data(), static_cast<int32_t>(r.bytes.size())));
    }
    replay_stopRecording();
}

// Every record the file hands out, the clock at the end of time.
std::vector<std::vector<uint8_t>> PlayBack(const std::string& path)
{
    std::vector<std::vector<uint8_t>> out;
    if (!replay_startPlayback(path.c_str()))
        return out;
    std::vector<uint8_t> buffer(kMaxReplayRecord);
    // A record stamped below the one before waits for a reset of this clock: when nothing comes,
    // the clock is reset once (the lowest reading) and then runs to the end of time again.
    bool reset = false;
    while (replay_nextTick() != -1) {
        g_tick = reset ? INT32_MIN : INT32_MAX;
        const int32_t n = replay_readRecord(buffer.data(), kMaxReplayRecord);
        KM_FUZZ_CHECK(n >= 0 && n <= kMaxReplayRecord);
        if (n > 0)
            out.emplace_back(buffer.begin(), buffer.begin() + n);
        reset = n == 0 && !reset;
    }
    replay_stopPlayback();
    return out;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    InstallClock();
    const uint8_t records[] = {3, 30, 0, 0, 7, 1, 2, 3, 4, 5, 6, 7, 0, 12, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const std::string path = kmfuzz::ScratchFolder() + "/seed.rpl";
    WriteReplay(path, RecordsOf(records, sizeof records));
    seeds.push_back(kmfuzz::ReadAll(path));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallClock();
    // The input as a file: whatever it holds, playback ends and no record exceeds a frame.
    PlayBack(kmfuzz::Write("input.rpl", data, size));

    // The input as records: written and played back, they come back unchanged and in order.
    const std::vector<Record> records = RecordsOf(data, std::min<size_t>(size, 4096));
    const std::string path = kmfuzz::ScratchFolder() + "/records.rpl";
    WriteReplay(path, records);
    const std::vector<std::vector<uint8_t>> back = PlayBack(path);
    KM_FUZZ_CHECK(back.size() == records.size());
    for (size_t i = 0; i < back.size(); ++i)
        KM_FUZZ_CHECK(back[i] == records[i].bytes);
    return 0;
}
