// The command line's tool modes: compile check, name search, scrambler and clean-up. They run
// before any log, window or setting exists, print to standard output and end the program (1).
#pragma once

// "sc" (withConsoleScript: "scripts\\console.script" runs first in the console context) and "sn"
// (the console gets an empty script): compiles the file in the game context.
int RunCompileCheck(const char* file, bool withConsoleScript);
// "ss": the console context's functions whose names contain the text and the members of the
// classes whose names start with it.
int RunNameSearch(const char* text);
// "cy" and "cyd".
int RunScramblerTool(bool deleteSources);
// "cleanup": deletes the development leftovers inside the program's folder, never through a link.
int RunCleanup();
// "ds": loads, compiles and starts "scripts\\console.script" in the debug console's context.
void StartDedicatedConsoleScript();

// True when the relative path names an entry below the working folder that is reached without
// passing a symbolic link (the entry itself may be one). Components match without regard to case.
bool IsReachedWithoutLinks(const char* relativePath);
