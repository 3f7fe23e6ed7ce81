// kmdemogen: writes the binary files of the demo installation; the build runs it.
#include "tools/DemoAudio.h"
#include "tools/DemoGenerators.h"
#include "tools/ItemDbText.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Picks the job from the first argument, runs it and turns the outcome into the exit code: 0 for
// success, 1 for a failed job with its reason on stderr, 2 for a call that does not fit the usage.
int Usage()
{
    std::fprintf(stderr, "usage: kmdemogen itemdb <text file> <tkdb.idb>\n"
                         "       kmdemogen <what> <demo folder>   what: all, or one of sounds, music, sprites,\n"
                         "                                        cursors, gui, fonts, videos, tilesets, level\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const std::string what = argv[1];
    std::string error;
    bool ok = false;
    // Handled before the generator lookup because it takes two file paths instead of one folder.
    if (what == "itemdb") {
        if (argc != 4)
            return Usage();
        ok = demo::BuildItemDbFile(argv[2], argv[3], &error);
    } else {
        if (argc != 3)
            return Usage();
        if (what == "all") {
            ok = true;
            // Runs in list order; after the first failure the rest are passed over, and the
            // failing generator's name is put before its reason.
            for (const demo::Generator& g : demo::Generators())
                if (ok && !g.run(argv[2], &error))
                    ok = false, error = std::string(g.name) + ": " + error;
        } else {
            const demo::Generator* generator = demo::FindGenerator(what.c_str());
            if (!generator)
                return Usage();
            ok = generator->run(argv[2], &error);
        }
    }
    if (!ok) {
        std::fprintf(stderr, "[E] kmdemogen %s: %s\n", what.c_str(), error.c_str());
        return 1;
    }
    return 0;
}
