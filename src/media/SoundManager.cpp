// The sound manager's slots, copy sets, stream operations, volumes and faders.
#include "media/SoundManager.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/SlotLock.h"
#include "media/MediaLog.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Keeps sounds in numbered slots and combines group volumes, base volumes and fade levels into
// what they play at. Loading picks the object by group: a CSoundCopySet for 1, 6 and 7, a streamed
// CSoundBuffer for 2 to 5. update() moves the three volume faders and then runs the positional
// layer, while serviceStreams() drives playing streams; both hold slot lock 1, which keeps threads
// apart on slots, flags and levels. Some paths take that lock twice, so it must allow re-entry.
// Positional requests go to a layer registered from outside and not owned here.
std::atomic<CSoundPositionalLayer*> g_positional{nullptr};
std::atomic<bool> g_positionalMissingLogged{false};

CSoundPositionalLayer* Positional()
{
    // The exchange lets just one caller log the missing layer, even when threads race. Queries and
    // clean-up read g_positional directly, so they stay silent without a layer.
    CSoundPositionalLayer* layer = g_positional.load();
    if (!layer && !g_positionalMissingLogged.exchange(true))
        MediaLog("(i) sound: positional sounds are not available\n");
    return layer;
}

float Clamp01(float v)
{
    // Written as a negated comparison so that NaN also becomes 0.
    if (!(v > 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// ".wav" or ".ogg" after the last '.', in any letter case.
bool HasSoundExtension(const char* fileName)
{
    // Only the text from the last dot counts: "a.wav.bak" gives ".bak" and is refused.
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    if (!dot)
        return false;
    std::string ext(dot);
    // tolower is undefined for negative values other than EOF, hence the cast for non-ASCII
    // letters in file names.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".wav" || ext == ".ogg";
}

} // namespace

void SetSoundPositionalLayer(CSoundPositionalLayer* layer)
{
    g_positional = layer;
}

// ---- CSoundCopySet ----

CSoundCopySet::CSoundCopySet(int16_t minimumDelayMs, int16_t row) : m_sMinDelay(minimumDelayMs), m_sRow(row)
{
}

CSoundCopySet::~CSoundCopySet()
{
    for (auto& copy : m_copies)
        copy->stop();
}

CSoundBuffer* CSoundCopySet::getCopy(int16_t i) const
{
    return i >= 0 && static_cast<size_t>(i) < m_copies.size() ? m_copies[static_cast<size_t>(i)].get()
                                                              : nullptr;
}

bool CSoundCopySet::load(const char* fileName, uint32_t flags, int32_t startSample)
{
    // The first copy fixes the set's flags; later ones must carry the same, play state aside,
    // because play and fade decisions are made once for the whole set.
    if (m_copies.empty())
        m_flags = flags;
    else if ((m_flags & ~SNDF_STATEMASK) != (flags & ~SNDF_STATEMASK))
        return false;
    // Copy indices are int16_t, so the set stops at 32767 copies and the highest index is 32766.
    if (m_copies.size() >= 0x7FFF)
        return false;
    auto copy = std::make_unique<CSoundBuffer>();
    if (!copy->load(fileName, flags, startSample))
        return false;
    m_copies.push_back(std::move(copy));
    return true;
}

void CSoundCopySet::setVolume(float factor, float pan)
{
    // The set's own base volume comes on top of the group volume: 0.9 from the group and a base of
    // 0.5 give 0.45.
    for (auto& copy : m_copies)
        copy->setVolume(factor * m_baseVolume, pan);
}

// Reports true just for a looped set with a single copy. One-shot sets always answer false, so
// they can be started again while still sounding.
bool CSoundCopySet::isPlaying()
{
    return (m_flags & SNDF_LOOP) && m_copies.size() == 1 && m_copies[0]->isPlaying();
}

bool CSoundCopySet::play()
{
    if (m_copies.empty() || ((m_flags & SNDF_LOOP) && isPlaying()))
        return false;
    const double now = km::GetTimeMs();
    // A refused start does not move m_lastStart, so repeated requests cannot push the next start
    // further away. The initial -1e18 lets the first one through.
    if (now - m_lastStart < m_sMinDelay)
        return false;
    m_lastStart = now;
    const int16_t index = m_sNext;
    // Copies take turns: a set of three starts 0, 1, 2, 0, so a new start reuses the copy that was
    // started longest ago.
    m_sNext = static_cast<int16_t>((m_sNext + 1) % static_cast<int>(m_copies.size()));
    m_sLast = index;
    m_copies[static_cast<size_t>(index)]->play();
    m_flags = (m_flags & ~SNDF_STATEMASK) | SNDF_PLAYING;
    return true;
}

void CSoundCopySet::stop()
{
    for (auto& copy : m_copies)
        copy->stop();
    m_flags = (m_flags & ~SNDF_STATEMASK) | SNDF_STOPPED;
    // After a stop the turn begins at copy 0 again, and -1 means that no copy was started since.
    m_sNext = 0;
    m_sLast = -1;
}

// Only moves the fade level and flags of looped sets; the new level is not sent to the copies
// here. With a fade time of 1000 ms, a call with 16 ms moves the level by 0.016.
void CSoundCopySet::update(int32_t elapsedMs)
{
    if (!(m_flags & SNDF_LOOP))
        return;
    // A fade time of 0 or less reaches its end at once (the data base may hold 0).
    const float step =
        m_fadeTime > 0 ? static_cast<float>(std::max(elapsedMs, 0)) / static_cast<float>(m_fadeTime) : 1.0f;
    if (m_flags & SNDF_OBJFADEOUT) {
        m_fadeLevel = Clamp01(m_fadeLevel - step);
        if (m_fadeLevel <= 0.0f) {
            m_flags &= ~SNDF_OBJFADEOUT;
            // The end of a fade-out stops the set, while the level stays at 0.
            stop();
        }
    } else if (m_flags & SNDF_OBJFADEIN) {
        m_fadeLevel = Clamp01(m_fadeLevel + step);
        if (m_fadeLevel >= 1.0f)
            m_flags &= ~SNDF_OBJFADEIN;
    }
}

// ---- CSoundManager ----

CSoundManager::CSoundManager()
{
    km::InitSlotTable();
    km::InitSlotCriticalSection(1);
}

CSoundManager::~CSoundManager()
{
    km::CSlotLock lock(1);
    m_slots.clear();
    m_delayed.clear();
}

CSoundBase* CSoundManager::getSlot(int32_t slot) const
{
    // The table grows only as far as the highest slot loaded, so a valid number may still lie
    // beyond it.
    if (slot < 0 || slot > kMaxSlot || static_cast<size_t>(slot) >= m_slots.size())
        return nullptr;
    return m_slots[static_cast<size_t>(slot)].get();
}

CSoundBuffer* CSoundManager::streamAt(int32_t slot) const
{
    CSoundBase* object = getSlot(slot);
    if (!object || !(object->m_flags & SNDF_STREAM))
        return nullptr;
    // The cast gives null for a copy set whose flags happen to contain SNDF_STREAM.
    return dynamic_cast<CSoundBuffer*>(object);
}

bool CSoundManager::load(int32_t slot, const char* fileName, uint32_t flags, int32_t copies,
                         int32_t minimumDelay, int32_t startSample)
{
    if (slot < 0 || slot > kMaxSlot)
        return false;
    km::CSlotLock lock(1);
    if (m_slots.size() <= static_cast<size_t>(slot))
        m_slots.resize(static_cast<size_t>(slot) + 1);
    // The old sound goes before any check of the new one, so a load that fails or is switched off
    // still removes it.
    releaseSlot(m_slots[static_cast<size_t>(slot)]);
    if (m_lFlags & kFlagNoSound)
        return false;
    const uint32_t group = SndGroupOf(flags);
    switch (group) {
    case 1:
    case 6:
    case 7: {
        const int16_t delay = static_cast<int16_t>(std::clamp(minimumDelay, 0, 0x7FFF));
        auto set = std::make_unique<CSoundCopySet>(delay, static_cast<int16_t>(slot));
        CSoundCopySet* raw = set.get();
        m_slots[static_cast<size_t>(slot)] = std::move(set);
        // A copy that cannot be loaded is logged and skipped. The result is true even with no
        // copies at all; such a set stays in its slot and its play() returns false.
        for (int32_t i = 0; i < copies; ++i)
            if (!raw->load(fileName, flags, startSample))
                MediaLog("SFX: can not load '%s'...\n", fileName ? fileName : "");
        return true;
    }
    case 2: {
        if (!HasSoundExtension(fileName))
            return false;
        auto buffer = std::make_unique<CSoundBuffer>();
        // The buffer enters the slot only after a successful load, so a failed group 2 load leaves
        // the slot empty.
        if (!buffer->load(fileName, flags | SNDF_STREAM, startSample))
            return false;
        m_slots[static_cast<size_t>(slot)] = std::move(buffer);
        return true;
    }
    case 3:
    case 4:
    case 5: {
        // Groups 3 and 4 are marked to play once; group 5 gets no such mark.
        const uint32_t extra = group == 5 ? SNDF_STREAM : SNDF_STREAM | SNDF_ONCE;
        if (!HasSoundExtension(fileName))
            return false;
        auto buffer = std::make_unique<CSoundBuffer>();
        CSoundBuffer* raw = buffer.get();
        // Unlike group 2, the buffer takes the slot before loading, so after a failed load the
        // slot still holds an object.
        m_slots[static_cast<size_t>(slot)] = std::move(buffer);
        return raw->load(fileName, flags | extra, startSample);
    }
    default:
        return false;
    }
}

// Takes shifted group bits, not a group number: group 2 is 0x20000000. Zero means every sound, and
// then the table itself is emptied too.
void CSoundManager::releaseGroup(uint32_t groupBits)
{
    km::CSlotLock lock(1);
    if (groupBits == 0) {
        for (auto& object : m_slots)
            releaseSlot(object);
        m_slots.clear();
        return;
    }
    for (auto& object : m_slots)
        if (object && (object->m_flags & SNDF_GROUPMASK) == groupBits)
            releaseSlot(object);
}

void CSoundManager::releaseSlot(std::unique_ptr<CSoundBase>& object)
{
    if (!object)
        return;
    // The layer must hear of it while the object still exists, since it lets go of the objects the
    // sound carries.
    if (CSoundPositionalLayer* layer = g_positional.load())
        layer->releaseSound(*object);
    object.reset();
}

void CSoundManager::setBaseVolume(int32_t slot, float volume)
{
    if (CSoundBase* object = getSlot(slot))
        object->m_baseVolume = Clamp01(volume);
}

bool CSoundManager::isPlaying(int32_t slot)
{
    CSoundBase* object = getSlot(slot);
    return object && object->isPlaying();
}

bool CSoundManager::play(int32_t slot)
{
    CSoundBase* object = getSlot(slot);
    if (!object)
        return false;
    // Every start sets full group volume and centre pan first, replacing any volume set on the
    // slot before.
    setVolume(slot, 1.0f, 0.0f);
    return object->play();
}

void CSoundManager::setVolume(int32_t slot, float factor, float pan)
{
    if (CSoundBase* object = getSlot(slot))
        object->setVolume(GetGroupVolume(object->m_flags) * factor, pan);
}

void CSoundManager::stopVoices()
{
    km::CSlotLock lock(1);
    for (auto& object : m_slots)
        if (object && SndGroupOf(object->m_flags) == 3 && object->isPlaying())
            object->stop();
}

// Clamps the stored fade level as well as using it, so a level of 1.5 is kept as 1. Streams get
// group volume times fade level: 0.9 x 0.5 = 0.45.
void CSoundManager::applyStreamLevel(CSoundBase* stream)
{
    stream->m_fadeLevel = Clamp01(stream->m_fadeLevel);
    stream->setVolume(GetGroupVolume(stream->m_flags) * stream->m_fadeLevel, 0.0f);
}

void CSoundManager::startStream(int32_t slot, float volume)
{
    // The sound thread changes the same flags and levels: lock 1 keeps the two apart.
    km::CSlotLock lock(1);
    CSoundBuffer* stream = streamAt(slot);
    if (!stream)
        return;
    // An explicit start ends any running fade, which would otherwise go on changing the level.
    stream->m_flags &= ~(SNDF_FADEIN | SNDF_FADEOUT);
    if (volume != 0.0f) {
        if (volume == 1.0f)
            stream->m_flags |= SNDF_FADEDIN;
        stream->m_fadeLevel = volume;
        // Stop and rewind come first so that a stream already playing starts over from the
        // beginning.
        stream->stop();
        stream->rewind();
        stream->play();
    } else {
        // m_fadeLevel is not written here, so the earlier level stays stored.
        stream->m_flags |= SNDF_FADEDOUT;
        stream->stop();
    }
    applyStreamLevel(stream);
}

void CSoundManager::fadeInStream(int32_t slot, int32_t ms)
{
    km::CSlotLock lock(1);
    CSoundBuffer* stream = streamAt(slot);
    if (!stream)
        return;
    stream->m_fadeTime = ms;
    stream->m_flags = (stream->m_flags & ~SNDF_FADEOUT) | SNDF_FADEIN;
    // The level is applied before play() so that the stream does not start at an old volume. The
    // fade continues from the current level, so a fade-out turned round midway does not jump.
    if (!stream->isPlaying()) {
        applyStreamLevel(stream);
        stream->play();
    }
    applyStreamLevel(stream);
}

// Only records time and direction; the level is left alone here.
void CSoundManager::fadeOutStream(int32_t slot, int32_t ms)
{
    km::CSlotLock lock(1);
    CSoundBuffer* stream = streamAt(slot);
    if (!stream)
        return;
    stream->m_fadeTime = ms;
    stream->m_flags = (stream->m_flags & ~SNDF_FADEIN) | SNDF_FADEOUT;
}

bool CSoundManager::isStreamPlaying(int32_t slot)
{
    km::CSlotLock lock(1);
    CSoundBuffer* stream = streamAt(slot);
    return stream && stream->isPlaying();
}

void CSoundManager::applyStreamLevelToGroups(std::initializer_list<uint32_t> groups)
{
    km::CSlotLock lock(1);
    for (auto& object : m_slots) {
        // Only streams pass, so copy sets without SNDF_STREAM keep their volume until it is set
        // another way.
        if (!object || !(object->m_flags & SNDF_STREAM))
            continue;
        const uint32_t group = SndGroupOf(object->m_flags);
        if (std::find(groups.begin(), groups.end(), group) != groups.end())
            applyStreamLevel(object.get());
    }
}

void CSoundManager::setVolSFX(float v)
{
    GetSoundVolumes().sfx = Clamp01(v);
    // Effects are re-levelled by the positional layer; without one, a new volume is heard when a
    // sound's volume is next set, as play() does.
    updateSfxVolumes();
}

void CSoundManager::setVolMusic(float v)
{
    GetSoundVolumes().music = Clamp01(v);
    // Groups 4 and 5 are re-applied too, but their level comes from the warnings volume, so this
    // call also brings in a warnings change made earlier.
    applyStreamLevelToGroups({2, 4, 5});
}

void CSoundManager::setVolVoice(float v)
{
    GetSoundVolumes().voice = Clamp01(v);
    applyStreamLevelToGroups({3});
}

void CSoundManager::setVolWarnings(float v)
{
    // Only group 7 is re-applied, which holds copy sets: streams of groups 4 and 5 take the new
    // warnings volume when their level is next applied.
    GetSoundVolumes().warnings = Clamp01(v);
    applyStreamLevelToGroups({7});
}

void CSoundManager::setSfxVolumeFactor(float f)
{
    GetSoundVolumes().sfxFactor = Clamp01(f);
    applyStreamLevelToGroups({1});
}

void CSoundManager::setMusicVolumeFactor(float f)
{
    GetSoundVolumes().musicFactor = Clamp01(f);
    applyStreamLevelToGroups({2});
}

void CSoundManager::setVoiceVolumeFactor(float f)
{
    GetSoundVolumes().voiceFactor = Clamp01(f);
    applyStreamLevelToGroups({3});
}

float CSoundManager::getVolSFX() const
{
    return GetSoundVolumes().sfx;
}

float CSoundManager::getVolMusic() const
{
    return GetSoundVolumes().music;
}

float CSoundManager::getVolVoice() const
{
    return GetSoundVolumes().voice;
}

float CSoundManager::getVolWarnings() const
{
    return GetSoundVolumes().warnings;
}

void CSoundManager::updateSfxVolumes()
{
    if (CSoundPositionalLayer* layer = g_positional.load())
        layer->updateSfxVolumes(*this);
}

void CSoundManager::detachObject(km::_OBJECT* object)
{
    km::CSlotLock lock(1);
    if (CSoundPositionalLayer* layer = g_positional.load())
        layer->detachObject(*this, object);
}

void CSoundManager::playTypeSound(int16_t column, km::_OBJECT* object, int16_t row)
{
    if (CSoundPositionalLayer* layer = Positional())
        layer->playTypeSound(*this, column, object, row);
}

bool CSoundManager::isTypeSoundPlaying(int16_t column, km::_OBJECT* object)
{
    CSoundPositionalLayer* layer = g_positional.load();
    return layer && layer->isTypeSoundPlaying(*this, column, object);
}

void CSoundManager::stopTypeSounds(int16_t column, km::_OBJECT* object)
{
    if (CSoundPositionalLayer* layer = g_positional.load())
        layer->stopTypeSounds(*this, column, object);
}

void CSoundManager::StartFade(Fader& fader, float target, int32_t ms)
{
    // A NaN or infinite target keeps the previous one, while the rate below is still set anew.
    fader.target = std::isfinite(target) ? Clamp01(target) : fader.target;
    // A fade of 0 ms or less reaches its target at the next update.
    fader.rate = ms > 0 ? 1.0f / static_cast<float>(ms) : std::numeric_limits<float>::infinity();
}

// The time is for the full range from 0 to 1, not for the distance left: with 1000 ms the rate is
// 0.001 per ms, and going from 0.9 to 0 takes 900 ms.
void CSoundManager::sfx_fadeTo(float target, int32_t ms)
{
    StartFade(m_sfxFader, target, ms);
}

void CSoundManager::music_fadeTo(float target, int32_t ms)
{
    StartFade(m_musicFader, target, ms);
}

void CSoundManager::voice_fadeTo(float target, int32_t ms)
{
    StartFade(m_voiceFader, target, ms);
}

bool CSoundManager::playGlobal(int32_t slot, km::_OBJECT* object)
{
    CSoundPositionalLayer* layer = Positional();
    return layer && layer->playGlobal(*this, slot, object);
}

int16_t CSoundManager::objectNumberOf(const km::_OBJECT* object)
{
    CSoundPositionalLayer* layer = g_positional.load();
    return layer && object ? layer->objectNumber(object) : -1;
}

bool CSoundManager::playAt(int32_t slot, int32_t x, int32_t y, int16_t objectNumber)
{
    CSoundPositionalLayer* layer = Positional();
    return layer && layer->playAt(*this, slot, x, y, objectNumber);
}

bool CSoundManager::stopAtObject(int32_t slot, km::_OBJECT* object)
{
    CSoundPositionalLayer* layer = Positional();
    return layer && layer->stopAtObject(*this, slot, object);
}

namespace {

// Moves the volume towards the fader's target; true when it changed.
bool Advance(float& volume, float& rate, float target, int32_t elapsedMs)
{
    if (!(rate > 0.0f))
        return false;
    const float before = volume;
    // A fade of 0 ms arrives at the next update, also one less than a millisecond later (an
    // infinite rate times 0 ms would be no number).
    const float step = std::isinf(rate) ? rate : rate * static_cast<float>(std::max(elapsedMs, 0));
    // Each branch stops at the target instead of passing it: 0.9 towards 0.89 with a step of 0.016
    // lands on 0.89.
    if (volume < target)
        volume = std::isinf(step) || volume + step >= target ? target : volume + step;
    else if (volume > target)
        volume = std::isinf(step) || volume - step <= target ? target : volume - step;
    // Float steps can stop a hair short of the target: that is the target.
    if (std::fabs(volume - target) < 1e-6f)
        volume = target;
    // A zero rate makes the fader idle, so a volume set by hand afterwards is not pulled back to
    // the old target.
    if (volume == target)
        rate = 0.0f;
    return volume != before;
}

} // namespace

void CSoundManager::update(int32_t elapsedMs, int32_t nowMs)
{
    km::CSlotLock lock(1);
    m_lNow = nowMs;
    SoundVolumes& v = GetSoundVolumes();
    // Each fade step starts from the current global volume, so a change made during a fade is
    // carried on from. The setters run only when the value moved, which spares re-applying levels
    // in idle frames.
    float sfx = v.sfx, music = v.music, voice = v.voice;
    if (Advance(sfx, m_sfxFader.rate, m_sfxFader.target, elapsedMs))
        setVolSFX(sfx);
    if (Advance(music, m_musicFader.rate, m_musicFader.target, elapsedMs))
        setVolMusic(music);
    if (Advance(voice, m_voiceFader.rate, m_voiceFader.target, elapsedMs))
        setVolVoice(voice);
    if (CSoundPositionalLayer* layer = g_positional.load())
        layer->update(*this, elapsedMs, nowMs);
}

void CSoundManager::serviceStreams(int32_t elapsedMs)
{
    km::CSlotLock lock(1);
    // Stopped streams are skipped, so a fade set on one does not advance until it plays. The lock
    // is held for the whole pass, so a slot cannot be released under it.
    for (auto& object : m_slots)
        if (object && (object->m_flags & SNDF_STREAM) && object->isPlaying())
            object->update(elapsedMs);
}
