// Command lists per tick: the command step of 8,000 units walking ten-node lists, building a
// 200-member command group one member at a time, and freeing a list of 1,000 nodes.
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdProcess.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kUnits = 8000;
constexpr int16_t kUnitRow = 1;

void LoadUnitType()
{
    using V = km::ItemDbValue;
    // The rows address columns by index, so the table needs at least 99 columns to reach column
    // 98; the names only have to exist.
    std::vector<std::string> columns(600);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter writer(columns);
    // The empty row takes index 0, which puts the unit at kUnitRow.
    writer.addRow("none", {});
    writer.addRow("unit", {{1, V::Int(100)}, {98, V::Int(3)}});
    const std::string path = (std::filesystem::temp_directory_path() / "km_command_bench.idb").string();
    writer.write(path.c_str());
    g_ItemDb.load(path.c_str());
}

km::_OBJECT* NewUnit(float x, float y)
{
    return km::CreateObject(1, kUnitRow, x, y, nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType,
                            km::gObjectList, km::gObjectPool);
}

void FreshStore()
{
    // The benchmark library may call a benchmark function several times while it looks for an
    // iteration count. The type table is therefore written and loaded once per process, while the
    // object store starts empty on every call.
    static bool loaded = false;
    if (!loaded)
        LoadUnitType(), loaded = true;
    km::InitObjectStore();
}

// Ten nodes: a move to where the unit stands, a path wait, a timed wait, a range test with a
// conditional jump, four plain steps and a jump back to the head.
void GiveLoop(km::_OBJECT* u)
{
    using namespace km;
    const int16_t kinds[] = {GROUPCMD_GO,       GROUPCMD_WAITFORPATHCOMPLETE, GROUPCMD_WAIT,     GROUPCMD_ISINRANGE,
                             GROUPCMD_JMP_ONSTATE, GROUPCMD_CONTINUE,          GROUPCMD_CONTINUE, GROUPCMD_CONTINUE,
                             GROUPCMD_CONTINUE, GROUPCMD_JMP};
    for (int16_t kind : kinds) {
        // The node is added first, then filled in, and only then committed, so the commit at the
        // end of the pass sees its final values.
        CCmdNode* n = CGroupCmdUtils::addPosCmd(kind, 0, 0, u, CMDNODE_MAIN);
        // Every node's destination is the unit's own position, cut to whole units, in place of the
        // 0, 0 passed above. The move therefore has no distance to cover.
        n->lDestX = static_cast<int32_t>(u->fX);
        n->lDestY = static_cast<int32_t>(u->fY);
        if (kind == GROUPCMD_WAITFORPATHCOMPLETE)
            n->lCmdFlags |= CMDNODE_LASTING;
        if (kind == GROUPCMD_JMP_ONSTATE)
            n->sParamA = 2, n->sParamB = 1;
        // The jump counts nodes from its own place: it is node 9 from 0, and 9 - 9 = 0 is the
        // head. Adding or removing a kind in the table above changes this number.
        if (kind == GROUPCMD_JMP)
            n->sParamA = -9;
        CGroupCmdUtils::commitCmd(u);
    }
}

void BM_CommandStep8000Units(benchmark::State& state)
{
    FreshStore();
    std::vector<km::_OBJECT*> units;
    for (int i = 0; i < kUnits; ++i) {
        km::_OBJECT* u = NewUnit(static_cast<float>(16 + (i % 100) * 16), static_cast<float>(16 + (i / 100) * 16));
        GiveLoop(u);
        units.push_back(u);
    }
    int64_t nodes = 0;
    for (auto _ : state) {
        for (km::_OBJECT* u : units) {
            // The step count is set again before each call, so every unit has one step pending in
            // every pass, whatever the previous pass left.
            u->sPendingCmdSteps = 1;
            km::do_cmd_process(u);
        }
        nodes += kUnits;
    }
    state.counters["units"] = kUnits;
    km::InitObjectStore();
}
BENCHMARK(BM_CommandStep8000Units)->Unit(benchmark::kMicrosecond);

void BM_AppendCmdGroup200Members(benchmark::State& state)
{
    FreshStore();
    std::vector<km::_OBJECT*> units;
    for (int i = 0; i < 200; ++i)
        units.push_back(NewUnit(static_cast<float>(100 + i), 100.0f));
    // The leader has a committed move before anyone joins, so the members are appended to a group
    // whose leader already has a command list.
    km::CGroupCmdUtils::addPosCmd(km::GROUPCMD_GO, 0, 0, units[0], km::CMDNODE_MAIN);
    km::CGroupCmdUtils::commitCmd(units[0]);
    for (auto _ : state) {
        // The leader is units[0], so 199 appends make the group of 200.
        for (size_t i = 1; i < units.size(); ++i)
            km::AppendCmdGroup(units[i], units[0], true, false, false);
        state.PauseTiming();
        // All but the leader leave again outside the timing. Otherwise the next iteration would
        // append units that are members already.
        for (size_t i = 1; i < units.size(); ++i)
            km::ReleaseFromCmdGroup(units[i]);
        state.ResumeTiming();
    }
    km::InitObjectStore();
}
BENCHMARK(BM_AppendCmdGroup200Members)->Unit(benchmark::kMicrosecond);

void BM_FreeCmdList1000Nodes(benchmark::State& state)
{
    FreshStore();
    km::_OBJECT* u = NewUnit(100.0f, 100.0f);
    for (auto _ : state) {
        state.PauseTiming();
        // The list is built with the clock stopped, 500 moves and 500 waits in turn. FreeCmdList
        // is the only timed call and leaves the unit without nodes, so each iteration builds its
        // 1,000 from nothing.
        for (int i = 0; i < 1000; ++i)
            km::CGroupCmdUtils::addPosCmd(i % 2 ? km::GROUPCMD_WAIT : km::GROUPCMD_GO, i, i, u, 0);
        state.ResumeTiming();
        km::FreeCmdList(u);
    }
    km::InitObjectStore();
}
BENCHMARK(BM_FreeCmdList1000Nodes)->Unit(benchmark::kMicrosecond);

} // namespace
