// Runs a script file as a level script under the program's linked contexts (developer tools, tests).
#pragma once
#include <functional>
#include <string>

// Creates and links the contexts when needed (the console gets an idle main thread when it has
// none), loads the file into the level context, compiles it and runs it from the entry (null or
// empty: from the label entryWhenPresent when the script has one, else from the top). 0 after a clean run; 1 after a load, compile or run error, whose text is
// put into error. With a frame step the script runs in frames of frameMs script milliseconds and the
// step runs before each (as the game frame polls the network before the scripts); in a frame each
// thread runs until it waits (no real-time slice end), so a run repeats on any machine; the run
// ends when the level script ends or pauses.
int RunGameScriptFile(const char* file, const char* entry, std::string& error,
                      const std::function<void()>& frameStep = {}, int32_t frameMs = 16,
                      const char* entryWhenPresent = nullptr);
