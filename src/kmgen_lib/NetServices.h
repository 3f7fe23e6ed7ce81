// What the general library needs of the network game; the network subsystem installs itself.
#pragma once
#include <cstdint>

namespace km {

class NetServices
{
public:
    virtual ~NetServices() = default;
    // True while a network game runs; game code writes its messages only then.
    virtual bool isNetworkGame() const = 0;
    // Append to the queued package; the first value of a message is its id.
    virtual void writeShort(int16_t value) = 0;
    virtual void writeLong(int32_t value) = 0;
    virtual void writeByte(uint8_t value) = 0;
    virtual void writeFloat(float value) = 0;
    // Announces the total length (id included) of the next queued message whose length its id
    // does not fix, so the package is never cut inside it.
    virtual void setMsgLength(int16_t) {}
    // The immediate package (a client's requests) and sending: the immediate package at once,
    // the queued one with the current tick.
    virtual void writeImmShort(int16_t) {}
    virtual void writeImmLong(int32_t) {}
    virtual void writeImmByte(uint8_t) {}
    virtual void setImmMsgLength(int16_t) {}
    virtual void sendImmediate() {}
    virtual void sendQueued() {}
    // Queues message 198, a placement grid cell the host set (x, y, placement id). The messages are
    // declared in the game's table above this library, so the network writes it.
    virtual void writeSetBuildGrid(int32_t /*x*/, int32_t /*y*/, int16_t /*placement*/) {}
    // Player record 0-7 of the current game is in use (its first and fourth bytes are set).
    virtual bool isPlayerActive(int32_t index) const = 0;
    // The role of this machine in the running game: neither is set in single player.
    virtual bool isHost() const { return false; }
    virtual bool isClient() const { return false; }
    // The local player's party (0-8).
    virtual int16_t localParty() const { return 0; }
};

constexpr int32_t kNetworkPlayerRecords = 8;

// Null (the default) stands for no network game.
void SetNetServices(NetServices* services);
NetServices* GetNetServices();

bool NetworkGameFlag();
// Nothing happens without installed services.
void net_writeShort(int16_t value);
void net_writeLong(int32_t value);
void net_writeByte(uint8_t value);
void net_writeFloat(float value);
void net_setMsgLength(int16_t length);
void net_writeImmediateShort(int16_t value);
void net_writeImmediateLong(int32_t value);
void net_writeImmediateByte(uint8_t value);
void net_setImmediateMsgLength(int16_t length);
void net_sendImmediate();
void net_sendQueued();

} // namespace km
