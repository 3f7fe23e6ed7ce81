// The start-up, exit and menu-frame steps of the game data.
#pragma once

// Fills the steps this code owns: the start-up's sprite tables and standard graphics (with fonts
// and 3D graphics), the settings' item data base hook (LoadItemDb), the named lists of graphics,
// the exit's unloading and font lookup, and the menu frame's loading screen, sounds and type
// meshes (FrameHooks::data).
void InstallGameDataStartupSteps();
