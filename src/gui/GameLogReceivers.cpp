// Panel messages from the host: the same changes the panel script functions make there.
#include "gui/GameLogReceivers.h"

#include "gui/GameLogPanels.h"
#include "kmgen_lib/ByteCodec.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "services/NetMsgIds.h"

#include <cstring>

namespace km {
namespace {

namespace b = km::bytes;

constexpr int32_t kRowHeader = 6; // id, panel, text length

void Skip(const char* name, int16_t id, const char* why, int32_t value)
{
    NetLogPrintf("%s (%d): %s %d, message skipped\n", name, id, why, value);
}

// The panel a message names: 0 "gamelog", 1 "gameDialog", 2 "mapprogress", 5 (rows only)
// "gamelogpersistent".
CGameLog* Panel(int16_t index, bool rows)
{
    switch (index) {
    case 0:
        return &g_GameLog;
    case 1:
        return &g_GameDialog;
    case 2:
        return &g_MapProgress;
    case 5:
        return rows ? &g_GameLogPersistent : nullptr;
    default:
        return nullptr;
    }
}

void OnAddRow(const NetMsgContext&, const uint8_t* msg, int32_t size)
{
    const int16_t index = b::getI16(msg + 2);
    const int16_t length = b::getI16(msg + 4);
    CGameLog* panel = Panel(index, true);
    if (!panel)
        return Skip("NETMSG_CONTENTLOG_ADDROW", NETMSG_CONTENTLOG_ADDROW, "panel", index);
    const auto* text = reinterpret_cast<const char*>(msg + kRowHeader);
    if (length < 1 || size != kRowHeader - 2 + length || !std::memchr(text, 0, static_cast<size_t>(length)))
        return Skip("NETMSG_CONTENTLOG_ADDROW", NETMSG_CONTENTLOG_ADDROW, "text length", length);
    if (panel == &g_GameLogPersistent)
        AddPersistentLogRow(text);
    else
        panel->addText(text);
}

void OnSetIcon(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    g_GameDialog.setSpeaker(b::getI16(msg + 2));
}

void OnDialogEnd(const NetMsgContext&, const uint8_t*, int32_t)
{
    g_GameDialog.end();
}

// 93-95 name the panels 0 to 2.
CGameLog* ChangedPanel(const char* name, int16_t id, const uint8_t* msg)
{
    const int16_t index = b::getI16(msg + 2);
    CGameLog* panel = Panel(index, false);
    if (!panel)
        Skip(name, id, "panel", index);
    return panel;
}

void OnClear(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (CGameLog* panel = ChangedPanel("NETMSG_CONTENTLOG_CLEAR", NETMSG_CONTENTLOG_CLEAR, msg))
        panel->clear(); // the dialog's own clear also sends both speakers away
}

void OnDismiss(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (CGameLog* panel = ChangedPanel("NETMSG_CONTENTLOG_DISMISS", NETMSG_CONTENTLOG_DISMISS, msg))
        panel->dismiss();
}

void OnFreeze(const NetMsgContext&, const uint8_t* msg, int32_t)
{
    if (CGameLog* panel = ChangedPanel("NETMSG_CONTENTLOG_FREEZE", NETMSG_CONTENTLOG_FREEZE, msg))
        panel->bFrozen = b::getI16(msg + 4) != 0 ? 1 : 0;
}

} // namespace

void InstallGameLogReceivers()
{
    net_setHandler(false, NETMSG_CONTENTLOG_ADDROW, OnAddRow);
    net_setHandler(false, NETMSG_DIALOG_SETICON, OnSetIcon);
    net_setHandler(false, NETMSG_DIALOG_END, OnDialogEnd);
    net_setHandler(false, NETMSG_CONTENTLOG_CLEAR, OnClear);
    net_setHandler(false, NETMSG_CONTENTLOG_DISMISS, OnDismiss);
    net_setHandler(false, NETMSG_CONTENTLOG_FREEZE, OnFreeze);
}

} // namespace km
