// Compiling and running a short script in a game context and collecting what it prints.
#pragma once
#include "gamescript/GameScriptContext.h"
#include "zaririvo_lib/ScriptServices.h"

#include <string>

namespace testsupport {

// What the script printed, then "[compile] ..." or "[run] ..." when it failed.
inline std::string RunGameSnippet(CGameScriptContext& context, const std::string& source)
{
    std::string output;
    SetScriptOutputSink([&output](const char* text) { output += text; });
    context.clearScript();
    context.addCodepart("snippet.script", source.c_str());
    if (!context.compile())
        output += std::string("[compile] ") + context.get();
    else if (context.execute(nullptr) != 0)
        output += std::string("[run] ") + context.get();
    SetScriptOutputSink({});
    return output;
}

} // namespace testsupport
