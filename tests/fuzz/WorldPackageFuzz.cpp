// Fuzz target: a package of the host's world messages as a client receives it (objects made, freed
// and cleared, the current update object and its state messages, hits, network amounts). The input
// is the package's messages; it is framed, checked and executed as any received package. Whatever
// arrives, every host number the client maps names a live object that carries that number, and
// the client's own object of another party is left alone.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "WorldPackageSeeds.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/itemDbWriter.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetMsgCatalogue.h"
#include "net/NetObjects.h"
#include "net/Session.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "units/WorldReceivers.h"

#include <cstring>
#include <vector>

namespace {

constexpr int16_t kUnitRow = 1;

void IgnoreRaise(const km::_string&, bool) {}

km::_OBJECT* Prepare()
{
    static bool ready = false;
    if (!ready) {
        std::vector<std::string> columns(140);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        km::CItemDbWriter w(columns);
        for (int row = 0; row < 8; ++row)
            w.addRow("t" + std::to_string(row), {{98, km::ItemDbValue::Int(row == 2 ? 1 : 3)}});
        const std::string path = kmfuzz::ScratchFolder() + "/world.idb";
        KM_FUZZ_CHECK(w.write(path.c_str()));
        KM_FUZZ_CHECK(g_ItemDb.load(path.c_str()));
        net_installExecution();
        km::InstallWorldReceivers();
        ready = true;
    }
    // A client in a session: only then does the package walk go on after each message.
    gIsClient = true;
    net_clearReceived();
    km::InitObjectStore();
    net_resetClientObjNrs();
    net_setUpdateHostObject(-1);
    // An object the host never named: nothing the host sends may reach it.
    km::_OBJECT* own = km::CreateObject(4, kUnitRow, 300.0f, 300.0f, nullptr, nullptr, km::kFromType, km::kFromType,
                                        km::kFromType, km::gObjectList, km::gObjectPool);
    KM_FUZZ_CHECK(own != nullptr);
    own->sHostObjNr = -1;
    own->usEnergy = 99;
    return own;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    kmfuzz::WorldPackageSeeds(seeds, kUnitRow);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    const km::_OBJECT* own = Prepare();
    const uint32_t ownUid = own->uid;
    std::vector<uint8_t> package;
    auto put16 = [&package](int16_t v) {
        package.push_back(static_cast<uint8_t>(v));
        package.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    };
    put16(NETMSG_PACKAGEBEGIN);
    for (int i = 0; i < 4; ++i)
        package.push_back(0);
    // As much as a package carries.
    package.insert(package.end(), data, data + std::min<size_t>(size, kLargestMessage));
    put16(NETMSG_PACKAGEEND);
    // The receive side's checks decide whether the package runs at all.
    if (net_addReceived(static_cast<int32_t>(package.size()), package.data(), 1))
        while (net_processIncoming(true) != 0) {
        }
    for (int16_t hostNr = 0; hostNr < kMaxHostObjects; ++hostNr) {
        const int16_t mapped = gClientObjNrs[hostNr];
        if (mapped < 0)
            continue;
        const km::_OBJECT* obj = km::MainObject(mapped);
        KM_FUZZ_CHECK(obj != nullptr);
        KM_FUZZ_CHECK(obj->sHostObjNr == hostNr);
        // Once 50 cleared the store a new object may take the own object's slot.
        KM_FUZZ_CHECK(obj != own || obj->uid != ownUid);
    }
    // Cleared by 50 or untouched, never changed.
    KM_FUZZ_CHECK(own->uid != ownUid || (own->usEnergy == 99 && own->sParty == 4));
    return 0;
}
