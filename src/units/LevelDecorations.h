// The level's decorations that are objects: a 3D shape of the map carried by an object, and the
// standard emitters that run only their type's emitters and timers.
#pragma once
#include "objects/record/Object.h"

namespace km {

// Keeps the shape at the object's map point and animates it, telling it whether it is in view.
void Process3DShape(_OBJECT* obj);
// Draws the shape when its box meets the view (highlighted under the pointer in debug view 2).
void Draw3DShape(_OBJECT* obj);
// Runs the emitters, particle emitters and timers; refreshes the ground tint every 2 s.
void ProcessStandardEmitter(_OBJECT* obj);
// The emitters' effects are objects of their own: nothing is drawn.
void DrawStandardEmitter(_OBJECT* obj);

// Registers the four routines.
void RegisterLevelDecorations();

} // namespace km
