// Execution of received packages by role: the host runs what clients may send it, a client runs the
// host's changes once their tick is due. Each message id has one handler slot per side.
#pragma once
#include "net/Multiplayer.h"

#include <cstdint>
#include <functional>

// Set by a client's first level start; from then on tick-stamped packages wait for their tick.
extern bool gHoldBack;
// The tick of the last tick-stamped package a client executed (0 before the first); state traces
// label a client's world ticks with it.
extern int32_t gNetLastExecutedTick;
// Called on a client just before it executes the first package of a later tick than the last
// one: every package of that last tick has run (the host may send one tick in several packages),
// so its state is whole. Empty: nothing is called.
void net_setTickCompletedHook(std::function<void(int32_t completedTick)> hook);
// NetClientLatency of the settings, in milliseconds.
extern int32_t gNetClientLatency;

struct NetMsgContext
{
    NetConnection from;
    int16_t player;   // on the host the sending connection's player, else -1
    int32_t tick;     // 0 for an immediate package
    int32_t packageLength;
    bool alone;       // the message is the only one of its package
};

// msg points at the message's id; size is its payload size, already checked against the package.
using NetMsgHandler = std::function<void(const NetMsgContext& context, const uint8_t* msg, int32_t size)>;

// For a handler that is also called directly: true when the body (the bytes after the id) is the
// layout the id's row declares, else false with a network-log line naming the handler.
bool net_bodyWhole(const char* name, int16_t id, const uint8_t* body, int32_t size);

// How many ticks late a client executes the package: the due tick (the game tick less the latency)
// minus the package's tick; 0 for an immediate package.
int32_t net_packageLateness(const NetMsgContext& context);

// The host tick whose packages a client executes now: its game tick less the latency.
int32_t net_dueTick();

bool IsHostSideId(int16_t id);
bool IsClientSideId(int16_t id);
// Fills the slot of an id of that side's set; false for an id outside the set.
bool net_setHandler(bool hostSide, int16_t id, NetMsgHandler handler);
// How often the slot was filled since the last clear: an owner that fills another's slot shows as 2.
int net_handlerBindings(bool hostSide, int16_t id);
void net_clearHandlers();

// Returns 0 when the package is held back, 1 when it was executed. On the host a package from a
// connection without a player record is not executed and that connection is dropped.
int net_process(const uint8_t* package, int32_t length, NetConnection from);
// Makes net_process the receive buffer's processor and fills the session's own slots.
void net_installExecution();
