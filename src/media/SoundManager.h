// The sound manager: numbered slots of streams and copy sets, volume groups, faders and stream service.
#pragma once
#include "media/SoundBase.h"
#include "media/SoundBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace km {
struct _OBJECT;
}

class CSoundManager;

// Copies of one static sound, so that it can be heard several times at once.
class CSoundCopySet : public CSoundBase
{
public:
    CSoundCopySet(int16_t minimumDelayMs, int16_t row);
    ~CSoundCopySet() override;

    bool load(const char* fileName, uint32_t flags, int32_t startSample) override;
    void setVolume(float factor, float pan) override;
    uint32_t getPosition() override { return 0; }
    bool setPosition(int32_t) override { return false; }
    bool isPlaying() override;
    bool play() override;
    void stop() override;
    void update(int32_t elapsedMs) override;
    void rewind() override {}

    int16_t getCopyCount() const { return static_cast<int16_t>(m_copies.size()); }
    CSoundBuffer* getCopy(int16_t i) const;
    int16_t getLastStarted() const { return m_sLast; }
    int16_t getRow() const { return m_sRow; }

    // Where a looped sound is heard: the objects it is attached to (by number and unique id, so a
    // reused record is recognised), and the last object's position and hearing range while it
    // fades out after that object left. The positional layer keeps these.
    struct Attachment
    {
        int16_t objNr = -1;
        uint32_t uid = 0;
    };
    std::vector<Attachment> m_objects;
    bool m_bHasObjects = false; // the object set exists (it may have lost its last stale member)
    int32_t m_lFixedX = 0;
    int32_t m_lFixedY = 0;
    int32_t m_lNear = 640;
    int32_t m_lFar = 1280;

private:
    std::vector<std::unique_ptr<CSoundBuffer>> m_copies;
    int16_t m_sMinDelay = 0;
    double m_lastStart = -1e18;
    int16_t m_sNext = 0;
    int16_t m_sLast = -1;
    int16_t m_sRow = 0;
};

// Sounds at map positions and attached to objects; the positional layer implements it. Without
// one, those operations fail and say so once.
class CSoundPositionalLayer
{
public:
    virtual ~CSoundPositionalLayer() = default;
    virtual bool playAt(CSoundManager& manager, int32_t slot, int32_t x, int32_t y, int16_t objectNumber) = 0;
    virtual bool playGlobal(CSoundManager& manager, int32_t slot, km::_OBJECT* object) = 0;
    virtual bool stopAtObject(CSoundManager& manager, int32_t slot, km::_OBJECT* object) = 0;
    // Recomputes the volume of every started looped effect of group 1.
    virtual void updateSfxVolumes(CSoundManager& manager) = 0;
    // Delayed sounds and the fades of looped object sounds, once per frame under lock 1.
    virtual void update(CSoundManager& manager, int32_t elapsedMs, int32_t nowMs) = 0;
    // An object goes away: its attached sounds let go of it.
    virtual void detachObject(CSoundManager& manager, km::_OBJECT* object) = 0;
    // The object's number, by which the host's sound messages name it.
    virtual int16_t objectNumber(const km::_OBJECT* object) const = 0;
    // The sound lists of object types (item data base cells in groups of eight values).
    virtual void playTypeSound(CSoundManager&, int16_t /*column*/, km::_OBJECT* /*object*/, int16_t /*row*/)
    {
    }
    virtual bool isTypeSoundPlaying(CSoundManager&, int16_t /*column*/, km::_OBJECT* /*object*/)
    {
        return false;
    }
    virtual void stopTypeSounds(CSoundManager&, int16_t /*column*/, km::_OBJECT* /*object*/) {}
    // The slot's sound is about to be replaced or released (under lock 1): the objects it carries
    // let go of it.
    virtual void releaseSound(CSoundBase& /*sound*/) {}
};
void SetSoundPositionalLayer(CSoundPositionalLayer* layer);

class CSoundManager
{
public:
    static constexpr int32_t kMaxSlot = 32767;
    static constexpr uint32_t kFlagNoSound = 0x1;

    CSoundManager();
    virtual ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    virtual void sfx_fadeTo(float target, int32_t ms);
    virtual void music_fadeTo(float target, int32_t ms);
    virtual void voice_fadeTo(float target, int32_t ms);
    virtual bool playGlobal(int32_t slot, km::_OBJECT* object);
    virtual bool playAt(int32_t slot, int32_t x, int32_t y, int16_t objectNumber);
    virtual bool stopAtObject(int32_t slot, km::_OBJECT* object);

    // Slots are signed 16-bit numbers: anything outside 0..32767, beyond the table or empty is no
    // sound, and every operation accepts it as a no-op.
    bool load(int32_t slot, const char* fileName, uint32_t flags, int32_t copies, int32_t minimumDelay,
              int32_t startSample);
    void releaseGroup(uint32_t groupBits);
    void setBaseVolume(int32_t slot, float volume);
    bool isPlaying(int32_t slot);
    bool play(int32_t slot);
    void setVolume(int32_t slot, float factor, float pan);
    void stopVoices();

    void startStream(int32_t slot, float volume);
    void fadeInStream(int32_t slot, int32_t ms);
    void fadeOutStream(int32_t slot, int32_t ms);
    bool isStreamPlaying(int32_t slot);

    void setVolSFX(float v);
    void setVolMusic(float v);
    void setVolVoice(float v);
    void setVolWarnings(float v);
    void setSfxVolumeFactor(float f);
    void setMusicVolumeFactor(float f);
    void setVoiceVolumeFactor(float f);
    float getVolSFX() const;
    float getVolMusic() const;
    float getVolVoice() const;
    float getVolWarnings() const;
    void updateSfxVolumes();
    void detachObject(km::_OBJECT* object);
    // One weighted group of the type's sound list in the column (row -1: the object's type).
    void playTypeSound(int16_t column, km::_OBJECT* object, int16_t row);
    bool isTypeSoundPlaying(int16_t column, km::_OBJECT* object);
    void stopTypeSounds(int16_t column, km::_OBJECT* object);

    // A sound that plays later: at its object's position then, or without position (global).
    struct DelayedSound
    {
        int16_t slot = -1;
        int16_t delayMs = 0;
        int16_t objNr = -1;
        uint32_t uid = 0;
        uint8_t global = 0;
    };
    // In order of queueing; the positional layer queues and runs them (under lock 1).
    std::vector<DelayedSound>& delayedSounds() { return m_delayed; }

    void update(int32_t elapsedMs, int32_t nowMs);
    void serviceStreams(int32_t elapsedMs);

    // The slot's object, null for no sound (for the positional layer and tests; hold lock 1).
    CSoundBase* getSlot(int32_t slot) const;
    int32_t getSlotCount() const { return static_cast<int32_t>(m_slots.size()); }

    int32_t m_lListenerX = 0;
    int32_t m_lListenerY = 0;
    int32_t m_lNow = 0;
    uint32_t m_lFlags = 0;

protected:
    struct Fader
    {
        float target = 0.0f;
        float rate = 0.0f; // per ms; 0 = idle
    };
    static void StartFade(Fader& fader, float target, int32_t ms);
    // The number the positional layer gives the object, -1 without a layer or an object.
    static int16_t objectNumberOf(const km::_OBJECT* object);
    // The stream of the slot, null unless it holds a stream.
    CSoundBuffer* streamAt(int32_t slot) const;
    void applyStreamLevel(CSoundBase* stream);
    void applyStreamLevelToGroups(std::initializer_list<uint32_t> groups);
    // Empties the slot after the positional layer let the sound's objects go (hold lock 1).
    void releaseSlot(std::unique_ptr<CSoundBase>& object);

    std::vector<std::unique_ptr<CSoundBase>> m_slots;
    std::vector<DelayedSound> m_delayed;
    Fader m_sfxFader, m_musicFader, m_voiceFader;
};
