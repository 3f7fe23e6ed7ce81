// The benchmarks' own item data bases: a writer over 600 plain columns, float lists, and loading
// the written base as the game's.
#pragma once
#include "kmgen_lib/itemDbWriter.h"
#include "services/GameData.h"

#include <filesystem>
#include <string>
#include <vector>

namespace benchdb {

// Column names c0 ... c599: enough for every column the object model reads.
inline std::vector<std::string> Columns()
{
    std::vector<std::string> columns(600);
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = "c" + std::to_string(i);
    return columns;
}

inline km::ItemDbValue Floats(const std::vector<float>& values)
{
    std::vector<km::ItemDbValue> e;
    for (float v : values)
        e.push_back(km::ItemDbValue::Float(v));
    return km::ItemDbValue::List(e);
}

// Writes the base into the temporary folder under the name, loads it (the game keeps it in memory)
// and removes the file; false when writing or loading fails.
inline bool Load(km::CItemDbWriter& writer, const char* name)
{
    const std::string file = (std::filesystem::temp_directory_path() / name).string();
    const bool loaded = writer.write(file.c_str()) && g_ItemDb.load(file.c_str());
    std::filesystem::remove(file);
    return loaded;
}

} // namespace benchdb
