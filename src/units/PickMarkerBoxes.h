// The object model's answers to the map's position markers.
#pragma once

namespace km {

// Fills the markers' hooks: the united box of the party objects that carry a goid.
void InstallPickMarkerServices();

} // namespace km
