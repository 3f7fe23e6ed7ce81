// A scripted player: pointer events read from the file KM_INPUT_SCRIPT names, given to the window's
// event path at the game ticks the file names, so that a headless game gets a player's clicks.
#pragma once

#include <string>

// Gives the next due event (at most one a pass, so a press and its release fall in different
// passes) while a level runs. A line reads "<tick> <event> <x> <y> [map]": the event is one of
// move, ldown, lup, rdown, rup; x and y are pixels of the frame, or with "map" a map point, where
// the view shows it at the time the event is given. The tick is the game's (on a client the host's
// tick of its last executed package). Empty lines and lines starting with '#' are skipped; a line
// that does not read so is reported with an "[E]" line and skipped. Lines added to the file while
// the game runs are read once the ones before them were given. Nothing without the variable.
void FeedInputScript();
// Forgets the file and reads the variable again (tests).
void ResetInputScript();
