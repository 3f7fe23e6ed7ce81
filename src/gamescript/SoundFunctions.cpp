// Script functions of sounds: slots, streams, volumes and faders on the game's one sound manager.
// On the host of a network game the stream operations that every player must hear are recorded.
#include "gamescript/GameObjectRef.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"

#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "media/SoundDevice.h"
#include "net/Multiplayer.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

std::function<km::_OBJECT*(int16_t)> g_objectLookup;

CGameSoundManager& Sounds()
{
    return GetGameSoundManager();
}

// A slot number that a 16-bit message field carries without turning into another slot.
bool FitsMessage(int32_t slot)
{
    return slot >= std::numeric_limits<int16_t>::min() && slot <= std::numeric_limits<int16_t>::max();
}

// The file name of snd::load and snd::loadstream: levels come from other players, so a name
// must stay inside the installation folder.
bool ScriptSoundFile(const char* function, const char* name, std::string* native)
{
    if (ConfineSoundFileName(name, native))
        return true;
    MediaLog("[E] %s: '%s' is not a file inside the game's folder\n", function, name ? name : "");
    return false;
}

void RecordStreamTime(int16_t id, int32_t slot, int32_t ms)
{
    if (!FitsMessage(slot))
        return;
    if (CSoundMessageWriter* w = SoundHostWriter()) {
        w->writeShort(id);
        w->writeShort(static_cast<int16_t>(slot));
        w->writeLong(ms);
    }
}

void RecordLoadStream(int32_t slot, uint32_t attributes, int32_t startSample, const char* name)
{
    CSoundMessageWriter* w = SoundHostWriter();
    if (!w || !FitsMessage(slot))
        return;
    const size_t length = std::strlen(name) + 1;
    // The message must fit one package.
    if (length + 14 > static_cast<size_t>(kPackageBufferSize)) {
        MediaLog("[E] snd::loadstream: the file name is too long to send\n");
        return;
    }
    w->presetLength(static_cast<int32_t>(length) + 14);
    w->writeShort(NETMSG_SNDLOADSTREAM);
    w->writeShort(static_cast<int16_t>(slot));
    w->writeLong(static_cast<int32_t>(attributes));
    w->writeLong(startSample);
    w->writeShort(static_cast<int16_t>(length));
    w->writeData(name, static_cast<int32_t>(length));
}

bool VolumeSetter(CScriptContext* context, CScriptLine* line, int16_t kind, void (CSoundManager::*set)(float))
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(float fVol)", {"*"}, answer))
        return answer;
    (Sounds().*set)(ScriptArgFloat(line, 0));
    line->setResultLong(1);
    return true;
}

bool VolumeGetter(CScriptContext* context, CScriptLine* line, int16_t kind, float (CSoundManager::*get)() const)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    line->setResultFloat((Sounds().*get)());
    return true;
}

bool Fader(CScriptContext* context, CScriptLine* line, int16_t kind, void (CGameSoundManager::*fade)(float, int32_t))
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(float fVol, int iMs)", {"*,*"}, answer))
        return answer;
    (Sounds().*fade)(ScriptArgFloat(line, 0), ScriptArgLong(line, 1));
    line->setResultLong(1);
    return true;
}

// snd::fadeout and snd::fadein, recorded; snd::pauseStream and snd::resumeStream, over 1 ms and local.
bool StreamFade(CScriptContext* context, CScriptLine* line, int16_t kind, bool in, bool local)
{
    bool answer = false;
    const bool ok = local ? GameScriptPrelude(kind, context, line, "(sBufferNr)", {"value"}, answer)
                          : GameScriptPrelude(kind, context, line, "(sBufferNr, lMs)", {"value,value"}, answer);
    if (!ok)
        return answer;
    const int32_t slot = ScriptArgLong(line, 0);
    const int32_t ms = local ? 1 : ScriptArgLong(line, 1);
    if (in)
        Sounds().fadeInStream(slot, ms);
    else
        Sounds().fadeOutStream(slot, ms);
    if (!local)
        RecordStreamTime(in ? NETMSG_SNDFADEIN : NETMSG_SNDFADEOUT, slot, ms);
    line->setResultLong(0);
    return true;
}

} // namespace

void SetSoundScriptObjectLookup(std::function<km::_OBJECT*(int16_t objectNumber)> lookup)
{
    g_objectLookup = std::move(lookup);
}

bool gsf_snd_setEvent(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    if (kind == SFC_CHECK) {
        if (!line)
            return false;
        if (line->getParamCount() < 6) {
            line->set("invalid number of parameters...");
            return false;
        }
        return true;
    }
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line,
                           "(sGroup, sEvent, lSndBufferAttribs, sSndBuffer, sDelay [sSndBuffer, sDelay, ...], [, "
                           "lSndBufferAttribs, sSndBuffer, sDelay [sSndBuffer, sDelay, ...]] , -1",
                           {nullptr}, answer))
        return answer;
    // The list is read and dropped: sound events are not kept.
    line->setResultLong(1);
    return true;
}

bool gsf_snd_load(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line,
                           "(sBufferNr, pszFileName, lSBAttribs, [fVolume = 1.0, [sCopies=1 [,sMinimumDelay = 50]])",
                           {"*,string,*", "*,string,*,*", "*,string,*,*,*", "*,string,*,*,*,*"}, answer))
        return answer;
    const int32_t count = line->getParamCount();
    const int32_t slot = ScriptArgLong(line, 0);
    const uint32_t attributes = static_cast<uint32_t>(ScriptArgLong(line, 2));
    const int32_t copies = count >= 5 ? ScriptArgLong(line, 4) : 1;
    const int32_t delay = count >= 6 ? ScriptArgLong(line, 5) : 50;
    std::string native;
    if (ScriptSoundFile("snd::load", ScriptArgText(line, 1), &native)) {
        Sounds().load(slot, native.c_str(), attributes, copies, delay, 0);
        if (count >= 4)
            Sounds().setBaseVolume(slot, ScriptArgFloat(line, 3));
    }
    // The manager logs what did not load; the script goes on either way.
    line->setResultLong(1);
    return true;
}

bool gsf_snd_loadstream(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sBufferNr, pszFileName, lSBAttribs [,lStartingSample = 0])",
                           {"value,string,value", "value,string,value,value"}, answer))
        return answer;
    const int32_t slot = ScriptArgLong(line, 0);
    const char* name = ScriptArgText(line, 1);
    const uint32_t attributes = static_cast<uint32_t>(ScriptArgLong(line, 2));
    const int32_t start = line->getParamCount() >= 4 ? ScriptArgLong(line, 3) : 0;
    std::string native;
    const bool loaded = ScriptSoundFile("snd::loadstream", name, &native) &&
                        Sounds().load(slot, native.c_str(), attributes, 1, 50, start);
    // Every player loads it, also when the host could not: each machine has its own files.
    RecordLoadStream(slot, attributes, start, name ? name : "");
    line->setResultLong(loaded ? 1 : 0);
    return true;
}

bool gsf_snd_startStream(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sBufferNr[,fStartVol = 1.0])", {"value", "*,*"}, answer))
        return answer;
    const int32_t slot = ScriptArgLong(line, 0);
    const float volume = line->getParamCount() >= 2 ? ScriptArgFloat(line, 1) : 1.0f;
    Sounds().startStream(slot, volume);
    if (FitsMessage(slot)) {
        if (CSoundMessageWriter* w = SoundHostWriter()) {
            w->writeShort(NETMSG_SNDSTART);
            w->writeShort(static_cast<int16_t>(slot));
            w->writeFloat(volume);
        }
    }
    line->setResultLong(0);
    return true;
}

bool gsf_snd_pauseStream(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return StreamFade(context, line, kind, false, true);
}

bool gsf_snd_resumeStream(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return StreamFade(context, line, kind, true, true);
}

bool gsf_snd_isPlaying(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sBufferNr)", {"value"}, answer))
        return answer;
    line->setResultLong(Sounds().isStreamPlaying(ScriptArgLong(line, 0)) ? 1 : 0);
    return true;
}

bool gsf_snd_fadeout(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return StreamFade(context, line, kind, false, false);
}

bool gsf_snd_fadein(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return StreamFade(context, line, kind, true, false);
}

bool gsf_snd_playGlobal(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(object, sBufferNr)", {"object, value"}, answer))
        return answer;
    ScriptObjectRef ref;
    km::_OBJECT* object = nullptr;
    if (DecodeScriptObjectRef(ScriptArgLong(line, 0), ref) && ref.objectNumber >= 0 && g_objectLookup)
        object = g_objectLookup(ref.objectNumber);
    if (!object) {
        line->setResultLong(-1);
        return true;
    }
    // The game sound manager records 801 when the sound was attached.
    Sounds().playGlobal(ScriptArgLong(line, 1), object);
    line->setResultLong(0);
    return true;
}

bool gsf_snd_playLocal(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sBufferNr)", {"value"}, answer))
        return answer;
    Sounds().play(ScriptArgLong(line, 0));
    line->setResultLong(0);
    return true;
}

bool gsf_snd_setMaxPan(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(float fMaxPan)", {"value"}, answer))
        return answer;
    line->setResultLong(0);
    return true;
}

bool gsf_sound_release(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {""}, answer))
        return answer;
    // Buffers still loaded fall silent; the next load opens a new device.
    ReleaseSoundDevice();
    line->setResultLong(1);
    return true;
}

bool gsf_sound_setVolSFX(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeSetter(context, line, kind, &CSoundManager::setVolSFX);
}

bool gsf_sound_setVolVoice(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeSetter(context, line, kind, &CSoundManager::setVolVoice);
}

bool gsf_sound_setVolMusic(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeSetter(context, line, kind, &CSoundManager::setVolMusic);
}

bool gsf_sound_setVolWarnings(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeSetter(context, line, kind, &CSoundManager::setVolWarnings);
}

bool gsf_sound_getVolSFX(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeGetter(context, line, kind, &CSoundManager::getVolSFX);
}

bool gsf_sound_getVolVoice(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeGetter(context, line, kind, &CSoundManager::getVolVoice);
}

bool gsf_sound_getVolMusic(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeGetter(context, line, kind, &CSoundManager::getVolMusic);
}

bool gsf_sound_getVolWarnings(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return VolumeGetter(context, line, kind, &CSoundManager::getVolWarnings);
}

bool gsf_soundfader_sfx_fadeTo(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return Fader(context, line, kind, &CGameSoundManager::sfx_fadeTo);
}

bool gsf_soundfader_music_fadeTo(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return Fader(context, line, kind, &CGameSoundManager::music_fadeTo);
}

bool gsf_soundfader_voice_fadeTo(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return Fader(context, line, kind, &CGameSoundManager::voice_fadeTo);
}
