// Script functions that stage what the player sees: screen fades, the cut-scene bars, the GUI
// taking the screen or the mouse, the player's control of units, the mini-map and screenshots. On
// the host of a network game fades and bars are recorded, so every client's screen does the same.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScreenFunctions.h"

#include "services/NetMsgTypes.h"
#include "services/ShellState.h"
#include "gfx/Screenshot.h"
#include "kmgen_lib/SysHelpers.h"
#include "platform/Paths.h"
#include "services/ColorFade.h"
#include "services/FrameHooks.h"
#include "services/Log.h"
#include "services/ScreenState.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// These values travel in the command field of the network message, so renumbering them would
// change what a client makes of a host's message.
enum ScreenCommand : int16_t { SCREEN_BLACK = 0, SCREEN_FADEIN = 1, SCREEN_FADEOUT = 2, SCREEN_FADETO = 3 };

// Queues a screen command for the clients. Outside a host it returns at once, so the callers can
// call it without a check and apply the change to their own screen themselves.
void RecordScreenCommand(int16_t command, uint32_t colour, int32_t time)
{
    ShellNetServices& net = GetShellNet();
    if (!net.isHost())
        return;
    NetMsg<NETMSG_SCREENCMD>{.command = command, .colour = colour, .ticks = time}.write(net.queued());
}

void RecordCinescope(int32_t value)
{
    ShellNetServices& net = GetShellNet();
    if (!net.isHost())
        return;
    // The message carries only 16 bits, so the value is narrowed here; the 0, 1, 2 and 100-based
    // values the scripts use fit easily.
    NetMsg<NETMSG_SETCINESCOPE>{.value = static_cast<int16_t>(value)}.write(net.queued());
}

// From the colour shown now to the target over the period.
void FadeScreenTo(uint32_t target, int32_t period)
{
    // The current colour has to be taken before target and timer are replaced. A fade that starts
    // halfway through another then goes on from the blended colour instead of jumping.
    g_screenFade.lStartColor = g_screenFade.getColor();
    g_screenFade.lTargetColor = target;
    g_screenFade.timer.init(period, false);
}

int32_t Done()
{
    return 1;
}

int32_t Ignored()
{
    return 0;
}

int32_t ScreenBlack()
{
    RecordScreenCommand(SCREEN_BLACK, 0, 0);
    // Start and target get the same colour, so there is nothing left to blend and a fade under way
    // is cut off.
    g_screenFade.lTargetColor = CColorFade::kOpaqueBlack;
    g_screenFade.lStartColor = CColorFade::kOpaqueBlack;
    g_screenFade.timer.reset();
    return 1;
}

// Fades from whatever is shown to colour 0 over a period of 2000. That period is set only here;
// the recorded command has 0 for both colour and time.
int32_t ScreenFadeIn()
{
    RecordScreenCommand(SCREEN_FADEIN, 0, 0);
    FadeScreenTo(0, 2000);
    return 1;
}

int32_t ScreenFadeOut()
{
    RecordScreenCommand(SCREEN_FADEOUT, 0, 0);
    FadeScreenTo(CColorFade::kOpaqueBlack, 2000);
    return 1;
}

// Compares the colour shown with the target, not the timer. A fade towards the colour already on
// screen therefore counts as finished at once, and scripts can poll this until it gives 0.
int32_t ScreenFading()
{
    return g_screenFade.getColor() != g_screenFade.lTargetColor ? 1 : 0;
}

int32_t ScreenFadeTo(int32_t colour, int32_t time)
{
    // Scripts have only signed integers, so the colour is reinterpreted bit for bit: -16777216
    // becomes 0xFF000000.
    RecordScreenCommand(SCREEN_FADETO, static_cast<uint32_t>(colour), time);
    g_screenFade.setTarget(static_cast<uint32_t>(colour), time);
    return 1;
}

int32_t SetCinescope(int32_t value)
{
    // Any value other than 0 moves the bars in, so 1 and 2 act alike here; the unreduced value
    // goes to the clients.
    g_cinescope.sDirection = value != 0 ? 1 : -1;
    RecordCinescope(value);
    return 0;
}

// Sets only the instant flag and leaves the direction alone. On a host an argument of 1 is
// recorded as 101 and 0 as 100.
int32_t SetInstantCinescope(int32_t value)
{
    g_cinescope.bInstant = value != 0 ? 1 : 0;
    // Clients tell the instant form by the added 100.
    RecordCinescope(value + 100);
    return 0;
}

int32_t ForceGui(int32_t enable)
{
    g_bForceGUI = enable != 0 ? 1 : 0;
    return 0;
}

int32_t ForceGuiMouse(int32_t enable)
{
    g_bGuiMouseOnly = enable != 0 ? 1 : 0;
    return 0;
}

int32_t EnableUserInteraction(int32_t enable)
{
    CallStep(GetFrameHooks().units.enableUserInteraction, enable != 0);
    return 0;
}

int32_t SetMiniMap(int32_t visible)
{
    g_lMiniMapShown = visible;
    // Clearing the flag marks the cached transform as out of date whenever the visibility is set,
    // even to the same value.
    g_bMiniMapTransformCached = 0;
    return 0;
}

// Gives 0 only when the picture was written, and -1 for a refused name, a failed capture or a
// failed write. Without a quality argument 100 is used.
int32_t ScreenShot(const char* name, std::optional<int32_t> quality)
{
    // A null or empty name never reaches the path lookup; it ends in the same refusal as a path
    // that leads out of the game folder.
    const std::optional<std::string> target =
        name && *name ? platform::ResolvePath(name, "", platform::PathScope::Confined) : std::nullopt;
    if (!target) {
        log_printf("[E] game::screenShot: '%s' is not a file inside the game's folder\n", name ? name : "");
        return -1;
    }
    std::vector<uint8_t> rgb;
    int32_t width = 0, height = 0;
    int32_t result = -1;
    if (!CaptureScreen(rgb, width, height))
        log_printf("[E] game::screenShot: there is no screen to capture, '%s' not written\n", name);
    else if (WriteJpegScreenshot(target->c_str(), quality.value_or(100), rgb.data(), width, height))
        result = 0;
    km::ClipboardSetText(km::GetFullPath(target->c_str()));
    return result;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_ssc_fadeoutall, Done, "(ms)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_screenBlack, ScreenBlack, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_screenFadein, ScreenFadeIn, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_screenFadeout, ScreenFadeOut, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_screenFading, ScreenFading, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_screenFadeTo, ScreenFadeTo, "(lColor,lTix)", "*,*")
GAME_SCRIPT_FUNCTION(gsf_game_setCinescope, SetCinescope, "(bActive(1 = normal, 2 = normal with mouse visible))",
                     "value")
GAME_SCRIPT_FUNCTION(gsf_game_setInstantCinescope, SetInstantCinescope, "(bActive)", "value")
GAME_SCRIPT_FUNCTION(gsf_game_forceGUI, ForceGui, "(bEnable)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_forceGUIMouse, ForceGuiMouse,
                     "(bEnable)\t\t\t// enabled = draw standard cursor only => only react to gui stuff ", "*")
GAME_SCRIPT_FUNCTION(gsf_cui_enable, EnableUserInteraction, "(bEnable)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_setMiniMap, SetMiniMap, "(bVisible)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_saveMiniMap, Ignored, "(strFile)", "string")
GAME_SCRIPT_FUNCTION(gsf_game_screenShot, ScreenShot, "(strFile[,sQuality(1-100)])", "string", "string,*")
