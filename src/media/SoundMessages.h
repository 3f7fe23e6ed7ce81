// The host's sound messages written as typed messages through the sound code's own writer.
#pragma once
#include "media/GameSoundManager.h"
#include "net/NetMessages.h"

// The installed sound writer as a sink of typed messages.
class SoundWriterSink : public NetMsgSink
{
public:
    explicit SoundWriterSink(CSoundMessageWriter& writer) : m_writer(writer) {}
    void announce(int16_t length) override { m_writer.presetLength(length); }
    void i16(int16_t value) override { m_writer.writeShort(value); }
    void i32(int32_t value) override { m_writer.writeLong(value); }
    void f32(float value) override { m_writer.writeFloat(value); }
    void u8(uint8_t value) override { m_writer.writeData(&value, 1); }
    void bytes(std::span<const uint8_t> data) override
    {
        m_writer.writeData(data.data(), static_cast<int32_t>(data.size()));
    }

private:
    CSoundMessageWriter& m_writer;
};

// Writes the message while this machine hosts; nothing otherwise.
template <class M>
void RecordSoundMessage(const M& msg)
{
    if (CSoundMessageWriter* w = SoundHostWriter()) {
        SoundWriterSink sink(*w);
        msg.write(sink);
    }
}
