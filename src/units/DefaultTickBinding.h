// Binds the object model's default tick, avoidance, removal and state setters to the class
// routines, the shared state steps and the seams that wait for them.
#pragma once

namespace km {

// The class routines run the object model's default steps from now on; the programs call it
// after InstallClassDefaults.
void InstallDefaultTick();

} // namespace km
