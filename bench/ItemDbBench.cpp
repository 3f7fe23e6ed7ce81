// CItemDb::getInt, the most called accessor of the game: a hit, a list element and a miss.
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/itemDbWriter.h"

#include "platform/FileSystem.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kRows = 300;
constexpr int kColumns = 400;

// A data base shaped like the game's: a few hundred object types, a few hundred properties, rows
// sharing a handful of column layouts.
const km::CItemDb& gameSizedDb()
{
    static km::CItemDb db;
    static bool loaded = false;
    if (!loaded) {
        std::vector<std::string> names;
        for (int c = 0; c < kColumns; ++c)
            names.push_back("col" + std::to_string(c));
        km::CItemDbWriter writer(names);
        for (int r = 0; r < kRows; ++r) {
            std::map<int, km::ItemDbValue> cells;
            for (int c = r % 3; c < kColumns; c += 1 + r % 3)
                cells[c] = c % 7 == 0
                               ? km::ItemDbValue::List({km::ItemDbValue::Int(c), km::ItemDbValue::Int(r)})
                               : km::ItemDbValue::Int(r * kColumns + c);
            writer.addRow("type" + std::to_string(r), std::move(cells));
        }
        const std::string path = platform::MakeTempFile("");
        if (!writer.write(path.c_str()) || !db.load(path.c_str()))
            std::abort();
        platform::RemoveFile(path);
        loaded = true;
    }
    return db;
}

void BM_GetInt(benchmark::State& state)
{
    const km::CItemDb& db = gameSizedDb();
    int16_t row = 0, column = 0;
    int64_t sum = 0;
    for (auto _ : state) {
        sum += db.getInt(row, column);
        row = static_cast<int16_t>(row + 1 == kRows ? 0 : row + 1);
        column = static_cast<int16_t>(column + 7 >= kColumns ? column + 7 - kColumns : column + 7);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetInt);

void BM_GetIntListElement(benchmark::State& state)
{
    const km::CItemDb& db = gameSizedDb();
    int64_t sum = 0;
    for (auto _ : state)
        sum += db.getInt(0, 7, 1);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetIntListElement);

void BM_GetIntMissingColumn(benchmark::State& state)
{
    const km::CItemDb& db = gameSizedDb();
    int64_t sum = 0;
    for (auto _ : state)
        sum += db.getInt(1, 0); // row 1 starts at column 1
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetIntMissingColumn);

} // namespace
