// Fuzz target: a patch program's payload, read and checked in full. A payload taken as whole
// has every installed name confined to the target folder, every record decompressing to exactly
// its stated size and a total that is their sum; a refused one says why.
#include "FuzzTarget.h"
#include "patcher/PatchPayload.h"

#include "FuzzScratch.h"

namespace {

std::string Image()
{
    return std::string("\x7f" "ELF stand-in program ") + kPatchDataMark + " code ";
}

// The payload the writer functions make from a script, a readme and files, behind the image.
std::string Patch(const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::string path = kmfuzz::ScratchFolder() + "/seed.patch";
    {
        const std::string image = Image();
        kmfuzz::Write("seed.patch", reinterpret_cast<const uint8_t*>(image.data()), image.size());
    }
    km::_file out;
    KM_FUZZ_CHECK(out.open(path.c_str(), "r+b"));
    KM_FUZZ_CHECK(out.seekEnd(0));
    int64_t totalAt = 0;
    KM_FUZZ_CHECK(WritePatchHeader(out, totalAt));
    std::string z;
    const std::string script = "function main() {}";
    KM_FUZZ_CHECK(CompressPatchData(script, z));
    KM_FUZZ_CHECK(WritePatchRecord(out, "patch.script", z, static_cast<uint32_t>(script.size())));
    KM_FUZZ_CHECK(WritePatchMark(out, kPatchReadmeMark));
    KM_FUZZ_CHECK(CompressPatchData("Read me", z));
    KM_FUZZ_CHECK(WritePatchRecord(out, "readme.txt", z, 7));
    uint32_t total = 0;
    for (const auto& [name, data] : files) {
        KM_FUZZ_CHECK(CompressPatchData(data, z));
        KM_FUZZ_CHECK(WritePatchRecord(out, name.c_str(), z, static_cast<uint32_t>(data.size())));
        total += static_cast<uint32_t>(data.size());
    }
    KM_FUZZ_CHECK(FinishPatchPayload(out, totalAt, total));
    KM_FUZZ_CHECK(out.close());
    return kmfuzz::ReadAll(path);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Patch({{"a.txt", "alpha"}, {"data\\b.bin", std::string(300, 'b')}, {"empty", ""}}));
    seeds.push_back(Patch({}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CPatchPayload payload;
    const CPatchPayload::Status status = payload.parse(std::string(reinterpret_cast<const char*>(data), size));
    if (status != CPatchPayload::Status::Ok) {
        KM_FUZZ_CHECK(status == CPatchPayload::Status::NoPayload || !payload.errorText().empty());
        KM_FUZZ_CHECK(payload.files().empty() || status != CPatchPayload::Status::NoPayload);
        return 0;
    }
    KM_FUZZ_CHECK(payload.imageSize() <= size);
    uint64_t total = 0;
    std::string bytes, relative;
    for (const PatchRecord& record : payload.files()) {
        KM_FUZZ_CHECK(CheckStoredName(record.name, relative));
        KM_FUZZ_CHECK(payload.extract(record, bytes));
        KM_FUZZ_CHECK(bytes.size() == record.size);
        total += record.size;
    }
    KM_FUZZ_CHECK(total == payload.total());
    KM_FUZZ_CHECK(payload.extract(payload.script(), bytes) && bytes.size() == payload.script().size);
    KM_FUZZ_CHECK(payload.extract(payload.readme(), bytes) && bytes.size() == payload.readme().size);
    return 0;
}
