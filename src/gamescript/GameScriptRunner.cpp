// The level-script runner shared by gsrun and the golden script tests.
#include "gamescript/GameScriptRunner.h"

#include "gamescript/GameScriptContexts.h"
#include "zaririvo_lib/ScriptLine.h"

#include <limits>

namespace {

// The console's own script is not part of a tool run; its main thread only has to exist so that
// the menu and level contexts can hang below it.
bool prepareConsole()
{
    if (g_consoleScript->threadList.getCount() > 0)
        return true;
    return g_consoleScript->addDirectCode("int gsrunConsoleIdle;") && g_consoleScript->compile() &&
           g_consoleScript->start(nullptr, CScriptContext::RUNSTATE_RUN);
}

} // namespace

int RunGameScriptFile(const char* file, const char* entry, std::string& error,
                      const std::function<void()>& frameStep, int32_t frameMs, const char* entryWhenPresent)
{
    CreateGameScriptContexts();
    if (!prepareConsole() || !LinkGameScriptContexts(false)) {
        error = std::string("console context: ") + g_consoleScript->get();
        return 1;
    }
    CScriptContext& level = *g_gameScript;
    level.clearScript();
    if (!level.loadScriptFile(file, platform::PathScope::Trusted) || !level.compile()) {
        error = level.get();
        return 1;
    }
    const char* start = entry && *entry ? entry : nullptr;
    if (!start && entryWhenPresent &&
        level.labelTable.find(entryWhenPresent, CScriptLabelTable::KIND_LABEL) != SCRIPT_NONE)
        start = entryWhenPresent;
    if (!frameStep) {
        if (level.execute(start) != 0) {
            error = level.get();
            return 1;
        }
        return 0;
    }
    if (!level.start(start, CScriptContext::RUNSTATE_RESUME)) {
        error = level.get();
        return 1;
    }
    // A frame is frameMs of script time whatever the clock did meanwhile, so a slice ends where its
    // thread waits and not at a real-time deadline (as the game's slices on a fixed frame step):
    // the threads take turns in the same order on a loaded machine as on a quiet one.
    while (level.isRunning() && level.sRunState != CScriptContext::RUNSTATE_PAUSED) {
        frameStep();
        const float factor = level.fSliceFactor;
        level.setSliceFactor(std::numeric_limits<float>::infinity());
        const int16_t status = level.tick(frameMs);
        level.setSliceFactor(factor);
        if (status == SLR_ERROR) {
            error = level.get();
            return 1;
        }
    }
    return 0;
}
