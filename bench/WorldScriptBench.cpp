// Level and AI script functions through the script library: every opsid getter over a full ops
// table, a squad of 20 spawned in formation, squads thinned out, and the squad queries and detach
// that AI scripts call every frame.
#include "BenchItemDb.h"
#include "gamescript/GameScriptContext.h"
#include "kmgen_lib/ObjectList.h"
#include "map/LevelObjects.h"
#include "objects/commands/CmdGroups.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "zaririvo_lib/ScriptServices.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Times script-driven work on placements and squads, together with one direct table lookup. A
// fixture writes and loads a small type table with a plain unit and a commander row, resets the
// object store and silences script output; its destructor clears the global state again. The
// script benchmarks compile their source outside the timed section and then execute it against the
// global ops table or object store. Runs that change the store rebuild or empty it while the clock
// is paused.
constexpr int16_t ROW_UNIT = 1;
constexpr int16_t ROW_COMMANDER = 2;

// Must be constructed before any unit or placement is made, because its constructor resets the
// object store, and must live until the last script run, because its destructor empties the store
// and the ops table.
struct World
{
    World()
    {
        km::CItemDbWriter writer(benchdb::Columns());
        // Rows are added by position, so the index serves as the type number; rows not filled in
        // below stay empty but keep the numbering up to 524.
        std::vector<std::map<int, km::ItemDbValue>> rows(525);
        rows[ROW_UNIT] = {{1, km::ItemDbValue::Int(100)}, {9, km::ItemDbValue::List({km::ItemDbValue::Int(4), km::ItemDbValue::Int(-8)})},
                          {26, km::ItemDbValue::Int(40)}, {31, km::ItemDbValue::Int(1)}, {98, km::ItemDbValue::Int(3)}};
        rows[ROW_COMMANDER] = {{1, km::ItemDbValue::Int(100)}, {98, km::ItemDbValue::Int(3)}, {102, km::ItemDbValue::Int(1)}};
        for (size_t i = 0; i < rows.size(); ++i)
            writer.addRow("t" + std::to_string(i), rows[i]);
        // A constructor cannot return the result of the load, so it is kept here and each script
        // benchmark tests it before executing anything.
        ok = benchdb::Load(writer, "worldscriptbench.idb");
        km::ResetObjectHooks();
        km::InitObjectStore();
        SetScriptOutputSink([](const char*) {});
    }
    ~World()
    {
        SetScriptOutputSink({});
        km::InitObjectStore();
        // The ops table is global and two of the benchmarks fill it; clearing it keeps their
        // placements out of the next one.
        km::ClearLevelObjects(&km::gOpsTable);
    }
    bool ok = false;
};

// Creates a unit of party 1 that takes its routines and remaining settings from its type row, so
// the fixture must have loaded the data base first.
km::_OBJECT* NewUnit(int16_t row, float x, float y)
{
    return km::CreateObject(1, row, x, y, km::UseTypeRoutine, km::UseTypeRoutine, km::kFromType, km::kFromType,
                            km::kFromType, km::gObjectList, km::gObjectPool);
}

// Compiles the source once; every iteration runs it whole.
bool Compile(CGameScriptContext& context, const std::string& source)
{
    context.clearScript();
    context.addCodepart("bench.script", source.c_str());
    return context.compile();
}

// The eleven opsid getters on every 16th record of a full table of 2048 placements (128 x 11
// lookups a run).
void BM_OpsIdGettersOnAFullTable(benchmark::State& state)
{
    World world;
    km::gOpsTable.sCount = km::kMaxOpsRecords;
    for (int32_t i = 0; i < km::kMaxOpsRecords; ++i) {
        km::_OPSRECORD& r = km::gOpsTable.records[i];
        r.sGroup = ROW_UNIT;
        r.sOpsId = static_cast<int16_t>(100 + i);
        // Parents form a binary tree over the records: record 5 (id 105) has parent id 102, and
        // record 0 has none. As i / 2 is below i for positive i, no record is its own ancestor.
        r.sParent = static_cast<int16_t>(i > 0 ? 100 + i / 2 : 0);
        r.usDirection = static_cast<uint16_t>(0x8000 | (i & 0x7fff));
    }
    CGameScriptContext context;
    // The loop bound is written out in the text and must match the table size set above. Most
    // getters take an id, from 100 to 2132 here, while getAt takes the plain index i.
    const std::string source = "int i;\nint id;\nint s;\nfor (i = 0, i < 2048, i = i + 16) {\nid = 100 + i;\n"
                               "s = s + opsid::getGroup(id) + opsid::getParty(id) + opsid::getPosX(id) +"
                               " opsid::getPosY(id) + opsid::getValue(id) + opsid::getDirection(id) +"
                               " opsid::getNPAngle(id) + opsid::getParentOpsId(id) + opsid::getParent(id) +"
                               " opsid::getAt(i) + opsid::getCount();\n}\n";
    if (!world.ok || !Compile(context, source)) {
        state.SkipWithError("the script did not compile");
        return;
    }
    for (auto _ : state)
        context.execute(nullptr);
    state.SetItemsProcessed(state.iterations() * 128 * 11);
}
BENCHMARK(BM_OpsIdGettersOnAFullTable)->Unit(benchmark::kMicrosecond);

// One opsid lookup on the full table, without the script library around it.
void BM_OpsIdLookup(benchmark::State& state)
{
    World world;
    km::gOpsTable.sCount = km::kMaxOpsRecords;
    for (int32_t i = 0; i < km::kMaxOpsRecords; ++i)
        km::gOpsTable.records[i].sOpsId = static_cast<int16_t>(100 + i);
    int32_t id = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(km::FindOpsIndex(km::gOpsTable, 100 + id));
        // 613 is odd and so shares no factor with 2048: the steps 0, 613, 1226, 1839, 404 and so
        // on reach each record once before repeating, and neighbouring records are not asked for
        // in a row. The mask works only for a table of 2048.
        id = (id + 613) & 2047;
    }
}
BENCHMARK(BM_OpsIdLookup);

// game::addObject of a squad of 20 that keeps a formation; the squad is freed between runs.
void BM_AddObjectSquadOf20(benchmark::State& state)
{
    World world;
    CGameScriptContext context;
    if (!world.ok || !Compile(context, "game::addObject(1, 1, 1000, 1000, 1, 20);\n")) {
        state.SkipWithError("the script did not compile");
        return;
    }
    for (auto _ : state) {
        context.execute(nullptr);
        state.PauseTiming();
        // Without this the squads of earlier runs would pile up in the store, and later runs would
        // measure a fuller one.
        km::InitObjectStore();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddObjectSquadOf20)->Unit(benchmark::kMicrosecond);

// parties::decimateSquads(1, 0.5) over 8,000 objects in 400 squads of 20 (each with a commander).
void BM_DecimateSquads(benchmark::State& state)
{
    World world;
    CGameScriptContext context;
    if (!world.ok || !Compile(context, "parties::decimateSquads(1, 0.5);\n")) {
        state.SkipWithError("the script did not compile");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The previous run thinned the squads out, so the store is emptied and refilled to start
        // each run from the same 8,000 objects.
        km::InitObjectStore();
        for (int s = 0; s < 400; ++s) {
            // The squads stand on a grid of 20 by 20 with a spacing of 200: squad 45 goes to x =
            // 100 + 5 * 200 = 1100 and y = 100 + 2 * 200 = 500.
            km::_OBJECT* first = NewUnit(ROW_COMMANDER, static_cast<float>(100 + (s % 20) * 200),
                                         static_cast<float>(100 + (s / 20) * 200));
            // The commander created above is the first member, so 19 plain units complete the
            // squad.
            for (int m = 1; m < 20; ++m)
                km::AppendCmdGroup(NewUnit(ROW_UNIT, first->fX + static_cast<float>(m), first->fY), first, true, true,
                                   true);
        }
        state.ResumeTiming();
        context.execute(nullptr);
    }
}
// The count is fixed because the untimed rebuilding would otherwise be repeated as often as the
// short timed part asks for.
BENCHMARK(BM_DecimateSquads)->Unit(benchmark::kMicrosecond)->Iterations(5);

// The AI's per-frame squad queries (cmdGroupIsFighting, GetCenter, IsMoving, GetEnergy) on 100
// squads of 20: 400 queries a run.
void BM_SquadQueries(benchmark::State& state)
{
    World world;
    // The script grows in three parts, one piece per squad: a global array for it, a set-up line
    // that fills the array, and a line with its four queries. The closing braces are added when
    // the parts are joined for compiling.
    std::string globals = "array.object one;\nint s;\n";
    std::string setup = "function setup()\n{\n";
    std::string queries = "function queries()\n{\n";
    for (int q = 0; q < 100; ++q) {
        km::_OBJECT* first =
            NewUnit(ROW_UNIT, static_cast<float>(100 + (q % 10) * 300), static_cast<float>(100 + (q / 10) * 300));
        for (int m = 1; m < 20; ++m)
            km::AppendCmdGroup(NewUnit(ROW_UNIT, first->fX + static_cast<float>(m), first->fY), first, true, true, true);
        const std::string name = "q" + std::to_string(q);
        globals += "array.object " + name + ";\n";
        // The squad is found by the object number of its first unit, which is written into the
        // text as a literal; the units must therefore exist before the script is built and stay
        // alive while it runs.
        setup += "one.getGlobalObject(" + std::to_string(first->sObjNr) + ");\n" + name + ".append(one);\n";
        queries += "s = s + " + name + ".cmdGroupIsFighting() + " + name + ".cmdGroupGetCenter() + " + name +
                   ".cmdGroupIsMoving() + " + name + ".cmdGroupGetEnergy();\n";
    }
    CGameScriptContext context;
    // The set-up function runs once here, untimed, and only after a successful compile; the global
    // arrays it fills are what the timed query function reads.
    if (!world.ok || !Compile(context, globals + setup + "}\n" + queries + "}\n") || context.execute("setup") != 0) {
        state.SkipWithError("the script did not compile");
        return;
    }
    for (auto _ : state)
        context.execute("queries");
    state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_SquadQueries)->Unit(benchmark::kMicrosecond);

// cmdGroupDetachSquad(5, x, y) on a squad of 20; the squad is made again between runs.
void BM_DetachFiveOfTwenty(benchmark::State& state)
{
    World world;
    CGameScriptContext context;
    for (auto _ : state) {
        state.PauseTiming();
        km::InitObjectStore();
        // The squad stands in a row from x = 500 to 690, 10 apart, so the point (620, 500) given
        // to the script is where the thirteenth unit stands.
        km::_OBJECT* first = NewUnit(ROW_UNIT, 500.0f, 500.0f);
        for (int m = 1; m < 20; ++m)
            km::AppendCmdGroup(NewUnit(ROW_UNIT, 500.0f + 10.0f * static_cast<float>(m), 500.0f), first, true, true,
                               true);
        // The source contains the first unit's object number, so it is compiled again for each new
        // squad, outside the timed part.
        const bool ready = Compile(context, "array.object one;\none.getGlobalObject(" + std::to_string(first->sObjNr) +
                                                ");\none.cmdGroupDetachSquad(5, 620, 500);\n");
        state.ResumeTiming();
        if (!world.ok || !ready) {
            state.SkipWithError("the script did not compile");
            return;
        }
        context.execute(nullptr);
    }
}
BENCHMARK(BM_DetachFiveOfTwenty)->Unit(benchmark::kMicrosecond);

} // namespace
