// The shell's seams the main menu serves.
#pragma once

namespace km {

// Fills the shell's seams the menu serves: the main window's GUI input, reload and deletion, and
// the start-up step that installs the menu's mouse callbacks.
void InstallMainMenuShellHooks();

} // namespace km
