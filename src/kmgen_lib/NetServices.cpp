// The installed network services and the message writers that go through them.
#include "kmgen_lib/NetServices.h"

namespace km {
namespace {

// Forwards game messages to one installed service object, so callers can write without testing for
// a network game. Values build up in either the queued or the immediate package until the matching
// send call.
NetServices* g_services = nullptr;

} // namespace

void SetNetServices(NetServices* services)
{
    // Only the pointer is kept: the object must outlive its use here or be replaced by null.
    g_services = services;
}

NetServices* GetNetServices()
{
    return g_services;
}

bool NetworkGameFlag()
{
    // True implies that services are installed, so callers may then use GetNetServices() without a
    // null test.
    return g_services && g_services->isNetworkGame();
}

void net_writeShort(int16_t value)
{
    if (g_services)
        g_services->writeShort(value);
}

void net_writeLong(int32_t value)
{
    if (g_services)
        g_services->writeLong(value);
}

void net_writeByte(uint8_t value)
{
    if (g_services)
        g_services->writeByte(value);
}

void net_writeFloat(float value)
{
    if (g_services)
        g_services->writeFloat(value);
}

void net_setMsgLength(int16_t length)
{
    // Call this before writing the message it measures.
    if (g_services)
        g_services->setMsgLength(length);
}

void net_writeImmediateShort(int16_t value)
{
    if (g_services)
        g_services->writeImmShort(value);
}

void net_writeImmediateLong(int32_t value)
{
    if (g_services)
        g_services->writeImmLong(value);
}

void net_writeImmediateByte(uint8_t value)
{
    if (g_services)
        g_services->writeImmByte(value);
}

void net_setImmediateMsgLength(int16_t length)
{
    if (g_services)
        g_services->setImmMsgLength(length);
}

void net_sendImmediate()
{
    if (g_services)
        g_services->sendImmediate();
}

void net_sendQueued()
{
    if (g_services)
        g_services->sendQueued();
}

} // namespace km
