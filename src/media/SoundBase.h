// What every slot of the sound manager holds: a buffer or a set of copies.
#pragma once
#include "media/SoundFlags.h"

#include <cstdint>

class CSoundBase
{
public:
    virtual ~CSoundBase() = default;
    virtual bool load(const char* fileName, uint32_t flags, int32_t startSample) = 0;
    virtual void setVolume(float factor, float pan) = 0;
    virtual uint32_t getPosition() = 0;
    virtual bool setPosition(int32_t sample) = 0;
    virtual bool isPlaying() = 0;
    virtual bool play() = 0;
    virtual void stop() = 0;
    virtual void update(int32_t elapsedMs) = 0;
    virtual void rewind() = 0;

    uint32_t m_flags = 0;
    int32_t m_value = 0; // a stream's buffer size in bytes
    int32_t m_fadeTime = 0;
    float m_fadeLevel = 0.0f;
    float m_baseVolume = 1.0f;
};
