// Runs a script file as a level script under the program's linked contexts (developer tools, tests).
#pragma once
#include <string>

// Creates and links the contexts when needed (the console gets an idle main thread when it has
// none), loads the file into the level context, compiles it and runs it from the entry (null or
// empty: from the top). 0 after a clean run; 1 after a load, compile or run error, whose text is
// put into error.
int RunGameScriptFile(const char* file, const char* entry, std::string& error);
