// The sound device singleton and the dedicated-server switch of the sound layer.
#include "media/SoundDevice.h"
#include "kmgen_lib/SlotLock.h"

#include <atomic>

namespace {
CSoundDevice* g_device = nullptr;
std::atomic<bool> g_dedicatedServer{false};
} // namespace

CSoundDevice::CSoundDevice()
{
    km::InitSlotTable();
    km::InitSlotCriticalSection(0);
    km::CSlotLock lock(0);
    auto mixer = platform::audio::Mixer::Create();
    m_output = platform::audio::OpenOutput(mixer, platform::audio::GetOutputChoice());
    if (m_output)
        m_mixer = std::move(mixer);
    else
        mixer->close();
}

CSoundDevice::~CSoundDevice()
{
    km::CSlotLock lock(0);
    // The output goes first, so nothing pulls from the mixer while it closes.
    m_output.reset();
    if (m_mixer)
        m_mixer->close();
}

platform::audio::NullOutput* CSoundDevice::nullOutput() const
{
    return dynamic_cast<platform::audio::NullOutput*>(m_output.get());
}

CSoundDevice* GetSoundDevice()
{
    km::CSlotLock lock(0);
    if (!g_device)
        g_device = new CSoundDevice();
    return g_device;
}

void ReleaseSoundDevice()
{
    km::CSlotLock lock(0);
    delete g_device;
    g_device = nullptr;
}

void SetSoundDedicatedServer(bool on)
{
    g_dedicatedServer = on;
}

bool IsSoundDedicatedServer()
{
    return g_dedicatedServer;
}
