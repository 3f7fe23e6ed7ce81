// Fuzz target: the host's message of a complex it built (NETMSG_BUILDCOMPLEX body). A body is
// taken only with a type row of the data base, a party 0-8 and a name and code terminated inside
// their fields; what is taken names exactly what the bytes hold.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "units/BuildingComplex.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/itemDbWriter.h"
#include "services/GameData.h"
#include "services/Log.h"

#include <cstring>
#include <vector>

namespace {

void Prepare()
{
    static bool ready = false;
    if (ready)
        return;
    std::vector<std::string> columns(100);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    km::CItemDbWriter w(columns);
    for (int row = 0; row < 20; ++row)
        w.addRow("t" + std::to_string(row), {{98, km::ItemDbValue::Int(4)}});
    const std::string path = kmfuzz::ScratchFolder() + "/complex.idb";
    KM_FUZZ_CHECK(w.write(path.c_str()));
    KM_FUZZ_CHECK(g_ItemDb.load(path.c_str()));
    log_setConsoleWriter(nullptr);
    ready = true;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    km::BuildComplexMsg msg;
    msg.row = 16;
    std::strcpy(msg.name, "Complex_GROUP_HU_BARRACK");
    std::strcpy(msg.code, "01");
    msg.party = 3;
    msg.x = 1003;
    msg.y = -997;
    std::vector<uint8_t> bytes;
    km::AppendBuildComplexMsg(msg, bytes);
    seeds.emplace_back(bytes.begin() + 2, bytes.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Prepare();
    km::BuildComplexMsg msg;
    if (!km::ReadBuildComplexMsg(data, size, msg))
        return 0;
    KM_FUZZ_CHECK(size >= km::kBuildComplexMsgBytes - 2);
    KM_FUZZ_CHECK(msg.row >= 0 && msg.row < g_ItemDb.getRowCount());
    KM_FUZZ_CHECK(msg.party >= 0 && msg.party <= 8);
    KM_FUZZ_CHECK(std::strlen(msg.name) < km::kBuildComplexNameBytes);
    KM_FUZZ_CHECK(std::strlen(msg.code) < km::kBuildComplexCodeBytes);
    KM_FUZZ_CHECK(std::memcmp(msg.name, data + 2, std::strlen(msg.name)) == 0);
    KM_FUZZ_CHECK(msg.x == km::bytes::getI32(data + 135) && msg.y == km::bytes::getI32(data + 139));
    // Written again it reads the same.
    std::vector<uint8_t> again;
    km::AppendBuildComplexMsg(msg, again);
    km::BuildComplexMsg back;
    KM_FUZZ_CHECK(km::ReadBuildComplexMsg(again.data() + 2, again.size() - 2, back));
    KM_FUZZ_CHECK(std::strcmp(back.name, msg.name) == 0 && std::strcmp(back.code, msg.code) == 0);
    return 0;
}
