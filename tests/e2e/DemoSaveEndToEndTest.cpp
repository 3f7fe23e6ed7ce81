// The demo level saved and loaded by the real game, headless on a fixed frame step: the quick
// save and quick load keys in one run, and a save written in one run loaded by the next. The
// state traces show that the loaded world is the saved one and that it goes on as it did.
//
// The test drives the running game through the command file the game runs while developer mode
// is unlocked: it posts the key commands the F2 and F3 bindings post.
#include "e2e/OwnDemo.h"
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();
constexpr int kDeadlineMs = 120000;
// World ticks the game plays on after a save and after a load.
constexpr size_t kTicksOn = 300;

bool LevelBuilt()
{
    return testsupport::DemoLevelBuilt(kDemo);
}

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!LevelBuilt())                                                                                       \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

// One line of the state trace: a world tick, or the moment of a save or a load.
struct TraceLine
{
    std::string what; // "tick", "saved", "loaded"
    int tick = 0;
    int objects = 0;
    unsigned crc = 0;
    unsigned full = 0; // tick lines only
};

std::vector<TraceLine> ReadTrace(const std::string& path)
{
    std::vector<TraceLine> lines;
    std::istringstream in(testsupport::ReadFile(path));
    for (std::string text; std::getline(in, text);) {
        TraceLine l;
        char what[16] = {};
        if (std::sscanf(text.c_str(), "tick %d objects %d crc %x full %x", &l.tick, &l.objects, &l.crc,
                        &l.full) == 4)
            l.what = "tick";
        else if (std::sscanf(text.c_str(), "%15s tick %d objects %d crc %x", what, &l.tick, &l.objects,
                             &l.crc) == 4)
            l.what = what;
        if (!l.what.empty())
            lines.push_back(l);
    }
    return lines;
}

// The index of the last line of that kind; -1 without one.
int LastOf(const std::vector<TraceLine>& trace, const std::string& what)
{
    for (int i = static_cast<int>(trace.size()) - 1; i >= 0; --i)
        if (trace[static_cast<size_t>(i)].what == what)
            return i;
    return -1;
}

// The tick lines after the line at `from`, at most `count`.
std::vector<TraceLine> TicksAfter(const std::vector<TraceLine>& trace, int from, size_t count)
{
    std::vector<TraceLine> ticks;
    for (size_t i = static_cast<size_t>(from + 1); i < trace.size() && ticks.size() < count; ++i) {
        if (trace[i].what != "tick")
            break;
        ticks.push_back(trace[i]);
    }
    return ticks;
}

// The state at the load is the state at the save, at the tick of the last world tick before the
// save; the loaded world then ticks on through the ticks that followed the save.
void ExpectLoadedAsSaved(const std::vector<TraceLine>& first, int saved, const std::vector<TraceLine>& second,
                         int loaded)
{
    ASSERT_GT(saved, 0);
    ASSERT_GE(loaded, 0);
    const TraceLine& s = first[static_cast<size_t>(saved)];
    const TraceLine& l = second[static_cast<size_t>(loaded)];
    EXPECT_GT(s.objects, 0);
    EXPECT_EQ(l.tick, first[static_cast<size_t>(saved - 1)].tick);
    EXPECT_EQ(l.objects, s.objects);
    EXPECT_EQ(l.crc, s.crc);
    const std::vector<TraceLine> afterSave = TicksAfter(first, saved, kTicksOn);
    const std::vector<TraceLine> afterLoad = TicksAfter(second, loaded, kTicksOn);
    ASSERT_EQ(afterSave.size(), kTicksOn);
    ASSERT_EQ(afterLoad.size(), kTicksOn);
    // Tick for tick the same world: the shared state and the full form, which also holds what each
    // machine works out for itself (routes, aim, animation).
    for (size_t i = 0; i < kTicksOn; ++i) {
        ASSERT_EQ(afterLoad[i].tick, afterSave[i].tick) << i;
        ASSERT_EQ(afterLoad[i].objects, afterSave[i].objects) << "tick " << afterSave[i].tick;
        ASSERT_EQ(afterLoad[i].crc, afterSave[i].crc) << "tick " << afterSave[i].tick;
        ASSERT_EQ(afterLoad[i].full, afterSave[i].full) << "tick " << afterSave[i].tick;
    }
}

// A running game of a copy of the demo installation, its trace and the command file that drives it.
class DemoGame
{
public:
    DemoGame(const std::string& install, const std::string& trace, const std::string& startScript)
        : install(install), trace(trace)
    {
        testsupport::ChildOptions options;
        options.env = {{"KM_HEADLESS", "1"},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"SDL_AUDIODRIVER", "dummy"},
                       {"KM_FIXED_FRAME_MS", "16"},
                       {"KM_STATE_TRACE", trace}};
        game = std::make_unique<testsupport::ChildRunner>(
            install + "/Tarvok", std::vector<std::string>{"-nosound", "-lf", "-rf:scripts/" + startScript},
            options);
    }

    // Waits until the trace holds `count` tick lines after its last line of that kind.
    bool waitForTicksAfter(const std::string& what, size_t count)
    {
        return waitFor([&](const std::vector<TraceLine>& t) {
            const int at = LastOf(t, what);
            return at >= 0 && TicksAfter(t, at, count).size() >= count;
        });
    }

    // Waits until the trace holds `count` tick lines.
    bool waitForTicks(size_t count)
    {
        return waitFor(
            [&](const std::vector<TraceLine>& t) { return TicksAfter(t, -1, count).size() >= count; });
    }

    // Runs script text in the game at its next look at the command file.
    bool command(const std::string& text)
    {
        const std::string file = install + "/cmd.script";
        if (!waitForGone(file))
            return false;
        // Renamed into place, so the game never reads half of it.
        std::ofstream(file + ".new", std::ios::binary) << text;
        fs::rename(file + ".new", file);
        return waitForGone(file);
    }

    std::vector<TraceLine> lines() const { return ReadTrace(trace); }
    testsupport::ChildRunner& child() { return *game; }

private:
    template <class F> bool waitFor(F done)
    {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kDeadlineMs)) {
            if (done(lines()))
                return true;
            if (!game->running())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    bool waitForGone(const std::string& file)
    {
        return waitFor([&](const std::vector<TraceLine>&) { return !fs::exists(file); });
    }

    std::string install;
    std::string trace;
    std::unique_ptr<testsupport::ChildRunner> game;
};

// The level start call of the menu's "Play", so the test starts the level as the button does.
std::string PlayCall(const std::string& demo)
{
    const std::string script = testsupport::ReadFile(demo + "/scripts/menu.script");
    const size_t function = script.find("function menu_play()");
    const size_t call = script.find("game::startMap(", function);
    if (function == std::string::npos || call == std::string::npos)
        return {};
    return script.substr(call, script.find('\n', call) - call);
}

// The start script of a driven run: developer mode unlocked (three presses of its key command),
// then the script's own line.
std::string StartScript(const std::string& line)
{
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "msg::post(50, 32767);\n";
    return text + line + "\n";
}

class DemoSave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!LevelBuilt())
            return;
        demo = dir / "demo";
        testsupport::CopyDemoInstallation(kDemo, demo, false);
        play = PlayCall(demo);
        ASSERT_NE(play, "") << "no game::startMap in menu_play of scripts\\menu.script";
        dir.write("demo/scripts/play.script", StartScript(play));
    }

    std::string log() const { return testsupport::ReadFile(demo + "/TKLog.txt"); }

    testsupport::TempDir dir;
    std::string demo;
    std::string play;
};

} // namespace

// F2 saves the running level to the quick save slot, which the saved-games list then shows; the
// game plays on, and F3 brings the level back: the state at the load is the state at the save,
// and the ticks after it are the ticks that followed the save. Quitting deletes the slot.
TEST_F(DemoSave, QuickSaveAndQuickLoadBringTheLevelBack)
{
    SKIP_WITHOUT_LEVEL();
    DemoGame game(demo, dir / "trace.txt", "play.script");
    ASSERT_TRUE(game.waitForTicks(60)) << game.child().output();
    ASSERT_TRUE(game.command("msg::post(50, 651);\n")) << game.child().output(); // F2
    ASSERT_TRUE(game.waitForTicksAfter("saved", kTicksOn)) << game.child().output() << log();
    EXPECT_TRUE(fs::exists(demo + "/savegames/q0.sg"));
    // Text results are read through a string variable.
    ASSERT_TRUE(game.command("game::refreshSavedGamesList();\nstring s;\ns = game::getSavedGameFilename(0);\n"
                             "print(\"saved games: \", game::getSavedGamesCount(), \"|\", s, \"|\\n\");\n"));
    std::string listed;
    EXPECT_TRUE(game.child().waitForLine("saved games: ", &listed)) << game.child().output();
    EXPECT_EQ(listed.rfind("saved games: 1 |", 0), 0u) << listed;
    EXPECT_NE(listed.find("q0.sg|"), std::string::npos) << listed;
    ASSERT_TRUE(game.command("msg::post(50, 652);\n")) << game.child().output(); // F3
    ASSERT_TRUE(game.waitForTicksAfter("loaded", kTicksOn)) << game.child().output() << log();
    EXPECT_EQ(game.child().stop(SIGINT), 0) << game.child().output();
    EXPECT_FALSE(fs::exists(demo + "/savegames/q0.sg")) << "the quick save slot goes with the game";
    EXPECT_EQ((game.child().output() + log()).find("[E]"), std::string::npos)
        << game.child().output() << log();

    const std::vector<TraceLine> trace = game.lines();
    const int saved = LastOf(trace, "saved"), loaded = LastOf(trace, "loaded");
    ASSERT_GT(loaded, saved);
    ExpectLoadedAsSaved(trace, saved, trace, loaded);
    bool changed = false;
    for (const TraceLine& t : TicksAfter(trace, saved, kTicksOn))
        changed = changed || t.crc != trace[static_cast<size_t>(saved)].crc;
    EXPECT_TRUE(changed) << "the level played on between the save and the load";
}

// A save written in one run is loaded from the menu of the next: the state at the load is the
// state at the save, and both runs go on alike tick for tick.
TEST_F(DemoSave, AGameSavedInOneRunGoesOnInTheNextAsItDid)
{
    SKIP_WITHOUT_LEVEL();
    std::vector<TraceLine> first;
    {
        DemoGame game(demo, dir / "first.txt", "play.script");
        ASSERT_TRUE(game.waitForTicks(60)) << game.child().output();
        ASSERT_TRUE(game.command("game::save(\"savegames\\\\run.sg\", \"two runs\");\n"));
        ASSERT_TRUE(game.waitForTicksAfter("saved", kTicksOn)) << game.child().output() << log();
        EXPECT_EQ(game.child().stop(SIGINT), 0) << game.child().output();
        first = game.lines();
    }
    ASSERT_TRUE(fs::exists(demo + "/savegames/run.sg"));
    dir.write("demo/scripts/load.script", StartScript("game::load(\"savegames\\\\run.sg\");"));
    std::vector<TraceLine> second;
    {
        DemoGame game(demo, dir / "second.txt", "load.script");
        ASSERT_TRUE(game.waitForTicksAfter("loaded", kTicksOn)) << game.child().output() << log();
        EXPECT_EQ(game.child().stop(SIGINT), 0) << game.child().output();
        EXPECT_EQ((game.child().output() + log()).find("[E]"), std::string::npos)
            << game.child().output() << log();
        second = game.lines();
    }
    ExpectLoadedAsSaved(first, LastOf(first, "saved"), second, LastOf(second, "loaded"));
}

namespace {

// The chunk headers of a save: seven little-endian 32-bit fields, then the name.
struct SaveChunk
{
    size_t at = 0;
    int32_t sub = 0, next = 0, dataSize = 0, dataPos = 0;
    std::string name;
};

int32_t SaveInt(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

void PutSaveInt(std::string& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

// The chunks of one row, from the header at `at` along the next links.
std::vector<SaveChunk> SaveRow(const std::string& bytes, int32_t at)
{
    std::vector<SaveChunk> row;
    for (; at > 0 && static_cast<size_t>(at) + 60 <= bytes.size(); at = row.back().next) {
        SaveChunk c;
        c.at = static_cast<size_t>(at);
        c.sub = SaveInt(bytes, c.at + 4);
        c.next = SaveInt(bytes, c.at + 8);
        c.dataSize = SaveInt(bytes, c.at + 20);
        c.dataPos = SaveInt(bytes, c.at + 24);
        c.name = bytes.substr(c.at + 28, 32).c_str();
        row.push_back(c);
        if (c.next <= at)
            break;
    }
    return row;
}

const SaveChunk* Named(const std::vector<SaveChunk>& row, const std::string& name)
{
    for (const SaveChunk& c : row)
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace

// Saves that cannot be applied, each refused with its "[E]" line while the running level plays on
// untouched: one of a level this installation lacks, one of a level whose ".lvd" cannot start it, a
// level name that leads out of the levels' folder, a link of the header chunk's row that skips the
// game's counters, one cut short, an empty file, one of zeros and one whose script state the
// level's script refuses. A good save then loads and plays on, and nothing crashed on the way.
TEST_F(DemoSave, ASaveThatCannotBeAppliedLeavesTheRunningLevelAsItWas)
{
    SKIP_WITHOUT_LEVEL();
    {
        DemoGame game(demo, dir / "first.txt", "play.script");
        ASSERT_TRUE(game.waitForTicks(60)) << game.child().output();
        ASSERT_TRUE(game.command("game::save(\"savegames\\\\run.sg\", \"two runs\");\n"));
        ASSERT_TRUE(game.waitForTicksAfter("saved", 1)) << game.child().output() << log();
        EXPECT_EQ(game.child().stop(SIGINT), 0) << game.child().output();
    }
    const std::string bytes = testsupport::ReadFile(demo + "/savegames/run.sg");
    const std::vector<SaveChunk> top = SaveRow(bytes, 4);
    ASSERT_FALSE(top.empty());
    const std::vector<SaveChunk> info = SaveRow(bytes, top[0].sub);
    const SaveChunk* map = Named(info, "[map]");
    const SaveChunk* groups = Named(info, "[qs]");
    const SaveChunk* script = Named(top, "[scriptstate]");
    ASSERT_TRUE(map && groups && script);
    const std::string levelText = std::string("demo\0Three Fronts", 17) + '\0';
    ASSERT_EQ(bytes.compare(static_cast<size_t>(map->dataPos), levelText.size(), levelText), 0);
    const auto withLevel = [&](const std::string& text) {
        std::string b = bytes;
        b.replace(static_cast<size_t>(map->dataPos), levelText.size(), text);
        return b;
    };
    const auto write = [&](const char* name, const std::string& b) {
        std::ofstream(demo + "/savegames/" + name, std::ios::binary) << b;
    };
    write("other.sg", withLevel(std::string("dem0\0Three Fronts", 17) + '\0'));
    // Installed, but its level data is damaged.
    write("broken.sg", withLevel(std::string("brkn\0Three Fronts", 17) + '\0'));
    for (const char* extension : {".OBD", ".ini", ".script"})
        fs::copy_file(demo + "/Levels/demo" + extension, demo + "/Levels/brkn" + extension);
    std::ofstream(demo + "/Levels/brkn.lvd", std::ios::binary) << std::string(3000, '\x5a');
    write("outside.sg", withLevel(std::string("..\\Levels\\demo\0TF", 17) + '\0'));
    std::string skip = bytes;
    PutSaveInt(skip, map->at + 8, static_cast<int32_t>(groups->at));
    write("skip.sg", skip);
    write("cut.sg", bytes.substr(0, bytes.size() * 2 / 3));
    write("empty.sg", "");
    write("zeros.sg", std::string(4096, '\0'));
    std::string damaged = bytes;
    for (size_t i = static_cast<size_t>(script->dataPos) + 40;
         i < static_cast<size_t>(script->dataPos + script->dataSize); i += 97)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    write("script.sg", damaged);

    DemoGame game(demo, dir / "second.txt", "play.script");
    size_t ticks = 60;
    ASSERT_TRUE(game.waitForTicks(ticks)) << game.child().output();
    const char* refused[] = {"other.sg", "broken.sg", "outside.sg", "skip.sg",
                             "cut.sg",   "empty.sg",  "zeros.sg",   "script.sg"};
    for (const char* name : refused) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(game.command(std::string("game::load(\"savegames\\\\") + name + "\");\n"));
        ticks += 30;
        ASSERT_TRUE(game.waitForTicks(ticks)) << game.child().output() << log();
    }
    EXPECT_EQ(LastOf(game.lines(), "loaded"), -1) << "no load went on";
    ASSERT_TRUE(game.command("game::load(\"savegames\\\\run.sg\");\n")) << game.child().output() << log();
    ASSERT_TRUE(game.waitForTicksAfter("loaded", 60)) << game.child().output() << log();
    EXPECT_EQ(game.child().stop(SIGINT), 0) << game.child().output();
    const std::string text = game.child().output() + log();
    for (const char* name : refused)
        EXPECT_NE(text.find(std::string("[E] loading save game 'savegames\\") + name + "': "),
                  std::string::npos)
            << name << "\n"
            << text;
    EXPECT_NE(
        text.find("[E] loading save game 'savegames\\other.sg': the level file 'Levels\\dem0.lvd' cannot be "
                  "read; nothing changed"),
        std::string::npos)
        << text;
    EXPECT_NE(
        text.find("[E] loading save game 'savegames\\broken.sg': the level file 'Levels\\brkn.lvd' gives no "
                  "map size; nothing changed"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("[E] loading save game 'savegames\\script.sg': the level script's state is damaged: "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("the level is left"), std::string::npos) << text;
    EXPECT_EQ(text.find("Error in parameter"), std::string::npos) << "the game's functions still run\n"
                                                                  << text;
    EXPECT_EQ(text.find("ERROR: AddressSanitizer"), std::string::npos) << text;
    EXPECT_EQ(text.find("runtime error"), std::string::npos) << text;
}
