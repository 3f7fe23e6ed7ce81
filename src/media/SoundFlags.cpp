// The global volumes and the group volume table.
#include "media/SoundFlags.h"

// Holds the one process-wide set of volumes, created on first use, and maps a sound's group bits
// to the volume it plays at.
SoundVolumes& GetSoundVolumes()
{
    static SoundVolumes volumes;
    return volumes;
}

void ResetSoundVolumes()
{
    SoundVolumes& v = GetSoundVolumes();
    v.sfx = 0.9f;
    v.music = 0.9f;
    v.voice = 0.9f;
    v.warnings = 0.9f;
    v.sfxFactor = 1.0f;
    v.musicFactor = 1.0f;
    v.voiceFactor = 1.0f;
}

float GetGroupVolume(uint32_t flags)
{
    const SoundVolumes& v = GetSoundVolumes();
    // Groups 4, 5 and 7 have no temporary factor, so lowering the factors leaves them at full
    // warnings volume.
    switch (SndGroupOf(flags)) {
    case 1:
    case 6:
        return v.sfx * v.sfxFactor;
    case 2:
        return v.music * v.musicFactor;
    case 3:
        return v.voice * v.voiceFactor;
    case 4:
    case 5:
    case 7:
        return v.warnings;
    default:
        return 0.0f;
    }
}
