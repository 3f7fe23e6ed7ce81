// The object model's answers to the map's position markers.
#include "units/PickMarkerBoxes.h"

#include "kmgen_lib/ObjectList.h"
#include "map/PickObjectPos.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectStore.h"
#include "units/ObjectStateOps.h"

namespace km {

void InstallPickMarkerServices()
{
    GetPickMarkerHooks().unitedBoxOfGoid = [](int32_t goid, int32_t box[4]) {
        if (!gPartyObjects)
            return false;
        ObjectScreenBox united;
        bool any = false;
        for (CObjectList::Node* n = gPartyObjects->first(); n; n = n->pNext) {
            const auto* obj = static_cast<const _OBJECT*>(n->pObj);
            if (obj && obj->goid == goid) {
                GetObjectScreenBox(obj, united);
                any = true;
            }
        }
        if (any) {
            box[0] = united.x1;
            box[1] = united.y1;
            box[2] = united.x2;
            box[3] = united.y2;
        }
        return any;
    };
    // Unselectable objects count too: a placement the script points at need not be one the player picks.
    GetPickMarkerHooks().goidAt = [](int32_t x, int32_t y) {
        const _OBJECT* obj = PickObjectAt(x, y, 2);
        return obj ? obj->goid : -1;
    };
}

} // namespace km
