// Command execution: what each GROUPCMD kind does when it becomes current, target assignment
// from a node's object list and the alternate-mode switch.
#pragma once
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

struct _OBJECT;
struct CCmdNode;
class CObjectList;

// True when the node changed pCurrentCmd itself (a jump taken).
bool ExecuteCommand(_OBJECT* obj, CCmdNode* node);
// ExecuteCommand with the current node; false without a list.
bool ExecuteCurrentCommand(_OBJECT* obj);
// The nearest listed object (in a group: the one fewest members already aim at) becomes hTarget.
void AssignNextTarget(CObjectList* list, _OBJECT* obj);
void SwitchAltMode(_OBJECT* obj, bool atOnce);

// The nodes of its own list whose fields a node writes when it runs: the node whose destination
// it sets and up to two nodes whose target it sets (null where none). Only the host runs nodes,
// and no message tells the clients of these writes: their copies keep the fields as appended.
struct CmdRunWrites
{
    CCmdNode* destination = nullptr;
    CCmdNode* targets[2] = {};
};
CmdRunWrites NodesWrittenWhenRun(CCmdNode* node);

// Objects within this distance of a beaming transporter board it, up to this many.
constexpr int32_t kBeamRadius = 128;
constexpr int16_t kBeamCapacity = 12;
constexpr int32_t EVENT_BEAM_DONE = 312;
// Build and repair orders start only this close to their target.
constexpr int32_t kWorkReach = 512;

} // namespace km
