// Fuzz target: a client's copy of a shot the host fired (NETMSG_ADDSHOTOBJECT body). Whatever
// arrives, a shot is made only for a known shooter, a free host number and a type row of the data
// base, with finite flight values; anything else is dropped and nothing else changes.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/itemDbWriter.h"
#include "net/NetObjects.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "objects/combat/ShotMessage.h"
#include "services/GameData.h"
#include "units/Shots.h"

#include <cmath>
#include <map>
#include <vector>

namespace {

// Prepare maps this host number to the shooter it creates, and the seed names it, so the seed's
// shooter is a known one.
constexpr int16_t kShooterHostNr = 7;
// The one row that gets 2 in column 98; the other seven get 3.
constexpr int16_t kShotRow = 3;

void IgnoreRaise(const km::_string&, bool) {}

// The data base is written and loaded once per process, but the object store and the table of
// client numbers start over on every call. Without that, shots from earlier inputs would still
// hold their numbers and the object count.
void Prepare()
{
    static bool ready = false;
    if (!ready) {
        // Enough columns for index 98, the only one the rows fill. The eight rows make 0 to 7 the
        // rows that exist.
        std::vector<std::string> columns(140);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        km::CItemDbWriter w(columns);
        for (int row = 0; row < 8; ++row)
            w.addRow("t" + std::to_string(row), {{98, km::ItemDbValue::Int(row == kShotRow ? 2 : 3)}});
        const std::string path = kmfuzz::ScratchFolder() + "/shots.idb";
        KM_FUZZ_CHECK(w.write(path.c_str()));
        KM_FUZZ_CHECK(g_ItemDb.load(path.c_str()));
        ready = true;
    }
    km::InitObjectStore();
    net_resetClientObjNrs();
    km::_OBJECT* shooter = km::CreateObject(1, 1, 100.0f, 100.0f, nullptr, nullptr, km::kFromType, km::kFromType,
                                            km::kFromType, km::gObjectList, km::gObjectPool);
    KM_FUZZ_CHECK(shooter != nullptr);
    net_mapClientObject(kShooterHostNr, shooter->sObjNr);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    km::AddShotMessage msg;
    msg.shooterNr = kShooterHostNr;
    msg.shotNr = 12;
    msg.typeRow = kShotRow;
    msg.world[0] = 300.0f, msg.world[1] = 640.0f, msg.world[2] = 8.0f;
    msg.vel[0] = 0.8f, msg.vel[1] = 1.2f;
    msg.altitude = 8.0f;
    msg.direction = 6;
    std::vector<uint8_t> body;
    // The body as the host writes it: the reader's own field order, little-endian.
    auto put = [&](const void* v, size_t n) {
        const auto* b = static_cast<const uint8_t*>(v);
        body.insert(body.end(), b, b + n);
    };
    // Copied field by field, so no struct padding gets into the body: 50 bytes in all. Fields not
    // set above go in with their defaults.
    put(&msg.shooterNr, 2);
    put(&msg.shotNr, 2);
    put(&msg.typeRow, 2);
    put(msg.world, 12);
    put(msg.vel, 12);
    put(&msg.curve, 4);
    put(&msg.altitudeRate, 4);
    put(&msg.altitude, 4);
    put(&msg.attrs3, 4);
    put(&msg.direction, 2);
    put(&msg.elapsed, 2);
    seeds.emplace_back(body.begin(), body.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    Prepare();
    // Taken after Prepare, so the shooter is already counted and the difference is this message's
    // doing alone.
    const int32_t before = km::gObjectList->lObjectCnt;
    const bool made = km::AddShotFromHost(data, static_cast<int32_t>(std::min<size_t>(size, 4096)));
    KM_FUZZ_CHECK(km::gObjectList->lObjectCnt == before + (made ? 1 : 0));
    km::AddShotMessage msg;
    if (made) {
        KM_FUZZ_CHECK(km::ReadAddShotMessage(data, static_cast<int32_t>(size), msg));
        // The message carries the host's number; the table turns it into the local index, which
        // must be in range before it is used on the object array.
        const int16_t nr = gClientObjNrs[msg.shotNr];
        KM_FUZZ_CHECK(nr >= 0 && nr < km::kMainObjects);
        const km::_OBJECT& shot = km::gObjectArray[nr];
        // Row 0 is refused as well, which leaves 1 to 7 with this data base.
        KM_FUZZ_CHECK(shot.sGroup == msg.typeRow && shot.sGroup > 0 && shot.sGroup < g_ItemDb.getRowCount());
        KM_FUZZ_CHECK(shot.sDDir >= 0 && shot.sDDir < 32);
        for (float v : shot.fFlightPos)
            KM_FUZZ_CHECK(std::isfinite(v));
    }
    return 0;
}
