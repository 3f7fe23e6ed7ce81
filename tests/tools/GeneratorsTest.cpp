// Every generator writes exactly the files its build rule lists, and the game's own readers load
// what it wrote.
#include "tools/DemoAudio.h"
#include "tools/DemoGenerators.h"

#include "TestSourceDir.h"
#include "media/SoundDecoder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <set>

namespace {

// The lists of tools/DemoOutputs.cmake by generator name.
std::map<std::string, std::set<std::string>> ListedOutputs()
{
    // The file is read as plain text from the source tree, so the test sees the same lists the
    // build does without running CMake.
    const std::string text = testsupport::ReadFile(std::string(KM_TEST_SOURCE_DIR) + "/../../tools/DemoOutputs.cmake");
    std::map<std::string, std::set<std::string>> lists;
    // The search text stops right after the underscore, so the first word behind it is the
    // generator's name. For example "set(KM_DEMO_OUTPUTS_x a.wav b/c.wav)" gives the key "x" with
    // the files "a.wav" and "b/c.wav".
    const std::string head = "set(KM_DEMO_OUTPUTS_";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at)) {
        at += head.size();
        const size_t end = text.find(')', at);
        if (end == std::string::npos)
            break;
        // Words are split at any white space, so a list may run over several lines, but a listed
        // path must hold neither a space nor a closing parenthesis. A list that names no file
        // leaves no entry in the map.
        std::istringstream words(text.substr(at, end - at));
        std::string name, file;
        words >> name;
        while (words >> file)
            lists[name].insert(file);
        // Continuing from the closing parenthesis makes the next search find the following list
        // and lets the loop end.
        at = end;
    }
    return lists;
}

// Collects the paths relative to root with forward slashes on every platform, the form the CMake
// lists are compared in. Folders themselves are left out, so an empty folder goes unnoticed.
std::set<std::string> FilesBelow(const std::string& root)
{
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files.insert(std::filesystem::relative(e.path(), root).generic_string());
    return files;
}

TEST(DemoGenerators, EachWritesExactlyItsListedFiles)
{
    const auto listed = ListedOutputs();
    ASSERT_FALSE(listed.empty());
    for (const demo::Generator& g : demo::Generators()) {
        SCOPED_TRACE(g.name);
        // A fresh folder for each generator keeps the files of one from counting as output of the
        // next.
        testsupport::TempDir dir;
        std::string error;
        ASSERT_TRUE(g.run(dir.path(), &error)) << error;
        // This has to stop the test before the lookup below, because at() throws for a name
        // without a list.
        ASSERT_TRUE(listed.count(g.name)) << "no KM_DEMO_OUTPUTS_" << g.name << " in tools/DemoOutputs.cmake";
        EXPECT_EQ(FilesBelow(dir.path()), listed.at(g.name));
    }
    // The loop above starts from the generators and cannot notice a list whose generator is gone;
    // comparing the two sets of names catches that direction too.
    std::set<std::string> names;
    for (const demo::Generator& g : demo::Generators())
        names.insert(g.name);
    std::set<std::string> listedNames;
    for (const auto& [name, files] : listed)
        listedNames.insert(name);
    EXPECT_EQ(listedNames, names);
    // The build runs the generators named in KM_DEMO_GENERATORS.
    const std::string text = testsupport::ReadFile(std::string(KM_TEST_SOURCE_DIR) + "/../../tools/DemoOutputs.cmake");
    const size_t at = text.find("set(KM_DEMO_GENERATORS ");
    ASSERT_NE(at, std::string::npos);
    // 23 is the length of the search text including its trailing space, so the words start at the
    // first generator name. A changed search text needs a changed number in both places.
    std::istringstream words(text.substr(at + 23, text.find(')', at) - at - 23));
    std::set<std::string> built;
    for (std::string w; words >> w;)
        built.insert(w);
    EXPECT_EQ(built, names);
}

TEST(DemoGenerators, AnUnwritableFolderIsReported)
{
    testsupport::TempDir dir;
    // A file where the folder should be.
    std::ofstream(dir / "blocked") << "x";
    // Each generator must both return false and fill in the message, since a caller has nothing
    // else to show.
    for (const demo::Generator& g : demo::Generators()) {
        std::string error;
        EXPECT_FALSE(g.run(dir / "blocked", &error)) << g.name;
        EXPECT_FALSE(error.empty()) << g.name;
    }
}

// The decoded sound: its format and all of its samples.
struct Decoded
{
    WaveFormat format;
    std::vector<int16_t> samples;
};

// Reads the whole sound in one call. The size from open counts bytes, so half of it is the number
// of 16-bit samples, those of all channels together. The checks are EXPECT because ASSERT cannot
// be used in a function that returns a value.
Decoded Decode(CSoundDecoder& decoder, const std::string& path)
{
    Decoded d;
    uint64_t size = 0;
    EXPECT_TRUE(decoder.open(path.c_str(), &d.format, &size)) << path << ": " << decoder.getErrorText();
    d.samples.resize(static_cast<size_t>(size / 2));
    EXPECT_EQ(decoder.read(static_cast<uint32_t>(size), reinterpret_cast<uint8_t*>(d.samples.data())), size);
    decoder.close();
    return d;
}

int16_t Peak(const std::vector<int16_t>& samples)
{
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    return static_cast<int16_t>(peak);
}

TEST(DemoSounds, GuiSoundsDecodeAsShortAudibleMonoPcm)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoSounds(dir.path(), &error)) << error;
    for (const char* name : {"click", "hover", "open"}) {
        SCOPED_TRACE(name);
        CWaveDecoder decoder;
        const Decoded d = Decode(decoder, dir / (std::string("SFX/gui/") + name + ".wav"));
        EXPECT_EQ(d.format.channels, 1);
        EXPECT_EQ(d.format.bitsPerSample, 16);
        EXPECT_EQ(d.format.samplesPerSec, static_cast<uint32_t>(demo::kSoundRate));
        // With one channel the sample count is also the length in time, so it can be held against
        // the sample rate directly.
        EXPECT_GT(d.samples.size(), 500u);
        EXPECT_LT(d.samples.size(), static_cast<size_t>(demo::kSoundRate)); // under a second
        EXPECT_GT(Peak(d.samples), 3000);
        EXPECT_LT(Peak(d.samples), 32767); // no clipping
    }
}

TEST(DemoSounds, MusicLoopDecodesAsStereoOfTheLoopsLength)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(demo::WriteDemoMusic(dir.path(), &error)) << error;
    COggDecoder decoder;
    const Decoded d = Decode(decoder, dir / "music/menu.ogg");
    EXPECT_EQ(d.format.channels, 2);
    EXPECT_EQ(d.format.samplesPerSec, static_cast<uint32_t>(demo::kMusicRate));
    // Stereo holds two samples per moment, hence the factor 2. The length must match exactly, as
    // missing or added samples would be heard at the loop point.
    EXPECT_EQ(d.samples.size(), static_cast<size_t>(2 * demo::kMusicRate * demo::kMusicSeconds));
    EXPECT_GT(Peak(d.samples), 4000);
}

TEST(DemoSounds, MusicLoopJoinsWithoutAClick)
{
    // The step across the loop point is no larger than the steps inside the loop.
    const std::vector<int16_t> s = demo::SynthMusicLoop();
    int largest = 0;
    // Left and right samples alternate, so the previous sample of the same channel lies two places
    // back.
    for (size_t i = 2; i < s.size(); ++i)
        largest = std::max(largest, std::abs(s[i] - s[i - 2]));
    // When the loop restarts, s[0] follows the last left sample and s[1] the last right one. With
    // 8 samples these are the pairs 0 and 6, and 1 and 7.
    const int join = std::max(std::abs(s[0] - s[s.size() - 2]), std::abs(s[1] - s[s.size() - 1]));
    EXPECT_LE(join, largest);
    EXPECT_EQ(demo::SynthMusicLoop(), s); // the same bytes on every run
}

} // namespace
