// Fuzz target: the item data base reader. A refused file keeps the tables loaded before it.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using km::CItemDbWriter;
using km::ItemDbValue;

namespace {

// Builds a small valid data base in memory. The number in each pair is a column index: row unit
// fills all seven columns, while empty and other leave cells unset. Cell 0, 0 is therefore the
// integer 7, and there are three rows.
std::vector<uint8_t> Baseline()
{
    CItemDbWriter writer({"int", "float", "text", "list", "ihook", "rand", "nested"});
    writer.addRow(
        "unit",
        {{0, ItemDbValue::Int(7)},
         {1, ItemDbValue::Float(-2.5f)},
         {2, ItemDbValue::String("text")},
         {3, ItemDbValue::List({ItemDbValue::Int(10), ItemDbValue::Int(20)})},
         {4, ItemDbValue::IntHook(3, 0.5f, 2.0f)},
         {5, ItemDbValue::Random({4, 5, 6})},
         {6, ItemDbValue::List({ItemDbValue::Int(1), ItemDbValue::List({ItemDbValue::String("a")})})}});
    writer.addRow("empty", {});
    writer.addRow("other", {{0, ItemDbValue::Int(-5)}, {2, ItemDbValue::String("")}});
    std::vector<uint8_t> image;
    // A failure here does not depend on the fuzz input, so it is reported with the writer's own
    // text.
    if (!writer.build(image))
        KmFuzzFail(__FILE__, __LINE__, writer.getErrorText());
    return image;
}

// The scratch file, in the process's scratch folder (removed at exit).
const std::string& ScratchFile()
{
    static const std::string path = kmfuzz::ScratchFolder() + "/items.idb";
    return path;
}

void Write(const uint8_t* data, size_t size)
{
    kmfuzz::Write("items.idb", data, size);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    const std::vector<uint8_t> image = Baseline();
    seeds.emplace_back(image.begin(), image.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> baseline = Baseline();
    km::CItemDb db;
    Write(baseline.data(), baseline.size());
    KM_FUZZ_CHECK(db.load(ScratchFile().c_str()));
    // Taken before the second load, because the same db object then reads the input from the same
    // path. With the baseline these are 3 and 7.
    const int16_t rows = db.getRowCount();
    const int32_t cell = db.getInt(0, 0);

    Write(data, size);
    if (db.load(ScratchFile().c_str())) {
        // Whatever loaded must answer every query inside its tables.
        for (int16_t r = 0; r < db.getRowCount(); ++r)
            for (int16_t c = 0; c < db.getColumnCount(); ++c)
                (void)db.getInt(r, c);
    } else {
        // A refusal is judged by the row count and one cell, which must still be the baseline's,
        // not zero or half of the new file.
        KM_FUZZ_CHECK(db.getRowCount() == rows);
        KM_FUZZ_CHECK(db.getInt(0, 0) == cell);
    }
    return 0;
}
