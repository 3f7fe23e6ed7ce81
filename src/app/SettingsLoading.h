// The start-up's settings steps: reading the settings files with the item data base, choosing the
// pixel format and applying the screen settings once the graphics run.
#pragma once
#include "services/Settings.h"

#include <cstdint>

class CDisplayModeList;

// Loads the item data base and binds the object types' handler names. Another subsystem provides
// it; until one is installed LoadSettings reports its absence and fails.
using LoadItemDbHook = bool (*)();
void SetLoadItemDbHook(LoadItemDbHook hook);

// Reads the video settings files and "Tarvok.ini" of the working folder, sets the full-screen
// flag, loads the item data base and sets the image folder to "GFX\\". With a display-mode list
// (normal mode) a full-screen size the display does not offer puts the whole full-screen record
// back to its defaults. False when the item data base could not be loaded (an "[E]" line says
// why); everything else has been read by then.
bool LoadSettings(const CDisplayModeList* displayModes);

// Chooses the pixel-format id: 2 on the dedicated server, else "ForcedPixelFormat" with -1
// meaning 2. Stores it in both pixel-format globals and sets the masks for it. Returns the id.
int32_t ChoosePixelFormat(bool dedicated);

// Sets the view width and its target to the screen width; in full-screen mode confines the cursor
// to the main window's drawing area; frees the saved cursor buffer.
void ApplyScreenSettings();
