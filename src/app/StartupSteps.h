// The start-up steps that hand the program's routines to the general library, the object model
// and the graphics engine: the rich-text content of the layout frames, the party colours, the
// object-reference listener, the objects' shadow routine and the engine's frame set-up.
#pragma once

// Fills those steps of GetStartupHooks().
void InstallShellStartupSteps();

// The engine's frame set-up: the objects' sprite routine (when the object model has one), the clip
// rectangle over the whole screen and the texture-coordinate corrections of the settings.
void PrepareEngineForFrames();
