// Group command lists and formations: committing 1,000 nodes to a 100-member group on the host with
// its messages, offset walks by labels and main commands across a 1,000-node list, and the slots
// and offsets of 256 members of a winged formation.
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/Formation.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"

#include "BenchItemDb.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int16_t kUnitRow = 1;
constexpr int kNodes = 1000;

// A host that keeps a count of the bytes its messages take.
class HostSink : public km::NetServices
{
public:
    // Grows by the size of each value written and is never reset, so it covers all iterations of a
    // run.
    int64_t bytes = 0;
    bool isNetworkGame() const override { return true; }
    void writeShort(int16_t) override { bytes += 2; }
    void writeLong(int32_t) override { bytes += 4; }
    void writeByte(uint8_t) override { bytes += 1; }
    void writeFloat(float) override { bytes += 4; }
    bool isPlayerActive(int32_t) const override { return false; }
    bool isHost() const override { return true; }
};

// The type table is loaded only on the first call, while the object store is emptied on every
// call. Pointers to objects from an earlier benchmark are therefore dead after it.
void FreshStore()
{
    static bool loaded = false;
    if (!loaded) {
        using V = km::ItemDbValue;
        km::CItemDbWriter writer(benchdb::Columns());
        // The empty row takes number 0, so that the unit lands on kUnitRow.
        writer.addRow("none", {});
        writer.addRow("unit", {{1, V::Int(100)}, {98, V::Int(3)}});
        benchdb::Load(writer, "km_cmdlist_bench.idb");
        loaded = true;
    }
    km::InitObjectStore();
}

// Makes n units of party 1 in rows of ten, 16 apart, and joins them into one command group.
// Membership has two sides, the list's entry and the object's pointer to the list, and both are
// set here.
std::vector<km::_OBJECT*> Group(int n)
{
    std::vector<km::_OBJECT*> out;
    km::CObjectList* list = km::CObjectList::create(km::kMainObjects, km::CObjectList::FreeWhenEmpty);
    for (int i = 0; i < n; ++i) {
        km::_OBJECT* o = km::CreateObject(1, kUnitRow, 16.0f * static_cast<float>(i % 10), 16.0f * static_cast<float>(i / 10),
                                          nullptr, nullptr, km::kFromType, km::kFromType, km::kFromType,
                                          km::gObjectList, km::gObjectPool);
        list->insert(o);
        o->cmdGroupMembership.pCmdGroupList = list;
        out.push_back(o);
    }
    return out;
}

void BM_Commit1000NodesTo100MembersOnTheHost(benchmark::State& state)
{
    FreshStore();
    HostSink host;
    // The sink is a local object, so it has to be taken out again before the function returns.
    km::SetNetServices(&host);
    const std::vector<km::_OBJECT*> members = Group(100);
    for (auto _ : state) {
        for (int i = 0; i < kNodes; ++i) {
            // Commands are added and committed through the first member, which stands for the
            // whole group.
            km::CCmdNode* node = km::CGroupCmdUtils::addPosCmd(km::GROUPCMD_GO, i, i, members[0],
                                                               km::CMDNODE_MAIN | km::CMDNODE_ORDERSTART);
            // The destination is filled in before the commit, so the node is complete when it is
            // committed.
            node->lDestX = i;
            km::CGroupCmdUtils::commitCmd(members[0]);
        }
        state.PauseTiming();
        // Empties the list off the clock, so every iteration starts without nodes and grows to
        // 1,000 again.
        km::FreeCmdList(members[0]);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
    state.counters["bytes/node"] =
        static_cast<double>(host.bytes) / static_cast<double>(state.iterations() * kNodes);
    km::SetNetServices(nullptr);
    km::InitObjectStore();
}
BENCHMARK(BM_Commit1000NodesTo100MembersOnTheHost)->Unit(benchmark::kMicrosecond);

// Every tenth node a main command, every twentieth a label; each walk crosses the whole list.
void BM_OffsetWalksAcross1000Nodes(benchmark::State& state)
{
    FreshStore();
    km::_OBJECT* u = Group(1)[0];
    std::vector<km::CCmdNode*> nodes;
    // Every label is also a main command, since a multiple of 20 is a multiple of 10: 50 labels
    // and 100 main commands in all.
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back(km::CGroupCmdUtils::addPosCmd(km::GROUPCMD_CONTINUE, 0, 0, u,
                                                      (i % 10 == 0 ? km::CMDNODE_MAIN : 0) |
                                                          (i % 20 == 0 ? km::CMDNODE_LABEL : 0)));
    // Kind 1 walks by labels, kind 2 by main commands. n is the number of such nodes in the list,
    // 1000 / 20 = 50 or 1000 / 10 = 100, so the walk is long enough to cross it from either end.
    const int32_t kind = static_cast<int32_t>(state.range(0));
    const int16_t n = kind == 1 ? kNodes / 20 : kNodes / 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(km::CGroupCmdUtils::getOfsCmd(kind, nodes.front(), n));
        benchmark::DoNotOptimize(km::CGroupCmdUtils::getOfsCmd(kind, nodes.back(), static_cast<int16_t>(-n)));
    }
    // Each iteration makes two walks, one forward from the first node and one back from the last.
    state.SetItemsProcessed(state.iterations() * 2);
    km::InitObjectStore();
}
BENCHMARK(BM_OffsetWalksAcross1000Nodes)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// 256 members of a kind-2 formation (wings in front and behind) of width 16, facing 30 degrees.
void BM_FormationSlots256Members(benchmark::State& state)
{
    // One formation object serves all members: each call overwrites the slot and offset of the
    // member before, so a result must be used before the next member is asked for.
    km::CFormation f;
    f.sKind = 2;
    f.sUnits = 256;
    f.setWidth(16);
    for (auto _ : state)
        for (int16_t i = 0; i < 256; ++i) {
            // Must run first, as it leaves the member's slot in sSlotX and sSlotY, which the next
            // call takes as arguments to work out lOffsetX and lOffsetY.
            km::CFormation::sf_getSlot(&f, i);
            km::CFormation::sf_getSlotOffset(30, &f, f.sSlotX, f.sSlotY, 48);
            // Taking the sum keeps both offsets in use, so neither calculation can be dropped.
            benchmark::DoNotOptimize(f.lOffsetX + f.lOffsetY);
        }
    state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_FormationSlots256Members)->Unit(benchmark::kMicrosecond);

} // namespace
