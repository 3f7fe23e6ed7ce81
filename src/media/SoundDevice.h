// The one sound device: our mixer with its output, created on first use.
#pragma once
#include "platform/audio/AudioOutput.h"
#include "platform/audio/Mixer.h"

#include <memory>

class CSoundDevice
{
public:
    CSoundDevice();
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // False when no output could be opened: then every load fails and the game runs silently.
    bool hasObject() const { return m_mixer != nullptr; }
    const std::shared_ptr<platform::audio::Mixer>& mixer() const { return m_mixer; }
    platform::audio::Output* output() const { return m_output.get(); }
    // The null output when that is what plays (tests read its capture), else null.
    platform::audio::NullOutput* nullOutput() const;

private:
    std::shared_ptr<platform::audio::Mixer> m_mixer;
    std::unique_ptr<platform::audio::Output> m_output;
};

CSoundDevice* GetSoundDevice();
// Deletes the device; buffers that still hold voices fall silent. The next GetSoundDevice opens a new one.
void ReleaseSoundDevice();

// The dedicated server plays nothing: loads succeed without creating voices. Set by the shell
// from its command line.
void SetSoundDedicatedServer(bool on);
bool IsSoundDedicatedServer();
