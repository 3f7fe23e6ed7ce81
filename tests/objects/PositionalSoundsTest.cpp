// Sounds heard where they happen, on the null output: attenuation and fog at points, looped sounds
// attached to objects with their fades, the delayed queue, the type sound lists and what the host
// records for every player.
#include "support/ObjectWorld.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ProjectRand.h"
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "media/SoundBuffer.h"
#include "media/SoundDevice.h"
#include "media/SoundWriters.h"
#include "objects/store/ObjectHooks.h"
#include "net/NetObjects.h"
#include "objects/effects/ObjectSounds.h"
#include "objects/ops/StateSync.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"

#include <cmath>

using namespace objtest;
using km::_OBJECT;

namespace {

constexpr int16_t kLoop = 20;  // looped, fades in over 0 ms and out over 500 ms
constexpr int16_t kLoop2 = 21; // looped, no fade times in the data base
constexpr int16_t kShot = 22;  // played once
// Column of the unit row that holds its sound list. The same number goes to soundList, which
// writes the cell, and to the playTypeSound, stopTypeSounds and isTypeSoundPlaying calls that look
// the list up.
constexpr int16_t kListColumn = 400;

// The host's queued package as bytes.
class RecordingWriter : public CSoundMessageWriter
{
public:
    std::vector<uint8_t> bytes;
    bool isHost() const override { return true; }
    void presetLength(int32_t) override {}
    // Appends the low byte first, so 800 (0x0320) goes in as 0x20, 0x03. shorts() reads the pairs
    // back in that order; both sides must change together.
    void writeShort(int16_t v) override
    {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    // Longs, floats and raw data are dropped, so shorts() shows a package faithfully only while
    // its fields are 16 bits wide.
    void writeLong(int32_t) override {}
    void writeFloat(float) override {}
    void writeData(const void*, int32_t) override {}
    // The 16-bit fields of the package.
    std::vector<int16_t> shorts() const
    {
        std::vector<int16_t> out;
        // The bound is written as i + 1 < size, not i < size - 1, because the size is unsigned and
        // an empty package would wrap around. An odd last byte is left out.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            out.push_back(km::bytes::getI16(bytes.data() + i));
        return out;
    }
};

// Runs a sound manager on objects of a test world. Attenuation is linear here: full up to 640
// pixels from the origin, silent from 1280 on, so 960 gives (1280 - 960) / 640 = 0.5. Fades and
// delays advance by the milliseconds a test hands to update, which lets it stop exactly before or
// on a deadline.
class PositionalSounds : public ObjectWorld
{
protected:
    void SetUp() override
    {
        // The slot number doubles as the data base row: column 193 of that row holds the fade-in
        // and fade-out times. The cell is set before the base set-up; a later change needs
        // rewriteTypes, as soundList shows.
        extraCells[kLoop] = {{193, Ints({0, 500})}};
        ObjectWorld::SetUp();
        // The clock stands still, so no result depends on how long the test itself takes.
        platform::SetClockOverride([] { return uint64_t{1}; });
        // The output is chosen before the device is released, so that a device opened afterwards
        // picks up the null output instead of one left from an earlier test.
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Null);
        ReleaseSoundDevice();
        ResetSoundVolumes();
        // With the effects volume at 1, level() returns the attenuation and fade alone.
        GetSoundVolumes().sfx = 1.0f;
        SetMediaLogHook([](const char*) {});
        km::InstallObjectSounds();
        const std::string file = dir.path() + "/tone.wav";
        // 2205 mono samples at 22050 Hz last 100 ms. The writer takes a length in bytes, hence two
        // per sample.
        const std::vector<int16_t> samples(2205, 8000);
        ASSERT_TRUE(WriteWaveFile(file, WaveFormat::Pcm(1, 16, 22050), samples.data(), samples.size() * 2));
        for (int16_t slot : {kLoop, kLoop2})
            ASSERT_TRUE(m.load(slot, file.c_str(), SndGroupBits(1) | SNDF_LOOP, 1, 0, 0));
        ASSERT_TRUE(m.load(kShot, file.c_str(), SndGroupBits(1), 2, 0, 0));
    }
    void TearDown() override
    {
        m.releaseGroup(0);
        SetSoundMessageWriter(nullptr);
        SetSoundPositionalLayer(nullptr);
        // Log hook, output choice and clock are process-wide, so they go back to their defaults
        // for the tests that follow.
        SetMediaLogHook({});
        ReleaseSoundDevice();
        platform::audio::SetOutputChoice(platform::audio::OutputChoice::Auto);
        platform::SetClockOverride({});
        ObjectWorld::TearDown();
    }

    // Yields null for an empty slot. level() and copyPlaying() use the result unchecked, so the
    // slot must be loaded before they are called.
    CSoundCopySet* set(int16_t slot) { return dynamic_cast<CSoundCopySet*>(m.getSlot(slot)); }
    // The volume the slot's first copy plays at, as the linear factor it was given.
    float level(int16_t slot) { return std::pow(10.0f, set(slot)->getCopy(0)->getVolumeMb() / 2000.0f); }
    bool copyPlaying(int16_t slot, int16_t copy = 0) { return set(slot)->getCopy(copy)->isPlaying(); }

    // The unit belongs to party 1 while party 0 listens, so whether it is heard depends on the
    // visibility set here and not on ownership.
    _OBJECT* unitAt(float x, float y, bool seen = true)
    {
        _OBJECT* obj = NewMain(1, ROW_UNIT, x, y);
        obj->bVisibleTo[0] = seen ? 1 : 0;
        return obj;
    }

    // The unit type's sound list in kListColumn, rewritten into the data base.
    void soundList(std::vector<int32_t> values)
    {
        // A list is made of groups of eight values: a weight, a flag that makes the group global,
        // then three pairs of sound slot and delay in milliseconds. A slot of 0 leaves the pair
        // unused.
        extraCells[ROW_UNIT][kListColumn] = Ints(values);
        rewriteTypes();
    }

    // Separate from the manager GetGameSoundManager() returns. Object hooks and received messages
    // reach that other one, so tests that go through them load their sounds there.
    CGameSoundManager m;
};

} // namespace

TEST_F(PositionalSounds, PointsAreHeardByDistanceAndHiddenByFog)
{
    // The covering hook below answers for any map: the party only needs one.
    int notAMap = 0;
    CFogOfWarMap* fogMap = reinterpret_cast<CFogOfWarMap*>(&notAMap);
    struct Case
    {
        const char* what;
        int32_t x;
        bool fogged;
        int seen;    // -1: no object
        float heard; // 0: not started
    };
    // The fog cases sit at 100 pixels, well inside the full-volume range, so silence there can
    // come from the fog alone. The distance cases have no source object.
    const Case cases[] = {
        {"640 pixels", 640, false, -1, 1.0f},           {"960 pixels", 960, false, -1, 0.5f},
        {"1280 pixels", 1280, false, -1, 0.0f},         {"under fog, source not seen", 100, true, 0, 0.0f},
        {"under fog, source seen", 100, true, 1, 1.0f}, {"under fog, no source", 100, true, -1, 0.0f},
    };
    for (const Case& c : cases) {
        g_Parties[0].pFogOfWar = c.fogged ? fogMap : nullptr;
        // The hook answers "covered" in the first three cases too. They are still heard by
        // distance because the party has no fog map there.
        km::GetObjectHooks().fog.isCovered = [](CFogOfWarMap*, int32_t, int32_t) { return true; };
        _OBJECT* source = c.seen >= 0 ? unitAt(static_cast<float>(c.x), 0.0f, c.seen == 1) : nullptr;
        // Emptying and reloading the slot discards the copy the previous case started; otherwise
        // it could still be playing and be taken for this case's sound.
        m.releaseGroup(0);
        ASSERT_TRUE(m.load(kShot, (dir.path() + "/tone.wav").c_str(), SndGroupBits(1), 1, 0, 0));
        // The call succeeds even when distance or fog keeps the sound from starting. False is for
        // a number without a loaded sound, as the two checks after the loop show.
        EXPECT_TRUE(m.playAt(kShot, c.x, 0, source ? source->sObjNr : -1)) << c.what;
        EXPECT_EQ(copyPlaying(kShot), c.heard > 0.0f) << c.what;
        if (c.heard > 0.0f) {
            EXPECT_NEAR(level(kShot), c.heard, 0.002f) << c.what;
        }
    }
    EXPECT_FALSE(m.playAt(99, 0, 0, -1)) << "an empty slot";
    EXPECT_FALSE(m.playAt(-5, 0, 0, -1)) << "no sound";
}

TEST_F(PositionalSounds, LoopedSoundsAddUpOverTheirObjectsAndCountOnThem)
{
    _OBJECT* a = unitAt(1000.0f, 0.0f);
    _OBJECT* b = unitAt(0.0f, 1000.0f);
    _OBJECT* c = unitAt(-1000.0f, 0.0f);
    EXPECT_TRUE(m.playGlobal(kLoop, a));
    EXPECT_FALSE(m.playGlobal(kLoop, a)) << "attached twice";
    EXPECT_EQ(a->sLoopSoundCount, 1);
    EXPECT_TRUE(m.playGlobal(kLoop, b));
    // The fade-in has to be over before levels are compared, otherwise the sum over the objects
    // would be scaled by it.
    m.update(1, 0); // a fade-in of 0 ms arrives at once
    // At 1000 pixels one object contributes (1280 - 1000) / 640 = 0.4375, so two give 0.875.
    EXPECT_NEAR(level(kLoop), 0.875f, 0.002f) << "two at 1000 pixels";
    EXPECT_TRUE(m.playGlobal(kLoop, c));
    // Three would give 1.3125, which is limited to 1. Attaching recomputes the volume at once; no
    // update is needed in between.
    EXPECT_NEAR(level(kLoop), 1.0f, 0.002f) << "three are capped";
    b->bVisibleTo[0] = 0;
    // Writing the visibility byte tells the manager nothing, so the volumes are recomputed
    // explicitly. The unseen object stays attached and merely adds no volume.
    m.updateSfxVolumes();
    EXPECT_NEAR(level(kLoop), 0.875f, 0.002f) << "an unseen object is not heard";

    // The count on the object is the number of loops attached to it, and the flag stays set until
    // that count is back at 0. Stopping one of two loops must therefore leave the flag alone.
    EXPECT_TRUE(m.playGlobal(kLoop2, a));
    EXPECT_EQ(a->sLoopSoundCount, 2);
    EXPECT_TRUE(a->lCmdFlags & km::CMDFLAG_LOOPSOUND);
    EXPECT_TRUE(m.stopAtObject(kLoop2, a));
    EXPECT_FALSE(m.stopAtObject(kLoop2, a)) << "nothing left to stop";
    EXPECT_EQ(a->sLoopSoundCount, 1);
    EXPECT_TRUE(a->lCmdFlags & km::CMDFLAG_LOOPSOUND);
    m.detachObject(a);
    EXPECT_EQ(a->sLoopSoundCount, 0);
    EXPECT_FALSE(a->lCmdFlags & km::CMDFLAG_LOOPSOUND);

    // Stopping with no object lets every object go and counts each down.
    EXPECT_TRUE(m.stopAtObject(kLoop, nullptr));
    EXPECT_EQ(b->sLoopSoundCount, 0);
    EXPECT_EQ(c->sLoopSoundCount, 0);
    EXPECT_FALSE(c->lCmdFlags & km::CMDFLAG_LOOPSOUND);
}

TEST_F(PositionalSounds, TheLastObjectsEndFadesTheLoopOutWhereItWas)
{
    _OBJECT* unit = unitAt(960.0f, 0.0f);
    // Carries no sound at all. It is there to show that detaching an unrelated object leaves a
    // running fade alone.
    _OBJECT* other = unitAt(0.0f, 0.0f);
    ASSERT_TRUE(m.playGlobal(kLoop, unit));
    m.update(1, 0);
    ASSERT_NEAR(level(kLoop), 0.5f, 0.002f);

    m.detachObject(unit); // it dies
    // At the origin the unit would be heard at full level, so a fade that followed the record
    // would give 0.5 below instead of 0.25.
    unit->fX = 0.0f;      // its record moves on; the sound stays where it died
    m.update(250, 0);
    // The level at the moment of detaching, 0.5, is scaled by what is left of the fade: 250 of 500
    // ms gives 0.5 * 0.5 = 0.25.
    EXPECT_NEAR(level(kLoop), 0.25f, 0.002f) << "half of the 500 ms fade-out at 960 pixels";
    m.detachObject(other); // another object's end does not cut the fade short
    EXPECT_TRUE(copyPlaying(kLoop));
    m.update(250, 0);
    EXPECT_FALSE(copyPlaying(kLoop)) << "stopped at level 0";
    EXPECT_FALSE(set(kLoop)->m_flags & SNDF_OBJFADEOUT);

    // A loop whose row has no fade times ends at the next update.
    ASSERT_TRUE(m.playGlobal(kLoop2, unit));
    m.update(1, 0);
    m.detachObject(unit);
    m.update(1, 0);
    EXPECT_FALSE(copyPlaying(kLoop2));

    // Attaching again during the fade-out turns it back without a restart.
    ASSERT_TRUE(m.playGlobal(kLoop, unit));
    m.update(1, 0);
    m.detachObject(unit);
    // 100 of the 500 ms have passed, so the loop is still sounding and marked as fading out when
    // it is attached again.
    m.update(100, 0);
    ASSERT_TRUE(set(kLoop)->m_flags & SNDF_OBJFADEOUT);
    ASSERT_TRUE(m.playGlobal(kLoop, unit));
    // The two fade flags replace each other: with both set, the next update would have two
    // directions to choose from.
    EXPECT_TRUE(set(kLoop)->m_flags & SNDF_OBJFADEIN);
    EXPECT_FALSE(set(kLoop)->m_flags & SNDF_OBJFADEOUT);
    EXPECT_TRUE(copyPlaying(kLoop));
}

TEST_F(PositionalSounds, FreezingAnObjectOrReplacingItsLoopLetsTheSoundGo)
{
    // Freezing reaches the game's manager through the object hooks.
    CGameSoundManager& game = GetGameSoundManager();
    const std::string file = dir.path() + "/tone.wav";
    for (int16_t slot : {kLoop, kLoop2})
        ASSERT_TRUE(game.load(slot, file.c_str(), SndGroupBits(1) | SNDF_LOOP, 1, 0, 0));
    // Looked up anew at each use, because the slot is loaded again further down and a kept pointer
    // might refer to the old sound.
    auto loop = [&game] { return dynamic_cast<CSoundCopySet*>(game.getSlot(kLoop)); };
    _OBJECT* frozen = unitAt(100.0f, 0.0f);
    _OBJECT* other = unitAt(200.0f, 0.0f);
    ASSERT_TRUE(game.playGlobal(kLoop, frozen));
    ASSERT_TRUE(game.playGlobal(kLoop, other));
    ASSERT_TRUE(game.playGlobal(kLoop2, other));

    km::do_obj_freeze(true, frozen);
    EXPECT_EQ(frozen->sLoopSoundCount, 0);
    EXPECT_FALSE(frozen->lCmdFlags & km::CMDFLAG_LOOPSOUND);
    // Asserted rather than expected, since the next line reads the first element.
    ASSERT_EQ(loop()->m_objects.size(), 1u) << "the other object still carries it";
    EXPECT_EQ(loop()->m_objects[0].objNr, other->sObjNr);
    km::do_obj_freeze(false, frozen);
    EXPECT_EQ(frozen->sLoopSoundCount, 0) << "thawing attaches nothing";

    // A slot loaded again or released takes its objects along; their counts follow.
    ASSERT_TRUE(game.load(kLoop, file.c_str(), SndGroupBits(1) | SNDF_LOOP, 1, 0, 0));
    EXPECT_TRUE(loop()->m_objects.empty());
    // The object carried kLoop and kLoop2. Reloading kLoop takes one off and leaves 1; releasing
    // the group takes the second and clears the flag.
    EXPECT_EQ(other->sLoopSoundCount, 1);
    EXPECT_TRUE(other->lCmdFlags & km::CMDFLAG_LOOPSOUND);
    game.releaseGroup(SndGroupBits(1));
    EXPECT_EQ(other->sLoopSoundCount, 0);
    EXPECT_FALSE(other->lCmdFlags & km::CMDFLAG_LOOPSOUND);
    EXPECT_EQ(game.getSlot(kLoop2), nullptr);
    game.releaseGroup(0);
}

TEST_F(PositionalSounds, StaleMembersAndGoneObjectsDelayedSoundsAreDropped)
{
    _OBJECT* unit = unitAt(100.0f, 0.0f);
    ASSERT_TRUE(m.playGlobal(kLoop, unit));
    m.update(1, 0);
    // The object number is unchanged, so the attachment can be recognised as stale only by
    // comparing the uid.
    unit->uid += 1; // the record was freed and reused
    m.updateSfxVolumes();
    EXPECT_TRUE(set(kLoop)->m_objects.empty());
    EXPECT_TRUE(set(kLoop)->m_flags & SNDF_OBJFADEOUT) << "nothing carries it: it fades out";

    soundList({1, 0, kShot, 300, 0, 0, 0, 0});
    _OBJECT* doomed = unitAt(100.0f, 0.0f);
    m.playTypeSound(kListColumn, doomed, -1);
    ASSERT_EQ(m.delayedSounds().size(), 1u);
    doomed->bDead = 1;
    // The sound is due after 300 ms, yet it leaves the queue on the first update after the death.
    // The 400 ms that follow run past the due time to show that nothing was kept.
    m.update(1, 0);
    EXPECT_TRUE(m.delayedSounds().empty());
    m.update(400, 0);
    EXPECT_FALSE(copyPlaying(kShot)) << "a dead object's sound is not played";
}

TEST_F(PositionalSounds, TypeSoundListsPickAWeightedGroupAndDelayIt)
{
    _OBJECT* unit = unitAt(100.0f, 0.0f);
    soundList({0, 0, kShot, 0, 0, 0, 0, 0, /**/ 0, 1, kShot, 0, 0, 0, 0, 0});
    m.playTypeSound(kListColumn, unit, -1);
    EXPECT_FALSE(copyPlaying(kShot)) << "weights all 0";

    // One group: the looped sound now, the one-shot 500 ms later where the unit is then.
    soundList({5, 0, kLoop, 0, kShot, 500, 0, 0, /* partial group */ 9, 0, kLoop2});
    m.playTypeSound(kListColumn, unit, -1);
    EXPECT_TRUE(m.isTypeSoundPlaying(kListColumn, unit));
    EXPECT_FALSE(copyPlaying(kLoop2)) << "the partial group is no group";
    // At its old place, 100 pixels, the unit would be heard at 1.0; the 0.5 expected below shows
    // that the position is read when the delay ends.
    unit->fX = 960.0f;
    m.update(499, 0);
    EXPECT_FALSE(copyPlaying(kShot));
    m.update(1, 0);
    EXPECT_TRUE(copyPlaying(kShot));
    EXPECT_NEAR(level(kShot), 0.5f, 0.002f) << "at the unit's position after the delay";
    m.stopTypeSounds(kListColumn, unit);
    EXPECT_FALSE(m.isTypeSoundPlaying(kListColumn, unit));

    // A global group plays at full level wherever the unit is.
    unit->fX = 5000.0f;
    // The second value makes the group global. At 5000 pixels a positional sound would be silent.
    soundList({1, 1, kShot, 0, 0, 0, 0, 0});
    m.releaseGroup(0);
    ASSERT_TRUE(m.load(kShot, (dir.path() + "/tone.wav").c_str(), SndGroupBits(1), 1, 0, 0));
    m.playTypeSound(kListColumn, unit, -1);
    EXPECT_TRUE(copyPlaying(kShot));
    EXPECT_NEAR(level(kShot), 1.0f, 0.002f);
}

TEST_F(PositionalSounds, PicksLeaveTheGameSequenceAlone)
{
    _OBJECT* unit = unitAt(100.0f, 0.0f);
    // Two groups of equal weight force a real pick. If it drew from the game's generator, the call
    // after it would return the second number of the sequence instead of the first.
    soundList({1, 0, kShot, 0, 0, 0, 0, 0, 1, 0, kShot, 0, 0, 0, 0, 0});
    km::ProjectSeedRand(7);
    const int32_t expected = km::ProjectRand();
    km::ProjectSeedRand(7);
    m.playTypeSound(kListColumn, unit, -1);
    EXPECT_EQ(km::ProjectRand(), expected);
}

TEST_F(PositionalSounds, TheHostRecordsWhatInternalCallersPlay)
{
    RecordingWriter writer;
    SetSoundMessageWriter(&writer);
    _OBJECT* unit = unitAt(100.0f, 50.0f);
    soundList({1, 0, kLoop, 0, kShot, 0, kShot, 200, 0, 0});
    m.playTypeSound(kListColumn, unit, -1);
    m.update(200, 0);
    m.stopTypeSounds(kListColumn, unit);
    const int16_t n = unit->sObjNr;
    // Message 801 and 802 carry object and slot; 800 carries slot, x, y and object. The delayed
    // shot is recorded when it starts, after the update of 200 ms, and therefore stands behind the
    // immediate one.
    const std::vector<int16_t> expected = {
        801, n,     kLoop,        // attached
        800, kShot, 100,   50, n, // at once
        800, kShot, 100,   50, n, // from the delayed queue
        802, n,     kLoop,        // stopped
    };
    EXPECT_EQ(writer.shorts(), expected);

    // The event lines reach the game's manager through the object hooks.
    km::ObjectLaterHooks& later = km::GetObjectHooks().later;
    ASSERT_TRUE(later.do_sound_start && later.do_sound_stop && later.do_sound_isPlaying &&
                later.detachSounds);
}

TEST_F(PositionalSounds, ClientsHearTheHostsSoundsOnTheirOwnObjects)
{
    CGameSoundManager& game = GetGameSoundManager();
    const std::string file = dir.path() + "/tone.wav";
    ASSERT_TRUE(game.load(kLoop, file.c_str(), SndGroupBits(1) | SNDF_LOOP, 1, 0, 0));
    ASSERT_TRUE(game.load(kShot, file.c_str(), SndGroupBits(1), 1, 0, 0));
    _OBJECT* unit = unitAt(100.0f, 0.0f);
    net_resetClientObjNrs();
    ASSERT_TRUE(net_mapClientObject(77, unit->sObjNr));
    // Fields are unsigned so that 65000 and 0xFFFF can be written as they travel, two bytes each.
    auto receive = [](int16_t id, std::vector<uint16_t> fields) {
        std::vector<uint8_t> payload(fields.size() * 2);
        for (size_t i = 0; i < fields.size(); ++i)
            km::bytes::putU16(payload.data() + 2 * i, fields[i]);
        return km::ReceiveObjectSoundMessage(id, payload.data(), payload.size());
    };
    auto* shot = dynamic_cast<CSoundCopySet*>(game.getSlot(kShot));
    auto* loop = dynamic_cast<CSoundCopySet*>(game.getSlot(kLoop));

    EXPECT_FALSE(receive(NETMSG_PLAYSOUNDLOOPED, {78, kLoop})) << "a host number this machine does not know";
    EXPECT_TRUE(loop->m_objects.empty());
    EXPECT_TRUE(receive(NETMSG_PLAYSOUNDLOOPED, {77, kLoop}));
    EXPECT_EQ(unit->sLoopSoundCount, 1);
    EXPECT_TRUE(receive(NETMSG_STOPLOOPEDSOUND, {77, kLoop}));
    EXPECT_EQ(unit->sLoopSoundCount, 0);

    // Read as signed, 65000 would be -536, close enough to be heard at full level. Silence proves
    // the unsigned reading.
    EXPECT_TRUE(receive(NETMSG_PLAYSOUND, {kShot, 65000, 0, 77})) << "positions are unsigned: far away";
    EXPECT_FALSE(shot->getCopy(0)->isPlaying());
    EXPECT_FALSE(receive(NETMSG_PLAYSOUND, {kShot, 100, 0, 78}));
    EXPECT_FALSE(shot->getCopy(0)->isPlaying()) << "skipped";
    // 0xFFFF is -1, the mark for no object, so it is not looked up among the host's numbers.
    // Number 78 above is looked up, not found, and the sound is skipped although its position is
    // in range.
    EXPECT_TRUE(receive(NETMSG_PLAYSOUND, {kShot, 100, 0, 0xFFFF}));
    EXPECT_TRUE(shot->getCopy(0)->isPlaying()) << "no object";
    EXPECT_FALSE(receive(NETMSG_PLAYSOUNDLOOPED, {77})) << "too short";
    game.releaseGroup(0);
    net_resetClientObjNrs();
}

TEST_F(PositionalSounds, ThePartyThisMachinePlaysHearsWhatItSees)
{
    net.local = 2; // the party the level started for, outside a network game
    // Created directly because unitAt sets the visibility for party 0, while here party 2 listens.
    _OBJECT* unit = NewMain(1, ROW_UNIT, 100.0f, 0.0f);
    unit->bVisibleTo[2] = 1;
    ASSERT_TRUE(m.playGlobal(kLoop, unit));
    m.update(1, 0);
    EXPECT_NEAR(level(kLoop), 1.0f, 0.002f);
    unit->bVisibleTo[2] = 0;
    unit->bVisibleTo[0] = 1;
    m.updateSfxVolumes();
    EXPECT_LT(level(kLoop), 0.001f) << "another party's sight does not count";
}
