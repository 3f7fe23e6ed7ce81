// What the demo's tests share: the game run in an installation folder (the test's own copy of the
// demo, OwnDemo.h), its log and sound lines, and the state trace's game time.
#pragma once
#include "e2e/OwnDemo.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/StateTrace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace demowindow {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using e2e::BuiltDemo;
using e2e::OwnDemo;
constexpr const char* kLastExitLine = "Updating logs()...";
constexpr int kMusicSlot = 4000;

inline bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The game of an installation folder as a child process, with its environment changes; its
// standard output and error read through one pipe.
class Game : public testsupport::ChildRunner
{
public:
    Game(const std::string& folder, std::vector<std::string> args, std::map<std::string, std::string> env,
         std::vector<std::string> unset = {})
        : ChildRunner(folder + "/Tarvok", std::move(args), {std::move(env), std::move(unset)})
    {
    }
};

inline std::string LogOf(const std::string& folder)
{
    return testsupport::ReadFile(folder + "/TKLog.txt");
}

inline bool LogEndsWithExitLine(const std::string& log)
{
    std::string trimmed = log;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    const std::string last =
        trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
    return last == kLastExitLine;
}

// "(i) sound: the null output mixed F frames, N not silent, peak P" of the last output closed: N,
// or -1 without the line.
inline long long NonSilentFrames(const std::string& text)
{
    const std::string key = "frames, ";
    const size_t line = text.rfind("(i) sound: the null output mixed ");
    if (line == std::string::npos)
        return -1;
    const size_t at = text.find(key, line);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

// The peak of the same line, or -1 without it.
inline int OutputPeak(const std::string& text)
{
    const std::string key = ", peak ";
    const size_t line = text.rfind("(i) sound: the null output mixed ");
    const size_t at = line == std::string::npos ? std::string::npos : text.find(key, line);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

inline bool DemoBuilt()
{
    return fs::exists(BuiltDemo() + "/Tarvok") && fs::exists(BuiltDemo() + "/tkdb.idb") &&
           fs::exists(BuiltDemo() + "/GUI/main_menu.txt");
}

// A copy of the installation to damage or to add a script to.
inline std::string CopyDemo(const testsupport::TempDir& dir, bool withVideos)
{
    const std::string target = dir / "demo";
    testsupport::CopyDemoInstallation(BuiltDemo(), target, withVideos);
    return target;
}

// One change to a copied level script: its line `line` replaced by `with`.
struct ScriptEdit
{
    std::string line;
    std::string with;
};

// The script file with the edits made, each line looked for after the one before it (the first
// after the text `from`, when one is given). False, with the file left as it was, when a line is
// not there in that order: the script no longer has what the edit changes.
inline bool EditScriptFile(const std::string& path, const std::vector<ScriptEdit>& edits, const std::string& from = "")
{
    std::string script = testsupport::ReadFile(path);
    std::vector<size_t> at;
    size_t pos = from.empty() ? 0 : script.find(from);
    for (const ScriptEdit& edit : edits) {
        pos = pos == std::string::npos ? pos : script.find(edit.line, pos);
        if (pos == std::string::npos)
            return false;
        at.push_back(pos);
        pos += edit.line.size();
    }
    for (size_t i = edits.size(); i-- > 0;)
        script.replace(at[i], edits[i].line.size(), edits[i].with);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << script;
    return true;
}

// A copy of the installation whose level script has the edits made (as EditScriptFile makes them).
inline bool CopyDemoWithScriptEdits(const testsupport::TempDir& dir, std::string& demo,
                                    const std::vector<ScriptEdit>& edits, const std::string& from = "")
{
    demo = CopyDemo(dir, false);
    return EditScriptFile(demo + "/Levels/demo.script", edits, from);
}

const std::map<std::string, std::string> kHeadless{{"KM_HEADLESS", "1"}, {"SDL_VIDEODRIVER", "dummy"}};

#define SKIP_WITHOUT_DEMO()                                                                                  \
    if (!DemoBuilt())                                                                                        \
    GTEST_SKIP() << "the demo installation is not complete in " << BuiltDemo() << " (build the target demo)"

// The text shows up in the installation's log while the game runs; false after the time or when
// the game ends first.
inline bool WaitForLog(const std::string& folder, const std::string& text, testsupport::ChildRunner& game,
                       int timeoutMs = 30000)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until) {
        if (Contains(LogOf(folder), text))
            return true;
        if (!game.running())
            return Contains(LogOf(folder), text);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Polls until done() holds, the game ends or the time runs out: done()'s last answer. For what
// the game shows in its own time (a loaded machine draws and ticks later): the limit is an upper
// bound, never the time the test expects it to take.
inline bool WaitUntil(const std::function<bool()>& done, testsupport::ChildRunner& game, int timeoutMs = 30000,
                      int everyMs = 100)
{
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < until && game.running()) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(everyMs));
    }
    return done();
}

using testsupport::WholeTrace;

// The game time (ms) of the trace's last "tick" line; -1 before the first.
inline int LastTracedTick(const std::string& trace)
{
    const size_t at = trace.rfind("\ntick ");
    const size_t line = at != std::string::npos ? at + 1 : (trace.rfind("tick ", 0) == 0 ? 0 : std::string::npos);
    int tick = -1;
    if (line != std::string::npos && std::sscanf(trace.c_str() + line, "tick %d", &tick) != 1)
        tick = -1;
    return tick;
}

// The trace holds a whole position list.
inline bool TraceHasPositions(const std::string& path)
{
    const std::string trace = WholeTrace(path);
    return trace.rfind("pos ", 0) == 0 || trace.find("\npos ") != std::string::npos;
}
} // namespace demowindow
