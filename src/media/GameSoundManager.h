// The game's one sound manager: the host records what every player must hear; receivers replay it.
#pragma once
#include "media/SoundManager.h"
#include "services/NetMsgIds.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The queued package as the sound code writes it; the network subsystem installs it.
class CSoundMessageWriter
{
public:
    virtual ~CSoundMessageWriter() = default;
    // True while this machine hosts a network game: only then are messages written.
    virtual bool isHost() const = 0;
    // The whole length of the next message (id included), for messages whose size depends on content.
    virtual void presetLength(int32_t bytes) = 0;
    virtual void writeShort(int16_t value) = 0;
    virtual void writeLong(int32_t value) = 0;
    virtual void writeFloat(float value) = 0;
    virtual void writeData(const void* data, int32_t length) = 0;
};
void SetSoundMessageWriter(CSoundMessageWriter* writer);
// The installed writer while this machine is the host, else null.
CSoundMessageWriter* SoundHostWriter();

class CGameSoundManager : public CSoundManager
{
public:
    void sfx_fadeTo(float target, int32_t ms) override;
    void music_fadeTo(float target, int32_t ms) override;
    void voice_fadeTo(float target, int32_t ms) override;
    bool playGlobal(int32_t slot, km::_OBJECT* object) override;
    bool playAt(int32_t slot, int32_t x, int32_t y, int16_t objectNumber) override;
    bool stopAtObject(int32_t slot, km::_OBJECT* object) override;
};

// The program's sound manager.
CGameSoundManager& GetGameSoundManager();

// Fades stream slot 0 in and slots 1, 2 and 4 out, puts the factors back to 1 and stops the
// faders where they stand (recording each fader on the host).
void ResetSoundFaders();

// A sound file name from outside (a script, a level, a peer) as a native path inside the
// installation folder: relative, no "..", no link leading out. False for anything else.
bool ConfineSoundFileName(const char* name, std::string* native);

// Writes the host's messages into the network's queued package (while the host flag is set) and
// enters the receivers of 804 to 808 in the client side of the network's dispatch table. The game
// sound manager does this when it is made; call it again after the table was cleared.
void InstallSoundNetwork();

// Executes a received stream or fader message (804 to 808): the payload follows the 16-bit id.
// Fields are checked first; a bad message changes nothing and logs one "[E]" line.
bool ReceiveSoundMessage(int16_t id, const uint8_t* payload, size_t length);
