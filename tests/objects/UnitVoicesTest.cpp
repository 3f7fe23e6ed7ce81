// Unit and party voices: the files of the misc text data base in their slots and folders, the
// weighted picks and where a unit's voice is heard.
#include "support/ConsoleLog.h"
#include "support/ObjectWorld.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/textItemDb.h"
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "media/SoundDevice.h"
#include "media/SoundWriters.h"
#include "objects/ops/ObjectOps.h"
#include "objects/effects/ObjectSounds.h"
#include "objects/effects/UnitVoices.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/audio/AudioOutput.h"
#include "services/Log.h"

#include <filesystem>
#include <fstream>

using namespace objtest;
using km::_OBJECT;

namespace {

// The host's queued package: the 16-bit fields only (voices write nothing else).
class ShortWriter : public CSoundMessageWriter
{
public:
    // Voice messages end up here as a flat run of numbers, five for each voice: 800, the sound
    // slot, the x position, the screen y position and the object number.
    std::vector<int16_t> shorts;
    bool isHost() const override { return true; }
    void presetLength(int32_t) override {}
    void writeShort(int16_t v) override { shorts.push_back(v); }
    void writeLong(int32_t) override {}
    void writeFloat(float) override {}
    void writeData(const void*, int32_t) override {}
};

using testsupport::ConsoleLog;

// Gives each test a game folder of small wave files, a silent sound device and a captured log.
// SetUp saves the process-wide state it replaces, such as the current folder and the log mode, and
// TearDown puts it back.
class UnitVoices : public ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        platform::SetClockOverride([] { return uint64_t{1}; });
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
        ReleaseSoundDevice();
        SetMediaLogHook([](const char*) {});
        km::InstallObjectSounds();
        ConsoleLog().clear();
        m_logMode = g_sLogMode;
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter(testsupport::CaptureConsoleLog);
        // Kept for TearDown: the sound paths are relative, so the tests have to run with the game
        // folder as the current one.
        m_folder = platform::GetCurrentFolder();
        std::filesystem::create_directories(game());
        ASSERT_TRUE(platform::SetCurrentFolder(game()));
        // "alert2.wav" is not among these files, so a line that names it shows how a failed load
        // is handled.
        for (const char* file :
             {"sfx/lng/de/tank/go1.wav", "sfx/lng/de/tank/go2.wav", "sfx/lng/de/tank/go3.wav",
              "sfx/lng/de/tank/die1.wav", "sfx/lng/de/scout/a.wav", "sfx/lng/de/scout/b.wav",
              "sfx/lng/de/alert1.wav", "sfx/lng/de/last.wav"})
            wave(file);
    }
    void TearDown() override
    {
        GetGameSoundManager().releaseGroup(0);
        // A test may install a writer that is a local variable of its body. That variable is gone
        // by now, so the pointer has to be dropped before anything else can play a sound.
        SetSoundMessageWriter(nullptr);
        km::LoadUnitVoices(km::CTextItemDb{}, 1, "en", 0);
        km::LoadPartyVoices(km::CTextItemDb{}, 2, "en");
        ASSERT_TRUE(platform::SetCurrentFolder(m_folder));
        log_setConsoleWriter(nullptr);
        g_sLogMode = m_logMode;
        SetSoundPositionalLayer(nullptr);
        SetMediaLogHook({});
        ReleaseSoundDevice();
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Auto);
        platform::SetClockOverride({});
        ObjectWorld::TearDown();
    }

    // The game's folder inside the scratch folder, so that something lies outside it.
    std::string game() const { return dir.path() + "/game"; }

    // Writes 441 mono samples at 22050 Hz, which is 20 ms of sound. The length is passed in bytes,
    // hence the factor 2 for 16-bit samples. A failed ASSERT leaves only this helper, not its
    // caller.
    void wave(const std::string& relative)
    {
        const std::string path = game() + "/" + relative;
        std::filesystem::create_directories(path.substr(0, path.rfind('/')));
        const std::vector<int16_t> samples(441, 3000);
        ASSERT_TRUE(WriteWaveFile(path, WaveFormat::Pcm(1, 16, 22050), samples.data(), samples.size() * 2));
    }

    // A misc text data base of the given lines.
    void misc(const std::string& lines)
    {
        const std::string path = dir.path() + "/misc.txt";
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // on disk before it is parsed.
        std::ofstream(path) << "cols;60\n" << lines;
        ASSERT_TRUE(m_db.parseTextFile(path.c_str(), false));
    }

    // False for an empty slot as well as for one without its single copy. Where a test must know
    // that a slot was never filled, it compares getSlot with nullptr instead.
    static bool loaded(int32_t slot)
    {
        const auto* set = dynamic_cast<const CSoundCopySet*>(GetGameSoundManager().getSlot(slot));
        return set && set->getCopyCount() == 1;
    }

    km::CTextItemDb m_db;
    int16_t m_logMode = 0;
    std::string m_folder;
};

// Item 1 holds unit voices in blocks of ten columns: the first column names folder and type, the
// following ones list pairs of file and weight. Item 2 holds party voices without folders. Read in
// order, the tank files take slots 2500 to 2505, the scout files 2506 and 2507, and the failing
// "tankgo1.wav" 2508.
const char* const kVoices = "item;1\n"
                            "0;tank\\;1\n"
                            "1;go1.wav;1;go2.wav;0;go3.wav;3\n"
                            "4;die1.wav;1;die1.wav;0;die1.wav;3\n"
                            "10;scout\\;3\n"
                            "11;a.wav;1;b.wav;1\n"
                            "20;tank;2\n"
                            "21;go1.wav;1\n"
                            "30;x;many\n"
                            "31;a.wav;1\n"
                            "40;x;99\n"
                            "41;a.wav;1\n"
                            "item;2\n"
                            "0;alert1.wav;1;alert2.wav;2\n"
                            "59;last.wav;1\n";

} // namespace

TEST_F(UnitVoices, FilesTakeSlotsInReadingOrderInTheirLanguageFolders)
{
    misc(kVoices);
    km::LoadUnitVoices(m_db, 1, "de", 10);
    km::LoadPartyVoices(m_db, 2, "de");
    for (int32_t slot = 2500; slot <= 2507; ++slot)
        EXPECT_TRUE(loaded(slot)) << slot;
    EXPECT_FALSE(loaded(2508)) << "\"tank\" without a backslash runs into the file name";
    EXPECT_EQ(GetGameSoundManager().getSlot(2509), nullptr) << "no number, or no such type: nothing loaded";
    EXPECT_TRUE(loaded(3000));
    EXPECT_FALSE(loaded(3001));
    EXPECT_TRUE(loaded(3002));
    EXPECT_EQ(ConsoleLog(), "[E] could not load unit voice: 'sfx\\lng\\de\\tankgo1.wav'\n"
                     "[E] could not load party voice message: 'sfx\\lng\\de\\alert2.wav'\n");

    const km::UnitVoiceRecord* tank = km::GetUnitVoiceRecord(1);
    ASSERT_NE(tank, nullptr);
    // Three pairs were read; the fourth weight stays 0. The second file has weight 0 too, yet it
    // is loaded and takes slot 2501.
    EXPECT_EQ(std::vector<int16_t>(tank->lists[0].weight, tank->lists[0].weight + 4),
              (std::vector<int16_t>{1, 0, 3, 0}));
    EXPECT_EQ(std::vector<int16_t>(tank->lists[0].sound, tank->lists[0].sound + 3),
              (std::vector<int16_t>{2500, 2501, 2502}));
    ASSERT_NE(km::GetUnitVoiceRecord(2), nullptr);
    EXPECT_EQ(km::GetUnitVoiceRecord(2)->lists[0].sound[0], 2508) << "a failed file keeps its slot";
    EXPECT_EQ(km::GetUnitVoiceRecord(0), nullptr);
    EXPECT_EQ(km::GetUnitVoiceRecord(99), nullptr);
    ASSERT_NE(km::GetPartyVoiceRecord(59), nullptr);
    EXPECT_EQ(km::GetPartyVoiceRecord(59)->sound[0], 3002);
    EXPECT_EQ(km::GetPartyVoiceRecord(1), nullptr);

    // Loading again releases the unit voices only and numbers from 2500 again.
    misc("item;1\n0;scout\\;4\n1;b.wav;2\n");
    km::LoadUnitVoices(m_db, 1, "de", 10);
    EXPECT_TRUE(loaded(2500));
    EXPECT_EQ(GetGameSoundManager().getSlot(2501), nullptr);
    EXPECT_EQ(km::GetUnitVoiceRecord(1), nullptr);
    ASSERT_NE(km::GetUnitVoiceRecord(4), nullptr);
    EXPECT_TRUE(loaded(3000)) << "party voices stay";

    // Eleven pairs: the records hold ten, and the eleventh file is not loaded.
    std::string eleven = "item;1\n0;tank\\;1\n1";
    // The text before the loop ends in the column number 1, so each round adds one pair to that
    // same column. Slots 2500 to 2509 are then the ten that fit.
    for (int i = 0; i < 11; ++i)
        eleven += ";go1.wav;1";
    misc(eleven + "\n");
    km::LoadUnitVoices(m_db, 1, "de", 10);
    EXPECT_TRUE(loaded(2509));
    EXPECT_EQ(GetGameSoundManager().getSlot(2510), nullptr);
    EXPECT_EQ(km::GetUnitVoiceRecord(1)->lists[0].sound[9], 2509);
}

TEST_F(UnitVoices, FoldersAndFilesStayInsideTheGameFolder)
{
    // The file really exists beside the game folder, so a missing file cannot be the reason for
    // the refusals. From sfx/lng/de, three steps up reach the game folder and the fourth leaves
    // it; from the tank folder it takes five.
    wave("../outside.wav");
    misc("item;1\n0;..\\..\\..\\..\\;1\n1;outside.wav;1\n10;tank\\;2\n11;..\\..\\..\\..\\..\\outside.wav;1\n"
         "item;2\n0;..\\..\\..\\..\\outside.wav;1\n");
    km::LoadUnitVoices(m_db, 1, "de", 10);
    km::LoadPartyVoices(m_db, 2, "de");
    EXPECT_FALSE(loaded(2500));
    EXPECT_FALSE(loaded(2501));
    EXPECT_FALSE(loaded(3000));
    EXPECT_NE(ConsoleLog().find("[E] could not load unit voice: 'sfx\\lng\\de\\..\\..\\..\\..\\outside.wav'"),
              std::string::npos)
        << ConsoleLog();
}

TEST_F(UnitVoices, AUnitSpeaksAWeightedPickAndDiesWhereItStands)
{
    misc(kVoices);
    km::LoadUnitVoices(m_db, 1, "de", 10);
    ShortWriter writer;
    SetSoundMessageWriter(&writer);
    _OBJECT* unit = NewMain(1, ROW_UNIT, 300.0f, 400.0f);
    unit->fHeight = 50.0f;
    // The message carries 16-bit fields, so the expected value is narrowed in the same way.
    const int16_t screenY = static_cast<int16_t>(km::do_obj_getScreenY(unit));

    // Weights 1, 0, 3: r = 0 takes the first entry, r = 1 to 3 the third.
    km::DrawSeedRand(5);
    std::vector<int16_t> expected;
    // Repeats the pick by hand: the weights add up to 4, so one draw modulo 4 decides. Slot 2504
    // has weight 0 and never appears. The sequences match only if each voice takes exactly one
    // draw.
    for (int i = 0; i < 20; ++i)
        expected.insert(expected.end(), {800, static_cast<int16_t>(km::DrawRand() % 4 == 0 ? 2503 : 2505),
                                         300, screenY, unit->sObjNr});
    km::DrawSeedRand(5);
    km::ProjectSeedRand(3);
    // Notes the first number after seed 3 and seeds again. If a pick drew from this generator, the
    // number read after the loop would be a later one.
    const int32_t gameNext = km::ProjectRand();
    km::ProjectSeedRand(3);
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(km::PlayUnitVoice(1, 295, unit));
    EXPECT_EQ(writer.shorts, expected);
    EXPECT_EQ(km::ProjectRand(), gameNext) << "picks leave the game's sequence alone";

    writer.shorts.clear();
    EXPECT_TRUE(km::PlayUnitVoice(1, 293, unit)) << "an order is answered";
    EXPECT_TRUE(writer.shorts.empty()) << "without position, on this machine only";
    unit->lAttrs3 |= km::ATTR3_INACTIVE;
    EXPECT_TRUE(km::PlayUnitVoice(1, 295, unit)) << "chosen, but silent";
    EXPECT_TRUE(writer.shorts.empty());
    unit->lAttrs3 &= ~km::ATTR3_INACTIVE;
    // The return value tells whether a voice was chosen, not whether it was heard: the inactive
    // unit above got true, while an unknown event, an empty list or a type without a record gives
    // false.
    EXPECT_FALSE(km::PlayUnitVoice(1, 294, unit)) << "not a voice event";
    EXPECT_FALSE(km::PlayUnitVoice(3, 295, unit)) << "an empty list";
    EXPECT_FALSE(km::PlayUnitVoice(0, 293, unit)) << "a type without voices";
    EXPECT_FALSE(km::PlayUnitVoice(-1, 293, unit));

    // The kill of the object model speaks through its seam.
    ASSERT_TRUE(km::GetObjectOpsHooks().playUnitVoice);
    km::GetObjectOpsHooks().playUnitVoice(unit, 295);
    EXPECT_EQ(writer.shorts.size(), 5u);
}
