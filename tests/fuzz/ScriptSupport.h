// What the script fuzz targets share: a quiet, deterministic world to compile and run scripts in.
#pragma once
#include "FuzzScratch.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/_exception.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "zaririvo_lib/ScriptContext.h"

#include <atomic>
#include <filesystem>

namespace kmfuzz {

// Once per process: the scratch folder is the current folder (script file names are confined
// to it), a clock that moves 32 microseconds per reading so time slices depend on the script
// alone, boxes answered and developer output dropped. A slice reads the clock only every few
// lines of plain script; the step keeps a 20 ms slice at some tens of thousands of lines, so a
// script that never ends still ends its unit in well under a second.
inline void ScriptWorld()
{
    static const bool ready = [] {
        static std::atomic<uint64_t> now{1000000};
        platform::SetClockOverride([] { return now.fetch_add(32) + 32; });
        km::InitHighResTimer();
        platform::SetMessageBoxCallback([](const platform::BoxRequest&) { return platform::BoxAnswer::No; });
        platform::SetDebugOutputSink([](const char*) {});
        km::_exception::setErrorHook([](const km::_string&, bool) {});
        std::filesystem::create_directories(ScratchFolder() + "/lib");
        const std::string include = "function twice(int x, int &out)\n{\n    out = x * 2;\n}\n";
        Write("lib/inc.script", reinterpret_cast<const uint8_t*>(include.data()), include.size());
        platform::SetCurrentFolder(ScratchFolder());
        return true;
    }();
    (void)ready;
}

// Runs a started script for a bounded number of slices: every slice ends, whatever the script.
inline int16_t RunSlices(CScriptContext& context, int slices)
{
    int16_t result = 0;
    for (int i = 0; i < slices && result == 0 && context.isRunning(); ++i)
        result = context.tick(20);
    return result;
}

} // namespace kmfuzz
