// The local player's resource display in the lower left corner of the game view.
#pragma once

class CGfxEngine;

// The four stored resources with their fill icons, the storage capacity and the supply points;
// nothing when the local party has no resource network.
void DrawResourceDisplay(CGfxEngine& engine);
