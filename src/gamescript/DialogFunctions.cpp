// Script functions over the six dialog windows: open, close, write and clear. The windows are
// local to one machine; nothing is sent to the other players.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"

#include "gfx/GfxEngine.h"
#include "gui/ScriptDialogs.h"

namespace {

// The width set here decides where text written before the next frame wraps; the frame sets the
// widths again before drawing.
int32_t Open(int32_t slot, int32_t)
{
    km::CScriptDialogs& dialogs = km::GetScriptDialogs();
    dialogs.open(slot);
    if (km::ScriptDialogWindow* w = dialogs.window(slot))
        w->width = slot < 4    ? dialogs.columnWidth()
                   : slot == 4 ? CGfxEngine::s_lScreenWidth - 100
                               : CGfxEngine::s_lScreenWidth - 200;
    return 0;
}

int32_t Close(int32_t slot)
{
    km::GetScriptDialogs().close(slot);
    return 0;
}

int32_t Write(int32_t slot, const char* text)
{
    km::GetScriptDialogs().write(text, slot);
    return 0;
}

int32_t Clear(int32_t slot)
{
    km::GetScriptDialogs().clear(slot);
    return 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_dialog_open, Open, "(sWindowId, sIconId)", "value,value")
GAME_SCRIPT_FUNCTION(gsf_dialog_close, Close, "(sWindowId)", "value")
GAME_SCRIPT_FUNCTION(gsf_dialog_write, Write, "(sWindowId, pszText)", "value,string")
GAME_SCRIPT_FUNCTION(gsf_dialog_clear, Clear, "(sWindowId)", "value")
