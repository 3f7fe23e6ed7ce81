// The object model's answers to the map's position markers.
#pragma once

namespace km {

// Fills the markers' hooks: the united box of the party objects that carry a goid, and the goid
// of the object under a map point.
void InstallPickMarkerServices();

} // namespace km
