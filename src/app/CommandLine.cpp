// Option table of the command line and its dispatch to the tool modes.
#include "app/CommandLine.h"

#include "app/ScriptScrambler.h"
#include "app/ToolModes.h"
#include "media/GameSoundManager.h"
#include "services/Log.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Turns the argument list into settings and, for a tool option, into a call of that tool.
// ParseCommandLine hands a token to MatchOption, which finds its table row and cuts off the value,
// and Apply then acts on the row. Apply writes to the shared GetCommandLine() settings and the log
// mode globals, or calls through this replaceable set of actions. Its Outcome decides whether the
// walk goes on, so the order of the arguments matters. SetCommandLineActions has to run before
// parsing to have an effect on it.
CommandLineActions s_actions = DefaultCommandLineActions();

// Longer session names are cut to this many characters without a message.
constexpr size_t kMaxSessionName = 255;

// Several options may share one action ("fms" and "cmd"), and Apply tells related ones apart by
// comparing the value again. A new entry needs a table row and a case in Apply.
enum class Act {
    StartScript,
    Replay,
    NameSearch,
    CompileWithConsole,
    CompileDirect,
    WordFile,
    Dedicated,
    ForcedScript,
    ForcedScriptVariant,
    SessionAddress,
    Scramble,
    ScrambleDelete,
    Cleanup,
    ConsoleOutput,
    DedicatedNoName,
    ReferenceDevice,
    GameLogConsole,
    GameLogFile,
    GameLogThrough,
    NetLogConsole,
    NetLogFile,
    NetLogThrough,
    NoSound,
};

// One table row. With hasValue set the token must have the form name:value, otherwise it must
// equal the name exactly.
struct Option
{
    const char* name;
    bool hasValue;
    Act act;
};

// In the order they are tested.
constexpr Option kOptions[] = {
    {"rf", true, Act::StartScript},
    {"rs", true, Act::Replay},
    {"ss", true, Act::NameSearch},
    {"sc", true, Act::CompileWithConsole},
    {"sn", true, Act::CompileDirect},
    {"ue", true, Act::WordFile},
    {"ds", true, Act::Dedicated},
    {"fms", true, Act::ForcedScript},
    {"cmd", true, Act::ForcedScript},
    {"fmsn", true, Act::ForcedScriptVariant},
    {"xfjs", true, Act::SessionAddress},
    {"cy", false, Act::Scramble},
    {"cyd", false, Act::ScrambleDelete},
    {"cleanup", false, Act::Cleanup},
    {"oc", false, Act::ConsoleOutput},
    {"ls", false, Act::DedicatedNoName},
    {"nph", false, Act::ReferenceDevice},
    {"lc", false, Act::GameLogConsole},
    {"lf", false, Act::GameLogFile},
    {"lfi", false, Act::GameLogThrough},
    {"lnc", false, Act::NetLogConsole},
    {"lnf", false, Act::NetLogFile},
    {"lnfi", false, Act::NetLogThrough},
    {"nosound", false, Act::NoSound},
};

// The option a token names, with its value; null for anything the table does not hold.
const Option* MatchOption(std::string_view body, std::string& value)
{
    // The first colon separates name and value, so later colons stay in the value:
    // "xfjs:host:2300" splits at 4 and yields "host:2300".
    const size_t colon = body.find(':');
    for (const Option& option : kOptions) {
        const std::string_view name = option.name;
        if (!option.hasValue) {
            // The whole body is compared, so "cyd" is not taken for "cy", and a switch followed by
            // a colon does not match.
            if (body == name)
                return &option;
            continue;
        }
        // Only short names take values, and the colon follows the name directly.
        if (colon != std::string_view::npos && colon >= 2 && colon <= 4 && body.substr(0, colon) == name) {
            // An empty value is accepted: "ds:" matches with "", while "ds" without the colon
            // matches nothing. A value option with a name shorter than 2 or longer than 4
            // characters would need the bounds above widened.
            value.assign(body.substr(colon + 1));
            return &option;
        }
    }
    return nullptr;
}

// What ParseCommandLine does after an option: take the next token, return 0, or return 1.
enum class Outcome {
    Continue,
    Stop,     // the rest of the command line is ignored
    ToolDone, // a tool mode ran: the program ends
};

// Carries out one matched option. Empty actions are skipped, yet a tool option still yields
// ToolDone, so the game does not start after it. The value is empty for options without one.
Outcome Apply(const Option& option, const std::string& value)
{
    CommandLineSettings& s = GetCommandLine();
    switch (option.act) {
    case Act::StartScript:
        // Options behind this one are not applied: "-nosound -rf:a.script" turns the sound off,
        // "-rf:a.script -nosound" does not.
        s.strStartScript = value;
        return Outcome::Stop;
    case Act::Replay:
        s.strReplayFile = value;
        return Outcome::Stop;
    case Act::NameSearch:
        // The tool's own return value is dropped; the outcome below is what ends the program.
        if (s_actions.nameSearch)
            s_actions.nameSearch(value.c_str());
        return Outcome::ToolDone;
    case Act::CompileWithConsole:
    case Act::CompileDirect: {
        // Both compile options share this call and differ in the flag, which is true for "sc" and
        // false for "sn".
        if (s_actions.compileCheck)
            s_actions.compileCheck(value.c_str(), option.act == Act::CompileWithConsole);
        return Outcome::ToolDone;
    }
    case Act::WordFile:
        if (s_actions.writeWordFile)
            s_actions.writeWordFile(value.c_str());
        return Outcome::ToolDone;
    case Act::Dedicated:
        // The dedicated flag and the session name are stored before the console script is started,
        // so they are already set while it runs.
        s.lDedicated = 1;
        s.strDedicatedSession = value.substr(0, kMaxSessionName);
        if (s_actions.startDedicatedConsole)
            s_actions.startDedicatedConsole();
        return Outcome::Continue;
    case Act::ForcedScript:
    case Act::ForcedScriptVariant:
        // A later forced script replaces an earlier one, since there is a single setting for it.
        s.strForcedGameScript = value;
        if (option.act == Act::ForcedScriptVariant)
            s.bForcedGameScriptVariant = true;
        return Outcome::Continue;
    case Act::SessionAddress: {
        // The value is split at its own first colon: "host:2300" gives host "host" and port
        // "2300". Without a colon both settings keep what they had, and the port stays text that
        // is not checked here.
        const size_t colon = value.find(':');
        if (colon != std::string::npos) {
            s.strSessionHost = value.substr(0, colon);
            s.strSessionPort = value.substr(colon + 1);
        }
        return Outcome::Continue;
    }
    case Act::Scramble:
    case Act::ScrambleDelete: {
        if (s_actions.scrambler)
            s_actions.scrambler(option.act == Act::ScrambleDelete);
        return Outcome::ToolDone;
    }
    case Act::Cleanup:
        if (s_actions.cleanup)
            s_actions.cleanup();
        return Outcome::ToolDone;
    case Act::ConsoleOutput:
        s.bConsoleOutput = true;
        return Outcome::Continue;
    case Act::DedicatedNoName:
        // Switches to dedicated mode as "ds" does, but leaves the session name alone and starts no
        // console script.
        s.lDedicated = 1;
        return Outcome::Continue;
    case Act::ReferenceDevice:
        s.bReferenceDevice = true;
        return Outcome::Continue;
    case Act::GameLogConsole:
        // The game log has one mode, so of several such options the last one wins. The network log
        // below has its own variable and is set independently.
        g_sLogMode = LOG_MODE_CONSOLE;
        return Outcome::Continue;
    case Act::GameLogFile:
        g_sLogMode = LOG_MODE_FILE;
        return Outcome::Continue;
    case Act::GameLogThrough:
        g_sLogMode = LOG_MODE_FILE_THROUGH;
        return Outcome::Continue;
    case Act::NetLogConsole:
        g_sNetLogMode = LOG_MODE_CONSOLE;
        return Outcome::Continue;
    case Act::NetLogFile:
        g_sNetLogMode = LOG_MODE_FILE;
        return Outcome::Continue;
    case Act::NetLogThrough:
        g_sNetLogMode = LOG_MODE_FILE_THROUGH;
        return Outcome::Continue;
    case Act::NoSound:
        if (s_actions.disableSound)
            s_actions.disableSound();
        return Outcome::Continue;
    }
    return Outcome::Continue;
}

} // namespace

// Builds the set out of lambdas that call nothing until their option is applied. That matters
// because s_actions is filled during static initialisation, before the program's services have
// been prepared.
CommandLineActions DefaultCommandLineActions()
{
    CommandLineActions actions;
    actions.compileCheck = [](const char* file, bool withConsoleScript) {
        return RunCompileCheck(file, withConsoleScript);
    };
    actions.nameSearch = [](const char* text) { return RunNameSearch(text); };
    // The writer's result is not used; the 1 is there to fit the signature shared by the tools.
    actions.writeWordFile = [](const char* file) {
        WriteSyntaxWordFile(file);
        return 1;
    };
    actions.scrambler = [](bool deleteSources) { return RunScramblerTool(deleteSources); };
    actions.cleanup = [] { return RunCleanup(); };
    actions.startDedicatedConsole = [] { StartDedicatedConsoleScript(); };
    // The flag is added with |= so that other flags of the sound manager survive.
    actions.disableSound = [] { GetGameSoundManager().m_lFlags |= CSoundManager::kFlagNoSound; };
    return actions;
}

// Replaces the whole set. A caller that wants to change one action starts from
// DefaultCommandLineActions() and overwrites that member, because members left empty do nothing.
void SetCommandLineActions(const CommandLineActions& actions)
{
    s_actions = actions;
}

// Goes through the list twice, first for "-li" and then for the table options in their given
// order.
int ParseCommandLine(const std::vector<std::string>& arguments)
{
    // "-li" is looked up ahead of the main walk because a tool runs as soon as its option is
    // reached. In "-sc:a.script -li" the compile would otherwise start before the listing was
    // switched on.
    for (const std::string& token : arguments)
        if (token == "-li")
            GetCommandLine().bListIncludes = true;
    // A token needs a dash and at least one more character to reach the table; a lone "-" or a
    // plain word counts as unknown.
    for (const std::string& token : arguments) {
        std::string value;
        const Option* option =
            token.size() >= 2 && token[0] == '-' ? MatchOption(std::string_view(token).substr(1), value) : nullptr;
        // A word the table does not know changes nothing, but a mistyped option should not pass
        // unnoticed.
        if (!option) {
            // "-li" has no table row, so it arrives here as unmatched although the first pass has
            // handled it.
            if (token != "-li")
                std::fprintf(stderr, "[W] unknown option '%s' (--help lists the options)\n", token.c_str());
            continue;
        }
        switch (Apply(*option, value)) {
        case Outcome::Continue:
            break;
        case Outcome::Stop:
            return 0;
        case Outcome::ToolDone:
            return 1;
        }
    }
    return 0;
}

// Returns a string literal, which the caller must not free. The text is kept by hand apart from
// kOptions, so a changed option has to be edited in both places.
const char* CommandLineHelp()
{
    return "usage: Tarvok [options]\n"
           "Starts the game in its own folder, which is the installation it plays. Options:\n"
           "  -ds:<name>      the dedicated server, hosting the session <name> (Ctrl+C ends it)\n"
           "  -lc -lf -lfi    the game log to the console, to \"TKLog.txt\", or to both\n"
           "  -lnc -lnf -lnfi the same for the network log (\"TKNetLog.txt\")\n"
           "  -nosound        no sound\n"
           "  -rf:<file>      a start script, run once the menu is up (ends the option list)\n"
           "  -rs:<file>      a replay to play (ends the option list)\n"
           "  -xfjs:<host>:<port>  the session address the scripts read\n"
           "  -fms:<file> -cmd:<file> -fmsn:<file>  a game script instead of the level's own\n"
           "Tool modes (they print to the terminal, open no window and end with exit code 1):\n"
           "  -sc:<file>      compile a script as the game does, after \"scripts/console.script\"\n"
           "  -sn:<file>      the same without the console script\n"
           "  -ss:<text>      list the script functions and class members matching the text\n"
           "  -ue:<file>      write the syntax word file for a text editor\n"
           "  -cy, -cyd       scrambled copies of the scripts (-cyd deletes the sources after asking)\n"
           "  -cleanup        delete development leftovers inside the program's folder\n"
           "  -oc             with -sc, -sn and -ss: wait for a key at the end\n"
           "  -li             with -sc and -sn: print every script file the compiler loads\n"
           "Without a display set KM_HEADLESS=1 to run without a window.\n";
}

// Arguments are joined as they are, without quotes: program "Tarvok" with "-lc" and "-nosound"
// gives "Tarvok" in quotes, then -lc -nosound. An argument holding blanks can't be told apart from
// two, so the result is for reading.
std::string JoinCommandLine(const std::string& program, const std::vector<std::string>& arguments)
{
    std::string line = "\"" + program + "\"";
    for (const std::string& argument : arguments)
        line += " " + argument;
    return line;
}
