// The host checking one package of 200 target requests from a client: each names its object by
// number and uid and is taken only for an object the sending player may order (150 of the
// player's units, 50 of another party's, which are refused with their network-log line).
#include "BenchItemDb.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetExecute.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/commands/CmdGroups.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "services/NetMsgIds.h"
#include "units/HostRequests.h"
#include "support/ByteBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int16_t kUnitRow = 1;
constexpr int16_t kPlayer = 2;
// Appears twice and must match: as the socket in the player's record and as the connection handed
// to net_process. That is how the package is attributed to player 2.
constexpr int32_t kConnection = 11;
constexpr int32_t kOwnUnits = 150;
constexpr int32_t kOtherUnits = 50;

// A host in a running game: what the requests record goes nowhere.
struct HostServices : km::NetServices
{
    bool isNetworkGame() const override { return true; }
    void writeShort(int16_t) override {}
    void writeLong(int32_t) override {}
    void writeByte(uint8_t) override {}
    void writeFloat(float) override {}
    bool isPlayerActive(int32_t) const override { return true; }
    bool isHost() const override { return true; }
};

// The builder takes the derived struct as its template argument, so chained calls like
// p.i16(...).i32(...) can keep returning Bytes.
struct Bytes : testsupport::ByteBuilder<Bytes>
{
};

// Sets up the host, one connected player and the 200 units. If the data base can't be loaded or a
// unit can't be created it returns an empty vector, which the caller tests. The services object is
// registered by address, so it must outlive its use.
std::vector<km::_OBJECT*> MakeWorld(HostServices& services)
{
    std::vector<km::_OBJECT*> units;
    km::CItemDbWriter writer(benchdb::Columns());
    writer.addRow("unit", {{98, km::ItemDbValue::Int(3)}, {1, km::ItemDbValue::Int(500)}});
    if (!benchdb::Load(writer, "host_request_bench.idb"))
        return units;
    km::SetNetServices(&services);
    gIsHost = true;
    // Starts from a blank record so no field survives from earlier use; then the slot is marked
    // used and tied to the connection and to party 1.
    gPlayers[kPlayer] = PlayerRecord{};
    gPlayers[kPlayer].bUsed = 1;
    gPlayers[kPlayer].lSocket = kConnection;
    gPlayers[kPlayer].sParty = 1;
    // Clears the handler table first, so only the host's request handlers are installed when the
    // package runs.
    net_clearHandlers();
    km::InstallHostRequests();
    km::InitObjectStore();
    for (int32_t i = 0; i < kOwnUnits + kOtherUnits; ++i) {
        // Units 0 to 149 belong to the sending player's party 1 and units 150 to 199 to party 3.
        // The check after the loop relies on this order, own units first.
        const int16_t party = i < kOwnUnits ? 1 : 3;
        km::_OBJECT* obj = km::CreateObject(party, kUnitRow, 100.0f + static_cast<float>(i), 200.0f, nullptr, nullptr,
                                            km::kFromType, km::kFromType, km::kFromType, km::gObjectList,
                                            km::gObjectPool);
        if (!obj)
            return {};
        obj->sLockParty = -1;
        units.push_back(obj);
    }
    return units;
}

// The requests a client's attack and ground-target clicks send, round robin over the units.
std::vector<uint8_t> RequestPackage(const std::vector<km::_OBJECT*>& units)
{
    Bytes p;
    p.i16(NETMSG_PACKAGEBEGIN).i32(0);
    for (size_t i = 0; i < units.size(); ++i) {
        const km::_OBJECT* obj = units[i];
        // The target is seven units further on, wrapping at the end: unit 193 gets unit 0. With
        // 200 units no unit is ever its own target. Only the preferred-target request uses it.
        const km::_OBJECT* target = units[(i + 7) % units.size()];
        // Of the 200 units 67 send a ground target, 67 a preferred target and 66 a target group.
        // All three records start with message id, object number and uid; only what follows
        // differs, and the handler expects exactly these widths in this order.
        switch (i % 3) {
        case 0:
            p.i16(NETMSG_SETGROUNDTARGET).i16(obj->sObjNr).i32(static_cast<int32_t>(obj->uid));
            p.i16(1400).i16(900).i16(256);
            break;
        case 1:
            p.i16(NETMSG_SETPREFERREDTARGET).i16(obj->sObjNr).i32(static_cast<int32_t>(obj->uid));
            p.i16(target->sObjNr).i32(static_cast<int32_t>(target->uid));
            break;
        default:
            p.i16(NETMSG_SETPREFERREDTARGETGROUP).i16(obj->sObjNr).i32(static_cast<int32_t>(obj->uid)).i16(kUnitRow);
            break;
        }
    }
    p.i16(NETMSG_PACKAGEEND);
    return p.bytes;
}

void BM_HostChecksTwoHundredRequests(benchmark::State& state)
{
    HostServices services;
    const std::vector<km::_OBJECT*> units = MakeWorld(services);
    if (units.empty()) {
        state.SkipWithError("the item data base or the units could not be made");
        return;
    }
    const std::vector<uint8_t> package = RequestPackage(units);
    // The same bytes are processed in every iteration; only parsing, checking and applying them is
    // timed, not building the package. A result other than 1 ends the run.
    for (auto _ : state)
        if (net_process(package.data(), static_cast<int32_t>(package.size()), kConnection) != 1) {
            state.SkipWithError("the package did not run");
            break;
        }
    // Proves that the run measured what it claims: the first unit, of the player's party, must
    // have got a command group, and the last, of party 3, must have none. It stands after the loop
    // so it costs no measured time.
    if (!units.front()->cmdGroupMembership.pCmdGroup || units.back()->cmdGroupMembership.pCmdGroup)
        state.SkipWithError("the player's requests were not taken or another party's were");
    // One request per unit, so 200 items per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(units.size()));
    // Undoes what MakeWorld put into the globals; the services pointer in particular has to go
    // before the local object it refers to does.
    net_clearHandlers();
    gPlayers[kPlayer] = PlayerRecord{};
    gIsHost = false;
    km::SetNetServices(nullptr);
}
BENCHMARK(BM_HostChecksTwoHundredRequests)->Unit(benchmark::kMicrosecond);

} // namespace
