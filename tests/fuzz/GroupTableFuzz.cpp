// Fuzz target: the group table file. A refused file leaves empty tables; a taken one has groups
// inside the entry table, and what it writes reads back to the same groups and entries.
#include "FuzzScratch.h"
#include "kmgen_lib/GroupTable.h"

using km::GroupTable;

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    // Three groups of 2, 0 and 3 entries.
    std::string bytes = {3, 0, 5, 0};
    for (int16_t count : {2, 0, 3}) {
        bytes.push_back(static_cast<char>(count));
        bytes.push_back(0);
        for (int i = 0; i < count; ++i)
            for (int b = 0; b < GroupTable::kEntryFileBytes; ++b)
                bytes.push_back(static_cast<char>(i * 16 + b));
    }
    const std::string path = kmfuzz::Write("seed.grp", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    GroupTable table;
    KM_FUZZ_CHECK(table.read(path.c_str()));
    KM_FUZZ_CHECK(table.write(path.c_str()));
    seeds.push_back(kmfuzz::ReadAll(path));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = kmfuzz::Write("input.grp", data, size);
    GroupTable table;
    table.setPair(4, 5);
    if (!table.read(path.c_str())) {
        KM_FUZZ_CHECK(table.groups().empty() && table.entries().empty());
        return 0;
    }
    for (const GroupTable::Group& g : table.groups()) {
        KM_FUZZ_CHECK(g.count >= 0);
        KM_FUZZ_CHECK(static_cast<size_t>(g.first) + static_cast<size_t>(g.count) <= table.entries().size());
    }
    const std::string copy = kmfuzz::ScratchFolder() + "/copy.grp";
    KM_FUZZ_CHECK(table.write(copy.c_str()));
    GroupTable again;
    KM_FUZZ_CHECK(again.read(copy.c_str()));
    KM_FUZZ_CHECK(again.groups().size() == table.groups().size());
    KM_FUZZ_CHECK(again.entries().size() == table.entries().size());
    for (size_t i = 0; i < table.entries().size(); ++i) {
        const GroupTable::Entry& a = table.entries()[i];
        const GroupTable::Entry& b = again.entries()[i];
        KM_FUZZ_CHECK(a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d);
    }
    return 0;
}
