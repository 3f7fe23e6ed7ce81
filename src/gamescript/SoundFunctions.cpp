// Script functions of sounds: slots, streams, volumes and faders on the game's one sound manager.
// On the host of a network game the stream operations that every player must hear are recorded.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"

#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "media/SoundDevice.h"
#include "media/SoundMessages.h"
#include "net/Multiplayer.h"
#include "objects/store/ObjectStore.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

// Stays empty until SetSoundScriptObjectLookup fills it. While it is empty, PlayGlobal resolves
// tokens with km::ScriptTokenToObject; once set, it replaces that call entirely, with no fallback
// between the two.
std::function<km::_OBJECT*(uint32_t)> g_objectLookup;

CGameSoundManager& Sounds()
{
    // Fetched anew on each call, so no function here holds a reference to the manager between
    // script calls.
    return GetGameSoundManager();
}

// A slot number that a 16-bit message field carries without turning into another slot.
bool FitsMessage(int32_t slot)
{
    // The cast to int16_t would otherwise wrap: slot 65537 would reach the other players as slot
    // 1. Callers still run the operation locally for such a slot and only leave out the message.
    return slot >= std::numeric_limits<int16_t>::min() && slot <= std::numeric_limits<int16_t>::max();
}

// The file name of snd::load and snd::loadstream: levels come from other players, so a name
// must stay inside the installation folder.
bool ScriptSoundFile(const char* function, const char* name, std::string* native)
{
    // native is meant for use only after a true result; both load functions skip the manager when
    // this returns false.
    if (ConfineSoundFileName(name, native))
        return true;
    MediaLog("[E] %s: '%s' is not a file inside the game's folder\n", function, name ? name : "");
    return false;
}

template <int16_t Id>
void RecordStreamTime(int32_t slot, int32_t ms)
{
    // Nothing tells the script when the message is left out. The template takes the message id
    // because the fade-in and fade-out messages carry the same two fields, slot and ms.
    if (FitsMessage(slot))
        RecordSoundMessage(NetMsg<Id>{.slot = static_cast<int16_t>(slot), .ms = ms});
}

void RecordLoadStream(int32_t slot, uint32_t attributes, int32_t startSample, const char* name)
{
    if (!FitsMessage(slot))
        return;
    // The length counts the closing zero, so "a.wav" goes out as 6 bytes. name must not be null
    // because strlen reads it; LoadStream passes "" in that case.
    RecordSoundMessage(NetMsg<NETMSG_SNDLOADSTREAM>{.slot = static_cast<int16_t>(slot),
                                                    .attributes = attributes,
                                                    .start = startSample,
                                                    .name = {reinterpret_cast<const uint8_t*>(name),
                                                             std::strlen(name) + 1}});
}

int32_t SetEvent()
{
    // The list is read and dropped: sound events are not kept.
    return 1;
}

bool CheckSetEvent(CScriptContext*, CScriptLine* line)
{
    // Six is the shortest list the usage text allows: group, event, attributes, one buffer with
    // its delay, and the closing -1. Only the count is tested, not the values. The list has no
    // fixed length, so a check function stands in for the parameter patterns the other functions
    // register.
    if (line->getParamCount() < 6) {
        line->set("invalid number of parameters...");
        return false;
    }
    return true;
}

int32_t Load(int32_t slot, const char* file, int32_t attributes, std::optional<float> volume,
             std::optional<int32_t> copies, std::optional<int32_t> delay)
{
    std::string native;
    if (ScriptSoundFile("snd::load", file, &native)) {
        // Left-out options become 1 copy and a minimum delay of 50. The last argument is the
        // starting sample, which only snd::loadstream lets the script choose.
        Sounds().load(slot, native.c_str(), static_cast<uint32_t>(attributes), copies.value_or(1), delay.value_or(50),
                      0);
        // The base volume is touched only when the script passed one, and only after load has been
        // called for the slot.
        if (volume)
            Sounds().setBaseVolume(slot, *volume);
    }
    // The manager logs what did not load; the script goes on either way.
    return 1;
}

// Unlike Load, this reports to the script whether the host's own load worked. The && keeps the
// manager from being called with an unfilled native path.
int32_t LoadStream(int32_t slot, const char* name, int32_t attributes, std::optional<int32_t> start)
{
    std::string native;
    const bool loaded = ScriptSoundFile("snd::loadstream", name, &native) &&
                        Sounds().load(slot, native.c_str(), static_cast<uint32_t>(attributes), 1, 50,
                                      start.value_or(0));
    // Every player loads it, also when the host could not: each machine has its own files.
    RecordLoadStream(slot, static_cast<uint32_t>(attributes), start.value_or(0), name ? name : "");
    return loaded ? 1 : 0;
}

int32_t StartStream(int32_t slot, std::optional<float> startVolume)
{
    // Resolved once, so that the local start and the recorded message carry the same volume. A
    // slot such as 40000 is started here but not recorded.
    const float volume = startVolume.value_or(1.0f);
    Sounds().startStream(slot, volume);
    if (FitsMessage(slot))
        RecordSoundMessage(NetMsg<NETMSG_SNDSTART>{.slot = static_cast<int16_t>(slot), .volume = volume});
    return 0;
}

void FadeStream(bool in, int32_t slot, int32_t ms)
{
    // Does the local fade only. Recording is left to the caller, which is what separates Fade from
    // Pause.
    if (in)
        Sounds().fadeInStream(slot, ms);
    else
        Sounds().fadeOutStream(slot, ms);
}

// snd::fadeout and snd::fadein, recorded.
template <bool In> int32_t Fade(int32_t slot, int32_t ms)
{
    FadeStream(In, slot, ms);
    // The message id is picked at compile time from the same flag as the local fade, so the two
    // cannot disagree on the direction.
    RecordStreamTime<In ? NETMSG_SNDFADEIN : NETMSG_SNDFADEOUT>(slot, ms);
    return 0;
}

// snd::pauseStream and snd::resumeStream: over 1 ms and local.
template <bool In> int32_t Pause(int32_t slot)
{
    // The flag gives the direction of the fade, not whether to pause: Pause<false> fades out and
    // is registered as snd::pauseStream, Pause<true> fades in as snd::resumeStream.
    FadeStream(In, slot, 1);
    return 0;
}

int32_t IsPlaying(int32_t slot)
{
    return Sounds().isStreamPlaying(slot) ? 1 : 0;
}

int32_t PlayGlobal(int32_t objectRef, int32_t slot)
{
    // The flag bit is not part of the object's identity and has to go before the lookup. A
    // reference holding nothing but that bit becomes 0 and is treated as no object.
    const auto token = static_cast<uint32_t>(objectRef) & ~km::kScriptTokenFollowLeader;
    km::_OBJECT* object = nullptr;
    if (token)
        object = g_objectLookup ? g_objectLookup(token) : km::ScriptTokenToObject(token);
    // Covers a zero token as well as a lookup that found nothing. The script gets -1 and no sound
    // is started.
    if (!object)
        return -1;
    // The game sound manager records 801 when the sound was attached.
    Sounds().playGlobal(slot, object);
    return 0;
}

int32_t PlayLocal(int32_t slot)
{
    // Plays without an object, so there is no token to resolve and no -1 result as in PlayGlobal.
    Sounds().play(slot);
    return 0;
}

int32_t SetMaxPan()
{
    return 0;
}

int32_t Release()
{
    // Buffers still loaded fall silent; the next load opens a new device.
    ReleaseSoundDevice();
    return 1;
}

// The setter is a template argument, so one body serves all four volume functions registered
// below. A new volume needs a CSoundManager member of exactly this signature and one more
// registration line.
template <void (CSoundManager::*Set)(float)> int32_t SetVolume(float volume)
{
    (Sounds().*Set)(volume);
    return 1;
}

template <float (CSoundManager::*Get)() const> float GetVolume()
{
    return (Sounds().*Get)();
}

// The faders are members of CGameSoundManager, while the plain volume setters and getters above
// are named through CSoundManager; hence the different pointer type.
template <void (CGameSoundManager::*FadeTo)(float, int32_t)> int32_t FadeVolume(float volume, int32_t ms)
{
    (Sounds().*FadeTo)(volume, ms);
    return 1;
}

} // namespace

void SetSoundScriptObjectLookup(std::function<km::_OBJECT*(uint32_t token)> lookup)
{
    // Replaces any earlier lookup; an empty function brings back km::ScriptTokenToObject.
    // PlayGlobal calls the lookup with a non-zero token whose follow-leader bit is already
    // cleared, and takes a null result as no object.
    g_objectLookup = std::move(lookup);
}

// Each registration ties a script name to its function, its usage text and the parameter patterns
// it accepts. Every optional parameter adds a pattern: Load has three, hence four patterns of
// three to six values. Patterns and std::optional parameters must be changed together.
GAME_SCRIPT_FUNCTION_CHECK(gsf_snd_setEvent, SetEvent,
                           "(sGroup, sEvent, lSndBufferAttribs, sSndBuffer, sDelay [sSndBuffer, sDelay, ...], [, "
                           "lSndBufferAttribs, sSndBuffer, sDelay [sSndBuffer, sDelay, ...]] , -1",
                           CheckSetEvent)
GAME_SCRIPT_FUNCTION(gsf_snd_load, Load,
                     "(sBufferNr, pszFileName, lSBAttribs, [fVolume = 1.0, [sCopies=1 [,sMinimumDelay = 50]])",
                     "*,string,*", "*,string,*,*", "*,string,*,*,*", "*,string,*,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_snd_loadstream, LoadStream, "(sBufferNr, pszFileName, lSBAttribs [,lStartingSample = 0])",
                     "value,string,value", "value,string,value,value")
GAME_SCRIPT_FUNCTION(gsf_snd_startStream, StartStream, "(sBufferNr[,fStartVol = 1.0])", "value", "*,*")
GAME_SCRIPT_FUNCTION(gsf_snd_pauseStream, Pause<false>, "(sBufferNr)", "value")
GAME_SCRIPT_FUNCTION(gsf_snd_resumeStream, Pause<true>, "(sBufferNr)", "value")
GAME_SCRIPT_FUNCTION(gsf_snd_isPlaying, IsPlaying, "(sBufferNr)", "value")
GAME_SCRIPT_FUNCTION(gsf_snd_fadeout, Fade<false>, "(sBufferNr, lMs)", "value,value")
GAME_SCRIPT_FUNCTION(gsf_snd_fadein, Fade<true>, "(sBufferNr, lMs)", "value,value")
GAME_SCRIPT_FUNCTION(gsf_snd_playGlobal, PlayGlobal, "(object, sBufferNr)", "object, value")
GAME_SCRIPT_FUNCTION(gsf_snd_playLocal, PlayLocal, "(sBufferNr)", "value")
GAME_SCRIPT_FUNCTION(gsf_snd_setMaxPan, SetMaxPan, "(float fMaxPan)", "value")
GAME_SCRIPT_FUNCTION(gsf_sound_release, Release, "()", "")
GAME_SCRIPT_FUNCTION(gsf_sound_setVolSFX, SetVolume<&CSoundManager::setVolSFX>, "(float fVol)", "*")
GAME_SCRIPT_FUNCTION(gsf_sound_setVolVoice, SetVolume<&CSoundManager::setVolVoice>, "(float fVol)", "*")
GAME_SCRIPT_FUNCTION(gsf_sound_setVolMusic, SetVolume<&CSoundManager::setVolMusic>, "(float fVol)", "*")
GAME_SCRIPT_FUNCTION(gsf_sound_setVolWarnings, SetVolume<&CSoundManager::setVolWarnings>, "(float fVol)", "*")
GAME_SCRIPT_FUNCTION(gsf_sound_getVolSFX, GetVolume<&CSoundManager::getVolSFX>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_sound_getVolVoice, GetVolume<&CSoundManager::getVolVoice>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_sound_getVolMusic, GetVolume<&CSoundManager::getVolMusic>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_sound_getVolWarnings, GetVolume<&CSoundManager::getVolWarnings>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_soundfader_sfx_fadeTo, FadeVolume<&CGameSoundManager::sfx_fadeTo>, "(float fVol, int iMs)",
                     "*,*")
GAME_SCRIPT_FUNCTION(gsf_soundfader_music_fadeTo, FadeVolume<&CGameSoundManager::music_fadeTo>,
                     "(float fVol, int iMs)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_soundfader_voice_fadeTo, FadeVolume<&CGameSoundManager::voice_fadeTo>,
                     "(float fVol, int iMs)", "*,*")
