// Command stepping: each unit's per-tick walk through its command list, the moves that post route
// programs to the route server, the pending route requests per object and the path operations.
#pragma once
#include "services/NetMsgIds.h"

#include <climits>
#include <cstdint>

namespace km {

struct _OBJECT;

// Route server opcodes of the programs a move posts (bits 0-10 of a request word are flags).
constexpr uint16_t ROUTE_BREAK = 0x0800;
constexpr uint16_t ROUTE_CLEAR = 0x1000;
constexpr uint16_t ROUTE_SETDESTINATION = 0x2000;
constexpr uint16_t ROUTE_PREPAREMAPS = 0x2800;
constexpr uint16_t ROUTE_FILLMAP = 0x3000;
constexpr uint16_t ROUTE_GETDESTINATION = 0x3800;
constexpr uint16_t ROUTE_FINDPATH = 0x4000;
constexpr uint16_t ROUTE_STRAIGHTENPATH = 0x4800;
constexpr uint16_t ROUTE_COPYPATH = 0x5800;
constexpr uint16_t ROUTE_WAITFORSPEED0 = 0x6800;
constexpr uint16_t ROUTE_SETFORMATIONWIDTH = 0x7000;
constexpr uint16_t ROUTE_CLEARNAVPOINTS = 0x7800;
constexpr uint16_t ROUTE_SETORIGIN_OBJPOS = 0x8000;
constexpr uint16_t ROUTE_SETERRORHANDLING = 0x8800;
constexpr uint16_t ROUTE_STEPBEGIN = 0x9000;
constexpr uint16_t ROUTE_SETSECONDARYDEST = 0x9800;
constexpr uint16_t ROUTE_DELETELASTNPS = 0xA000;
constexpr uint16_t ROUTE_SETRELDESTINATION = 0xB800;
constexpr int32_t kImmediateRouteTime = INT32_MIN;

// Options of do_move_toDestination and do_move_routeTo.
constexpr int32_t MOVE_STOP_FIRST = 0x1;
constexpr int32_t MOVE_TO_RALLY_POINT = 0x8; // the program names the object's rally point as well
constexpr int32_t MOVE_SET_GROUP_POS = 0x20;
constexpr int32_t MOVE_KEEP_AIRBORNE_FLAGS = 0x80;
constexpr int32_t MOVE_NOT_AT_ONCE = 0x100;
constexpr int32_t MOVE_KEEP_ROUTE_TIME = 0x400;

// Pending route requests of an object number; never below 0.
int16_t GetPendingRouteCount(int16_t objNr);
void AddPendingRouteCount(int16_t objNr, int32_t delta);
// A freed record: its count and its queued requests go, so a reused number starts at 0.
void ForgetRouteRequests(_OBJECT* obj);
void ClearPendingRouteCounts();

// The per-tick command step (host and single player).
void do_cmd_process(_OBJECT* obj);
// Nodes one call runs at most, so jumps that lead to each other still end the call.
constexpr int32_t kMaxCmdNodesPerCall = 256;

// How far a move's route request is moved ahead in the route server's queue, which serves the
// earliest time first: a party that a script took control of (its control flag, bNoFow) is served
// after the players' orders of the same moment.
int32_t RouteRequestLead(const _OBJECT* obj);

bool do_move_toDestination(_OBJECT* obj, int32_t x, int32_t y, int32_t tick, int32_t speed, int32_t options,
                           _OBJECT* related1 = nullptr, _OBJECT* related2 = nullptr);
bool do_move_routeTo(_OBJECT* obj, int32_t tick, int32_t x, int32_t y, int32_t formationWidth, int32_t options,
                     _OBJECT* doorA = nullptr, _OBJECT* doorB = nullptr);

// Paths.
void do_path_free(_OBJECT* obj, bool message);
// Room for n points (the old path is dropped); false for n outside 0-32767.
bool do_path_reserve(_OBJECT* obj, int32_t n);
// n points as x, y pairs into a reserved path, then the step to the first one.
bool do_path_copyPoints(_OBJECT* obj, const int16_t* points, int32_t n);
void do_path_advance(_OBJECT* obj, float distance);
float do_path_getRemainingLength(const _OBJECT* obj);
// The same from a place on the path with that many points left.
float do_path_getRemainingLengthFrom(const _OBJECT* obj, float x, float y, int16_t pathPoints);
int32_t do_path_getStoredLength(const _OBJECT* obj);
// The point at distance d back from the path's end; (INT_MAX, INT_MAX) without a path.
void do_path_getPointAtDistance(const _OBJECT* obj, float d, int32_t& x, int32_t& y);

// Fills the object model's seams with the command routines (store set-up).
void InstallCommandRoutines();

} // namespace km
