// The client's pending selection groups (the objects of selection requests the host has not
// answered yet), the host's per-player pre-selection and selection sets, and the pre-selection
// message.
#pragma once
#include "objects/store/ObjectSet.h"
#include "services/NetMsgIds.h"

#include <cstdint>
#include <vector>

namespace km {

class CObjectList;

// Bit of lAttrs4: the object is in a pending selection group.
constexpr int32_t ATTR4_PENDING_SELECTION = 1;
constexpr int32_t kPlayerSetCount = 9;

// One pending group: the objects of a request and the request's id (a rectangle selection makes
// several groups with one id).
struct CSelectionGroup
{
    CObjectSet set;
    int32_t lId = 0;
};

// The id of the next selection request (the first after a reset is 1).
int32_t cui_newSelectionGroupId();
void cui_addSelectionGroup(const CObjectSet& set, int32_t id);
void cui_addSelectionGroupFromList(const CObjectList* list, int32_t id);
// The newest group holding the object's number (uids are not compared), or null.
CSelectionGroup* cui_findGroupOf(const _OBJECT* obj);
// The host answered the request: its groups go, the marks of what other groups still hold come
// back, and objects the host locked for another player leave the local selection.
void cui_removeSelectionGroup(int32_t id);
void cui_markPendingObjects();
void cui_clearGroups();
const std::vector<CSelectionGroup>& cui_pendingGroups();

// The host's per-player sets, 9 each: the pre-selection (replaced by the client's 220) and the
// selection (its first existing object acts for the player's orders).
void cui_resetGroupSlots();
CObjectSet* cui_playerPreselection(int32_t player);
CObjectSet* cui_playerSelection(int32_t player);

// On a client: tells the host which objects the player is about to select (220 in the
// immediate package). A pre-selection too large for one package is refused with a log line.
void cui_sendPreselectList(const CObjectList* list);
void cui_sendPreselectSet(const CObjectSet& set);

// Makes the host's selection sets the object model's numbered player sets (GetFirstObjectOfSet).
void InstallSelectionGroups();

} // namespace km
