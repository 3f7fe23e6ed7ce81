// The object model started and reset as one: the store, and the seams through which its lower rooms
// reach the rooms above them.
#pragma once

namespace km {

// Sets up the store (InitObjectPools: start-up, again in tests), fills the seams the store and the
// record call upward (ObjectStoreHooks, MotionHooks::arrived), the world tick's lists and routines
// and the command routines.
void InitObjectStore();

// Every hook entry the object model's owners fill empty again (tests): ObjectHooks, the motion's
// route step and the combat, damage and squad hooks.
void ResetObjectHooks();

} // namespace km
