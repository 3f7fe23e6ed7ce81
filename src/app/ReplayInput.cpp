#include "app/ReplayInput.h"

#include "app/MainWindow.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "platform/WindowMessages.h"
#include "services/NetMsgIds.h"

#include <cstdint>

namespace pf = platform;

namespace {

// Only the input a window records: keys, characters, the mouse and its wheel. A file could name
// any message, and a close, a command or a size change is no player's input.
bool IsRecordedInput(uint32_t message)
{
    return (message >= pf::kMessageKeyDown && message <= pf::kMessageSysKeyUp) ||
           (message >= pf::kMessageMouseMove && message <= pf::kMessageMouseWheel);
}

void OnPlayWindowMessage(const NetMsgContext&, const NetMsg<NETMSG_PLAYWNDMSG>& m)
{
    const uint32_t message = m.message;
    const uintptr_t wParam = m.wParam;
    const intptr_t lParam = m.lParam;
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
    net_on<NETMSG_PLAYWNDMSG>(false, OnPlayWindowMessage);
}
