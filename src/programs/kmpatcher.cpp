// kmpatcher: builds a self-extracting patch from its arguments, or installs the patch it carries.
#include "patcher/PatchBuilder.h"
#include "patcher/PatchInstaller.h"
#include "patcher/PatchPayload.h"

#include "kmgen_lib/SysHelpers.h"
#include "kmgen_lib/_rtmMgr.h"

#include "platform/Console.h"
#include "platform/ProgramImage.h"
#include "platform/RandomAccessFile.h"
#include "platform/dialog/DialogFrontEnds.h"
#include "programs/ToolMain.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void PrintModes()
{
    std::fprintf(stderr,
                 "kalmund patcher 1.0\n"
                 "Build a patch:   kmpatcher -d:<src-dirc> [-o:<outfile>] [-f:<fileslistfile>] "
                 "[-c:<scriptfile>] [-r:<readme-file>]\n"
                 "Install a patch: run the built patch; options: --console, or --auto[=<button>,...]\n");
}

// "--console" or "--auto[=Proceed,OK]"; without either the console is used on a terminal and the
// automatic front-end (which presses nothing and so cancels) elsewhere. An --auto front-end is
// kept in autoFrontEnd.
bool ChooseFrontEnd(int argc, char** argv, std::shared_ptr<platform::AutoDialogFrontEnd>& autoFrontEnd)
{
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--console") {
            platform::SetDialogFrontEnd(std::make_shared<platform::ConsoleDialogFrontEnd>());
        } else if (option == "--auto" || option.rfind("--auto=", 0) == 0) {
            const std::string presses = option.size() > 7 ? option.substr(7) : std::string();
            autoFrontEnd = std::make_shared<platform::AutoDialogFrontEnd>(platform::SplitPressList(presses));
            platform::SetDialogFrontEnd(autoFrontEnd);
        } else {
            std::fprintf(stderr, "[E] unknown option '%s'...\n", argv[i]);
            PrintModes();
            return false;
        }
    }
    return true;
}

int Install(int argc, char** argv)
{
    std::shared_ptr<platform::AutoDialogFrontEnd> autoFrontEnd;
    if (!ChooseFrontEnd(argc, argv, autoFrontEnd))
        return 2;
    const bool installed = InstallPatch(platform::OwnProgramFilePath().c_str());
    // A press that named no button cancelled a dialog nobody meant to cancel: the run failed.
    if (autoFrontEnd && !autoFrontEnd->missedPress().empty()) {
        std::fprintf(stderr, "[E] --auto: no button \"%s\" to press; the patch was cancelled\n",
                     autoFrontEnd->missedPress().c_str());
        return 1;
    }
    return installed ? 0 : 1;
}

int Build(int argc, char** argv, std::string programBytes)
{
    PatchBuildEnvironment environment;
    environment.programBytes = std::move(programBytes);
    environment.checkScript = CheckPatchScriptFile;
    environment.waitForKey = platform::WaitForAnyKey;
    const std::vector<std::string> words(argv, argv + argc);
    km::ConsoleOpen();
    const bool ok = BuildPatch(words, environment);
    platform::WaitForAnyKey();
    km::ConsoleClose();
    return ok ? 0 : 1;
}

} // namespace

static int ProgramMain(int argc, char** argv)
{
    km::_rtmMgr::getInstance().setHistoryLength(km::_rtmMgr::kDefaultHistory);
    // A built patch is found by its header behind the program, without reading the payload.
    platform::RandomAccessFile own;
    if (!own.open(platform::OwnProgramFilePath())) {
        std::fprintf(stderr, "[E] cannot read the program's own file...\n");
        return 1;
    }
    const bool carriesPatch = FindPatchPayload(own) != std::string_view::npos;
    own.close();
    if (carriesPatch)
        return Install(argc, argv);
    if (argc > 1) {
        std::string self;
        if (!platform::ReadOwnProgramFile(self)) {
            std::fprintf(stderr, "[E] cannot read the program's own file...\n");
            return 1;
        }
        return Build(argc, argv, std::move(self));
    }
    PrintModes();
    return 2;
}

int main(int argc, char** argv)
{
    return RunToolMain("kmpatcher", [&] { return ProgramMain(argc, argv); });
}
