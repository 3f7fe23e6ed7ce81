// The table of generators.
#include "tools/DemoGenerators.h"

#include "tools/DemoAudio.h"
#include "tools/DemoFont.h"
#include "tools/DemoSprites.h"
#include "tools/DemoVideo.h"

#include <cstring>

namespace demo {

const std::vector<Generator>& Generators()
{
    static const std::vector<Generator> table = {
        {"sounds", WriteDemoSounds},
        {"music", WriteDemoMusic},
        {"sprites", WriteStandardArchive},
        {"cursors", WriteCursorSets},
        {"gui", WriteGuiPictures},
        {"fonts", WriteDemoFonts},
        {"videos", WriteDemoVideos},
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

} // namespace demo
