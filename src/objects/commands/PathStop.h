// Cutting paths short: dropping path points, stopping an object where it can come to rest, and
// stopping a whole group.
#pragma once
#include "objects/commands/CmdProcess.h" // NETMSG_CUTPATH
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

struct _OBJECT;

// lCmdFlags bit that keeps a member's speed through a group stop.
constexpr int32_t CMDFLAG_KEEP_SPEED = 1 << 22;

// Drops the first n stored points (index 0 is the final point) with their segment data; a client
// keeps its segment lengths (it measures its segments from the points). n is clamped to the
// stored points; the points left shrink with them.
void do_path_drop(_OBJECT* obj, int32_t n);

// Predicts, over the given number of game ticks, where the object comes to rest and cuts its path
// there: the points beyond are dropped and the stop point becomes the path's final point (and the
// next point when no other point lies before it). The host tells the clients (171). A client only
// predicts. Answers the number of points dropped.
int32_t do_obj_stopOnSpot(_OBJECT* obj, int32_t steps);

// Stops the object's group (with all, every member of its group list; else the object alone):
// unless keepSpeed (or the member's lCmdFlags bit 22) a moving member's wanted speed becomes 0
// and held (the host writes 450); every member stops on the spot and its queued route requests go.
void do_group_stop(_OBJECT* obj, bool keepSpeed, bool all, int32_t steps);

} // namespace km
