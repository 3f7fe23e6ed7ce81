// Per-frame costs of sounds placed on the map: the volumes of 200 looped effects carrying 2,000
// objects, a delayed queue of 1,000 entries, and 1,000 picks from a type sound list.
#include "BenchItemDb.h"
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "media/SoundDevice.h"
#include "media/SoundWriters.h"
#include "objects/ObjectModel.h"
#include "objects/effects/ObjectSounds.h"
#include "objects/store/ObjectStore.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Row numbers double as sound slots in this file. The unit is row 1, the loops take 10 to 209 and
// the one-shot is 300, so they do not overlap.
constexpr int16_t kUnitRow = 1;
constexpr int16_t kListColumn = 400;
constexpr int16_t kFirstLoop = 10;
constexpr int32_t kLoops = 200;
constexpr int16_t kShotSlot = 300;

// The null output on a still clock, the types, the sounds and the layer, for one benchmark.
class World
{
public:
    World()
    {
        // With the clock standing still, no real time passes for the sound code between passes,
        // however long a pass takes.
        platform::SetClockOverride([] { return uint64_t{1}; });
        // The null output is chosen first and any device still open is then released, so that one
        // opened later follows this choice.
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
        ReleaseSoundDevice();
        SetMediaLogHook([](const char*) {});
        // mkdtemp writes the final name over the X characters, so this must be a writable array.
        // If it fails, m_dir stays empty and ok becomes false below.
        char name[] = "/tmp/kmbench-pos.XXXXXX";
        if (mkdtemp(name))
            m_dir = name;
        km::CItemDbWriter w(benchdb::Columns());
        std::vector<std::map<int, km::ItemDbValue>> rows(kShotSlot + 1);
        std::vector<km::ItemDbValue> list;
        // Two groups of the one-shot at once, one with a second, delayed copy.
        for (int32_t v : std::initializer_list<int32_t>{1, 0, kShotSlot, 0, 0, 0, 0, 0, 1, 0, kShotSlot, 0,
                                                        kShotSlot, 250, 0, 0})
            list.push_back(km::ItemDbValue::Int(v));
        rows[kUnitRow] = {{98, km::ItemDbValue::Int(3)}, {kListColumn, km::ItemDbValue::List(list)}};
        // Each loop gets a type row of its own, with the same number as the slot its sound is
        // loaded into.
        for (int32_t i = 0; i < kLoops; ++i)
            rows[kFirstLoop + i] = {
                {193, km::ItemDbValue::List({km::ItemDbValue::Int(0), km::ItemDbValue::Int(500)})}};
        for (size_t i = 0; i < rows.size(); ++i)
            w.addRow("t" + std::to_string(i), rows[i]);
        ok = !m_dir.empty() && benchdb::Load(w, "kmbench-pos.idb");
        const std::string file = m_dir + "/tone.wav";
        // 2,205 samples at 22,050 Hz make a tenth of a second of mono sound. At two bytes a sample
        // that is 4,410 bytes of wave data.
        const std::vector<int16_t> samples(2205, 4000);
        ok = ok && WriteWaveFile(file, WaveFormat::Pcm(1, 16, 22050), samples.data(), samples.size() * 2);
        km::InitObjectStore();
        km::InstallObjectSounds();
        // All 200 loops are loaded from the same small file into different slots. The first failed
        // load ends the loop, and ok then stops the one-shot from loading as well.
        for (int32_t i = 0; ok && i < kLoops; ++i)
            ok = manager.load(kFirstLoop + i, file.c_str(), SndGroupBits(1) | SNDF_LOOP, 1, 0, 0);
        ok = ok && manager.load(kShotSlot, file.c_str(), SndGroupBits(1), 3, 0, 0);
    }
    ~World()
    {
        // The sounds are released while the device still exists; the device goes a few lines
        // further down, before the output choice is put back to automatic.
        manager.releaseGroup(0);
        SetSoundPositionalLayer(nullptr);
        km::InitObjectStore();
        g_ItemDb.clear();
        ReleaseSoundDevice();
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Auto);
        platform::SetClockOverride({});
        SetMediaLogHook({});
        std::error_code ec;
        // The overload with an error code is used because it reports a failed removal without
        // throwing, which matters in a destructor.
        std::filesystem::remove_all(m_dir, ec);
    }

    // Makes a unit of party 1 whose type carries the sound list. Returns null on failure, so
    // callers must test the result.
    km::_OBJECT* unit(float x, float y)
    {
        km::_OBJECT* obj = km::CreateObject(1, kUnitRow, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                            km::kFromType, km::gObjectList, km::gObjectPool);
        if (obj)
            obj->bVisibleTo[0] = 1;
        return obj;
    }

    CGameSoundManager manager;
    bool ok = false;

private:
    std::string m_dir;
};

} // namespace

static void BM_UpdateSfxVolumes200Loops2000Objects(benchmark::State& state)
{
    World world;
    // A grid of 50 columns and 40 rows, 40 pixels apart, in which every loop is carried by ten
    // objects. Object 1234 stands at (1360, 960) and plays slot 10 + 1234 % 200 = 44.
    for (int32_t i = 0; world.ok && i < 2000; ++i) {
        km::_OBJECT* obj = world.unit(static_cast<float>(i % 50) * 40.0f, static_cast<float>(i / 50) * 40.0f);
        world.ok = obj && world.manager.playGlobal(kFirstLoop + i % kLoops, obj);
    }
    if (!world.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    world.manager.update(1, 0);
    for (auto _ : state) {
        // The listener moves 7 pixels to the right in each pass and wraps at 2000, the width of
        // the grid. The distances therefore differ from pass to pass, and the volumes cannot be
        // worked out once and then stay the same.
        world.manager.m_lListenerX = (world.manager.m_lListenerX + 7) % 2000;
        world.manager.updateSfxVolumes();
    }
}
BENCHMARK(BM_UpdateSfxVolumes200Loops2000Objects)->Unit(benchmark::kMicrosecond);

static void BM_DelayedQueueOf1000Entries(benchmark::State& state)
{
    World world;
    km::_OBJECT* obj = world.unit(100.0f, 100.0f);
    if (!world.ok || !obj) {
        state.SkipWithError("set-up failed");
        return;
    }
    // A reference to the manager's own queue, so the entries go in directly, without playing 1,000
    // sounds first.
    auto& queue = world.manager.delayedSounds();
    // An entry names its object by number and uid, not by pointer. The delay of 30000 is never
    // used up, because the loop below advances time by 0.
    for (int32_t i = 0; i < 1000; ++i)
        queue.push_back({kShotSlot, 30000, obj->sObjNr, obj->uid, static_cast<uint8_t>(i % 2)});
    // A frame of 0 ms: every entry is walked and kept, the cost of a frame where none is due.
    for (auto _ : state)
        world.manager.update(0, 0);
    // Should read 1,000. A smaller number means that entries were dropped, and the timing then
    // covers a shorter queue.
    state.counters["entries"] = static_cast<double>(queue.size());
}
BENCHMARK(BM_DelayedQueueOf1000Entries)->Unit(benchmark::kMicrosecond);

static void BM_PlayTypeSound1000Calls(benchmark::State& state)
{
    World world;
    km::_OBJECT* obj = world.unit(100.0f, 100.0f);
    if (!world.ok || !obj) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        // One pass is 1,000 calls, so the reported time has to be divided by 1,000 to get the cost
        // of a single pick.
        for (int32_t i = 0; i < 1000; ++i)
            world.manager.playTypeSound(kListColumn, obj, -1);
        state.PauseTiming();
        // One of the two groups in the list has a delayed copy, so these calls leave entries in
        // the queue. It is emptied outside the timing; otherwise it would grow with every pass.
        world.manager.delayedSounds().clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayTypeSound1000Calls)->Unit(benchmark::kMicrosecond);
