// gsrun: compiles a script file as a level script under the game's contexts and runs it headless.
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptDataBases.h"
#include "gamescript/GameScriptRunner.h"
#include "platform/MessageBox.h"
#include "kmgen_lib/itemDb.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: gsrun [--entry LABEL] [--itemdb FILE] SCRIPTFILE\n"
                         "  Runs the script from LABEL (default: from the top) and prints its output;\n"
                         "  the idb:: functions read the item data base FILE.\n"
                         "  Exit status 1 when it does not compile or stops with an error.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* entry = nullptr;
    const char* itemDbFile = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc)
            entry = argv[++i];
        else if (std::strcmp(argv[i], "--itemdb") == 0 && i + 1 < argc)
            itemDbFile = argv[++i];
        else if (argv[i][0] == '-' || file)
            return usage();
        else
            file = argv[i];
    }
    if (!file)
        return usage();
    km::CItemDb items;
    if (itemDbFile) {
        if (!items.load(itemDbFile)) {
            std::fprintf(stderr, "[E] gsrun: item data base '%s': %s\n", itemDbFile, items.getErrorText());
            return 1;
        }
        SetGameScriptDataBases(&items, nullptr, nullptr);
    }
    // A script fault stops the run (the box text still goes to stderr) instead of stepping over it.
    platform::SetHeadlessBoxAnswer(platform::BoxAnswer::No);
    std::string error;
    const int status = RunGameScriptFile(file, entry, error);
    std::fflush(stdout);
    if (status != 0)
        std::fprintf(stderr, "%s\n", error.c_str());
    DestroyGameScriptContexts();
    SetGameScriptDataBases(nullptr, nullptr, nullptr);
    return status;
}
