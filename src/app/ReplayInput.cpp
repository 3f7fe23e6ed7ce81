#include "app/ReplayInput.h"

#include "app/MainWindow.h"
#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "platform/WindowMessages.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace pf = platform;

namespace {

namespace b = km::bytes;

// Only the input a window records: keys, characters, the mouse and its wheel. A file could name
// any message, and a close, a command or a size change is no player's input.
bool IsRecordedInput(uint32_t message)
{
    return (message >= pf::kMessageKeyDown && message <= pf::kMessageSysKeyUp) ||
           (message >= pf::kMessageMouseMove && message <= pf::kMessageMouseWheel);
}

void OnPlayWindowMessage(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    const uint32_t message = b::getU32(msg + 2);
    const uintptr_t wParam = b::getU16(msg + 6);
    const intptr_t lParam = b::getI32(msg + 8);
    const MainWindowHooks& hooks = GetMainWindowHooks();
    if (!hooks.replayPlaying || !hooks.replayPlaying()) {
        NetLogPrintf("NETMSG_PLAYWNDMSG (2000): outside a replay's playback, message %u skipped\n", message);
        return;
    }
    if (!IsRecordedInput(message)) {
        NetLogPrintf("NETMSG_PLAYWNDMSG (2000): window message %u is no recorded input, skipped\n", message);
        return;
    }
    // The pause of a replay is its own: the recorded key would toggle it a second time.
    if (message == pf::kMessageKeyDown && wParam == 'P')
        return;
    g_bReplayFeedingInput = true;
    MainWndProc(hMainWnd, message, wParam, lParam);
    g_bReplayFeedingInput = false;
}

} // namespace

void InstallReplayInputReceiver()
{
    net_setHandler(false, NETMSG_PLAYWNDMSG, OnPlayWindowMessage);
}
