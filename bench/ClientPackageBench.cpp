// A client executing one full package of the host's state messages: 16 KB of updates of 400
// objects (energy, attributes, directions, positions and wanted speeds) through the real receivers.
#include "BenchItemDb.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/NetServices.h"
#include "net/NetExecute.h"
#include "net/NetObjects.h"
#include "net/Session.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "services/NetMsgIds.h"
#include "units/WorldReceivers.h"
#include "support/ByteBuilder.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int16_t kUnitRow = 1;
constexpr int32_t kObjects = 400;
constexpr size_t kPackageBytes = 16000;

// A client in a running game: the object model records nothing.
struct ClientServices : km::NetServices
{
    bool isNetworkGame() const override { return true; }
    void writeShort(int16_t) override {}
    void writeLong(int32_t) override {}
    void writeByte(uint8_t) override {}
    void writeFloat(float) override {}
    bool isPlayerActive(int32_t) const override { return false; }
    bool isClient() const override { return true; }
};

struct Bytes : testsupport::ByteBuilder<Bytes>
{
};

// The objects the host announced, each mapped to a client object.
bool MakeWorld(ClientServices& services)
{
    km::CItemDbWriter writer(benchdb::Columns());
    writer.addRow("unit", {{98, km::ItemDbValue::Int(3)}, {1, km::ItemDbValue::Int(500)}});
    if (!benchdb::Load(writer, "client_package_bench.idb"))
        return false;
    km::SetNetServices(&services);
    // The package walk goes on past a message only on a client in a session.
    gIsClient = true;
    net_installExecution();
    km::InstallWorldReceivers();
    km::InitObjectStore();
    net_resetClientObjNrs();
    for (int16_t host = 0; host < kObjects; ++host) {
        km::_OBJECT* obj =
            km::CreateObject(1, kUnitRow, 100.0f + host, 200.0f, nullptr, nullptr, km::kFromType,
                             km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);
        if (!obj)
            return false;
        obj->sHostObjNr = host;
        net_mapClientObject(host, obj->sObjNr);
    }
    return true;
}

// Update groups of the objects round robin until the package holds 16 KB.
std::vector<uint8_t> StatePackage(int64_t& messages)
{
    Bytes p;
    p.i16(NETMSG_PACKAGEBEGIN).i32(0);
    for (int16_t host = 0; p.bytes.size() + 60 < kPackageBytes;
         host = static_cast<int16_t>((host + 1) % kObjects)) {
        p.i16(NETMSG_HOSTOBJUPDATE).i16(host);
        p.i16(NETMSG_SETENERGY).i16(400 + host % 50);
        p.i16(NETMSG_SETATTRS3).i32(0x20);
        p.i16(NETMSG_SETDIRECTIONS).i16(3 * 256 + 5);
        p.i16(NETMSG_SETOPERATINGMODE).i16(1);
        p.i16(NETMSG_SETPOSITION).f32(300.0f + host).f32(400.0f);
        p.i16(NETMSG_SETNORMALSPEEDWANTED).f32(80.0f);
        messages += 7;
    }
    p.i16(NETMSG_PACKAGEEND);
    return p.bytes;
}

void BM_ClientExecutesStatePackage(benchmark::State& state)
{
    ClientServices services;
    if (!MakeWorld(services)) {
        state.SkipWithError("the item data base or the objects could not be made");
        return;
    }
    int64_t messages = 0;
    const std::vector<uint8_t> package = StatePackage(messages);
    for (auto _ : state) {
        // The movement queues take 8 entries; empty them as the world tick would.
        state.PauseTiming();
        for (int16_t host = 0; host < kObjects; ++host)
            km::MainObject(gClientObjNrs[host])->movQueue.clear();
        state.ResumeTiming();
        if (net_process(package.data(), static_cast<int32_t>(package.size()), 1) != 1) {
            state.SkipWithError("the package did not run");
            break;
        }
    }
    if (km::MainObject(gClientObjNrs[kObjects - 1])->usEnergy != 400 + (kObjects - 1) % 50 ||
        messages < 7 * kObjects)
        state.SkipWithError("the last object was not updated");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * messages);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(package.size()));
    net_resetClientObjNrs();
    gIsClient = false;
    km::SetNetServices(nullptr);
}
BENCHMARK(BM_ClientExecutesStatePackage)->Unit(benchmark::kMicrosecond);

} // namespace
