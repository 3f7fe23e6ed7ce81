// gsrun end to end: a script file run as a level script, its output and exit status.
#include "support/CheckoutPaths.h"
#include "support/ItemDbLists.h"
#include "support/LevelFixture.h"
#include "support/ResourceFileFixture.h"
#include "support/TempDir.h"

#include "gfx/GfxTestSupport.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/textItemDbWriter.h"
#include "media/SoundWriters.h"
#include "platform/ChildProcess.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct GsrunResult
{
    int status = -1;
    std::string output;
};

GsrunResult runGsrunFile(const testsupport::TempDir& dir, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{GSRUN_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    GsrunResult result;
    const std::string output = dir / "output.txt";
    result.status = platform::RunToCompletion(command, "/dev/null", output);
    result.output = testsupport::ReadFile(output);
    return result;
}

GsrunResult runGsrun(const testsupport::TempDir& dir, const std::string& script)
{
    const std::string file = dir / "test.script";
    std::ofstream(file, std::ios::binary) << script;
    return runGsrunFile(dir, {file});
}

} // namespace

TEST(GsrunEndToEnd, RunsScriptsAndFailsOnErrors)
{
    testsupport::TempDir dir;
    GsrunResult ok = runGsrun(dir, "int i;\nfor (i = 0, i < 3, i++) { print(i); }\n");
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.output, "0 1 2 ");

    GsrunResult failed = runGsrun(dir, "print(\"start\\n\");\nobject o;\no = 5;\n");
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.output.find("start\n"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("invalid object assignment"), std::string::npos) << failed.output;

    GsrunResult broken = runGsrun(dir, "game::getTick(;\n");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.output.find("test.script"), std::string::npos) << broken.output;

    // A script of functions starts at "main", as the game starts a level script; --entry still
    // chooses another.
    const std::string functions = "function helper()\n{\n    print(\"helper \");\n}\n"
                                  "function main()\n{\n    print(\"main \");\n    helper();\n}\n";
    GsrunResult fromMain = runGsrun(dir, functions);
    EXPECT_EQ(fromMain.status, 0);
    EXPECT_EQ(fromMain.output, "main helper ");
    GsrunResult fromHelper = runGsrunFile(dir, {"--entry", "helper", dir / "test.script"});
    EXPECT_EQ(fromHelper.status, 0);
    EXPECT_EQ(fromHelper.output, "helper ");
}

// The game log reaches standard output beside the script's prints, in order.
TEST(GsrunEndToEnd, PrintsTheGameLogInOrder)
{
    testsupport::TempDir dir;
    GsrunResult run = runGsrun(dir, "print(\"first\\n\");\nprint(con_print(1, 2.5, \"abc\"));\n"
                                    "cprint(\"%d\\\\n\", 9);\nprint(dbgsetvar(542, 50), dbggetvar(542));\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "first\n1 2.500 abc \n3 9\n0 50 ");
}

// A level script streams music on the silent output: the stream plays at the music volume, a
// name leading out of the game folder is refused, and the output mixed the time the script let pass
// on gsrun's frame clock with the stream heard through most of it.
TEST(GsrunEndToEnd, ScriptStreamsMusicOnTheNullOutput)
{
    testsupport::TempDir dir;
    const std::string game = dir / "game";
    ASSERT_TRUE(platform::MakeFolder(game));
    ASSERT_TRUE(platform::MakeFolder(game + "/music"));
    std::vector<int16_t> tone(2 * 22050);
    for (size_t i = 0; i < tone.size() / 2; ++i)
        tone[2 * i] = tone[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 440 * i / 22050.0));
    ASSERT_TRUE(WriteOggFile(game + "/music/loop.ogg", 2, 22050, tone.data(), tone.size() / 2, 0.4f));
    ASSERT_TRUE(WriteOggFile(dir / "x.ogg", 2, 22050, tone.data(), tone.size() / 2, 0.4f));

    // The game folder is the working folder; a run without display mixes on the null output.
    const std::string before = platform::GetCurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(game));
    const char* headless = std::getenv("KM_HEADLESS");
    const std::string savedHeadless = headless ? headless : "";
    setenv("KM_HEADLESS", "1", 1);
    GsrunResult run = runGsrun(dir, "print(snd::loadstream(1, \"music\\\\loop.ogg\", 0x20000000));\n"
                                    "snd::startStream(1);\n"
                                    "print(snd::isPlaying(1), sound::getVolMusic());\n"
                                    "print(snd::loadstream(2, \"..\\\\x.ogg\", 0x20000000));\n"
                                    "int i;\n"
                                    "for (i = 0, i < 32, i++) { thread::sleep(16); }\n"
                                    "print(snd::isPlaying(1));\n"
                                    "sound::release();\n");
    if (headless)
        setenv("KM_HEADLESS", savedHeadless.c_str(), 1);
    else
        unsetenv("KM_HEADLESS");
    ASSERT_TRUE(platform::SetCurrentFolder(before));

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("1 1 0.900 0 "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[E] snd::loadstream: '..\\x.ogg'"), std::string::npos) << run.output;
    const size_t mixed = run.output.find("(i) sound: the null output mixed ");
    ASSERT_NE(mixed, std::string::npos) << run.output;
    unsigned long long frames = 0, loud = 0;
    ASSERT_EQ(std::sscanf(run.output.c_str() + mixed, "(i) sound: the null output mixed %llu frames, %llu not silent",
                          &frames, &loud),
              2);
    EXPECT_GE(frames, 22050u / 2) << run.output;
    EXPECT_GT(loud, frames / 2) << run.output;
}

// The options screens' demonstration: gsrun's fixed display-mode list and the key names of a
// generated language data base give the golden output (KM_UPDATE_GOLDEN=1 rewrites it).
TEST(GsrunEndToEnd, OptionsScreenListsMatchTheGoldenOutput)
{
    testsupport::TempDir dir;
    km::CTextItemDbWriter names(256);
    names.setText(1, 0x11, "Ctrl");
    names.setText(1, 0x41, "A");
    const std::string language = dir / "tdb_general.txt";
    ASSERT_TRUE(names.write(language.c_str()));

    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--tdb", language, folder + "/options.script"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string golden = folder + "/options.out";
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << run.output;
    EXPECT_EQ(run.output, testsupport::ReadFile(golden));
}

// The load script's resource functions from gsrun: a generated font and sprite section load into
// the named lists, the free save name of an empty folder, and a missing file that fails with the
// function's error box on stderr while the run goes on.
TEST(GsrunEndToEnd, LoadsResourcesAndFindsTheFreeSaveName)
{
    testsupport::TempDir dir;
    const std::string game = dir / "game";
    ASSERT_TRUE(platform::MakeFolder(game));
    ASSERT_TRUE(platform::MakeFolder(game + "/gfx"));
    ASSERT_TRUE(platform::MakeFolder(game + "/savegames"));
    std::vector<testsupport::OwnedGfx> images;
    std::vector<testsupport::FontGlyph> glyphs;
    for (int code = 32; code < 128; ++code) {
        images.push_back(testsupport::MakeSolidImage(static_cast<int16_t>(4 + code % 5), 9, 0x7FFF));
        glyphs.push_back({static_cast<uint16_t>(code), images.back().get()});
    }
    ASSERT_TRUE(testsupport::WriteFontFile(game + "/gfx/demo.fnt", glyphs));
    ASSERT_TRUE(testsupport::WriteImageSections(game + "/gfx/units.chk",
                                                {{"tank", {images[0].get(), images[1].get(), images[2].get()}}}));

    const std::string before = platform::GetCurrentFolder();
    ASSERT_TRUE(platform::SetCurrentFolder(game));
    GsrunResult run = runGsrun(dir, "print(gfx::loadFont(\"gfx\\\\demo.fnt\", \"fnt_demo\"));\n"
                                    "print(gfx::loadGfx(\"gfx\\\\units.chk\", \"tank\", \"tankSprites\"));\n"
                                    "string name;\nname = game::getNextAvailableSaveFilename();\n"
                                    "print(name, \"\\n\");\n"
                                    "print(gfx::loadGfx(\"gfx\\\\missing.chk\", \"tank\", \"other\"));\n"
                                    "print(\"end\\n\");\n");
    ASSERT_TRUE(platform::SetCurrentFolder(before));

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("1 1 savegames/save000.sg\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[Error] funcLoadGfx: error while loading 'tank' from file 'gfx\\missing.chk'..."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("0 end\n"), std::string::npos) << run.output;
}

namespace {

// An installation with one level: two parties, two unit types, four placed units, two of which
// share an ops id; the units can walk (speed, size and the settings row of the move orders).
void WriteObjectLevel(const std::string& root)
{
    using V = km::ItemDbValue;
    testsupport::LevelFixture fixture(root);
    std::vector<std::pair<std::string, int32_t>> rows(525, {"", 0});
    rows[0] = {"none", 0};
    const char* names[] = {"HU_Trooper", "AI_Trooper"};
    for (int r = 1; r <= 2; ++r) {
        rows[static_cast<size_t>(r)] = {names[r - 1], 3};
        fixture.extraCells[static_cast<size_t>(r)] = {
            {1, V::Int(60 + 20 * r)}, {2, V::Int(200)},     {5, V::Int(50)},       {14, V::Float(400.0f)},
            {16, V::Float(400.0f)}, {17, V::Int(10)},      {18, V::Int(12)},
            {26, V::Int(40)},       {31, testsupport::IntList({1, 3, 5})}, {373, V::Int(48)},
            {441, testsupport::FloatList({10.0f, 40.0f})}};
    }
    rows[524] = {"globals", 0};
    fixture.extraCells[524] = {{562, V::Int(900)}, {566, testsupport::FloatList({1.0f, 1.0f})}};
    ASSERT_TRUE(fixture.writeItemDb(rows));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground", [](int, int, int) { return 0u; }));
    testsupport::FixtureLevel level;
    level.id = "squads";
    level.displayName = "Squads";
    level.width = 1024;
    level.height = 512;
    level.tileSets = {"C:\\editor\\ground.tsn"};
    level.placements = {testsupport::FixturePlacement(1, 1, 100, 200, 11),
                        testsupport::FixturePlacement(1, 1, 140, 200, 12),
                        testsupport::FixturePlacement(1, 1, 180, 200, 12),
                        testsupport::FixturePlacement(2, 2, 700, 300, 14)};
    ASSERT_TRUE(fixture.writeLevel(level));
}

// A level of 4096 x 1024 pixels (the listener at its centre) with a trooper 500 pixels from the
// centre (opsid 21) and one 2000 pixels away (22), and a looped hum in "sfx\\hum.wav".
void WriteSoundLevel(const std::string& root)
{
    testsupport::LevelFixture fixture(root);
    std::vector<std::pair<std::string, int32_t>> rows(525, {"", 0});
    rows[0] = {"none", 0};
    rows[1] = {"HU_Trooper", 3};
    fixture.extraCells[1] = {{1, km::ItemDbValue::Int(80)}, {2, km::ItemDbValue::Int(200)}};
    rows[524] = {"globals", 0};
    ASSERT_TRUE(fixture.writeItemDb(rows));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground", [](int, int, int) { return 0u; }));
    testsupport::FixtureLevel level;
    level.id = "sounds";
    level.displayName = "Sounds";
    level.width = 4096;
    level.height = 1024;
    level.tileSets = {"C:\\editor\\ground.tsn"};
    level.placements = {testsupport::FixturePlacement(1, 1, 2548, 512, 21),
                        testsupport::FixturePlacement(1, 1, 48, 512, 22)};
    ASSERT_TRUE(fixture.writeLevel(level));
    ASSERT_TRUE(platform::MakeFolder(root + "/sfx"));
    std::vector<int16_t> hum(22050);
    for (size_t i = 0; i < hum.size(); ++i)
        hum[i] = static_cast<int16_t>(12000 * std::sin(2 * 3.14159265 * 220 * i / 22050.0));
    ASSERT_TRUE(WriteWaveFile(root + "/sfx/hum.wav", WaveFormat::Pcm(1, 16, 22050), hum.data(), hum.size() * 2));
}

// "(i) sound: the null output mixed F frames, N not silent": N; the output says it only when N > 0.
long long NotSilentFrames(const std::string& output)
{
    const size_t mixed = output.find("(i) sound: the null output mixed ");
    unsigned long long frames = 0, loud = 0;
    if (mixed == std::string::npos ||
        std::sscanf(output.c_str() + mixed, "(i) sound: the null output mixed %llu frames, %llu not silent", &frames,
                    &loud) != 2)
        return 0;
    return static_cast<long long>(loud);
}

} // namespace

// Level scripts reach the placed objects: members, lists and command lists on a loaded level.
TEST(GsrunEndToEnd, ObjectsOfALevel)
{
    testsupport::TempDir dir;
    WriteObjectLevel(dir / "install");
    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--level", dir / "install", "squads", folder + "/objects.script"});
    EXPECT_EQ(run.status, 1) << "the last line assigns a number that is no object\n" << run.output;
    const std::string golden = folder + "/objects.out";
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << run.output;
    EXPECT_EQ(run.output, testsupport::ReadFile(golden));

    GsrunResult missing = runGsrunFile(dir, {"--level", dir / "install", "nosuch", folder + "/objects.script"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("no level 'nosuch' in the level list"), std::string::npos) << missing.output;
}

// A looped effect attached to a unit of a level is heard from the map's centre when the unit stands
// 500 pixels away, and not at all 2000 pixels away, nor once the world was frozen and thawed. Each
// run lasts at least 1024 ms of gsrun's frame clock after attaching: heard throughout, the loop
// fills more than half a second (22050 frames a second); the frozen run froze the world in the
// frame it attached in, before the clock moved on, and hears nothing.
TEST(GsrunEndToEnd, AnAttachedLoopIsHeardByItsUnitsDistance)
{
    testsupport::TempDir dir;
    WriteSoundLevel(dir / "install");
    const std::string script = std::string(testsupport::CheckoutPath("tests/e2e/gsrun/sounds.script"));
    const char* headless = std::getenv("KM_HEADLESS");
    const std::string savedHeadless = headless ? headless : "";
    setenv("KM_HEADLESS", "1", 1);
    GsrunResult nearby = runGsrunFile(dir, {"--entry", "near", "--level", dir / "install", "sounds", script});
    GsrunResult far = runGsrunFile(dir, {"--entry", "far", "--level", dir / "install", "sounds", script});
    GsrunResult frozen = runGsrunFile(dir, {"--entry", "frozen", "--level", dir / "install", "sounds", script});
    if (headless)
        setenv("KM_HEADLESS", savedHeadless.c_str(), 1);
    else
        unsetenv("KM_HEADLESS");
    EXPECT_EQ(nearby.status, 0) << nearby.output;
    EXPECT_NE(nearby.output.find("loaded 1"), std::string::npos) << nearby.output;
    EXPECT_NE(nearby.output.find("attached at 2548 512 : 0"), std::string::npos) << nearby.output;
    constexpr long long kHalfASecond = 22050 / 2;
    EXPECT_GT(NotSilentFrames(nearby.output), kHalfASecond) << nearby.output;
    EXPECT_EQ(far.status, 0) << far.output;
    EXPECT_NE(far.output.find("attached at 48 512 : 0"), std::string::npos) << far.output;
    EXPECT_EQ(NotSilentFrames(far.output), 0) << far.output;
    EXPECT_EQ(frozen.status, 0) << frozen.output;
    EXPECT_NE(frozen.output.find("attached at 2548 512 : 0"), std::string::npos) << frozen.output;
    EXPECT_NE(frozen.output.find("frozen 1  thawed 1"), std::string::npos) << frozen.output;
    EXPECT_EQ(NotSilentFrames(frozen.output), 0) << "freezing let the unit's loop go\n" << frozen.output;
}

// A squad of three placed units ordered to a point walks there: after 300 frames its command list
// is completed and every member stands near the point.
TEST(GsrunEndToEnd, SquadWalksToItsDestination)
{
    testsupport::TempDir dir;
    WriteObjectLevel(dir / "install");
    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--level", dir / "install", "squads", folder + "/squad.script"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("squad of 3  ordered 1 \n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("completed 1  near 3 \n"), std::string::npos) << run.output;
}

namespace {

// An installation whose level has named and parented placements, a navigation point, a direction
// and a designer value: two unit types, the navigation point and the ghost building type.
void WriteWorldLevel(const std::string& root)
{
    using V = km::ItemDbValue;
    testsupport::LevelFixture fixture(root);
    std::vector<std::pair<std::string, int32_t>> rows(927, {"", 0});
    rows[0] = {"none", 0};
    rows[1] = {"HU_Trooper", 3};
    rows[2] = {"AI_Trooper", 3};
    rows[72] = {"NavPoint", 6};
    rows[524] = {"globals", 0};
    rows[926] = {"GhostBuilding", 6};
    for (int r = 1; r <= 2; ++r)
        fixture.extraCells[static_cast<size_t>(r)] = {{1, V::Int(100)}, {9, testsupport::IntList({4, -8})},
                                                      {14, V::Float(400.0f)}, {17, V::Int(10)},
                                                      {18, V::Int(12)}, {31, testsupport::IntList({1, 3, 5})}};
    ASSERT_TRUE(fixture.writeItemDb(rows));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground", [](int, int, int) { return 0u; }));
    testsupport::FixtureLevel level;
    level.id = "world";
    level.displayName = "World";
    level.width = 1280;
    level.height = 640;
    level.tileSets = {"C:\\editor\\ground.tsn"};
    testsupport::FixturePlacement leader(1, 1, 100, 200, 11, km::OPSF_CREATE, "leader");
    leader.value = 5;
    leader.direction = 0x8000 | 8;
    testsupport::FixturePlacement second(1, 1, 140, 200, 12);
    second.parent = 11;
    testsupport::FixturePlacement third(1, 1, 180, 200, 13);
    third.parent = 11;
    testsupport::FixturePlacement navigation(72, 0, 600, 300, 20, 0, "gate");
    navigation.direction = 0x8000 | 90;
    level.placements = {leader, second, third, navigation, testsupport::FixturePlacement(2, 3, 700, 300, 14)};
    ASSERT_TRUE(fixture.writeLevel(level));
}

} // namespace

// A level script sets up a mission on a loaded level: placements with positions and children, a
// ghost building and a spawned squad, a party's race, relation, colour and supply, a trigger, the
// map's size, a line of passage and diamond coordinates (KM_UPDATE_GOLDEN=1 rewrites the output).
TEST(GsrunEndToEnd, WorldFunctionsOnALevel)
{
    testsupport::TempDir dir;
    WriteWorldLevel(dir / "install");
    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--level", dir / "install", "world", folder + "/world.script"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string golden = folder + "/world.out";
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << run.output;
    EXPECT_EQ(run.output, testsupport::ReadFile(golden));
}

// A level script stages a mission on a loaded level with a named placement and a picture of 256 x
// 128 pixels (KM_UPDATE_GOLDEN=1 rewrites the output).
TEST(GsrunEndToEnd, MissionStagingOnALevel)
{
    testsupport::TempDir dir;
    WriteWorldLevel(dir / "install");
    platform::MakeFolder(dir / "install/GFX");
    {
        gfxtest::ImagePtr picture = gfxtest::image16(256, 128, std::vector<uint16_t>(256 * 128, 0x2222));
        km::_file file;
        ASSERT_TRUE(file.open((dir / "install/GFX/briefing.tga").c_str(), "wb"));
        ASSERT_TRUE(pureGfx_writeTGA(picture.get(), file));
    }
    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--level", dir / "install", "world", folder + "/mission.script"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string golden = folder + "/mission.out";
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << run.output;
    EXPECT_EQ(run.output, testsupport::ReadFile(golden));
}

namespace {

// A level with a squad of four troopers led by a commander (the troopers' placements name the
// commander's as their parent), a transporter and two troopers beside it.
void WriteMembersLevel(const std::string& root)
{
    using V = km::ItemDbValue;
    testsupport::LevelFixture fixture(root);
    std::vector<std::pair<std::string, int32_t>> rows(525, {"", 0});
    rows[0] = {"none", 0};
    rows[1] = {"HU_Trooper", 3};
    rows[2] = {"HU_Transporter", 3};
    rows[5] = {"HU_Commander", 3};
    rows[524] = {"globals", 0};
    for (int r : {1, 2, 5})
        fixture.extraCells[static_cast<size_t>(r)] = {{1, V::Int(100)}, {14, V::Float(400.0f)}, {17, V::Int(10)},
                                                      {18, V::Int(12)}};
    fixture.extraCells[5][102] = V::Int(1);
    // The transporter also produces troopers of 20 seconds each.
    fixture.extraCells[2][104] = V::Int(1);
    fixture.extraCells[1][4] = V::Int(20);
    ASSERT_TRUE(fixture.writeItemDb(rows));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground", [](int, int, int) { return 0u; }));
    testsupport::FixtureLevel level;
    level.id = "members";
    level.displayName = "Members";
    level.width = 1280;
    level.height = 640;
    level.tileSets = {"C:\\editor\\ground.tsn"};
    level.placements = {testsupport::FixturePlacement(5, 1, 200, 200, 11)};
    for (int16_t i = 0; i < 4; ++i) {
        testsupport::FixturePlacement trooper(1, 1, static_cast<int16_t>(240 + 60 * i), 200, static_cast<int16_t>(12 + i));
        trooper.parent = 11;
        level.placements.push_back(trooper);
    }
    level.placements.push_back(testsupport::FixturePlacement(2, 1, 600, 400, 20));
    level.placements.push_back(testsupport::FixturePlacement(1, 1, 660, 400, 21));
    level.placements.push_back(testsupport::FixturePlacement(1, 1, 700, 400, 22));
    ASSERT_TRUE(fixture.writeLevel(level));
}

} // namespace

// The object members and squad functions on a loaded level: size with and without the commander,
// centre, a ground target stored with radius 64 and traced with the script's radius, units loaded
// into a transporter, its workload, the squad's neighbours, two units detached and one deleted
// (KM_UPDATE_GOLDEN=1 rewrites the output).
TEST(GsrunEndToEnd, SquadAndMemberFunctionsOnALevel)
{
    testsupport::TempDir dir;
    WriteMembersLevel(dir / "install");
    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--level", dir / "install", "members", folder + "/members.script"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string golden = folder + "/members.out";
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << run.output;
    EXPECT_EQ(run.output, testsupport::ReadFile(golden));
}

namespace {

// An installation with a trooper squad of party 1 and a stronger squad of party 2, both armed with
// one gun that hits ground and air; the types can walk.
void WriteBattleLevel(const std::string& root)
{
    using V = km::ItemDbValue;
    testsupport::LevelFixture fixture(root);
    std::vector<std::pair<std::string, int32_t>> rows(525, {"", 0});
    rows[0] = {"none", 0};
    rows[13] = {"HU_Trooper", 3};
    rows[328] = {"AI_Trooper", 3};
    rows[3] = {"Gun", 2};
    rows[4] = {"Armour", 0};
    // The troopers' rows are among the types whose first mode fires a normal weapon.
    for (const auto& [r, energy] : {std::pair{13, 100}, std::pair{328, 250}})
        fixture.extraCells[static_cast<size_t>(r)] = {{1, V::Int(energy)},
                                                      {2, V::Int(200)},
                                                      {3, V::Int(3)},
                                                      {5, V::Int(50)},
                                                      {14, V::Float(400.0f)},
                                                      {16, V::Float(400.0f)},
                                                      {17, V::Int(10)},
                                                      {18, V::Int(12)},
                                                      {20, V::Int(16)},
                                                      {26, V::Int(40)},
                                                      {27, V::Int(3)},
                                                      {29, V::Int(2)},
                                                      {31, testsupport::IntList({1, 3, 5})},
                                                      {80, V::Int(10)},
                                                      {81, V::Int(20)},
                                                      {82, V::Int(30)},
                                                      {83, V::Int(40)},
                                                      {144, V::Int(4)},
                                                      {373, V::Int(48)},
                                                      {441, testsupport::FloatList({10.0f, 40.0f})}};
    fixture.extraCells[3] = {{2, V::Int(200)},
                             {128, testsupport::IntList({1, 1000, 10})},
                             {129, testsupport::FloatList({0.0f, 300.0f})},
                             {138, V::Int(0)},
                             {338, V::Int(1)},
                             {417, V::Int(1)},
                             {469, V::Int(2)}};
    fixture.extraCells[4] = {{145, V::Float(1.0f)}, {146, V::Float(1.0f)}, {147, V::Float(1.0f)}};
    rows[524] = {"globals", 0};
    fixture.extraCells[524] = {
        {413, V::Float(1.0f)}, {562, V::Int(900)}, {566, testsupport::FloatList({1.0f, 1.0f})}};
    ASSERT_TRUE(fixture.writeItemDb(rows));
    ASSERT_TRUE(fixture.addTileSet("ground.tsn", 2, "grp_ground", [](int, int, int) { return 0u; }));
    testsupport::FixtureLevel level;
    level.id = "battle";
    level.displayName = "Battle";
    level.width = 1024;
    level.height = 512;
    level.tileSets = {"C:\\editor\\ground.tsn"};
    level.placements = {testsupport::FixturePlacement(13, 1, 100, 200, 11),
                        testsupport::FixturePlacement(328, 2, 700, 300, 21)};
    ASSERT_TRUE(fixture.writeLevel(level));
}

} // namespace

// The computer party's questions before an attack on a loaded level: figures, the simulated
// battle whose result flips with four times the energy, and a path the route server serves.
TEST(GsrunEndToEnd, BattleQuestionsOnALevel)
{
    testsupport::TempDir dir;
    WriteBattleLevel(dir / "install");
    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--level", dir / "install", "battle", folder + "/battle.script"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string golden = folder + "/battle.out";
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << run.output;
    EXPECT_EQ(run.output, testsupport::ReadFile(golden));
}

// What a computer party keeps between its decisions, on the level of three troopers of party 1
// and one of party 2: object lists by map, party, placement and circle, one object per placement,
// two threads taking turns on a list, a need, prices, a duplicate saveable, remembered objects
// forgotten after they walked away, and one sector grid cell's objects.
TEST(GsrunEndToEnd, ComputerPartyBookkeepingOnALevel)
{
    testsupport::TempDir dir;
    WriteObjectLevel(dir / "install");
    const std::string folder = std::string(testsupport::CheckoutPath("tests/e2e/gsrun"));
    GsrunResult run = runGsrunFile(dir, {"--level", dir / "install", "squads", folder + "/ai.script"});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string golden = folder + "/ai.out";
    if (std::getenv("KM_UPDATE_GOLDEN"))
        std::ofstream(golden, std::ios::binary) << run.output;
    EXPECT_EQ(run.output, testsupport::ReadFile(golden));
}
