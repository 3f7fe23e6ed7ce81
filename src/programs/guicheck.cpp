// guicheck: parses a GUI mark-up file as the menu would and prints its definition tables or the report.
#include "gui/GuiGrammarFile.h"
#include "platform/DebugOutput.h"
#include "programs/ToolMain.h"

#include <cstdio>
#include <string>
#include <vector>

static int ProgramMain(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: guicheck <gui file>\n"
                             "Run it in the game folder; the name is read as the game reads it "
                             "(\"GUI\\\\main_menu.txt\").\n");
        return 2;
    }
    // Developer notes go to standard error, except the report, which is the answer.
    std::string notes;
    platform::SetDebugOutputSink([&notes](const char* text) { notes += text; });
    km::GuiGrammarFile grammar(argv[1]);
    const bool parsed = grammar.isLoaded() && grammar.parse();
    platform::SetDebugOutputSink({});
    const std::string& report = grammar.errorText_get();
    if (!report.empty()) {
        const size_t at = notes.rfind(report + "\n");
        if (at != std::string::npos)
            notes.erase(at, report.size() + 1);
    }
    std::fputs(notes.c_str(), stderr);

    if (!grammar.isLoaded()) {
        std::fprintf(stderr, "guicheck: %s could not be read\n", argv[1]);
        return 1;
    }
    if (!parsed) {
        std::printf("%s\n", report.c_str());
        return 1;
    }
    // A font the file does not define parses, but the menu would silently draw in its default.
    const std::vector<std::string> undefined = km::FindUndefinedFonts(grammar);
    for (const std::string& line : undefined)
        std::printf("%s: %s\n", argv[1], line.c_str());
    if (!undefined.empty())
        return 1;
    std::fputs(km::DumpGuiDefinitions(grammar).c_str(), stdout);
    return 0;
}

int main(int argc, char** argv)
{
    return RunToolMain("guicheck", [&] { return ProgramMain(argc, argv); });
}
