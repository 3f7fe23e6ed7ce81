// The program's command line: run-time switches and the tool modes that run instead of the game.
#pragma once
#include "services/CommandLineSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The tool modes and the option with side effects, called by ParseCommandLine. Each tool returns
// what ParseCommandLine returns (1: the program ends). Tests replace them to watch the dispatch.
struct CommandLineActions
{
    std::function<int(const char* file, bool withConsoleScript)> compileCheck;
    std::function<int(const char* text)> nameSearch;
    std::function<int(const char* file)> writeWordFile;
    std::function<int(bool deleteSources)> scrambler;
    std::function<int()> cleanup;
    // "ds": loads and runs "scripts\\console.script" in the debug console's context.
    std::function<void()> startDedicatedConsole;
    // "nosound": sets the sound manager's no-sound flag.
    std::function<void()> disableSound;
};
// The program's own actions (the real tools).
CommandLineActions DefaultCommandLineActions();
void SetCommandLineActions(const CommandLineActions& actions);

// Walks the arguments (one option a token, without the program's name) in order; a word the table
// does not know gets a "[W] unknown option" line on stderr. Returns 1 when a tool mode ran and the
// program must end, else 0.
int ParseCommandLine(const std::vector<std::string>& arguments);

// What "--help" prints: the options and the tool modes.
const char* CommandLineHelp();

// The command line as crash texts show it: the program path in quotes, then the arguments joined
// by blanks.
std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& arguments);
