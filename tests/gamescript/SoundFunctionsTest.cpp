// Sound script functions from the script side: the manager they drive, the confined file names, and
// what the host records into the network's queued package.
#include "GameFlowTestSupport.h"
#include "GameScriptTestSupport.h"
#include "media/SoundTestSupport.h"

#include "gamescript/GameScriptFunctions.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/HighResTimer.h"
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/Session.h"
#include "objects/record/Object.h"
#include "platform/FileSystem.h"
#include "support/ByteBuilder.h"

#include <set>

using namespace soundtest;

namespace {

using gameflowtest::Bytes;
using gameflowtest::Msg;

// Stands in for the wire: it keeps a copy of what it is given and reports success. The host test
// can then prove that messages stayed in the queued package instead of being sent.
struct DropTransport : NetTransport
{
    std::vector<Bytes> packages;
    bool send(const uint8_t* data, int32_t length) override
    {
        // Builds a new vector from the byte range, so the recorded package stays valid after the
        // caller reuses its buffer.
        packages.emplace_back(data, data + length);
        return true;
    }
    const char* lastError() const override { return ""; }
};

// Positional sounds as the later layer will give them: attached once per object, never heard here.
class FakePositional : public CSoundPositionalLayer
{
public:
    // False means the sound was not heard here. The host must record message 800 all the same,
    // which the "play at a place not heard here" case checks.
    bool playAt(CSoundManager&, int32_t, int32_t, int32_t, int16_t) override { return false; }
    // The insert reports true only for a slot and object pair that is not yet in the set. A second
    // attach of the same pair therefore answers false, and the host test expects one message 801
    // for two calls.
    bool playGlobal(CSoundManager&, int32_t slot, km::_OBJECT* object) override
    {
        return attached.insert({slot, object}).second;
    }
    // Erase returns the number of pairs removed, so the first detach gives true and a repeated one
    // false. That is why "detach twice" expects a single message 802.
    bool stopAtObject(CSoundManager&, int32_t slot, km::_OBJECT* object) override
    {
        return attached.erase({slot, object}) > 0;
    }
    void updateSfxVolumes(CSoundManager&) override {}
    void update(CSoundManager&, int32_t, int32_t) override {}
    void detachObject(CSoundManager&, km::_OBJECT*) override {}
    int16_t objectNumber(const km::_OBJECT* object) const override { return object->sObjNr; }
    // Holds plain pointers and owns nothing. A pair stays until it is detached, so an attach left
    // over from one pass would make the same attach in the next pass count as a repeat.
    std::set<std::pair<int32_t, km::_OBJECT*>> attached;
};

// Gives the tests a temporary "game" folder as working folder and puts its own log hook,
// positional layer and transport in place. These are handed over as pointers to members or through
// a captured "this", so TearDown has to unhook them before the fixture is destroyed.
class SoundFunctionsTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        km::InitHighResTimer();
        // The working folder belongs to the whole process, so it is remembered here and restored
        // in TearDown.
        m_before = platform::GetCurrentFolder();
        platform::MakeFolder(m_dir / "game");
        platform::MakeFolder(m_dir / "game/music");
        // From here on scripts name files relative to "game", while the helpers still write
        // relative to m_dir. A file written as "game/fx.wav" is thus loaded as "fx.wav", and one
        // written as "x.ogg" lies in the parent folder. If the change fails, the fatal assertion
        // keeps the test body from running.
        ASSERT_TRUE(platform::SetCurrentFolder(m_dir / "game"));
        SetMediaLogHook([this](const char* line) { m_log.emplace_back(line); });
        SetSoundPositionalLayer(&m_positional);
        SetSoundMessageWriter(nullptr);
        InstallSoundNetwork();
        net_setTransport(&m_transport);
        net_resetPackage();
        gIsHost = false;
        // The manager is shared by the tests, so what an earlier one loaded is released before a
        // slot is checked for null.
        GetGameSoundManager().releaseGroup(0);
        GetGameSoundManager().m_lFlags = 0;
    }
    void TearDown() override
    {
        gIsHost = false;
        net_resetPackage();
        net_setTransport(nullptr);
        GetGameSoundManager().releaseGroup(0);
        // The host test installs a lookup that refers to a local vector, which is already gone
        // when TearDown runs. The lookup must be emptied before another script can call it.
        SetSoundScriptObjectLookup({});
        SetSoundPositionalLayer(nullptr);
        SetMediaLogHook({});
        // Leaves the temporary folder before the base fixture tears down, so the process no longer
        // stands inside it.
        ASSERT_TRUE(platform::SetCurrentFolder(m_before));
        SoundTest::TearDown();
    }

    // Returns the printed text, in which a blank follows each value and floats have three
    // decimals, as in "1 1 0.900 ". Refused scripts give their error text the same way. The
    // context is shared by the calls of one test.
    std::string script(const std::string& source) { return testsupport::RunGameSnippet(m_context, source); }
    // The queued package's messages (after its 6-byte head).
    static Bytes Queued()
    {
        // A package of 6 bytes or less holds no message. With one fade-out message (2 + 2 + 4
        // bytes) the package is 14 bytes long and the last 8 are returned.
        const auto held = net_packageBytes();
        return held.size() <= 6 ? Bytes() : Bytes(held.begin() + 6, held.end());
    }

    CGameScriptContext m_context;
    FakePositional m_positional;
    DropTransport m_transport;
    std::vector<std::string> m_log;
    std::string m_before;
};

} // namespace

TEST_F(SoundFunctionsTest, LoadAndPlayThroughTheManager)
{
    // 2205 samples at 22050 per second last 100 ms, well inside the 500 ms delay given to slot 11
    // below.
    wave16("game/fx.wav", 1, 22050, std::vector<int16_t>(2205, 8000));
    wave16("game/music/theme.wav", 1, 22050, Ramp(4000));
    ogg("game/music/loop.ogg", 2, 22050, Tone(2, 22050, 440, 0.5, 12000));
    CGameSoundManager& m = GetGameSoundManager();

    // By count: three parameters keep the base volume, four set it, five copies, six the delay.
    EXPECT_EQ(script("print(snd::load(10, \"fx.wav\", 0x10000000));\n"
                  "print(snd::load(11, \"fx.wav\", 0x10000000, 0.5, 3, 500));\n"
                  "print(snd::load(12, \"music\\\\theme.wav\", 0x20000000, 0.5));\n"),
              "1 1 1 ");
    // The casts check which kind of sound each load made: the flag 0x10000000 gives a copy set,
    // 0x20000000 a single stream buffer, even through snd::load. A wrong kind gives null and stops
    // at the assertion, before anything is dereferenced.
    auto* single = dynamic_cast<CSoundCopySet*>(m.getSlot(10));
    auto* triple = dynamic_cast<CSoundCopySet*>(m.getSlot(11));
    auto* stream = dynamic_cast<CSoundBuffer*>(m.getSlot(12));
    ASSERT_TRUE(single && triple && stream);
    EXPECT_EQ(single->getCopyCount(), 1);
    EXPECT_FLOAT_EQ(single->m_baseVolume, 1.0f);
    EXPECT_EQ(triple->getCopyCount(), 3);

    // A base volume of 0.5 halves every copy of an effect but leaves a stream at the music volume.
    EXPECT_EQ(script("print(snd::playLocal(11), snd::playLocal(11));\nsnd::startStream(12);\n"), "0 0 ");
    EXPECT_EQ(triple->getLastStarted(), 0) << "the second start fell inside the 500 ms delay";
    // Copies that were never started must carry the volume too: 0.9 for effects times the base 0.5
    // gives a factor of 0.45.
    for (int16_t i = 0; i < 3; ++i)
        EXPECT_EQ(triple->getCopy(i)->getVolumeMb(), CSoundBuffer::VolumeOfFactor(0.9f * 0.5f));
    EXPECT_EQ(stream->getVolumeMb(), CSoundBuffer::VolumeOfFactor(0.9f));

    EXPECT_EQ(script("print(snd::loadstream(1, \"music\\\\loop.ogg\", 0x20000000));\nsnd::startStream(1);\n"
                  "print(snd::isPlaying(1), sound::getVolMusic());\n"),
              "1 1 0.900 ");
    const auto heard = run(44100);
    EXPECT_GT(*std::max_element(heard.begin(), heard.end()), 5000) << "the stream reaches the output";

    // Pausing is a local fade over 1 ms: the next service stops it; resuming plays it again.
    EXPECT_EQ(script("print(snd::pauseStream(1));\n"), "0 ");
    m.serviceStreams(150);
    EXPECT_EQ(script("print(snd::isPlaying(1));\nsnd::resumeStream(1);\nprint(snd::isPlaying(1));\n"), "0 1 ");
    // Starting at volume 0 leaves the stream silent but marked as faded out, so isPlaying answers
    // 0 although the slot stays loaded.
    EXPECT_EQ(script("snd::startStream(1, 0);\nprint(snd::isPlaying(1));\n"), "0 ");
    EXPECT_NE(dynamic_cast<CSoundBuffer*>(m.getSlot(1))->m_flags & SNDF_FADEDOUT, 0u);
}

TEST_F(SoundFunctionsTest, VolumesFadersAndChecks)
{
    CGameSoundManager& m = GetGameSoundManager();
    EXPECT_EQ(script("print(sound::getVolSFX(), sound::getVolVoice(), sound::getVolMusic(), sound::getVolWarnings());\n"),
              "0.900 0.900 0.900 0.900 ");
    // The setters answer 1 even when they clamp. The NaN needs its own check because comparisons
    // with it are false, so a plain clamp would let it through.
    EXPECT_EQ(script("print(sound::setVolSFX(0.5), sound::setVolVoice(2), sound::setVolMusic(-1), "
                  "sound::setVolWarnings(sqrt(-1)));\n"
                  "print(sound::getVolSFX(), sound::getVolVoice(), sound::getVolMusic(), sound::getVolWarnings());\n"),
              "1 1 1 1 0.500 1.000 0.000 0.000 ")
        << "volumes clamp to 0..1 and a NaN is silence";

    // The fades start from the volumes set just above: music from 0, voice from 1.0 and effects
    // from 0.5. The calls only set the targets; the updates below move the volumes.
    EXPECT_EQ(script("print(soundfader::music_fadeTo(0.8, 0), soundfader::voice_fadeTo(0.2, 1000), "
                  "soundfader::sfx_fadeTo(1.5, -5));\n"),
              "1 1 1 ");
    // Frames can follow each other within a millisecond: a fade of 0 ms arrives all the same.
    m.update(0, 0);
    EXPECT_FLOAT_EQ(m.getVolMusic(), 0.8f) << "a fade of 0 ms arrives at the next update";
    EXPECT_FLOAT_EQ(m.getVolSFX(), 1.0f) << "the target clamps to 1, a negative time arrives at once";
    EXPECT_FLOAT_EQ(m.getVolVoice(), 1.0f);
    m.update(500, 500);
    // The step depends on the time alone, not on the distance: 500 ms take 500/1000 off 1.0.
    // Spreading the distance of 0.8 over the whole second would give 0.6 here instead.
    EXPECT_FLOAT_EQ(m.getVolVoice(), 0.5f) << "1/1000 per ms from 1.0 towards 0.2";

    // Calls the checks refuse at compile time, and calls they take.
    const struct
    {
        const char* source;
        // Searched for as a part of the output, because an error text carries more than the words
        // listed here.
        const char* output;
    } cases[] = {
        {"snd::setEvent(1, 2, 3, 4, 5);\n", "invalid number of parameters..."},
        {"print(snd::setEvent(1, 2, 0x10000000, 4, 5, -1));\n", "1 "},
        {"print(snd::setMaxPan(0.5));\n", "0 "},
        {"sound::getVolMusic(1);\n", "0 parameters expected..."},
        {"snd::isPlaying(\"x\");\n", "expected 'value'"},
        {"snd::load(1, \"a.wav\");\n", "parameters expected..."},
        {"snd::loadstream(1, \"a.ogg\", 3, 4, 5);\n", "parameters expected..."},
        {"object o;\nprint(snd::playGlobal(o, 5));\n", "-1 "},
        {"snd::playGlobal(5, 5);\n", "expected 'object'"},
    };
    for (const auto& c : cases) {
        const std::string out = script(c.source);
        EXPECT_NE(out.find(c.output), std::string::npos) << c.source << " gave " << out;
    }
}

TEST_F(SoundFunctionsTest, FileNamesStayInsideTheGameFolder)
{
    wave16("game/fx.wav", 1, 22050, std::vector<int16_t>(2205, 8000));
    // The files outside the folder are real and playable, so a refused load is down to the name
    // and not to a missing file.
    wave16("fx.wav", 1, 22050, std::vector<int16_t>(2205, 8000));
    ogg("x.ogg", 1, 22050, Tone(1, 22050, 440, 0.2, 8000));
    const std::string outside = m_dir / "x.ogg";
    const struct
    {
        const char* what;
        std::string source;
        const char* output;
        int32_t slot;
    } cases[] = {
        {"parent folder", "print(snd::loadstream(2, \"..\\\\x.ogg\", 0x20000000));\n", "0 ", 2},
        {"absolute", "print(snd::loadstream(3, \"" + outside + "\", 0x20000000));\n", "0 ", 3},
        {"effect from the parent", "print(snd::load(4, \"..\\\\fx.wav\", 0x10000000));\n", "1 ", 4},
        {"empty name", "print(snd::load(5, \"\", 0x10000000));\n", "1 ", 5},
    };
    for (const auto& c : cases) {
        m_log.clear();
        EXPECT_EQ(script(c.source), c.output) << c.what;
        // The return value alone does not show a refusal: loadstream answers 0 but load answers 1.
        // The empty slot and the single error line are what prove it.
        EXPECT_EQ(GetGameSoundManager().getSlot(c.slot), nullptr) << c.what;
        ASSERT_EQ(m_log.size(), 1u) << c.what;
        // A search from the back limited to position 0 finds the text only at the very start of
        // the line.
        EXPECT_EQ(m_log[0].rfind("[E] snd::", 0), 0u) << m_log[0];
    }
    EXPECT_EQ(script("print(snd::load(6, \"fx.wav\", 0x10000000));\n"), "1 ");
    EXPECT_NE(GetGameSoundManager().getSlot(6), nullptr) << "a name inside the folder loads";
}

TEST_F(SoundFunctionsTest, HostRecordsIntoTheQueuedPackage)
{
    wave16("game/fx.wav", 1, 22050, std::vector<int16_t>(2205, 8000));
    wave16("game/music/theme.wav", 1, 22050, Ramp(4000));
    // The number of an object equals its index, so the lookup below can find it directly. The
    // attach and detach messages carry this number followed by the slot.
    std::vector<km::_OBJECT> objects(3);
    for (int16_t i = 0; i < 3; ++i)
        objects[static_cast<size_t>(i)].sObjNr = i;
    SetSoundScriptObjectLookup([&](int16_t n) { return n < 3 ? &objects[static_cast<size_t>(n)] : nullptr; });

    const struct
    {
        const char* what;
        std::function<void()> action;
        // Holds the message id and then its fields. File names are preceded by a count one larger
        // than their letters: 16 for the 15 of "music\theme.wav". An empty value means the call
        // stays local. That includes slots which do not fit 16 bits, since 70000 would otherwise
        // arrive as 4464.
        Bytes expected;
    } cases[] = {
        {"fade out", [&] { script("snd::fadeout(4, 300);\n"); }, Msg().i16(804).i16(4).i32(300).bytes},
        {"fade in", [&] { script("snd::fadein(-1, 250);\n"); }, Msg().i16(805).i16(-1).i32(250).bytes},
        {"start at 1.0 by default", [&] { script("snd::startStream(4);\n"); }, Msg().i16(807).i16(4).f32(1.0f).bytes},
        {"start at a volume", [&] { script("snd::startStream(4, 0.5);\n"); }, Msg().i16(807).i16(4).f32(0.5f).bytes},
        {"load stream", [&] { script("snd::loadstream(5, \"music\\\\theme.wav\", 0x20000000, 7);\n"); },
         Msg().i16(806).i16(5).i32(0x20000000).i32(7).i16(16).text("music\\theme.wav").bytes},
        {"load stream that fails", [&] { script("snd::loadstream(5, \"music\\\\none.ogg\", 0x20000000);\n"); },
         Msg().i16(806).i16(5).i32(0x20000000).i32(0).i16(15).text("music\\none.ogg").bytes},
        {"voice fader", [&] { script("soundfader::voice_fadeTo(0.25, 400);\n"); },
         Msg().i16(808).i16(2).f32(0.25f).i32(400).bytes},
        {"effects fader", [&] { script("soundfader::sfx_fadeTo(1, 0);\n"); }, Msg().i16(808).i16(0).f32(1.0f).i32(0).bytes},
        {"pause and resume", [&] { script("snd::pauseStream(4);\nsnd::resumeStream(4);\n"); }, {}},
        {"local sounds and volumes",
         [&] { script("snd::load(6, \"fx.wav\", 0x10000000);\nsnd::playLocal(6);\nsound::setVolMusic(0.5);\n"); }, {}},
        {"slot beyond 16 bits", [&] { script("snd::fadeout(40000, 10);\nsnd::startStream(70000);\n"); }, {}},
        {"play at a place not heard here", [&] { GetGameSoundManager().playAt(7, 100, 200, 2); },
         Msg().i16(800).i16(7).i16(100).i16(200).i16(2).bytes},
        {"attach twice", [&] {
             GetGameSoundManager().playGlobal(8, &objects[1]);
             GetGameSoundManager().playGlobal(8, &objects[1]);
         },
         Msg().i16(801).i16(1).i16(8).bytes},
        {"detach twice", [&] {
             GetGameSoundManager().stopAtObject(8, &objects[1]);
             GetGameSoundManager().stopAtObject(8, &objects[1]);
         },
         Msg().i16(802).i16(1).i16(8).bytes},
    };
    // The detach case follows the attach case within a pass, so the positional set is empty again
    // when the host pass begins.
    for (bool host : {false, true}) {
        for (const auto& c : cases) {
            gIsHost = host;
            // Emptied before each action, so the package holds nothing but that case's own
            // message.
            net_resetPackage();
            c.action();
            EXPECT_EQ(Queued(), host ? c.expected : Bytes()) << c.what << (host ? " (host)" : " (single player)");
            if (host && !c.expected.empty()) {
                // The catalogue sizes the message as it was written, the counted name included.
                EXPECT_EQ(net_getMsgSize(c.expected.data()) + 2, static_cast<int32_t>(c.expected.size())) << c.what;
            }
        }
    }
    EXPECT_TRUE(m_transport.packages.empty()) << "nothing was cut into a package of its own";
}

TEST_F(SoundFunctionsTest, ClientsRunReceivedMessagesThroughTheDispatchTable)
{
    CGameSoundManager& m = GetGameSoundManager();
    // The checks below expect the music at its default of 0.9, which another test may have changed
    // in the shared manager.
    ResetSoundVolumes();
    wave16("game/music/theme.wav", 1, 22050, Ramp(4000));
    ogg("x.ogg", 1, 22050, Tone(1, 22050, 440, 0.2, 8000));
    // Wraps one message as a full package: the 6-byte head with id 30, the message, then the end
    // mark 31. A fader message of 12 bytes thus makes a package of 20.
    auto process = [](const Bytes& message) {
        Bytes package = Msg().i16(30).i32(0).bytes;
        package.insert(package.end(), message.begin(), message.end());
        Msg end;
        end.i16(31);
        package.insert(package.end(), end.bytes.begin(), end.bytes.end());
        return net_process(package.data(), static_cast<int32_t>(package.size()), 0);
    };
    EXPECT_EQ(process(Msg().i16(808).i16(2).f32(0.3f).i32(0).bytes), 1);
    // The message only starts the fade. Even with a time of 0 the volume changes at the next
    // update.
    m.update(1, 0);
    EXPECT_FLOAT_EQ(m.getVolVoice(), 0.3f);
    EXPECT_FLOAT_EQ(m.getVolMusic(), 0.9f) << "channel 2 is the voice, not the music";

    EXPECT_EQ(process(Msg().i16(806).i16(3).i32(0x20000000).i32(0).i16(16).text("music\\theme.wav").bytes), 1);
    EXPECT_NE(m.getSlot(3), nullptr);
    m_log.clear();
    // The file exists in the parent folder, yet the slot stays empty. Processing still returns 1,
    // so one refused name does not fail the package.
    EXPECT_EQ(process(Msg().i16(806).i16(9).i32(0x20000000).i32(0).i16(9).text("..\\x.ogg").bytes), 1);
    EXPECT_EQ(m.getSlot(9), nullptr);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].rfind("[E] sound message 806", 0), 0u) << m_log[0];
    EXPECT_EQ(process(Msg().i16(807).i16(3).f32(1.0f).bytes), 1);
    EXPECT_TRUE(m.isStreamPlaying(3));
    EXPECT_EQ(process(Msg().i16(804).i16(3).i32(0).bytes), 1);
    // As with a pause, the fade-out takes effect when the streams are serviced, not when the
    // message is processed.
    m.serviceStreams(150);
    EXPECT_FALSE(m.isStreamPlaying(3));
}
