// scriptrun: compiles a plain script file with the script library alone and runs it to its end.
#include "zaririvo_lib/ScriptContext.h"
#include "platform/MessageBox.h"
#include "programs/ToolMain.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: scriptrun [--time] [--entry LABEL] SCRIPTFILE\n"
                         "  Compiles the file and runs it from LABEL (default: \"main\" when the script\n"
                         "  has it, else from the top) to its end, without time slices; \"print\" writes\n"
                         "  to standard output.\n"
                         "  --time  writes the processor time of the run (without compiling) as\n"
                         "          run_seconds=N to stderr.\n"
                         "  Exit status 1 when it does not compile or stops with an error.\n");
    return 2;
}

bool hasLabel(CScriptContext& context, const char* label)
{
    return context.labelTable.find(label, CScriptLabelTable::KIND_LABEL) != SCRIPT_NONE;
}

} // namespace

static int ProgramMain(int argc, char** argv)
{
    bool timed = false;
    const char* entry = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--time") == 0)
            timed = true;
        else if (std::strcmp(argv[i], "--entry") == 0 && i + 1 < argc)
            entry = argv[++i];
        else if (argv[i][0] == '-' || file)
            return usage();
        else
            file = argv[i];
    }
    if (!file)
        return usage();

    // A script fault stops the run (the box text still goes to stderr) instead of stepping over it.
    platform::SetHeadlessBoxAnswer(platform::BoxAnswer::No);
    CScriptContext context(0);
    // The user named the file: it may lie anywhere.
    if (!context.loadScriptFile(file, platform::PathScope::Trusted)) {
        std::fprintf(stderr, "[E] scriptrun: %s\n", context.get());
        return 1;
    }
    if (!context.compile()) {
        std::fprintf(stderr, "[E] scriptrun: compiling '%s' failed:\n%s\n", file, context.get());
        return 1;
    }
    if (!entry && hasLabel(context, "main"))
        entry = "main";
    // No slice ever runs out of time: the run goes on until the script ends.
    context.setSliceFactor(std::numeric_limits<float>::infinity());

    // Processor time, as Lua's os.clock measures it: a loaded machine does not count against it.
    const std::clock_t begin = std::clock();
    const int16_t status = context.execute(entry);
    const double seconds = static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
    std::fflush(stdout);
    if (timed)
        std::fprintf(stderr, "run_seconds=%.4f\n", seconds);
    if (status != 0) {
        std::fprintf(stderr, "[E] scriptrun: %s\n", context.get());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    return RunToolMain("scriptrun", [&] { return ProgramMain(argc, argv); });
}
