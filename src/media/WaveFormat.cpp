// Field-by-field coding and checking of the PCM format record.
#include "media/WaveFormat.h"
#include "kmgen_lib/ByteCodec.h"

#include <cstdio>

// Below 16 bytes the fields keep their old values. The values are stored without judging them;
// that is left to checkPcm.
bool WaveFormat::decode(const uint8_t* bytes, uint32_t size)
{
    if (size < kMinStoredSize)
        return false;
    formatTag = km::bytes::getU16(bytes);
    channels = km::bytes::getU16(bytes + 2);
    samplesPerSec = km::bytes::getU32(bytes + 4);
    avgBytesPerSec = km::bytes::getU32(bytes + 8);
    blockAlign = km::bytes::getU16(bytes + 12);
    bitsPerSample = km::bytes::getU16(bytes + 14);
    // A record of 16 or 17 bytes has no complete cbSize, so the field becomes 0 and no byte past
    // the record is read.
    cbSize = size >= kStoredSize ? km::bytes::getU16(bytes + 16) : 0;
    return true;
}

void WaveFormat::encode(uint8_t out[kStoredSize]) const
{
    km::bytes::putU16(out, formatTag);
    km::bytes::putU16(out + 2, channels);
    km::bytes::putU32(out + 4, samplesPerSec);
    km::bytes::putU32(out + 8, avgBytesPerSec);
    km::bytes::putU16(out + 12, blockAlign);
    km::bytes::putU16(out + 14, bitsPerSample);
    km::bytes::putU16(out + 16, cbSize);
}

// The first rule broken gives the reason. Channels and bits are checked before the block align
// that is computed from them: 2 channels of 16 bits need 2 * 16 / 8 = 4. avgBytesPerSec and cbSize
// are not looked at.
bool WaveFormat::checkPcm(std::string* reason) const
{
    char text[128];
    if (formatTag != kTagPcm)
        std::snprintf(text, sizeof text, "format tag %u is not PCM", formatTag);
    else if (channels < 1 || channels > 2)
        std::snprintf(text, sizeof text, "%u channels (1 or 2 are played)", channels);
    else if (bitsPerSample != 8 && bitsPerSample != 16)
        std::snprintf(text, sizeof text, "%u bits per sample (8 or 16 are played)", bitsPerSample);
    else if (blockAlign != channels * bitsPerSample / 8)
        std::snprintf(text, sizeof text, "block align %u does not match %u channels of %u bits", blockAlign,
                      channels, bitsPerSample);
    else if (samplesPerSec < 1 || samplesPerSec > 192000)
        std::snprintf(text, sizeof text, "sample rate %u is out of range", samplesPerSec);
    else
        return true;
    if (reason)
        *reason = text;
    return false;
}

WaveFormat WaveFormat::Pcm(uint16_t channels, uint16_t bits, uint32_t rate)
{
    WaveFormat f;
    f.formatTag = kTagPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    // Set before the byte rate, which is computed from it: 2 channels of 16 bits at 44100 give a
    // block align of 4 and 176400 bytes per second.
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = bits;
    return f;
}
