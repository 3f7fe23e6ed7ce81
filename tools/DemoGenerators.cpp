// The table of generators.
#include "tools/DemoGenerators.h"

#include "tools/DemoAudio.h"
#include "tools/DemoEffectArt.h"
#include "tools/DemoFont.h"
#include "tools/DemoHudArt.h"
#include "tools/DemoLevel.h"
#include "tools/DemoSprites.h"
#include "tools/DemoTileSets.h"
#include "tools/DemoUnits.h"
#include "tools/DemoVideo.h"

#include <cstring>

namespace demo {

// Keeps one fixed table that pairs each generator's name with its writer, and the folder from
// which text sources are read. FindGenerator scans that table and returns a pointer into it, which
// stays valid because the table is a constant built once, on first use.
const std::vector<Generator>& Generators()
{
    static const std::vector<Generator> table = {
        {"sounds", WriteDemoSounds},
        {"music", WriteDemoMusic},
        {"sprites", WriteStandardArchive},
        {"cursors", WriteCursorSets},
        {"gui", WriteGuiPictures},
        {"hud", WriteHudArt},
        {"fonts", WriteDemoFonts},
        {"videos", WriteDemoVideos},
        {"tilesets", WriteDemoTileSets},
        {"level", WriteDemoLevel},
        {"units", WriteDemoUnits},
        {"effects", WriteEffectArt},
    };
    return table;
}

const Generator* FindGenerator(const char* name)
{
    for (const Generator& g : Generators())
        if (std::strcmp(g.name, name) == 0)
            return &g;
    return nullptr;
}

namespace {

std::string& SourceFolder()
{
    // Starts as the path compiled in through KM_DEMO_SOURCE_DIR; a replacement affects only later
    // reads, so it must be set before running a generator that uses it.
    static std::string folder = KM_DEMO_SOURCE_DIR;
    return folder;
}

} // namespace

const std::string& DemoSourceFolder()
{
    return SourceFolder();
}

void SetDemoSourceFolder(const std::string& folder)
{
    SourceFolder() = folder;
}

} // namespace demo
