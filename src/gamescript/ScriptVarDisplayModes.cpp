// "displaymodes": the first adapter's formats, modes and refresh rates, and the posted restart of
// the graphics engine in a chosen mode.
#include "gamescript/ScriptVarDisplayModes.h"

#include "app/AppMain.h"
#include "app/EventDispatcher.h"
#include "app/GameControl.h"
#include "gamescript/GameScriptBinding.h"
#include "gfx/DisplayModeList.h"
#include "gfx/GfxEngine.h"
#include "gui/GuiElement.h"
#include "gui/GuiManager.h"
#include "kmgen_lib/csb.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptValue.h"

namespace {

constexpr int kFirstAdapter = 0;

DisplayModesScriptHooks s_hooks;

const CDisplayModeList* List()
{
    return s_hooks.list ? s_hooks.list() : g_pDisplayModes;
}

void ReloadGuiImages(int32_t width, int32_t height)
{
    if (s_hooks.reloadGuiImages)
        s_hooks.reloadGuiImages(width, height);
    else if (km::g_gui.pCurrentManager)
        km::reloadResolutionDependentImages(km::g_gui.pCurrentManager, width, height);
}

// Every member function needs the list; a run without one fails its line.
const CDisplayModeList* NeedList(CScriptContext* context, CScriptLine* line)
{
    const CDisplayModeList* list = List();
    if (!list)
        line->set("%s: there is no display-mode list", GameScriptCallName(context, line));
    return list;
}

// Ids are 16-bit numbers.
int Id(CScriptLine* line, int32_t index)
{
    return static_cast<int16_t>(ScriptArgLong(line, index));
}

void SetVariable(CScriptLine* line, int32_t index, int32_t value)
{
    if (CScriptValue* target = ScriptArgVariable(line, index))
        target->setValue(value);
}

} // namespace

DisplayModesScriptHooks& GetDisplayModesScriptHooks()
{
    return s_hooks;
}

bool CScriptVarDisplayModes::registerMembers(CScriptClassInfo* info)
{
    GameScriptDefineMembers(info, {"adapters", "formats"});
    return true;
}

int32_t CScriptVarDisplayModes::getMemberValue(int32_t member) const
{
    const CDisplayModeList* list = List();
    if (!list || !list->built)
        return 0;
    if (member == 0)
        return static_cast<int32_t>(list->adapters.size());
    if (member == 1)
        return displayModes_getFormatCount(list, kFirstAdapter);
    return 0;
}

#define MEMBER_CALLBACK(name)                                                                                \
    bool name(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)

MEMBER_CALLBACK(displaymodes_getFormatCount)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(adapterId)", {"*"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    line->setResultLong(displayModes_getFormatCount(list, kFirstAdapter));
    return true;
}

MEMBER_CALLBACK(displaymodes_getFormatDesc)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(formatId)", {"*"}, answer))
        return answer;
    if (!NeedList(context, line))
        return false;
    const int format = Id(line, 0);
    if (format == 0) {
        ScriptSetResultText(line, "High color (16 bits)");
    } else if (format == 1) {
        ScriptSetResultText(line, "True color (32 bits)");
    } else {
        line->set("%s: there is no format %d", GameScriptCallName(context, line), format);
        return false;
    }
    return true;
}

MEMBER_CALLBACK(displaymodes_getVideoModeCount)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(formatId)", {"*"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    line->setResultLong(displayModes_getVideoModeCount(list, kFirstAdapter, Id(line, 0)));
    return true;
}

MEMBER_CALLBACK(displaymodes_getVideoModeDesc)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(formatId,modeId)", {"*,*"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    const char* name = nullptr;
    if (!displayModes_getVideoMode(list, kFirstAdapter, Id(line, 0), Id(line, 1), nullptr, nullptr, nullptr,
                                   &name))
        name = nullptr;
    ScriptSetResultText(line, name);
    return true;
}

MEMBER_CALLBACK(displaymodes_getVideoMode)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(width,height,freqId)", {"*,*,int&,int&,int&"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    int16_t width = 0, height = 0, rate = 0;
    if (!displayModes_getVideoMode(list, kFirstAdapter, Id(line, 0), Id(line, 1), &width, &height, &rate)) {
        line->setResultLong(0);
        return true;
    }
    SetVariable(line, 2, width);
    SetVariable(line, 3, height);
    SetVariable(line, 4, rate);
    line->setResultLong(1);
    return true;
}

MEMBER_CALLBACK(displaymodes_getVideoModeFreqCount)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(formatId,modeId)", {"*,*"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    line->setResultLong(displayModes_getVideoModeFreqCount(list, kFirstAdapter, Id(line, 0), Id(line, 1)));
    return true;
}

MEMBER_CALLBACK(displaymodes_getVideoModeFreq)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(formatId,modeId,freqId)", {"*,*,*"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    line->setResultLong(
        displayModes_getVideoModeFreq(list, kFirstAdapter, Id(line, 0), Id(line, 1), Id(line, 2)));
    return true;
}

MEMBER_CALLBACK(displaymodes_isVideoModeValid)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(width,height,freqId)", {"*,*,*"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    const bool valid = displayModes_isVideoModeValid(list, kFirstAdapter, ScriptArgLong(line, 0),
                                                     ScriptArgLong(line, 1), ScriptArgLong(line, 2));
    line->setResultLong(valid ? 1 : 0);
    return true;
}

MEMBER_CALLBACK(displaymodes_getVideoModeIndices)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(formatId,modeId,freqId)", {"*,*,*,*,int&,int&"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    int mode = 0, rate = 0;
    if (!displayModes_getVideoModeIndices(list, kFirstAdapter, Id(line, 0), ScriptArgLong(line, 1),
                                          ScriptArgLong(line, 2), ScriptArgLong(line, 3), &mode, &rate)) {
        line->setResultLong(0);
        return true;
    }
    SetVariable(line, 4, mode);
    SetVariable(line, 5, rate);
    line->setResultLong(1);
    return true;
}

MEMBER_CALLBACK(displaymodes_applyNewVideoSettings)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line,
                           "(formatId,modeId,freqId,enableVSync,skipFrameCount,bSendToGfxEngine)",
                           {"*,*,*,*,*,*"}, answer))
        return answer;
    const CDisplayModeList* list = NeedList(context, line);
    if (!list)
        return false;
    const int format = Id(line, 0), mode = Id(line, 1);
    int16_t width = 0, height = 0;
    if (!displayModes_getVideoMode(list, kFirstAdapter, format, mode, &width, &height)) {
        line->setResultLong(0);
        return true;
    }
    const int16_t rate = displayModes_getVideoModeFreq(list, kFirstAdapter, format, mode, Id(line, 2));
    const bool windowed = (CGfxEngine::s_ulSharedFlags & CGfxEngine::SF_WINDOWED) != 0;
    km::_datastream command(kVideoSettingsCommandBytes);
    command.writeLong(GCC_GFXENGINE_INIT);
    // The window travels as 0: the command always restarts the graphics on the shell's main window,
    // and a 64-bit handle has no place in the 32-bit field.
    command.writeLong(0);
    command.writeLong(windowed ? 0 : 1);
    command.writeLong(width).writeLong(height);
    command.writeLong(ScriptArgLong(line, 4) != 0 ? 1 : 0);
    command.writeLong(rate);
    command.writeLong(ScriptArgLong(line, 3) != 0 ? 1 : 0);
    command.writeLong(format != 0 ? 32 : 16);
    if (ScriptArgLong(line, 5) != 0)
        GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    ReloadGuiImages(width, height);
    line->setResultLong(1);
    return true;
}
