// Binding helpers of the game's script functions and the placeholders of unbuilt families.
#include "gamescript/GameScriptBinding.h"

#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Answers the calls of script functions that do not run a body: a usage request leaves its text in
// g_scriptUsageText, and a check tests the arguments against type lists or a function's own check.
// GameScriptBind hands such calls to GameScriptAnswer, while placeholders go to
// GamePlaceholderCall, whose run fails with the call's name and its family's text. These texts are
// indexed by GameFamily, so both must keep the same order; a text missing at the end would still
// compile and leave a null.
constexpr const char* kFamilyNames[FAM_COUNT] = {
    "resource loading functions",
    "screen and presentation functions",
    "game flow functions",
    "saved game functions",
    "multiplayer session functions",
    "player, message and chat functions",
    "settings, language and view functions",
    "keyboard shortcut and font functions",
    "world functions",
    "integer array record filter",
    "party functions",
    "weapon and unit-type functions",
    "placement and trigger functions",
    "mission and panel functions",
    "map and diamond functions",
    "map marker and editor functions",
    "sound functions",
    "camera, key and mouse functions",
    "data base query functions",
    "math, time and colour functions",
    "debug functions",
    "battle simulation",
    "saveable script variables",
    "object lists",
    "object sectors",
    "prices, needs and combat zones",
    "image overlays",
    "session info",
    "vectors and points",
    "cluster solver",
    "GUI element access",
    "display modes",
    "graphics engine functions",
    "script class object",
    "object arrays and command lists",
    "path and probe objects",
    "object member functions",
    "command-group functions",
    "debug console commands",
};

} // namespace

bool GameScriptPrelude(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                       std::initializer_list<const char*> typeLists, bool& answer)
{
    // Settled before ScriptMemberPrelude, so that a null usage also answers true.
    if (kind == SFC_USAGE) {
        g_scriptUsageText = usage;
        answer = true;
        return false;
    }
    return ScriptMemberPrelude(kind, context, line, usage, typeLists, answer);
}

bool GameScriptAnswer(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage,
                      std::span<const char* const> typeLists, GameScriptCheck check)
{
    switch (kind) {
    case SFC_USAGE:
        g_scriptUsageText = usage;
        return true;
    case SFC_CHECK:
        // A function's own check replaces the type lists entirely and is not called without a
        // line; that case fails.
        if (check)
            return line && check(context, line);
        return ScriptCheckTypeLists(context, line, typeLists);
    default:
        return false;
    }
}

GameScriptResult GameScriptCall::fail(const char* fmt, ...) const
{
    // The line keeps as much of the text as it keeps of any error text.
    char text[km::_errorText::kBufferSize];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign in it is not read as a format again.
    line->set("%s", text);
    return GameScriptResult::failed();
}

const char* GameScriptCallName(CScriptContext* context, CScriptLine* line)
{
    // lCode is looked up in the table of the line's own context; the passed context serves only
    // when the line has none.
    CScriptContext* owner = line && line->pContext ? line->pContext : context;
    const char* name = owner && line ? owner->functionTable.getName(line->lCode) : nullptr;
    return name ? name : "?";
}

const char* GameFamilyName(GameFamily family)
{
    // FAM_COUNT and values cast from outside the enum give "?" rather than an index past the
    // array.
    return family >= 0 && family < FAM_COUNT ? kFamilyNames[family] : "?";
}

bool GamePlaceholderCall(GameFamily family, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    switch (kind) {
    case SFC_CHECK:
        return true;
    case SFC_USAGE:
        // Clears the text an earlier usage request may have left, which would otherwise pass for
        // this function's.
        g_scriptUsageText = nullptr;
        return true;
    case SFC_EXECUTE:
        if (line)
            line->set("%s: not built yet (%s)", GameScriptCallName(context, line), GameFamilyName(family));
        return false;
    default:
        return false;
    }
}
