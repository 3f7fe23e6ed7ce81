// Script functions that stage what the player sees: screen fades, the cut-scene bars, the GUI
// taking the screen or the mouse, the player's control of units, the mini-map and screenshots. On
// the host of a network game fades and bars are recorded, so every client's screen does the same.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScreenFunctions.h"

#include "app/ColorFade.h"
#include "app/FrameHooks.h"
#include "app/Log.h"
#include "app/MainLoop.h"
#include "app/ScreenState.h"
#include "app/Screenshot.h"
#include "app/ShellRoutines.h"
#include "app/ShellServices.h"
#include "kmgen_lib/SysHelpers.h"
#include "platform/Paths.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <optional>
#include <string>
#include <vector>

namespace {

enum ScreenCommand : int16_t { SCREEN_BLACK = 0, SCREEN_FADEIN = 1, SCREEN_FADEOUT = 2, SCREEN_FADETO = 3 };

void RecordScreenCommand(int16_t command, uint32_t colour, int32_t time)
{
    ShellNetServices& net = GetShellNet();
    if (!net.isHost())
        return;
    net.writeShort(NETMSG_SCREENCMD);
    net.writeShort(command);
    net.writeLong(static_cast<int32_t>(colour));
    net.writeLong(time);
}

void RecordCinescope(int32_t value)
{
    ShellNetServices& net = GetShellNet();
    if (!net.isHost())
        return;
    net.writeShort(NETMSG_SETCINESCOPE);
    net.writeShort(static_cast<int16_t>(value));
}

// From the colour shown now to the target over the period.
void FadeScreenTo(uint32_t target, int32_t period)
{
    g_screenFade.lStartColor = g_screenFade.getColor();
    g_screenFade.lTargetColor = target;
    g_screenFade.timer.init(period, false);
}

bool NoArgs(int16_t kind, CScriptContext* context, CScriptLine* line, bool& answer)
{
    return GameScriptPrelude(kind, context, line, "()", {""}, answer);
}

// A function of one argument of any kind whose run sets a flag or value and answers 0.
template <class Apply>
bool SetFromArgument(CScriptContext* context, CScriptLine* line, int16_t kind, const char* usage, Apply apply)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, usage, {"*"}, answer))
        return answer;
    apply(ScriptArgLong(line, 0));
    line->setResultLong(0);
    return true;
}

} // namespace

#define GAME_SCRIPT_CALLBACK(name)                                                                           \
    bool name(CScriptValue* /*object*/, CScriptContext* context, CScriptLine* line, int16_t kind)

GAME_SCRIPT_CALLBACK(gsf_ssc_fadeoutall)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(ms)", {"*"}, answer))
        return answer;
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_screenBlack)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    RecordScreenCommand(SCREEN_BLACK, 0, 0);
    g_screenFade.lTargetColor = CColorFade::kOpaqueBlack;
    g_screenFade.lStartColor = CColorFade::kOpaqueBlack;
    g_screenFade.timer.reset();
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_screenFadein)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    RecordScreenCommand(SCREEN_FADEIN, 0, 0);
    FadeScreenTo(0, 2000);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_screenFadeout)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    RecordScreenCommand(SCREEN_FADEOUT, 0, 0);
    FadeScreenTo(CColorFade::kOpaqueBlack, 2000);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_screenFading)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    line->setResultLong(g_screenFade.getColor() != g_screenFade.lTargetColor ? 1 : 0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_screenFadeTo)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(lColor,lTix)", {"*,*"}, answer))
        return answer;
    const uint32_t colour = static_cast<uint32_t>(ScriptArgLong(line, 0));
    const int32_t time = ScriptArgLong(line, 1);
    RecordScreenCommand(SCREEN_FADETO, colour, time);
    g_screenFade.setTarget(colour, time);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_setCinescope)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(bActive(1 = normal, 2 = normal with mouse visible))", {"value"},
                           answer))
        return answer;
    const int32_t value = ScriptArgLong(line, 0);
    g_cinescope.sDirection = value != 0 ? 1 : -1;
    RecordCinescope(value);
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_setInstantCinescope)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(bActive)", {"value"}, answer))
        return answer;
    const int32_t value = ScriptArgLong(line, 0);
    g_cinescope.bInstant = value != 0 ? 1 : 0;
    // Clients tell the instant form by the added 100.
    RecordCinescope(value + 100);
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_forceGUI)
{
    return SetFromArgument(context, line, kind, "(bEnable)", [](int32_t v) { g_bForceGUI = v != 0 ? 1 : 0; });
}

GAME_SCRIPT_CALLBACK(gsf_game_forceGUIMouse)
{
    return SetFromArgument(context, line, kind,
                           "(bEnable)\t\t\t// enabled = draw standard cursor only => only react to gui stuff ",
                           [](int32_t v) { g_bGuiMouseOnly = v != 0 ? 1 : 0; });
}

GAME_SCRIPT_CALLBACK(gsf_cui_enable)
{
    return SetFromArgument(context, line, kind, "(bEnable)",
                           [](int32_t v) { CallStep(GetFrameHooks().units.enableUserInteraction, v != 0); });
}

GAME_SCRIPT_CALLBACK(gsf_game_setMiniMap)
{
    return SetFromArgument(context, line, kind, "(bVisible)", [](int32_t v) {
        g_lMiniMapShown = v;
        g_bMiniMapTransformCached = 0;
    });
}

GAME_SCRIPT_CALLBACK(gsf_game_saveMiniMap)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strFile)", {"string"}, answer))
        return answer;
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_screenShot)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strFile[,sQuality(1-100)])", {"string", "string,*"}, answer))
        return answer;
    const char* name = ScriptArgText(line, 0);
    const int32_t quality = line->getParamCount() > 1 ? ScriptArgLong(line, 1) : 100;
    line->setResultLong(-1);
    const std::optional<std::string> target =
        name && *name ? platform::ResolvePath(name, "", platform::PathScope::Confined) : std::nullopt;
    if (!target) {
        log_printf("[E] game::screenShot: '%s' is not a file inside the game's folder\n", name ? name : "");
        return true;
    }
    std::vector<uint8_t> rgb;
    int32_t width = 0, height = 0;
    if (!CaptureScreen(rgb, width, height))
        log_printf("[E] game::screenShot: there is no screen to capture, '%s' not written\n", name);
    else if (WriteJpegScreenshot(target->c_str(), quality, rgb.data(), width, height))
        line->setResultLong(0);
    km::ClipboardSetText(km::GetFullPath(target->c_str()));
    return true;
}
