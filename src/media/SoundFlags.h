// The flag word every sound carries, the volume groups and the global volumes behind them.
#pragma once
#include <atomic>
#include <cstdint>

constexpr uint32_t SNDF_LOOP = 0x1;
constexpr uint32_t SNDF_STATIC = 0x2;
constexpr uint32_t SNDF_STREAM = 0x4;
constexpr uint32_t SNDF_FADEIN = 0x8;
constexpr uint32_t SNDF_FADEOUT = 0x10;
constexpr uint32_t SNDF_FADEDIN = 0x20;
constexpr uint32_t SNDF_FADEDOUT = 0x40;
constexpr uint32_t SNDF_ONCE = 0x100;
constexpr uint32_t SNDF_HARDWARE = 0x200;
constexpr uint32_t SNDF_NOPAN = 0x400;
constexpr uint32_t SNDF_OBJFADEIN = 0x1000;
constexpr uint32_t SNDF_OBJFADEOUT = 0x2000;

// Play state, bits 24-27: 0 never started.
constexpr uint32_t SNDF_PLAYING = 0x01000000;
constexpr uint32_t SNDF_STOPPED = 0x02000000;
constexpr uint32_t SNDF_STATEMASK = 0x0F000000;

// Volume group, bits 28-30: 1 to 7.
constexpr uint32_t SNDF_GROUPMASK = 0x70000000;
constexpr int kSndGroupShift = 28;

constexpr uint32_t SndGroupBits(uint32_t group)
{
    return (group << kSndGroupShift) & SNDF_GROUPMASK;
}

constexpr uint32_t SndGroupOf(uint32_t flags)
{
    return (flags & SNDF_GROUPMASK) >> kSndGroupShift;
}

// The user's four volumes (0.9 at start) and the three factors the game frame lowers for a while
// (1.0 at start). Read by the sound thread while the main thread sets them, hence atomic.
struct SoundVolumes
{
    std::atomic<float> sfx{0.9f};
    std::atomic<float> music{0.9f};
    std::atomic<float> voice{0.9f};
    std::atomic<float> warnings{0.9f};
    std::atomic<float> sfxFactor{1.0f};
    std::atomic<float> musicFactor{1.0f};
    std::atomic<float> voiceFactor{1.0f};
};

SoundVolumes& GetSoundVolumes();
// Puts every volume and factor back to its start value.
void ResetSoundVolumes();

// The volume of the group named in the flag word; 0 for group 0.
float GetGroupVolume(uint32_t flags);
