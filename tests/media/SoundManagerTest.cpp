// The sound manager and the game sound manager on the null output: slots, copy sets, streams,
// faders, recorded messages and received ones.
#include "SoundTestSupport.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/HighResTimer.h"
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "objects/record/Object.h"
#include "platform/FileSystem.h"

#include <atomic>
#include <set>
#include <thread>

using namespace soundtest;

namespace {

// The queued package as bytes, with the preset lengths noted in between.
class RecordingWriter : public CSoundMessageWriter
{
public:
    bool host = true;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> presets;
    bool isHost() const override { return host; }
    // Kept apart from the bytes, so that comparing packages sees just their content.
    void presetLength(int32_t n) override { presets.push_back(n); }
    void writeShort(int16_t v) override { put(2, static_cast<uint16_t>(v)); }
    void writeLong(int32_t v) override { put(4, static_cast<uint32_t>(v)); }
    void writeFloat(float v) override
    {
        uint8_t b[4];
        km::bytes::putF32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void writeData(const void* data, int32_t n) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }

private:
    // Low byte first: the message number 808 (0x0328) is stored as 28 03.
    void put(int width, uint32_t v)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};

// Stands in for positional playback: it notes the calls and remembers which object is attached to
// which slot, which is enough to give the manager realistic answers.
class FakePositional : public CSoundPositionalLayer
{
public:
    bool playAt(CSoundManager&, int32_t slot, int32_t, int32_t, int16_t) override
    {
        calls.push_back("playAt " + std::to_string(slot));
        // The refusal lets a test show that the host still records a sound that is out of hearing
        // here.
        return false; // out of hearing range on this machine
    }
    bool playGlobal(CSoundManager&, int32_t slot, km::_OBJECT* object) override
    {
        calls.push_back("playGlobal " + std::to_string(slot));
        // True for the first attachment of this object to this slot, false for a repeat.
        return attached.insert({slot, object}).second;
    }
    bool stopAtObject(CSoundManager&, int32_t slot, km::_OBJECT* object) override
    {
        calls.push_back("stopAtObject " + std::to_string(slot));
        // False if the object was not attached to the slot, so a second stop reports that nothing
        // happened.
        return attached.erase({slot, object}) > 0;
    }
    void updateSfxVolumes(CSoundManager&) override { calls.push_back("updateSfxVolumes"); }
    void update(CSoundManager&, int32_t, int32_t) override {}
    void detachObject(CSoundManager&, km::_OBJECT*) override {}
    int16_t objectNumber(const km::_OBJECT* object) const override { return object->sObjNr; }
    std::vector<std::string> calls;
    std::set<std::pair<int32_t, km::_OBJECT*>> attached;
};

class ManagerTest : public SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        km::InitHighResTimer();
        SetMediaLogHook([this](const char* line) { m_log.emplace_back(line); });
        SetSoundPositionalLayer(&m_positional);
    }
    void TearDown() override
    {
        // Group 0 stands for every group. The shared manager outlives the test, so its slots are
        // emptied here, while the device still exists.
        GetGameSoundManager().releaseGroup(0);
        // The writer, the layer and the log hook point at objects of the test or fixture, so they
        // are unhooked before those are destroyed.
        SetSoundMessageWriter(nullptr);
        SetSoundPositionalLayer(nullptr);
        SetMediaLogHook({});
        SoundTest::TearDown();
    }
    // Turns milliseconds into output frames, rounding down. Tests of delays and fades rely on this
    // to make time pass.
    void advanceMs(uint64_t ms) { run(ms * platform::audio::kOutputRate / 1000); }

    std::string shortWave(const std::string& name, int16_t value = 8000)
    {
        // 2205 samples at 22050 per second, a tenth of a second.
        return wave16(name, 1, 22050, std::vector<int16_t>(2205, value));
    }

    FakePositional m_positional;
    std::vector<std::string> m_log;
};

// Builds the message body: slot at byte 0, attributes at 2, starting sample at 6, announced name
// length at 10 and the name from 12. The length is passed separately and the terminator can be
// left out, so that both can contradict the name.
std::vector<uint8_t> Message806(int16_t slot, uint32_t attributes, int32_t start, const std::string& name,
                                int16_t declaredLength, bool terminate = true)
{
    std::vector<uint8_t> out(12);
    km::bytes::putI16(out.data(), slot);
    km::bytes::putU32(out.data() + 2, attributes);
    km::bytes::putI32(out.data() + 6, start);
    km::bytes::putI16(out.data() + 10, declaredLength);
    out.insert(out.end(), name.begin(), name.end());
    if (terminate)
        out.push_back(0);
    return out;
}

} // namespace

TEST_F(ManagerTest, LoadFillsSlotsByGroupAndEmptiesThemFirst)
{
    CGameSoundManager m;
    const std::string wav = shortWave("fx.wav");
    const std::string upper = shortWave("FX2.WAV");
    struct Case
    {
        const char* what;
        int32_t slot;
        std::string file;
        uint32_t flags;
        int32_t copies;
        // The result of load and the state of the slot are separate: a voice whose file is missing
        // fails to load but still occupies its slot.
        bool loads;
        bool filled;
    };
    const Case cases[] = {
        {"effect", 10, wav, SndGroupBits(1), 3, true, true},
        {"upper-case extension", 11, upper, SndGroupBits(3), 1, true, true},
        {"mp3 stream", 12, m_dir / "x.mp3", SndGroupBits(2), 1, false, false},
        {"voice that cannot load stays", 13, m_dir / "missing.wav", SndGroupBits(3), 1, false, true},
        {"music that cannot load goes", 14, m_dir / "missing.ogg", SndGroupBits(2), 1, false, false},
        {"group 0", 15, wav, 0, 1, false, false},
        {"no copies", 16, wav, SndGroupBits(6), 0, true, true},
        {"negative copies", 17, wav, SndGroupBits(7), -5, true, true},
        {"slot beyond int16", 40000, wav, SndGroupBits(1), 1, false, false},
        {"negative slot", -1, wav, SndGroupBits(1), 1, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(m.load(c.slot, c.file.c_str(), c.flags, c.copies, 50, 0), c.loads) << c.what;
        EXPECT_EQ(m.getSlot(c.slot) != nullptr, c.filled) << c.what;
    }
    EXPECT_EQ(static_cast<CSoundCopySet*>(m.getSlot(10))->getCopyCount(), 3);
    EXPECT_FALSE(m.play(16)) << "an empty copy set plays nothing";
    // 40000 stored in 16 bits would turn into -25536.
    EXPECT_EQ(m.getSlot(40000 - 65536), nullptr) << "never truncated onto another slot";

    // An occupied slot is emptied even when the new load fails.
    EXPECT_FALSE(m.load(10, (m_dir / "missing.ogg").c_str(), SndGroupBits(2), 1, 50, 0));
    EXPECT_EQ(m.getSlot(10), nullptr);
    // Sound off: every load empties its slot and fails.
    m.m_lFlags |= CSoundManager::kFlagNoSound;
    EXPECT_FALSE(m.load(11, wav.c_str(), SndGroupBits(1), 1, 50, 0));
    EXPECT_EQ(m.getSlot(11), nullptr);
    m.m_lFlags = 0;

    m_log.clear();
    EXPECT_TRUE(m.load(20, (m_dir / "missing.wav").c_str(), SndGroupBits(1), 2, 50, 0));
    // An effect reports success even with its file missing, and logs one line for each of its two
    // copies.
    EXPECT_EQ(m_log, std::vector<std::string>(2, "SFX: can not load '" + (m_dir / "missing.wav") + "'...\n"));

    m.releaseGroup(SndGroupBits(1));
    EXPECT_EQ(m.getSlot(20), nullptr);
    // Slot 16 belongs to group 6, so releasing group 1 must leave it alone.
    EXPECT_NE(m.getSlot(16), nullptr);
    m.releaseGroup(0);
    EXPECT_EQ(m.getSlotCount(), 0);
    EXPECT_FALSE(m.play(16));
}

TEST_F(ManagerTest, CopySetsTakeTurnsAfterTheirMinimumDelay)
{
    CGameSoundManager m;
    ASSERT_TRUE(m.load(5, shortWave("fx.wav").c_str(), SndGroupBits(1), 3, 500, 0));
    auto* set = static_cast<CSoundCopySet*>(m.getSlot(5));
    std::vector<int> started;
    EXPECT_TRUE(m.play(5));
    started.push_back(set->getLastStarted());
    advanceMs(300);
    EXPECT_FALSE(m.play(5)) << "within the minimum delay";
    // The starts fall at 0, 800, 1300 and 1800 ms, with the attempt at 300 refused. An interval of
    // exactly 500 ms is enough, and the refused attempt does not use up a copy's turn.
    for (int i = 0; i < 3; ++i) {
        advanceMs(500);
        EXPECT_TRUE(m.play(5));
        started.push_back(set->getLastStarted());
    }
    // Three copies, so the fourth start comes back to copy 0.
    EXPECT_EQ(started, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_FALSE(m.isPlaying(5)) << "only a looped set of one copy answers";

    // The base volume scales copy sets but not streams.
    ASSERT_TRUE(m.load(6, shortWave("music.wav").c_str(), SndGroupBits(2), 1, 50, 0));
    m.setBaseVolume(5, 0.5f);
    m.setBaseVolume(6, 0.5f);
    m.setVolume(5, 1.0f, 0.0f);
    m.setVolume(6, 1.0f, 0.0f);
    // The volume has to reach every copy, not just the one started last: 0.9 * 0.5 = 0.45 gives
    // -693.
    for (int16_t i = 0; i < 3; ++i)
        EXPECT_EQ(set->getCopy(i)->getVolumeMb(), CSoundBuffer::VolumeOfFactor(0.9f * 0.5f));
    // The stream ignores its base volume of 0.5 and stays at 0.9, which gives -91.
    EXPECT_EQ(static_cast<CSoundBuffer*>(m.getSlot(6))->getVolumeMb(), CSoundBuffer::VolumeOfFactor(0.9f));
}

TEST_F(ManagerTest, StreamsStartFadeAndFollowTheMusicFader)
{
    CGameSoundManager m;
    ASSERT_TRUE(m.load(1, wave16("loop.wav", 1, 22050, Ramp(8000)).c_str(), SndGroupBits(2), 1, 50, 0));
    auto* stream = static_cast<CSoundBuffer*>(m.getSlot(1));
    // Group 2 turns the sound into a stream without SNDF_STREAM being passed.
    EXPECT_NE(stream->m_flags & SNDF_STREAM, 0u);
    m.startStream(1, 1.0f);
    EXPECT_TRUE(m.isStreamPlaying(1));
    // Starting at full level counts as a finished fade in.
    EXPECT_NE(stream->m_flags & SNDF_FADEDIN, 0u);

    m.music_fadeTo(0.0f, 2000);
    // The fade time is for the full range from 0 to 1, not for the distance left. Each update
    // takes 100 / 2000 = 0.05 off, so 0.9 lasts 18 updates and is still above 0 before the last.
    for (int t = 0; t < 1800; t += 100) {
        EXPECT_GT(m.getVolMusic(), 0.0f) << t;
        m.update(100, t);
        // The stream's own fade level is 1, so its volume is the music fader alone and must follow
        // in the same update.
        EXPECT_EQ(stream->getVolumeMb(), CSoundBuffer::VolumeOfFactor(m.getVolMusic())) << t;
    }
    EXPECT_EQ(m.getVolMusic(), 0.0f) << "0.9 at 1/2000 per ms takes 1800 ms";
    m.music_fadeTo(0.9f, 0);
    m.update(1, 1800);
    EXPECT_FLOAT_EQ(m.getVolMusic(), 0.9f) << "a fade of 0 ms arrives at the next update";

    m.fadeOutStream(1, 0);
    advanceMs(10);
    // fadeOutStream just starts the fade; the service completes it and stops the stream.
    m.serviceStreams(150);
    EXPECT_FALSE(m.isStreamPlaying(1));
    EXPECT_NE(stream->m_flags & SNDF_FADEDOUT, 0u);
    m.fadeInStream(1, 1000);
    // Fading in has to start a stopped stream again, not merely raise its level.
    EXPECT_TRUE(m.isStreamPlaying(1));
    // Starting at level 0 leaves the stream stopped and marked as faded out.
    m.startStream(1, 0.0f);
    EXPECT_FALSE(m.isStreamPlaying(1));
    EXPECT_NE(stream->m_flags & SNDF_FADEDOUT, 0u);
}

TEST_F(ManagerTest, HostRecordsFadesAndPositionalSoundsOnlyWhenDue)
{
    km::_OBJECT unit;
    unit.sObjNr = 42;
    // The same calls are made as host and as client; the client must act locally but record
    // nothing.
    for (bool host : {true, false}) {
        RecordingWriter writer;
        writer.host = host;
        SetSoundMessageWriter(&writer);
        CGameSoundManager m;
        m.voice_fadeTo(0.25f, 400);
        // The layer answers false, yet the message is recorded, since other machines may be in
        // hearing range.
        m.playAt(7, 100, 200, 42);
        EXPECT_TRUE(m.playGlobal(8, &unit));
        // Refused repeats must not be recorded; the expected bytes hold one 801 and one 802.
        EXPECT_FALSE(m.playGlobal(8, &unit)) << "already attached";
        EXPECT_TRUE(m.stopAtObject(8, &unit));
        EXPECT_FALSE(m.stopAtObject(8, &unit));
        std::vector<uint8_t> expected;
        if (host) {
            RecordingWriter e;
            // 808 carries channel, target volume and time; 800 carries slot, two coordinates and
            // object number. 801 and 802 put the object number before the slot.
            e.writeShort(808), e.writeShort(2), e.writeFloat(0.25f), e.writeLong(400);
            e.writeShort(800), e.writeShort(7), e.writeShort(100), e.writeShort(200), e.writeShort(42);
            e.writeShort(801), e.writeShort(42), e.writeShort(8);
            e.writeShort(802), e.writeShort(42), e.writeShort(8);
            expected = e.bytes;
        }
        EXPECT_EQ(writer.bytes, expected) << "host " << host;
        // The writer ends with this pass, so the pointer to it is withdrawn first.
        SetSoundMessageWriter(nullptr);
    }
    SetSoundPositionalLayer(nullptr);
    CGameSoundManager m;
    m_log.clear();
    EXPECT_FALSE(m.playGlobal(1, &unit));
    EXPECT_FALSE(m.playAt(1, 0, 0, 0));
    // Two calls give at most one line. None is accepted as well, for when it has been said before.
    EXPECT_LE(m_log.size(), 1u) << "the missing positional layer is said once";
}

TEST_F(ManagerTest, ReceivedMessagesAreCheckedBeforeTheyAct)
{
    // Received messages act on the shared manager, so the results are read there and not from a
    // local one.
    CGameSoundManager& m = GetGameSoundManager();
    // The volumes are shared too; without the reset, an earlier test could spoil the 0.9 expected
    // below.
    ResetSoundVolumes();
    // 808 channel 2 moves the voice volume, not the music volume.
    std::vector<uint8_t> fade(10);
    km::bytes::putI16(fade.data(), 2);
    km::bytes::putF32(fade.data() + 2, 0.3f);
    km::bytes::putI32(fade.data() + 6, 0);
    EXPECT_TRUE(ReceiveSoundMessage(NETMSG_VOLFADER_FADETO, fade.data(), fade.size()));
    // A fade of 0 ms takes effect at the next update, not on receipt.
    m.update(1, 0);
    EXPECT_FLOAT_EQ(m.getVolVoice(), 0.3f);
    EXPECT_FLOAT_EQ(m.getVolMusic(), 0.9f);
    // The channels are 0, 1 and 2, so 3 is the first that must be refused.
    km::bytes::putI16(fade.data(), 3);
    EXPECT_FALSE(ReceiveSoundMessage(NETMSG_VOLFADER_FADETO, fade.data(), fade.size()));
    km::bytes::putI16(fade.data(), 1);
    // Channel 1 is valid again, so the NaN volume is the one reason left to refuse the message.
    km::bytes::putU32(fade.data() + 2, 0x7FC00000u); // NaN
    EXPECT_FALSE(ReceiveSoundMessage(NETMSG_VOLFADER_FADETO, fade.data(), fade.size()));

    // 806: only a terminated, confined ".wav" or ".ogg" name of the announced length loads.
    const std::string before = platform::GetCurrentFolder();
    // Names in messages are relative to the current folder, so it is moved to the test folder and
    // put back at the end.
    ASSERT_TRUE(platform::SetCurrentFolder(m_dir.path()));
    platform::MakeFolder(m_dir / "music");
    wave16("music/loop.wav", 1, 22050, Ramp(3000));
    // This file exists and could be played, so the absolute name must be refused for its form and
    // not because nothing is found.
    const std::string outside = m_dir / "x.ogg";
    ogg("x.ogg", 1, 22050, Ramp(3000));
    struct Case
    {
        const char* what;
        std::vector<uint8_t> message;
        bool loads;
    };
    const uint32_t music = SndGroupBits(2);
    // "music\loop.wav" has 14 characters, so a correct length is 15 with the terminator. The
    // backslash has to find the file written above with a forward slash.
    const Case cases[] = {
        {"valid", Message806(3, music, 0, "music\\loop.wav", 15), true},
        {"parent folder", Message806(3, music, 0, "..\\x.ogg", 9), false},
        {"absolute", Message806(3, music, 0, outside, static_cast<int16_t>(outside.size() + 1)), false},
        {"no terminator", Message806(3, music, 0, "music\\loop.wav", 14, false), false},
        {"length too long", Message806(3, music, 0, "music\\loop.wav", 40), false},
        {"program", Message806(3, music, 0, "music\\loop.exe", 15), false},
    };
    for (const Case& c : cases) {
        // Empties slot 3, so that a stream left by the previous case cannot pass as loaded.
        m.releaseGroup(0);
        m_log.clear();
        EXPECT_EQ(ReceiveSoundMessage(NETMSG_SNDLOADSTREAM, c.message.data(), c.message.size()), c.loads)
            << c.what;
        EXPECT_EQ(m.getSlot(3) != nullptr, c.loads) << c.what;
        if (!c.loads) {
            ASSERT_EQ(m_log.size(), 1u) << c.what;
            EXPECT_EQ(m_log[0].rfind("[E] sound message 806", 0), 0u) << m_log[0];
        }
    }
    ASSERT_TRUE(platform::SetCurrentFolder(before));
}

TEST_F(ManagerTest, StreamServiceRunsBesideTheMainThread)
{
    CGameSoundManager m;
    const std::string file = wave16("loop.wav", 1, 22050, Ramp(3000));
    ASSERT_TRUE(m.load(1, file.c_str(), SndGroupBits(2), 1, 50, 0));
    // Time moves with every look at the clock, so the playing stream crosses its halves and the
    // service refills it while the main thread changes the same slot.
    std::atomic<uint64_t> clock{m_now};
    platform::SetClockOverride([&clock] { return clock.fetch_add(700); });
    std::atomic<bool> done{false};
    std::thread service([&] {
        while (!done)
            m.serviceStreams(150);
    });
    for (int i = 0; i < 3000; ++i) {
        switch (i % 5) {
        case 0:
            m.startStream(1, 1.0f);
            break;
        case 1:
            m.fadeOutStream(1, 10);
            break;
        case 2:
            m.fadeInStream(1, 0);
            break;
        case 3:
            // Targets run from 0 to 6/7, so the fader keeps changing the volume of a stream that
            // the service may be filling.
            m.music_fadeTo(static_cast<float>(i % 7) / 7.0f, 5);
            m.update(3, i);
            m.isStreamPlaying(1);
            break;
        default:
            // Replaces the sound in the slot while the service may be working on it, so the old
            // one must not be destroyed under the other thread.
            m.load(1, file.c_str(), SndGroupBits(2), 1, 50, 0);
            break;
        }
    }
    done = true;
    // The service uses the manager and the clock, both locals, so it must have finished before the
    // clock is replaced and they are destroyed.
    service.join();
    // The override refers to the local clock, so the fixture's own clock is put back before that
    // goes.
    platform::SetClockOverride([this] { return m_now; });
    // The last round, i = 2999, is a load (2999 % 5 = 4), so the slot must be filled. Beyond that,
    // the test passes by getting here without a crash or a deadlock.
    EXPECT_NE(m.getSlot(1), nullptr);
}

TEST_F(ManagerTest, ResettingTheFadersRecordsEachChannel)
{
    RecordingWriter writer;
    SetSoundMessageWriter(&writer);
    ResetSoundVolumes();
    // Moves the factor away from 1, so that the check below proves the reset and not just the
    // default.
    GetGameSoundManager().setMusicVolumeFactor(0.25f);
    ResetSoundFaders();
    EXPECT_FLOAT_EQ(GetSoundVolumes().musicFactor, 1.0f);
    RecordingWriter e;
    // The reset is recorded as ordinary 808 fades, channel by channel from 0, each to 0.9 within
    // 1000 ms.
    for (int16_t channel = 0; channel < 3; ++channel)
        e.writeShort(808), e.writeShort(channel), e.writeFloat(0.9f), e.writeLong(1000);
    EXPECT_EQ(writer.bytes, e.bytes);
}
