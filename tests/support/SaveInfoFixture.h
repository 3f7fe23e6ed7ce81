// Writes a save game's "[info]" chunk (and a top-level "[map]" behind it) with the chunk-file
// writer, for the tests and the fuzz target of the saved-games list.
#pragma once
#include "kmgen_lib/ChunkFile.h"

#include <cstdint>
#include <optional>
#include <string>

namespace testsupport {

struct SaveInfoFixture
{
    std::optional<std::string> name = std::string("my save");
    struct Date
    {
        uint16_t year, month, day, hour, minute;
    };
    std::optional<Date> date = Date{2026, 3, 7, 9, 5};
    std::optional<std::string> levelName = std::string("levels\\l01");
    std::string mapDisplayName = "First Steps";
    std::optional<int32_t> gameTick = 7200000;
    std::optional<std::string> version = std::string("1.06");

    // False when the writer refused a step.
    bool write(const std::string& path) const
    {
        km::CChunkFile f;
        bool ok = f.open(path.c_str(), km::CChunkFile::kCreate) && f.addChunk("[info]") && f.writeInt16(0);
        bool first = true;
        // The first sub-chunk goes below "[info]", the others beside it.
        auto add = [&](const char* chunk) {
            const bool added = first ? f.addSubChunk(chunk) : f.addChunk(chunk);
            first = false;
            return added;
        };
        if (ok && name)
            ok = add("[name]") && f.writeChunkString(name->c_str(), 0);
        if (ok && date)
            ok = add("[date]") && f.writeUInt16(date->year) && f.writeUInt16(date->month) &&
                 f.writeUInt16(date->day) && f.writeUInt16(date->hour) && f.writeUInt16(date->minute);
        if (ok && levelName)
            ok = add("[map]") && f.writeChunkString(levelName->c_str(), 0) &&
                 f.writeChunkString(mapDisplayName.c_str(), 0);
        if (ok)
            ok = add("[pos]") && f.writeInt32(320) && f.writeInt32(-64);
        if (ok && gameTick)
            ok = add("[misc]") && f.writeUInt32(1700000000u) && f.writeInt32(*gameTick) && f.writeInt32(100) &&
                 f.writeInt32(200) && f.writeInt16(1) && f.writeInt32(0) && f.writeInt32(1);
        if (ok && version)
            ok = add("[version]") && f.writeChunkString(version->c_str(), 0);
        if (ok)
            ok = add("[qs]") && f.writeUInt32(0);
        if (ok && !first)
            ok = f.gotoParentChunk();
        if (ok)
            ok = f.addChunk("[map]") && f.writeInt32(640) && f.writeInt32(480) && f.writeInt32(0);
        f.close();
        return ok;
    }
};

} // namespace testsupport
