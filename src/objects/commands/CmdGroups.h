// Command groups and object locks: forming and dissolving groups, freeing their command list,
// the selection's locks and a produced child leaving its parent.
#pragma once
#include "services/NetMsgIds.h"

#include <cstdint>

namespace km {

struct _OBJECT;
class CObjectList;
struct CCmdList;

// Events fired by the group routines.
constexpr int32_t EVENT_GROUP_CHANGED = 538;
constexpr int32_t EVENT_RELEASED = 456;
constexpr int32_t EVENT_CHILD_EXITED = 481;

// lCmdFlags bit a released member drops and a joining member takes from its target.
constexpr int32_t CMDFLAG_GROUPED = 1 << 15;

// The object (with its own group) joins the target's group.
void AppendCmdGroup(_OBJECT* obj, _OBJECT* target, bool takeCommands, bool keepCurrent, bool notify);
void ReleaseFromCmdGroup(_OBJECT* obj);
// Every party object with the goid joins the object's group.
void AppendObjectsToCmdGroup(int32_t goid, CObjectList* objects, _OBJECT* obj);
void AssignGroupIndices(CObjectList* group);
// Sorts a group list into its member order: leaders last, the others by slot kind, row and column.
void SortCmdGroupMembers(CObjectList* group);
_OBJECT* GetCmdGroupMember(const _OBJECT* obj, int32_t n);
void ClearCmdFlagsOfGroup(int32_t mask, _OBJECT* obj);
// Deletes the nodes and the list record, giving back what queued nodes held (no message).
void DeleteCmdListNodes(CCmdList* list, int16_t party);
// Frees the group's command list with its nodes, giving back what queued nodes held.
void FreeCmdList(_OBJECT* obj);
int32_t CountLockedObjects();
void SetLockedObjectsState(int16_t state);
void UnlockAllObjects();
bool ExitObjectFromParent(_OBJECT* obj, _OBJECT* parent);

} // namespace km
