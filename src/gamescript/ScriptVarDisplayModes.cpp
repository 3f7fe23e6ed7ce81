// "displaymodes": the first adapter's formats, modes and refresh rates, and the posted restart of
// the graphics engine in a chosen mode.
#include "gamescript/ScriptVarDisplayModes.h"

#include "services/ShellState.h"
#include "gamescript/GameScriptBinding.h"
#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "gui/GuiElement.h"
#include "gui/GuiManager.h"
#include "kmgen_lib/csb.h"
#include "services/EventDispatcher.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptValue.h"

namespace {

// Answers script questions about the display modes of adapter 0 and turns a chosen mode into a
// posted restart command for the graphics engine. Reads go through List(), which prefers a hook to
// the global list, and the receiver fails the script line when there is no list at all. Format,
// mode and rate ids are cut to 16 bits before use, while widths and heights from a script are
// passed on whole.
constexpr int kFirstAdapter = 0;

DisplayModesScriptHooks s_hooks;

const CDisplayModeList* List()
{
    // Asked anew on each call, so a changed hook takes effect at once. A hook that returns null is
    // not replaced by the global list.
    return s_hooks.list ? s_hooks.list() : g_pDisplayModes;
}

void ReloadGuiImages(int32_t width, int32_t height)
{
    // A hook replaces the normal reload completely. With neither a hook nor a current GUI manager,
    // nothing is reloaded.
    if (s_hooks.reloadGuiImages)
        s_hooks.reloadGuiImages(width, height);
    else if (km::g_gui.pCurrentManager)
        km::reloadResolutionDependentImages(km::g_gui.pCurrentManager, width, height);
}

// Ids are 16-bit numbers.
int Id(int32_t value)
{
    // Keeps the low 16 bits as a signed number: 65535 becomes -1, and 65536 becomes 0 and so names
    // the first entry.
    return static_cast<int16_t>(value);
}

void SetVariable(CScriptValue* target, int32_t value)
{
    if (target)
        target->setValue(value);
}

} // namespace

DisplayModesScriptHooks& GetDisplayModesScriptHooks()
{
    return s_hooks;
}

bool CScriptVarDisplayModes::registerMembers(CScriptClassInfo* info)
{
    // The order of the names sets the member numbers that getMemberValue tests: 0 for adapters, 1
    // for formats.
    GameScriptDefineMembers(info, {"adapters", "formats"});
    return true;
}

int32_t CScriptVarDisplayModes::getMemberValue(int32_t member) const
{
    const CDisplayModeList* list = List();
    // A list that exists but is not yet built reads as 0 here, without failing the script.
    if (!list || !list->built)
        return 0;
    if (member == 0)
        return static_cast<int32_t>(list->adapters.size());
    if (member == 1)
        return displayModes_getFormatCount(list, kFirstAdapter);
    return 0;
}

// Every member function needs the list; a run without one fails its line.
template <> struct GameScriptReceiver<CDisplayModeList>
{
    static const CDisplayModeList* find(const GameScriptCall& call)
    {
        const CDisplayModeList* list = List();
        if (!list)
            call.fail("%s: there is no display-mode list", call.name());
        return list;
    }
};

namespace {

// The script passes an adapter id, but there is no parameter for it here: the first adapter is
// asked whatever the number.
int32_t FormatCount(const CDisplayModeList& list)
{
    return displayModes_getFormatCount(&list, kFirstAdapter);
}

GameScriptResult FormatDesc(const GameScriptCall& call, const CDisplayModeList&, int32_t formatId)
{
    // The names are fixed for ids 0 and 1, whatever the list holds, and agree with the 16 and 32
    // that ApplyNewVideoSettings sends.
    const int format = Id(formatId);
    if (format == 0)
        return GameScriptText{"High color (16 bits)"};
    if (format == 1)
        return GameScriptText{"True color (32 bits)"};
    return call.fail("%s: there is no format %d", call.name(), format);
}

int32_t VideoModeCount(const CDisplayModeList& list, int32_t format)
{
    return displayModes_getVideoModeCount(&list, kFirstAdapter, Id(format));
}

GameScriptText VideoModeDesc(const CDisplayModeList& list, int32_t format, int32_t mode)
{
    const char* name = nullptr;
    // Cleared after a failed lookup, so nothing the call may have written to it is returned.
    if (!displayModes_getVideoMode(&list, kFirstAdapter, Id(format), Id(mode), nullptr, nullptr, nullptr, &name))
        name = nullptr;
    return {name};
}

int32_t VideoMode(const CDisplayModeList& list, int32_t format, int32_t mode, CScriptValue* width,
                  CScriptValue* height, CScriptValue* rate)
{
    // Locals take the result first, so a failed lookup leaves the script's three variables as they
    // were.
    int16_t w = 0, h = 0, r = 0;
    if (!displayModes_getVideoMode(&list, kFirstAdapter, Id(format), Id(mode), &w, &h, &r))
        return 0;
    SetVariable(width, w);
    SetVariable(height, h);
    SetVariable(rate, r);
    return 1;
}

int32_t VideoModeFreqCount(const CDisplayModeList& list, int32_t format, int32_t mode)
{
    return displayModes_getVideoModeFreqCount(&list, kFirstAdapter, Id(format), Id(mode));
}

int32_t VideoModeFreq(const CDisplayModeList& list, int32_t format, int32_t mode, int32_t rate)
{
    return displayModes_getVideoModeFreq(&list, kFirstAdapter, Id(format), Id(mode), Id(rate));
}

int32_t IsVideoModeValid(const CDisplayModeList& list, int32_t width, int32_t height, int32_t rate)
{
    return displayModes_isVideoModeValid(&list, kFirstAdapter, width, height, rate) ? 1 : 0;
}

int32_t VideoModeIndices(const CDisplayModeList& list, int32_t format, int32_t width, int32_t height, int32_t rate,
                         CScriptValue* modeId, CScriptValue* rateId)
{
    int mode = 0, rateIndex = 0;
    // The reverse of VideoMode: from a size and rate back to indices. The script's two variables
    // change only when the lookup succeeds.
    if (!displayModes_getVideoModeIndices(&list, kFirstAdapter, Id(format), width, height, rate, &mode, &rateIndex))
        return 0;
    SetVariable(modeId, mode);
    SetVariable(rateId, rateIndex);
    return 1;
}

int32_t ApplyNewVideoSettings(const CDisplayModeList& list, int32_t formatId, int32_t modeId, int32_t rateId,
                              int32_t vsync, int32_t skipFrames, int32_t send)
{
    const int format = Id(formatId), mode = Id(modeId);
    int16_t width = 0, height = 0;
    // Nothing is built, posted or reloaded for a mode that the list does not have.
    if (!displayModes_getVideoMode(&list, kFirstAdapter, format, mode, &width, &height))
        return 0;
    const int16_t rate = displayModes_getVideoModeFreq(&list, kFirstAdapter, format, mode, Id(rateId));
    // The running engine's state decides this, so a script cannot switch between window and full
    // screen with this call.
    const bool windowed = (CGfxEngine::s_ulSharedFlags & CGfxEngine::SF_WINDOWED) != 0;
    // The nine fields carry no names, so whoever reads the command must take them in exactly this
    // order.
    km::_datastream command(kVideoSettingsCommandBytes);
    command.writeLong(GCC_GFXENGINE_INIT);
    // The window travels as 0: the command always restarts the graphics on the shell's main window,
    // and a 64-bit handle has no place in the 32-bit field.
    command.writeLong(0);
    // The field has the opposite sense of the flag: 1 means full screen.
    command.writeLong(windowed ? 0 : 1);
    command.writeLong(width).writeLong(height);
    // Any nonzero number travels as 1, so 3 and 1 ask for the same thing.
    command.writeLong(skipFrames != 0 ? 1 : 0);
    command.writeLong(rate);
    command.writeLong(vsync != 0 ? 1 : 0);
    command.writeLong(format != 0 ? 32 : 16);
    // With send at 0 the finished command is dropped, yet the images are still reloaded for the
    // mode's size and the result is still 1.
    if (send != 0)
        GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    ReloadGuiImages(width, height);
    return 1;
}

} // namespace

// The int& entries in a pattern line up with the CScriptValue pointers of the function, which
// receive its results. A changed parameter list needs its pattern changed as well.
GAME_SCRIPT_FUNCTION(displaymodes_getFormatCount, FormatCount, "(adapterId)", "*")
GAME_SCRIPT_FUNCTION(displaymodes_getFormatDesc, FormatDesc, "(formatId)", "*")
GAME_SCRIPT_FUNCTION(displaymodes_getVideoModeCount, VideoModeCount, "(formatId)", "*")
GAME_SCRIPT_FUNCTION(displaymodes_getVideoModeDesc, VideoModeDesc, "(formatId,modeId)", "*,*")
GAME_SCRIPT_FUNCTION(displaymodes_getVideoMode, VideoMode, "(width,height,freqId)", "*,*,int&,int&,int&")
GAME_SCRIPT_FUNCTION(displaymodes_getVideoModeFreqCount, VideoModeFreqCount, "(formatId,modeId)", "*,*")
GAME_SCRIPT_FUNCTION(displaymodes_getVideoModeFreq, VideoModeFreq, "(formatId,modeId,freqId)", "*,*,*")
GAME_SCRIPT_FUNCTION(displaymodes_isVideoModeValid, IsVideoModeValid, "(width,height,freqId)", "*,*,*")
GAME_SCRIPT_FUNCTION(displaymodes_getVideoModeIndices, VideoModeIndices, "(formatId,modeId,freqId)",
                     "*,*,*,*,int&,int&")
GAME_SCRIPT_FUNCTION(displaymodes_applyNewVideoSettings, ApplyNewVideoSettings,
                     "(formatId,modeId,freqId,enableVSync,skipFrameCount,bSendToGfxEngine)", "*,*,*,*,*,*")
