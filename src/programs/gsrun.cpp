// gsrun: compiles a script file as a level script under the game's contexts and runs it headless.
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptDataBases.h"
#include "gamescript/GameScriptRunner.h"
#include "app/AppMain.h"
#include "gfx/DisplayModeList.h"
#include "platform/MessageBox.h"
#include "platform/render/DisplayModes.h"
#include "kmgen_lib/itemDb.h"
#include "kmgen_lib/textItemDb.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: gsrun [--entry LABEL] [--itemdb FILE] [--tdb FILE] SCRIPTFILE\n"
                         "  Runs the script from LABEL (default: from the top) and prints its output;\n"
                         "  the idb:: functions read the item data base FILE, the tdb:: functions and the\n"
                         "  key names the language text data base FILE. The display modes are the fixed\n"
                         "  list of a machine without display.\n"
                         "  Exit status 1 when it does not compile or stops with an error.\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const char* entry = nullptr;
    const char* itemDbFile = nullptr;
    const char* languageFile = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc)
            entry = argv[++i];
        else if (std::strcmp(argv[i], "--itemdb") == 0 && i + 1 < argc)
            itemDbFile = argv[++i];
        else if (std::strcmp(argv[i], "--tdb") == 0 && i + 1 < argc)
            languageFile = argv[++i];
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
    }
    km::CTextItemDb language;
    if (languageFile && !language.parseTextFile(languageFile, true)) {
        std::fprintf(stderr, "[E] gsrun: language data base '%s' could not be read\n", languageFile);
        return 1;
    }
    SetGameScriptDataBases(itemDbFile ? &items : nullptr, languageFile ? &language : nullptr, nullptr);
    // The same modes on every machine, display or not.
    CDisplayModeListD3D9 displayModes([](std::vector<platform::render::AdapterInfo>& out) {
        platform::render::AdapterInfo adapter;
        adapter.description = "gsrun";
        adapter.modes = platform::render::FixedModeList();
        out.assign(1, adapter);
        return true;
    });
    displayModes.build();
    g_pDisplayModes = &displayModes;
    // A script fault stops the run (the box text still goes to stderr) instead of stepping over it.
    platform::SetHeadlessBoxAnswer(platform::BoxAnswer::No);
    std::string error;
    const int status = RunGameScriptFile(file, entry, error);
    std::fflush(stdout);
    if (status != 0)
        std::fprintf(stderr, "%s\n", error.c_str());
    DestroyGameScriptContexts();
    g_pDisplayModes = nullptr;
    SetGameScriptDataBases(nullptr, nullptr, nullptr);
    return status;
}
