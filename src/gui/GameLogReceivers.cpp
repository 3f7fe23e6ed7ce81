// Panel messages from the host: the same changes the panel script functions make there.
#include "gui/GameLogReceivers.h"

#include "gui/GameLogPanels.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "services/NetMsgIds.h"

#include <cstring>

namespace km {
namespace {

// Returns nothing, so a handler can log and leave in one return statement.
void Skip(const char* name, int16_t id, const char* why, int32_t value)
{
    NetLogPrintf("%s (%d): %s %d, message skipped\n", name, id, why, value);
}

// The panel a message names: 0 "gamelog", 1 "gameDialog", 2 "mapprogress", 5 (rows only)
// "gamelogpersistent".
CGameLog* Panel(int16_t index, bool rows)
{
    // Indices 3 and 4 and anything outside the cases give null. Index 5 gives a panel only when
    // rows is true, so clear, dismiss and freeze messages cannot reach the menu's log.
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

void OnAddRow(const NetMsgContext&, const NetMsg<NETMSG_CONTENTLOG_ADDROW>& m)
{
    CGameLog* panel = Panel(m.panel, true);
    if (!panel)
        return Skip("NETMSG_CONTENTLOG_ADDROW", NETMSG_CONTENTLOG_ADDROW, "panel", m.panel);
    const auto* text = reinterpret_cast<const char*>(m.text.data());
    // The text is used as a C string from here on, so a zero byte must lie within the received
    // size. The three bytes 'H', 'i', 0 pass, while 'H', 'i' alone are skipped. The empty test
    // comes first because data() may be null then.
    if (m.text.empty() || !std::memchr(text, 0, m.text.size()))
        return Skip("NETMSG_CONTENTLOG_ADDROW", NETMSG_CONTENTLOG_ADDROW, "text length",
                    static_cast<int32_t>(m.text.size()));
    // The menu's log must take its own route, since a plain addText would lay the row out without
    // the smaller font offset.
    if (panel == &g_GameLogPersistent)
        AddPersistentLogRow(text);
    else
        panel->addText(text);
}

void OnSetIcon(const NetMsgContext&, const NetMsg<NETMSG_DIALOG_SETICON>& m)
{
    g_GameDialog.setSpeaker(m.speaker);
}

void OnDialogEnd(const NetMsgContext&, const NetMsg<NETMSG_DIALOG_END>&)
{
    g_GameDialog.end();
}

// 93-95 name the panels 0 to 2.
CGameLog* ChangedPanel(const char* name, int16_t id, int16_t index)
{
    // Passing false refuses index 5. The refusal is logged here under the caller's message name,
    // so callers only need to test for null.
    CGameLog* panel = Panel(index, false);
    if (!panel)
        Skip(name, id, "panel", index);
    return panel;
}

void OnClear(const NetMsgContext&, const NetMsg<NETMSG_CONTENTLOG_CLEAR>& m)
{
    if (CGameLog* panel = ChangedPanel("NETMSG_CONTENTLOG_CLEAR", NETMSG_CONTENTLOG_CLEAR, m.panel))
        panel->clear(); // the dialog's own clear also sends both speakers away
}

void OnDismiss(const NetMsgContext&, const NetMsg<NETMSG_CONTENTLOG_DISMISS>& m)
{
    if (CGameLog* panel = ChangedPanel("NETMSG_CONTENTLOG_DISMISS", NETMSG_CONTENTLOG_DISMISS, m.panel))
        panel->dismiss();
}

void OnFreeze(const NetMsgContext&, const NetMsg<NETMSG_CONTENTLOG_FREEZE>& m)
{
    // Any non-zero value is stored as 1, so the flag holds just 0 or 1 whatever the host sends.
    if (CGameLog* panel = ChangedPanel("NETMSG_CONTENTLOG_FREEZE", NETMSG_CONTENTLOG_FREEZE, m.panel))
        panel->bFrozen = m.frozen != 0 ? 1 : 0;
}

} // namespace

void InstallGameLogReceivers()
{
    // Each handler's message parameter is typed by the same id it is registered under, so the two
    // must change together.
    net_on<NETMSG_CONTENTLOG_ADDROW>(false, OnAddRow);
    net_on<NETMSG_DIALOG_SETICON>(false, OnSetIcon);
    net_on<NETMSG_DIALOG_END>(false, OnDialogEnd);
    net_on<NETMSG_CONTENTLOG_CLEAR>(false, OnClear);
    net_on<NETMSG_CONTENTLOG_DISMISS>(false, OnDismiss);
    net_on<NETMSG_CONTENTLOG_FREEZE>(false, OnFreeze);
}

} // namespace km
