// The files the game writes survive a failure or a kill in the middle of a write: afterwards each is
// the old file, whole, or the new one, whole, and no temporary file stays beside it.
#include "app/SaveGame.h"
#include "kmgen_lib/ChunkFile.h"
#include "services/KeyBindings.h"
#include "gfx/Screenshot.h"
#include "services/ShortcutSet.h"
#include "gui/GuiManager.h"
#include "platform/DebugOutput.h"
#include "platform/FaultInjection.h"
#include "platform/FileReplace.h"
#include "platform/ProfileFile.h"
#include "platform/Registry.h"
#include "support/LevelFixture.h"
#include "support/Mutation.h"
#include "support/SaveGameFixture.h"
#include "support/TempDir.h"
#include "support/TileSetFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using platform::WriteStep;

namespace {

// One writer of the game: writing version 0 or 1 of its file.
struct Writer
{
    const char* name;
    std::string target;                     // relative to the game folder
    std::function<bool(int version)> write; // true when the writer says it wrote
    std::set<std::string> companions = {};  // other files it keeps beside the target
    // What tells the versions apart where the bytes alone do not (a save holds the time it was
    // made); the file's bytes when not given.
    std::function<std::string(const std::string& path)> content = {};
};

// A saved game by its name, when the whole file passes the load's check.
std::string SavedGameContent(const std::string& path)
{
    km::CChunkFile check;
    std::string reason;
    if (!check.open(path.c_str(), km::CChunkFile::kMemoryImage) || !CheckSaveGame(check, reason))
        return "not a whole save: " + reason;
    km::CChunkFile file;
    SaveInfo info;
    if (!file.open(path.c_str(), km::CChunkFile::kMemoryImage) || !LoadInfoChunk(file, info))
        return "no info";
    return "save '" + info.name + "'";
}

std::vector<uint8_t> Picture(int version)
{
    std::vector<uint8_t> rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * (version ? 7 : 3));
    return rgb;
}

bool SaveTiles(int version)
{
    testsupport::TileSetFixture set;
    for (int i = 0; i <= version; ++i)
        set.addImageTile(static_cast<int16_t>(i * 32), 0, 32, 32, testsupport::TileSetFixture::k0555,
                         [version](int x, int y) { return uint16_t(1 + x + y * version); });
    return set.save("ground.tsn");
}

class CrashSafeWrites : public ::testing::Test
{
protected:
    CrashSafeWrites() : folder(dir.path()) {}
    void SetUp() override
    {
        setenv("KM_REGISTRY_FILE", (dir / "registry.ini").c_str(), 1);
        fs::create_directories(dir / "GUI");
        SetDefaultKeyBindings();
        platform::SetDebugOutputSink([](const char*) {});
    }
    void TearDown() override
    {
        platform::SetWriteFaultHook({});
        testsupport::ResetSaveState();
        unsetenv("KM_REGISTRY_FILE");
        SetDefaultKeyBindings();
        platform::SetDebugOutputSink({});
    }

    std::vector<Writer> writers()
    {
        return {
            {"settings", "Tarvok.ini",
             [](int v) { return platform::ProfileWriteString("Tarvok.ini", "General", "Language", v ? "de" : "en"); }},
            {"key bindings", "user.keys",
             [](int v) {
                 SetDefaultKeyBindings();
                 if (v)
                     g_ConfirmShortcuts.clear();
                 return SaveUserKeys("user.keys");
             }},
            {"registry", "registry.ini",
             [](int v) {
                 platform::RegistryValue value;
                 value.bytes = v ? "second" : "first";
                 return platform::RegistrySet(platform::RegistryRoot::CurrentUser, "Software\\Kalmund", "Path",
                                              value);
             },
             {"registry.ini.lock"}},
            {"tile set", "ground.tsn", SaveTiles, {"backup.tsn"}},
            {"GUI expansion", "GUI/expanded.txt",
             [](int v) {
                 // The expansion is written on the side of a load, which says nothing of it.
                 const char* text = v ? "// second\n" : "// first\n";
                 std::ofstream("GUI/menu.txt") << text;
                 km::GuiManager manager(nullptr);
                 manager.load("GUI\\menu.txt");
                 return testsupport::ReadFile("GUI/expanded.txt") == text;
             },
             {"menu.txt"}},
            {"saved game", "savegames/quick.sg",
             [](int v) {
                 testsupport::ResetSaveState();
                 testsupport::MakeSaveFixtureLevel();
                 return SaveGame("savegames/quick.sg", v ? "second" : "first");
             },
             {},
             SavedGameContent},
            {"screenshot", "shot.jpg",
             [](int v) {
                 const std::vector<uint8_t> rgb = Picture(v);
                 return WriteJpegScreenshot("shot.jpg", 90, rgb.data(), 16, 8);
             }},
        };
    }

    // The files beside the target that are neither it nor one the writer keeps: those named
    // after the target, and with everything any temporary file.
    std::vector<std::string> strays(const Writer& w, bool everything = true) const
    {
        std::vector<std::string> found;
        const fs::path target = dir / w.target;
        for (const auto& entry : fs::directory_iterator(target.parent_path())) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file() || name == target.filename().string() || w.companions.count(name))
                continue;
            if (name.find(target.stem().string()) == 0 || (everything && name.find(".tmp") != std::string::npos))
                found.push_back(name);
        }
        return found;
    }

    std::string read(const Writer& w) const
    {
        return w.content ? w.content(dir / w.target) : testsupport::ReadFile(dir / w.target);
    }

    // The file as each version leaves it, written without faults from the other version.
    std::vector<std::string> versions(const Writer& w)
    {
        std::vector<std::string> out;
        for (int v : {0, 1}) {
            EXPECT_TRUE(w.write(v)) << w.name;
            out.push_back(read(w));
        }
        EXPECT_NE(out[0], out[1]) << w.name;
        return out;
    }

    testsupport::TempDir dir;
    testsupport::CurrentFolderScope folder;
};

} // namespace

TEST_F(CrashSafeWrites, AFailureAtEveryStepLeavesTheOldFileOrTheNewOneAndNoTemporary)
{
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        std::vector<std::string> file = versions(w);
        // The steps of one write, counted; then a write that fails at each of them in turn.
        std::map<WriteStep, int> kinds;
        int steps = 0;
        ASSERT_TRUE(w.write(0));
        platform::SetWriteFaultHook([&](WriteStep step) {
            ++kinds[step];
            ++steps;
            return false;
        });
        ASSERT_TRUE(w.write(1));
        platform::SetWriteFaultHook({});
        EXPECT_GE(kinds[WriteStep::Open], 1);
        EXPECT_GE(kinds[WriteStep::Write], 1);
        EXPECT_GE(kinds[WriteStep::Flush], 1);
        EXPECT_GE(kinds[WriteStep::Rename], 1);
        for (int failing = 0; failing < steps; ++failing) {
            SCOPED_TRACE("failing step " + std::to_string(failing));
            ASSERT_TRUE(w.write(0));
            int step = 0;
            platform::SetWriteFaultHook([&](WriteStep) { return step++ == failing; });
            const bool wrote = w.write(1);
            platform::SetWriteFaultHook({});
            const std::string now = read(w);
            EXPECT_TRUE(now == file[0] || now == file[1]);
            // A write that says it failed left the old file or, when only the sync after the
            // rename failed, the new one; one that says it wrote left the new one.
            if (wrote) {
                EXPECT_EQ(now, file[1]);
            }
            EXPECT_EQ(strays(w), std::vector<std::string>{});
        }
    }
}

TEST_F(CrashSafeWrites, SettingsAndSavedGamesAreSyncedWithTheirFolderAfterTheRename)
{
    for (const Writer& w : writers()) {
        if (w.target != "Tarvok.ini" && w.target != "user.keys" && w.target != "registry.ini" &&
            w.target != "savegames/quick.sg")
            continue;
        SCOPED_TRACE(w.name);
        std::vector<WriteStep> seen;
        platform::SetWriteFaultHook([&](WriteStep step) {
            seen.push_back(step);
            return false;
        });
        ASSERT_TRUE(w.write(1));
        platform::SetWriteFaultHook({});
        ASSERT_GE(seen.size(), 2u);
        // The file is synced before it is renamed, and its folder after.
        EXPECT_EQ(seen[seen.size() - 2], WriteStep::Rename);
        EXPECT_EQ(seen.back(), WriteStep::Sync);
    }
}

// A child process writes the file in a loop and is killed at a moment of real time, as a crash or
// a power cut would stop it: the moments are drawn from a seeded sequence, and the test waits for
// the child's first whole write before it starts the clock, so a loaded machine only moves the
// kills to other points of the loop.
TEST_F(CrashSafeWrites, AKillInTheMiddleOfWritingLeavesAWholeFileAndTheNextRunCleansUp)
{
    testsupport::MutationRandom random(106);
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const std::vector<std::string> file = versions(w);
        for (int kill = 0; kill < 12; ++kill) {
            int ready[2];
            ASSERT_EQ(::pipe(ready), 0);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(ready[0]);
                for (int round = 0;; ++round) {
                    w.write(round % 2);
                    if (round == 0 && ::write(ready[1], "x", 1) != 1)
                        std::_Exit(2);
                }
            }
            ::close(ready[1]);
            char byte = 0;
            ASSERT_EQ(::read(ready[0], &byte, 1), 1);
            ::close(ready[0]);
            std::this_thread::sleep_for(std::chrono::microseconds(random.below(4000)));
            ::kill(child, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));

            const std::string now = read(w);
            ASSERT_TRUE(now == file[0] || now == file[1]) << "kill " << kill << ": " << now.size() << " bytes";
            // The next start of the game clears what the killed writer left of the file; the next
            // write clears the rest (a backup's copy).
            platform::RemoveStaleTemporaryFiles(dir / w.target);
            EXPECT_EQ(strays(w, false), std::vector<std::string>{}) << "kill " << kill;
            EXPECT_TRUE(w.write(kill % 2));
            EXPECT_EQ(strays(w), std::vector<std::string>{}) << "kill " << kill;
        }
    }
}

// A save killed under a name that is never saved again leaves its temporary file to the next save
// of any name; files of living writers and names that only look alike stay.
TEST_F(CrashSafeWrites, ASaveUnderAnyNameClearsWhatAKilledSaveLeftInTheFolder)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::_Exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    const std::string alive = std::to_string(::getppid());
    fs::create_directories(dir / "savegames");
    const std::vector<std::string> gone = {"lost.tmp" + dead + "-Ab12Cd", "old.sg.tmp" + dead + "-zz99yy.sg"};
    const std::vector<std::string> kept = {"other.tmp" + alive + "-Ab12Cd", "notes.tmp", "short.tmp" + dead + "-ab",
                                           "lost.tmp" + dead + "-Ab12Cdx"};
    for (const std::vector<std::string>* names : {&gone, &kept})
        for (const std::string& name : *names)
            std::ofstream(dir / ("savegames/" + name)) << "x";

    testsupport::ResetSaveState();
    testsupport::MakeSaveFixtureLevel();
    ASSERT_TRUE(SaveGame("savegames/new.sg", "new"));
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(dir / ("savegames/" + name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / ("savegames/" + name))) << name;
}
