// The network's sinks of the typed messages (services/NetMsgTypes.h): the queued and the immediate
// package, the handler slots that read a typed message first.
#pragma once
#include "net/NetExecute.h"
#include "services/NetMsgTypes.h"

#include <cstdint>

// The queued and the immediate package of this machine, and the same two through the general
// library's network services (which write nothing while none are installed).
NetMsgSink& net_queuedSink();
NetMsgSink& net_immediateSink();
NetMsgSink& net_servicesSink();
NetMsgSink& net_servicesImmediateSink();

// Writers: to the queued or the immediate package, directly or through the network services.
template <class M>
void net_send(const M& msg)
{
    msg.write(net_queuedSink());
}
template <class M>
void net_sendImm(const M& msg)
{
    msg.write(net_immediateSink());
}
template <class M>
void net_post(const M& msg)
{
    msg.write(net_servicesSink());
}
template <class M>
void net_postImm(const M& msg)
{
    msg.write(net_servicesImmediateSink());
}

// A typed handler as the slot keeps it, and the call that reads its message first.
using NetTypedHandler = void (*)();
using NetTypedCall = void (*)(NetTypedHandler handler, const NetMsgContext& context, const uint8_t* msg);
bool net_setTypedHandler(bool hostSide, int16_t id, NetTypedHandler handler, NetTypedCall call);

template <int16_t Id>
using NetMsgHandlerOf = void (*)(const NetMsgContext& context, const NetMsg<Id>& msg);

template <int16_t Id>
void net_callTyped(NetTypedHandler handler, const NetMsgContext& context, const uint8_t* msg)
{
    reinterpret_cast<NetMsgHandlerOf<Id>>(handler)(context, NetMsg<Id>::read(msg + 2));
}

// Fills the handler slot of message Id on one side with a handler of the typed message (a function
// or a lambda without captures).
template <int16_t Id>
bool net_on(bool hostSide, NetMsgHandlerOf<Id> handler)
{
    return net_setTypedHandler(hostSide, Id, reinterpret_cast<NetTypedHandler>(handler), &net_callTyped<Id>);
}
