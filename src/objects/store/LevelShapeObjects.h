// The level file's 3D shapes as objects of the store: the map reads and writes the shapes, the
// store holds the objects that carry them.
#pragma once

namespace km {

// Fills the map's shape-object and type-name slots from the object store.
void ConnectLevelShapeObjects();

} // namespace km
