// gsrun end to end: a script file run as a level script, its output and exit status.
#include "support/ResourceFileFixture.h"
#include "support/TempDir.h"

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

    GsrunResult notBuilt = runGsrun(dir, "print(\"start\\n\");\ncamera::moveTo(1, 2);\n");
    EXPECT_EQ(notBuilt.status, 1);
    EXPECT_NE(notBuilt.output.find("start\n"), std::string::npos) << notBuilt.output;
    EXPECT_NE(notBuilt.output.find("camera::moveTo: not built yet (camera, key and mouse functions)"), std::string::npos)
        << notBuilt.output;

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
// name leading out of the game folder is refused, and the output really mixed the sound.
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
                                    "for (i = 0, i < 2000, i++) { snd::isPlaying(1); }\n"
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
    EXPECT_GT(loud, 0u) << run.output;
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

    const std::string folder = std::string(KM_E2E_SOURCE_DIR) + "/gsrun";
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
