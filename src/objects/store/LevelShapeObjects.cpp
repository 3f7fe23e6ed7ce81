// The map's slots for the level file's 3D shape objects, filled from the object store.
#include "objects/store/LevelShapeObjects.h"

#include "kmgen_lib/ObjectList.h"
#include "map/3DShapeGrid.h"
#include "map/LevelObjects.h"
#include "map/MapHooks.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"

namespace km {

// Connects the map's slots to the object store by assigning three lambdas, so the map can create,
// list and name shape objects without calling the store directly. The lambdas capture nothing and
// read the global list, the pool and the hooks when called, so connecting may come before those
// are set up. Until then creation returns false, the shape list is empty and the type name is
// null.
void ConnectLevelShapeObjects()
{
    MapObjectSlots& slots = GetMapObjectSlots();
    slots.createShapeObject = [](C3DShapeGrid* shape) {
        if (!gObjectList || !gObjectPool)
            return false;
        _OBJECT* obj = CreateObject(0, GROUP_3DSHAPE, shape->sX, shape->sY, UseTypeRoutine, UseTypeRoutine, kFromType,
                                    kFromType, kFromType, gObjectList, gObjectPool);
        if (!obj)
            return false;
        // The object keeps the bare pointer, and shapeObjects hands the same one out again, so the
        // shape must stay alive as long as the object refers to it.
        obj->pShape = shape;
        return true;
    };
    slots.shapeObjects = [](bool selectedOnly) {
        std::vector<const C3DShapeGrid*> shapes;
        if (!gObjectList)
            return shapes;
        for (CObjectList::Node* node = gObjectList->first(); node; node = node->pNext) {
            const auto* obj = static_cast<const _OBJECT*>(node->pObj);
            // The group test alone is not enough, because an object of this group may carry no
            // shape.
            if (obj->sGroup == GROUP_3DSHAPE && obj->pShape && (!selectedOnly || obj->bSelected))
                shapes.push_back(obj->pShape);
        }
        return shapes;
    };
    slots.typeName = [](int16_t row) -> const char* {
        const auto& names = GetObjectHooks().types.typeName;
        return names ? names(row) : nullptr;
    };
}

} // namespace km
