// Anim-state advance of 8,000 objects with three channels each, the emitter step of 1,000 objects
// with four timed and one trail emitter, and effect churn up to the live-object cap.
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/itemDbWriter.h"
#include "objects/effects/AnimStates.h"
#include "objects/effects/Effects.h"
#include "objects/effects/Emitters.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/GameClock.h"
#include "services/GameData.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using V = km::ItemDbValue;

V Ints(std::vector<int32_t> values)
{
    std::vector<V> e;
    for (int32_t v : values)
        e.push_back(V::Int(v));
    return V::List(e);
}

// One anim-state entry: eight frames with offsets on the channel.
std::vector<V> Entry(int32_t channel, int32_t ms, int32_t endKind)
{
    // An entry is 12 values long and read by position, so the order matters: the frame list fills
    // the first four places, ms stands at index 6, channel at 7 and endKind at 9.
    const V frames = Ints({0, 1, 2, 3, 4, 5, 6, 7});
    return {frames, frames, frames, frames, V::Int(1), V::Int(0), V::Int(ms), V::Int(channel),
            V::Int(0), V::Int(endKind), V::Int(0), V::Int(0)};
}

std::vector<V> FxRecord()
{
    std::vector<V> r{V::Int(1), V::Int(2), V::Int(4), V::Int(0), V::Int(0), V::Int(0), V::Int(0), V::Int(0),
                     V::Int(0), Ints({400, 600}), V::Int(40), V::Int(0), V::Int(0), Ints({-20, -10})};
    // The 14 values above are padded with zeros to a record of 18.
    r.resize(18, V::Int(0));
    return r;
}

// Row 1: a unit with a three-channel anim state (column 400), emitters in slots 1-4 (timed) and
// 5 (trail) casting column 450; row 2: an effect type with sprites "benchfx".
void LoadTypes()
{
    std::vector<std::string> columns(600);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter w(columns);
    std::vector<V> state;
    // The three entries are joined into one flat list of 36 values. Their times are 40, 50 and 60,
    // so the channels do not change frames in step. Only the last gets end kind 1; it is the
    // run-once channel that BM_AnimStateAdvance8000 restarts.
    for (int k = 0; k < 3; ++k) {
        auto e = Entry(k, 40 + 10 * k, k == 2 ? 1 : 0);
        state.insert(state.end(), e.begin(), e.end());
    }
    std::map<int, V> unit{{98, V::Int(3)}, {400, V::List(state)}, {450, V::List(FxRecord())}};
    // The second value gives the four timed emitters 125, 150, 175 and 200, so they do not all
    // fall due together. The last value, 450, names the column with the effect record on this same
    // row.
    for (int slot = 1; slot <= 4; ++slot)
        unit[km::GetEmitterColumn(slot)] =
            V::List({V::Int(0), V::Int(100 + 25 * slot), Ints({-1}), V::Int(0), Ints({4, 4}), V::Int(450)});
    unit[km::GetEmitterColumn(5)] = V::List({V::Int(2), V::Float(12.0f), Ints({-1}), V::Int(0), Ints({2, 2}), V::Int(450)});
    // Row order sets the type numbers: the empty row is 0, the unit 1 and the effect type 2.
    w.addRow("none", {});
    w.addRow("unit", unit);
    w.addRow("fx", {{98, V::Int(6)}, {170, V::String("benchfx")}});
    const std::string file = (std::filesystem::temp_directory_path() / "km-effects-bench.idb").string();
    w.write(file.c_str());
    g_ItemDb.load(file.c_str());
    std::filesystem::remove(file);
    // LoadTypes runs at every benchmark start, but the picture set outlives a single run. The
    // lookup keeps the name from being added twice, and builds the set again after
    // BM_AddOtaoChurnToCap has cleared the resources.
    if (!km::gResGfx.find("benchfx")) {
        auto* set = new CGfxSet();
        for (int i = 0; i < 8; ++i)
            set->set(i, pureGfx_create8Bit(4, 4));
        km::gResGfx.add("benchfx", set, 0);
    }
}

km::_OBJECT* NewUnit(float x, float y)
{
    return km::CreateObject(1, 1, x, y, nullptr, nullptr, 0, 0, 1, km::gObjectList, km::gObjectPool);
}

void Fresh()
{
    km::ResetObjectHooks();
    km::InitObjectStore();
    LoadTypes();
}

void BM_AnimStateAdvance8000(benchmark::State& state)
{
    Fresh();
    std::vector<km::_OBJECT*> units;
    for (int i = 0; i < 8000; ++i) {
        // Units stand 100 to a row, 3 apart, with 16 between the rows; the last one, i = 7999, is
        // at 397, 1314.
        units.push_back(NewUnit(static_cast<float>(100 + i % 100 * 3), static_cast<float>(50 + i / 100 * 16)));
        km::do_animstate_set(false, units.back(), 400);
    }
    // The advance call takes no time argument, so the length of the step is set through the global
    // frame clock.
    g_lFrameTicks = 16;
    for (auto _ : state) {
        for (km::_OBJECT* obj : units) {
            km::do_animstate_advance(obj, false);
            // Keep the run-once channel going.
            if (obj->anims[2].mode == 4)
                obj->anims[2].mode = 0, obj->anims[2].frame = 0;
        }
    }
    state.SetItemsProcessed(state.iterations() * 8000);
    km::InitObjectStore();
}
BENCHMARK(BM_AnimStateAdvance8000)->Unit(benchmark::kMicrosecond);

void BM_EmitProcess1000(benchmark::State& state)
{
    Fresh();
    std::vector<km::_OBJECT*> units;
    for (int i = 0; i < 1000; ++i) {
        units.push_back(NewUnit(static_cast<float>(100 + i % 40 * 20), static_cast<float>(50 + i / 40 * 20)));
        // All five slots of each unit are started, which makes 5,000 running emitters.
        for (int slot = 1; slot <= 5; ++slot)
            km::do_emit_start(km::GetEmitterColumn(slot), units.back(), -1);
    }
    g_lFrameTicks = 16;
    int64_t frames = 0;
    for (auto _ : state) {
        for (km::_OBJECT* obj : units) {
            // The object itself stays put; only its movement line is laid anew, from its position
            // to a point 2 across and 1 down. Each step thus shows the trail emitter the same
            // movement of about 2.24 units.
            obj->lnMove = km::CLine3D(obj->fX, obj->fY, 0, obj->fX + 2.0f, obj->fY + 1.0f, 0);
            km::do_emit_process(obj, 16);
        }
        // The effects go again at once, so the store never fills.
        state.PauseTiming();
        // The clean-up runs after every eighth step. The walk only marks effects, and
        // DeleteDeadObjects removes them afterwards, so no node is freed while the loop still
        // needs its pNext.
        if (++frames % 8 == 0) {
            for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext)
                if (km::IsEffectObject(static_cast<km::_OBJECT*>(n->pObj)))
                    static_cast<km::_OBJECT*>(n->pObj)->bDeleteMark = 1;
            km::DeleteDeadObjects(km::gObjectPool, km::gObjectList);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    km::InitObjectStore();
}
BENCHMARK(BM_EmitProcess1000)->Unit(benchmark::kMicrosecond);

void BM_AddOtaoChurnToCap(benchmark::State& state)
{
    Fresh();
    // Row 1 is the unit row, the one whose column 450 holds the effect record. The global goes
    // back to 0 at the end so that later benchmarks do not inherit it.
    km::gEffectTypeRow = 1;
    int64_t made = 0;
    for (auto _ : state) {
        // The column number 450 goes into the upper 16 bits of the first argument. The loop runs
        // until a call fails or leaves no effect behind, which is how the cap shows.
        while (km::AddOtao(450u << 16, 200, 200, 2) && km::gLastEffect)
            ++made;
        state.PauseTiming();
        // Emptying the store outside the timing lets every iteration fill it from nothing to the
        // cap.
        km::InitObjectStore();
        state.ResumeTiming();
    }
    // made already spans all iterations, so the rate is per effect created.
    state.SetItemsProcessed(made);
    km::gEffectTypeRow = 0;
    km::InitObjectStore();
    km::gResGfx.clear();
}
BENCHMARK(BM_AddOtaoChurnToCap)->Unit(benchmark::kMillisecond);

} // namespace
