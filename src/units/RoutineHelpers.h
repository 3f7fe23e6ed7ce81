// Small reads and steps the unit and building routines share: a type column of the object's row,
// its sub-state counter, an event fired at once and the members of its command group.
#pragma once
#include "kmgen_lib/ObjectList.h"
#include "objects/events/EventLines.h"
#include "objects/record/Object.h"
#include "services/GameData.h"

#include <cstdint>
#include <vector>

namespace km::routines {

inline int32_t Col(const _OBJECT* obj, int16_t column, int16_t element = 0)
{
    return g_ItemDb.getInt(obj->sGroup, column, element);
}

// The first of the nine counters.
inline int16_t& SubState(_OBJECT* obj)
{
    return obj->sCnt[0];
}

inline void Fire(_OBJECT* obj, int32_t event)
{
    do_event_fire(obj, event, false);
}

// The members of the object's group list, or the object alone without one.
inline std::vector<_OBJECT*> GroupOf(_OBJECT* obj)
{
    std::vector<_OBJECT*> members;
    if (const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList; list && list->first())
        for (const CObjectList::Node* n = list->first(); n; n = n->pNext)
            members.push_back(static_cast<_OBJECT*>(n->pObj));
    else
        members.push_back(obj);
    return members;
}

} // namespace km::routines
