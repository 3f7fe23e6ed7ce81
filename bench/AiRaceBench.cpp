// The AI race's shields and plates: request 60 asked of shielded modules and troopers (as every
// shot passing a shield asks it), and one second of game time of 50 repair plates among 4000
// units.
#include "BenchItemDb.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/PartyRecord.h"
#include "units/AiRaceUnits.h"
#include "units/HandlerTable.h"
#include "units/ObjectEvents.h"

#include "support/AiRaceRows.h"

#include <benchmark/benchmark.h>

#include <array>
#include <map>
#include <vector>

namespace {

using km::_OBJECT;
using testsupport::AI_ROW_MODULE;
using testsupport::AI_ROW_PLATE;
using testsupport::AI_ROW_TROOPER;

// Row numbers in the benchmark's own type table. Setup fills these two rows after the shared AI
// race rows, so anything those hold at 15 or 16 is replaced.
constexpr int16_t kUnitRow = 15;
constexpr int16_t kShotRow = 16;

// One byte per pair of nine parties, in rows of nine. Party p's entry for itself is at p * 9 + p,
// so party 2's is byte 20.
std::array<uint8_t, 81> g_relations{};

// Whatever a benchmark adds, such as sector grids or parties in use, must come after this call,
// because it resets the object hooks and blanks every party record.
void Setup()
{
    km::ResetObjectHooks();
    km::CItemDbWriter w(benchdb::Columns());
    // A type is found by its row number, so all 1000 rows are written in order, the unused ones
    // empty. The shared rows index this vector directly and must stay below 1000.
    std::vector<std::map<int, km::ItemDbValue>> rows(1000);
    for (const auto& [row, cells] : testsupport::AiRaceRows())
        rows[static_cast<size_t>(row)] = cells;
    rows[kUnitRow] = {{1, km::ItemDbValue::Int(100)}, {98, km::ItemDbValue::Int(3)}};
    rows[kShotRow] = {{98, km::ItemDbValue::Int(2)}};
    for (size_t i = 0; i < rows.size(); ++i)
        w.addRow("t" + std::to_string(i), rows[i]);
    benchdb::Load(w, "km_ai_race_bench.idb");
    km::InitObjectStore();
    for (PartyRecord& p : g_Parties)
        p = PartyRecord{};
    // Only the diagonal is set; the pair of parties 1 and 2, target and shot in the shield
    // benchmark, stays 0.
    g_relations.fill(0);
    for (int p = 0; p < 9; ++p)
        g_relations[static_cast<size_t>(p * 9 + p)] = 16;
    km::SetPartyRelationTable(9, g_relations.data());
    km::InstallObjectTypeHandlers();
    km::InstallAiRaceUnits();
}

// The new object is used without a check, so the store must still have room for it.
_OBJECT* Make(int16_t row, float x, float y, int16_t party = 1)
{
    _OBJECT* obj = km::CreateObject(party, row, x, y, nullptr, nullptr, km::kFromType, km::kFromType,
                                    km::kFromType, km::gObjectList, km::gObjectPool);
    obj->sState = 2;
    return obj;
}

// 500 modules and 500 troopers with their shields up, each asked about a hostile shot that flies
// across it (every other one) or past it.
void BM_ShieldRequest60On1000ShieldedObjects(benchmark::State& state)
{
    Setup();
    // Pairs are prepared beforehand so that the timed loop makes nothing but the request calls.
    struct Asked
    {
        _OBJECT* shielded;
        _OBJECT* shot;
        km::RequestRoutine routine;
    };
    std::vector<Asked> asked;
    for (int i = 0; i < 1000; ++i) {
        const bool module = i % 2 == 0;
        const float x = 200.0f + static_cast<float>((i % 40) * 150),
                    y = 200.0f + static_cast<float>((i / 40) * 150);
        _OBJECT* s = Make(module ? AI_ROW_MODULE : AI_ROW_TROOPER, x, y);
        // Both kinds of shield are raised on every object, whichever of the two it is; each
        // comment names the kind that its line serves.
        s->sCnt[1] = 1; // module: shield up
        s->sCnt[2] = 3;
        s->lAttrs3 |= km::ATTR3_IN_SHARED_SECTORS; // trooper: shield up
        _OBJECT* shot = Make(kShotRow, x, y, 2);
        // i % 2 already picks module or trooper, so i / 2 picks the path. Objects 0 and 1 are
        // crossed, 2 and 3 are passed, which gives 250 crossed and 250 passed of each kind.
        const float offset = (i / 2) % 2 == 0 ? 0.0f : 120.0f; // across, or past the shield's reach
        // The y ends are stored doubled: for i = 0, y is 200 and the line runs from 800 to 300 at
        // x = 200.
        shot->lnMove =
            km::CLine3D(x + offset, 2.0f * (y + 200.0f), 0.0f, x + offset, 2.0f * (y - 50.0f), 0.0f);
        asked.push_back({s, shot, module ? &km::reqAiModule : &km::reqAiTrooper});
    }
    int64_t stopped = 0;
    for (auto _ : state)
        for (const Asked& a : asked) {
            const int32_t answer = a.routine(a.shielded, a.shot, km::REQ_SHOT_BLOCKED, 0).asInt();
            stopped += answer;
            benchmark::DoNotOptimize(answer);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(asked.size()));
    // The sum covers all iterations, so dividing by them gives the total of the answers in one
    // pass over the 1000 objects.
    state.counters["stopped"] = static_cast<double>(stopped) / static_cast<double>(state.iterations());
    km::InitObjectStore();
    km::ForgetHandlerRoutines();
    km::SetPartyRelationTable(0, nullptr);
}
BENCHMARK(BM_ShieldRequest60On1000ShieldedObjects)->Unit(benchmark::kMicrosecond);

// One second of game time: each of 50 plates heals once among 4000 units of two parties.
void BM_PlateSecondOf50PlatesAmong4000Units(benchmark::State& state)
{
    Setup();
    // The grids must be in place before the units are made, so that creation can file them there.
    km::InstallSectorGrids();
    km::CreateGlobalSectorGrids(8192, 8192);
    g_Parties[1].bInUse = g_Parties[2].bInUse = true;
    for (int i = 0; i < 4000; ++i) {
        // 97 and 61 share no factor with 8000, so no two units have the same x or the same y, and
        // all stay between 64 and 8063, inside the 8192 map.
        const float x = 64.0f + static_cast<float>((i * 97) % 8000);
        const float y = 64.0f + static_cast<float>((i * 61) % 8000);
        _OBJECT* u = Make(kUnitRow, x, y, static_cast<int16_t>(1 + i % 2));
        u->usMaxEnergy = 100;
        u->usEnergy = 50;
    }
    std::vector<_OBJECT*> plates;
    // x moves on with every plate, y after every ten: plate 23 stands at x = 200 + 3450 = 3650 and
    // y = 200 + 3000 = 3200.
    for (int i = 0; i < 50; ++i)
        plates.push_back(Make(AI_ROW_PLATE, 200.0f + 150.0f * static_cast<float>(i % 50),
                              200.0f + 1500.0f * static_cast<float>(i / 10)));
    // The timer event is handed straight to the plate's handler, so no game clock has to run.
    for (auto _ : state)
        for (_OBJECT* p : plates)
            km::evtAiPlate(p, km::EVENT_TIMER_0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(plates.size()));
    km::InitObjectStore();
    km::DestroyGlobalSectorGrids();
    km::ForgetHandlerRoutines();
    km::SetPartyRelationTable(0, nullptr);
}
BENCHMARK(BM_PlateSecondOf50PlatesAmong4000Units)->Unit(benchmark::kMicrosecond);

} // namespace
