// The settings the program's command line sets (the parser is app/CommandLine.h).
#pragma once
#include <cstdint>
#include <string>

// What the options set; read by the start-up, the frames, the session and the sound code.
struct CommandLineSettings
{
    int32_t lDedicated = 0;            // "ds", "ls"
    std::string strDedicatedSession;   // "ds" value, at most 255 characters
    bool bReferenceDevice = false;     // "nph": the graphics device is created as reference device
    std::string strForcedGameScript;   // "fms", "cmd", "fmsn"
    bool bForcedGameScriptVariant = false; // "fmsn"
    std::string strSessionHost;        // "xfjs" host part
    std::string strSessionPort;        // "xfjs" port part
    std::string strStartScript;        // "rf": run by the menu frame once the console script is idle
    std::string strReplayFile;         // "rs": replayed by the menu frame
    bool bConsoleOutput = false;       // "oc": the compile and search tools print and wait for a key
    bool bListIncludes = false;        // "-li" anywhere: compile checks echo every loaded file
};
CommandLineSettings& GetCommandLine();
// A dedicated host ("ds", "ls"): no window, no local player.
inline bool IsDedicated() { return GetCommandLine().lDedicated != 0; }
// Back to the values before any parse (tests).
void ResetCommandLine();
