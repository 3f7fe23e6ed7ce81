// The game sound manager's recording overrides, the fader reset and the receivers of sound messages.
#include "media/GameSoundManager.h"
#include "media/MediaLog.h"
#include "media/SoundMessages.h"
#include "platform/Paths.h"

#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "net/Session.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Couples local sound playback with network messages in both directions. Going out, the overrides
// of CGameSoundManager let CSoundManager do the playing and record a matching message;
// SoundHostWriter supplies the current writer only while it reports hosting. Coming in,
// ReceiveSoundMessage checks a message and then calls the same manager. The writer pointer is
// shared state held in an atomic, and the first GetGameSoundManager call installs the network
// writer and the handlers.
std::atomic<CSoundMessageWriter*> g_writer{nullptr};

// The channel numbers are a contract with ReceiveSoundMessage: 0 is effects, 1 music and 2 voice.
// Changing them on one side would fade the wrong volume on the other.
void RecordFade(int16_t channel, float target, int32_t ms)
{
    RecordSoundMessage(NetMsg<NETMSG_VOLFADER_FADETO>{.channel = channel, .target = target, .ms = ms});
}

} // namespace

// The writer is not owned and must outlive its use here; null leaves SoundHostWriter with nothing
// to hand out.
void SetSoundMessageWriter(CSoundMessageWriter* writer)
{
    g_writer = writer;
}

CSoundMessageWriter* SoundHostWriter()
{
    // Loaded once into a local, so a writer swapped in between cannot turn the tested pointer into
    // a different or null one.
    CSoundMessageWriter* w = g_writer.load();
    return w && w->isHost() ? w : nullptr;
}

namespace {

// The network's queued package, written only while this machine hosts.
class CNetSoundMessageWriter : public CSoundMessageWriter
{
public:
    // Read at each call, so a change of host takes effect without installing the writer again.
    bool isHost() const override { return gIsHost; }
    void presetLength(int32_t bytes) override { net_setMsgLength(static_cast<int16_t>(bytes)); }
    void writeShort(int16_t value) override { net_writeShort(value); }
    void writeLong(int32_t value) override { net_writeLong(value); }
    void writeFloat(float value) override { net_writeFloat(value); }
    // The network function takes the length first, the reverse of this interface.
    void writeData(const void* data, int32_t length) override { net_writeData(length, data); }
};

CNetSoundMessageWriter g_netWriter;

} // namespace

void InstallSoundNetwork()
{
    // A writer installed before (a test's recorder) stays.
    CSoundMessageWriter* none = nullptr;
    // Exchanges only if the pointer is still null. The expected value must be a variable because a
    // failed exchange writes the current pointer into it.
    g_writer.compare_exchange_strong(none, &g_netWriter);
    // Each handler captures its id by value, as the loop variable is gone by the time a message
    // arrives, and passes on the bytes from offset 2.
    for (int16_t id : {NETMSG_SNDFADEOUT, NETMSG_SNDFADEIN, NETMSG_SNDLOADSTREAM, NETMSG_SNDSTART,
                       NETMSG_VOLFADER_FADETO})
        net_setHandler(false, id, [id](const NetMsgContext&, const uint8_t* msg, int32_t size) {
            ReceiveSoundMessage(id, msg + 2, static_cast<size_t>(size));
        });
}

CGameSoundManager& GetGameSoundManager()
{
    static CGameSoundManager manager;
    // A static initialiser runs once, even with several threads calling. Installing does not
    // itself call this function, which would re-enter the initialisation.
    static const bool networked = [] {
        InstallSoundNetwork();
        return true;
    }();
    (void)networked;
    return manager;
}

void CGameSoundManager::sfx_fadeTo(float target, int32_t ms)
{
    CSoundManager::sfx_fadeTo(target, ms);
    RecordFade(0, target, ms);
}

void CGameSoundManager::music_fadeTo(float target, int32_t ms)
{
    CSoundManager::music_fadeTo(target, ms);
    RecordFade(1, target, ms);
}

void CGameSoundManager::voice_fadeTo(float target, int32_t ms)
{
    CSoundManager::voice_fadeTo(target, ms);
    RecordFade(2, target, ms);
}

bool CGameSoundManager::playGlobal(int32_t slot, km::_OBJECT* object)
{
    const bool played = CSoundManager::playGlobal(slot, object);
    // Recorded only when the sound really started here and belongs to an object, because the
    // message identifies the sound by object number and slot.
    if (played && object)
        RecordSoundMessage(
            NetMsg<NETMSG_PLAYSOUNDLOOPED>{.objNr = objectNumberOf(object), .slot = static_cast<int16_t>(slot)});
    return played;
}

bool CGameSoundManager::playAt(int32_t slot, int32_t x, int32_t y, int16_t objectNumber)
{
    // Recorded before playing: every player hears it, also when the host does not.
    RecordSoundMessage(NetMsg<NETMSG_PLAYSOUND>{.slot = static_cast<int16_t>(slot),
                                               .x = static_cast<uint16_t>(x),
                                               .y = static_cast<uint16_t>(y),
                                               .objNr = objectNumber});
    // The result tells only whether the sound played on this machine, not whether a message was
    // recorded.
    return CSoundManager::playAt(slot, x, y, objectNumber);
}

bool CGameSoundManager::stopAtObject(int32_t slot, km::_OBJECT* object)
{
    const bool stopped = CSoundManager::stopAtObject(slot, object);
    // Mirrors playGlobal: the same object number and slot identify the loop to stop, and a stop
    // that failed here is not recorded.
    if (stopped && object)
        RecordSoundMessage(
            NetMsg<NETMSG_STOPLOOPEDSOUND>{.objNr = objectNumberOf(object), .slot = static_cast<int16_t>(slot)});
    return stopped;
}

void ResetSoundFaders()
{
    CGameSoundManager& m = GetGameSoundManager();
    m.fadeInStream(0, 1000);
    m.fadeOutStream(1, 100);
    m.fadeOutStream(2, 100);
    m.fadeOutStream(4, 100);
    m.setSfxVolumeFactor(1.0f);
    m.setMusicVolumeFactor(1.0f);
    m.setVoiceVolumeFactor(1.0f);
    // These calls go to the recording overrides, so the three fades are recorded as well as
    // applied locally.
    m.sfx_fadeTo(m.getVolSFX(), 1000);
    m.music_fadeTo(m.getVolMusic(), 1000);
    m.voice_fadeTo(m.getVolVoice(), 1000);
}

namespace {

bool Refuse(int16_t id, const char* why)
{
    MediaLog("[E] sound message %d refused: %s\n", id, why);
    return false;
}

// A received name: relative, inside the installation folder, a ".wav" or ".ogg" file.
bool ConfinedSoundName(const char* name, std::string* native)
{
    const size_t n = std::strlen(name);
    auto endsWith = [&](const char* ext) {
        // Guards the subtraction below, which would wrap around for a name shorter than the
        // extension.
        if (n < 4)
            return false;
        for (size_t i = 0; i < 4; ++i)
            if (std::tolower(static_cast<unsigned char>(name[n - 4 + i])) != ext[i])
                return false;
        return true;
    };
    return (endsWith(".wav") || endsWith(".ogg")) && ConfineSoundFileName(name, native);
}

} // namespace

// Null, empty and unresolvable names give false and leave *native as it was.
bool ConfineSoundFileName(const char* name, std::string* native)
{
    if (!name || !*name)
        return false;
    const auto resolved = platform::ResolvePath(name, "", platform::PathScope::Confined);
    if (!resolved)
        return false;
    *native = *resolved;
    return true;
}

bool ReceiveSoundMessage(int16_t id, const uint8_t* p, size_t length)
{
    CGameSoundManager& m = GetGameSoundManager();
    const auto size = static_cast<int32_t>(length);
    // The length must match exactly before any case runs, because the read calls below get only
    // the pointer and cannot check it themselves.
    if (net_declaredBodySize(id, p, size) != size)
        return Refuse(id, "wrong length");
    switch (id) {
    case NETMSG_SNDFADEOUT: {
        const auto f = NetMsg<NETMSG_SNDFADEOUT>::read(p);
        m.fadeOutStream(f.slot, f.ms);
        return true;
    }
    case NETMSG_SNDFADEIN: {
        const auto f = NetMsg<NETMSG_SNDFADEIN>::read(p);
        m.fadeInStream(f.slot, f.ms);
        return true;
    }
    case NETMSG_SNDSTART: {
        const auto start = NetMsg<NETMSG_SNDSTART>::read(p);
        // Must come before the clamp: NaN fails both comparisons there and would pass through
        // unchanged. An infinite volume is refused too, while a finite 1.7 becomes 1.0 and -0.2
        // becomes 0.
        if (!std::isfinite(start.volume))
            return Refuse(id, "the volume is not a number");
        m.startStream(start.slot, start.volume < 0.0f ? 0.0f : (start.volume > 1.0f ? 1.0f : start.volume));
        return true;
    }
    case NETMSG_SNDLOADSTREAM: {
        const auto load = NetMsg<NETMSG_SNDLOADSTREAM>::read(p);
        const auto* name = reinterpret_cast<const char*>(load.name.data());
        // The first zero byte must be the last byte of the name: "a.ogg" with its terminator has
        // size 6 and its zero at index 5. This must precede ConfinedSoundName, whose strlen relies
        // on the terminator.
        if (load.name.empty() || std::memchr(name, 0, load.name.size()) != name + load.name.size() - 1)
            return Refuse(id, "the name is not terminated where its length says");
        std::string native;
        if (!ConfinedSoundName(name, &native))
            return Refuse(id, "the name is not a sound file inside the game's folder");
        m.load(load.slot, native.c_str(), load.attributes, 1, 50, load.start);
        return true;
    }
    case NETMSG_VOLFADER_FADETO: {
        const auto fade = NetMsg<NETMSG_VOLFADER_FADETO>::read(p);
        // Checked first so that the final else below can only mean channel 2.
        if (fade.channel < 0 || fade.channel > 2)
            return Refuse(id, "the channel is not 0, 1 or 2");
        if (!std::isfinite(fade.target))
            return Refuse(id, "the volume is not a number");
        if (fade.channel == 0)
            m.sfx_fadeTo(fade.target, fade.ms);
        else if (fade.channel == 1)
            m.music_fadeTo(fade.target, fade.ms);
        else
            m.voice_fadeTo(fade.target, fade.ms);
        return true;
    }
    default:
        // Ids without a case above, NETMSG_PLAYSOUND among them, end up here.
        return Refuse(id, "not a stream or fader message");
    }
}
