// Mission scripts keep their sub-missions' state and talk to the player through the log panels,
// the map progress list and the conversation panel. On the host of a network game each panel
// change is recorded, so every client's panels show the same rows.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"

#include "gui/GameLogPanels.h"
#include "kmgen_lib/NetServices.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "objects/commands/Triggers.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "zaririvo_lib/ScriptArray.h"

#include <cstring>
#include <optional>

namespace {

// The panels as the messages name them.
enum PanelIndex : int16_t { LOG_GAME = 0, LOG_DIALOG = 1, LOG_MAPPROGRESS = 2, LOG_PERSISTENT = 5 };

// Id, panel and length come before the text; a row's limit keeps one byte to spare.
constexpr int32_t kRowMessageExtra = 7;

// Without a network services object the answer is false, so the panel functions then change only
// the local panels and record nothing.
bool IsHost()
{
    const km::NetServices* net = km::GetNetServices();
    return net && net->isHost();
}

// A row whose message would not fit one package is refused everywhere, so a script behaves alike
// in single player and on a host.
bool RowFits(const char* function, const char* text)
{
    // The terminating zero is part of the message, so it counts: "abc" gives a length of 4 here
    // and 11 together with the extra bytes.
    const size_t length = std::strlen(text) + 1;
    if (length + kRowMessageExtra <= static_cast<size_t>(kLargestMessage))
        return true;
    // Both figures leave out the terminating zero. If the largest message were 1000 bytes, 992
    // characters would still fit, since 993 + 7 = 1000, and the line would name 992 as the
    // maximum.
    log_printf("[E] %s: a row of %zu bytes is too long (at most %d), not added\n", function, length - 1,
               kLargestMessage - kRowMessageExtra - 1);
    return false;
}

// The text must not be null and must have passed RowFits first: the length is taken with strlen
// and nothing here checks it against the message limit.
void RecordRow(int16_t panel, const char* text)
{
    net_post(NetMsg<NETMSG_CONTENTLOG_ADDROW>{
        .panel = panel, .text = {reinterpret_cast<const uint8_t*>(text), std::strlen(text) + 1}});
}

// A null text becomes an empty one. The row functions call this before RowFits because strlen on
// null is undefined.
const char* Text(const char* text)
{
    return text ? text : "";
}

// Result 1 does not mean that the row was added: a row refused by RowFits gives 1 as well, and the
// refusal shows only in the log.
int32_t GameLogAddRow(const char* text, std::optional<int32_t> alsoMenuLog)
{
    text = Text(text);
    if (!RowFits("gamelog::addRow", text))
        return 1;
    // Leaving the argument out adds the row to the persistent log too; only an explicit 0 keeps it
    // out.
    const bool menu = !alsoMenuLog || *alsoMenuLog != 0;
    // A message names one panel, so a row meant for both logs is recorded twice. The test here
    // matches the local one below, which keeps the clients' two logs in step with the host's.
    if (IsHost()) {
        RecordRow(LOG_GAME, text);
        if (menu)
            RecordRow(LOG_PERSISTENT, text);
    }
    km::g_GameLog.addText(text);
    if (menu)
        km::AddPersistentLogRow(text);
    return 1;
}

int32_t GameLogDismiss()
{
    if (IsHost())
        net_post(NetMsg<NETMSG_CONTENTLOG_DISMISS>{.panel = LOG_GAME});
    km::g_GameLog.dismiss();
    return 1;
}

int32_t GameLogFreeze(int32_t freeze)
{
    if (IsHost())
        net_post(NetMsg<NETMSG_CONTENTLOG_FREEZE>{.panel = LOG_GAME, .frozen = static_cast<int16_t>(freeze)});
    // The panel holds 0 or 1, whichever non-zero number the script passed.
    km::g_GameLog.bFrozen = freeze != 0 ? 1 : 0;
    return 1;
}

// Same path as GameLogAddRow, with the map progress list as its single target: null to empty text,
// size check, record on the host, then the local change.
int32_t MapProgressAddRow(const char* text)
{
    text = Text(text);
    if (!RowFits("mapprogress::addRow", text))
        return 1;
    if (IsHost())
        RecordRow(LOG_MAPPROGRESS, text);
    km::g_MapProgress.addText(text);
    return 1;
}

int32_t MapProgressClear()
{
    if (IsHost())
        net_post(NetMsg<NETMSG_CONTENTLOG_CLEAR>{.panel = LOG_MAPPROGRESS});
    km::g_MapProgress.clear();
    return 1;
}

int32_t DialogAddRow(const char* text)
{
    text = Text(text);
    if (!RowFits("gamedialog::addRow", text))
        return 1;
    if (IsHost())
        RecordRow(LOG_DIALOG, text);
    km::g_GameDialog.addText(text);
    return 1;
}

int32_t DialogSetIcon(int32_t icon)
{
    // Recorded also when the speaker stays: the clients replay every call as the host made it.
    if (IsHost())
        net_post(NetMsg<NETMSG_DIALOG_SETICON>{.speaker = static_cast<int16_t>(icon)});
    km::g_GameDialog.setSpeaker(static_cast<int16_t>(icon));
    return 1;
}

int32_t DialogEnd()
{
    if (IsHost())
        net_post(NetMsg<NETMSG_DIALOG_END>{});
    km::g_GameDialog.end();
    return 1;
}

// Reads the local panel alone, so nothing is recorded for it.
int32_t DialogIsEmpty()
{
    return km::g_GameDialog.rows.empty() ? 1 : 0;
}

// The list grows to hold a number, and the current number is 16-bit: a negative or larger number
// names no sub-mission.
km::CSubMission* SubMission(int32_t index)
{
    return km::gSubMissions.get(index);
}

int32_t SubMissionCurrent()
{
    return km::gSubMissions.current;
}

// A number outside 0 to kMaxIndex leaves the current sub-mission as it was. The script can't tell
// from the result, which is 0 either way.
int32_t SetSubMissionCurrent(int32_t index)
{
    if (index >= 0 && index <= km::CSubMissionList::kMaxIndex)
        km::gSubMissions.current = index;
    return 0;
}

// The numbers are copied out, so later changes to the script's array don't reach the record. A
// null array leaves the list empty.
void Replace(std::vector<int32_t>& values, CScriptArray* array)
{
    values.clear();
    if (array)
        for (int32_t i = 0; i < array->getCount(); ++i) {
            // A missing element is stored as 0 instead of being skipped, so the values after it
            // keep their index.
            const CScriptValue* element = array->elementAt(i);
            values.push_back(element ? element->getValue() : 0);
        }
}

// The result says whether there were values, not whether an array was given to receive them: a
// null array with stored values still yields 1.
int32_t Fill(const std::vector<int32_t>& values, CScriptArray* array)
{
    if (array) {
        // Cleared even when there is nothing to copy, so the script never reads values left over
        // from an earlier call.
        array->clear();
        for (int32_t v : values)
            if (CScriptValue* element = array->addArrayElement())
                element->setValue(v);
    }
    return values.empty() ? 0 : 1;
}

int32_t SetResults(int32_t index, CScriptArray* array)
{
    if (km::CSubMission* record = SubMission(index))
        Replace(record->results, array);
    return 0;
}

int32_t SetParameters(int32_t index, CScriptArray* array)
{
    if (km::CSubMission* record = SubMission(index))
        Replace(record->parameters, array);
    return 0;
}

int32_t GetResults(int32_t index, CScriptArray* array)
{
    // A number that names no sub-mission is treated like one with no results: the array comes back
    // empty and the result is 0. GetParameters works the same way.
    km::CSubMission* record = SubMission(index);
    return Fill(record ? record->results : std::vector<int32_t>{}, array);
}

int32_t GetParameters(int32_t index, CScriptArray* array)
{
    km::CSubMission* record = SubMission(index);
    return Fill(record ? record->parameters : std::vector<int32_t>{}, array);
}

// Bound to the mission timer's open and close, which thereby stay callable from scripts but change
// nothing. NothingWithText does the same for the two text setters and ignores its text.
int32_t Nothing()
{
    return 0;
}

int32_t NothingWithText(const char*)
{
    return 0;
}

} // namespace

// The strings after the function give its signature and the argument lists it takes. A second list
// covers the optional argument, which arrives in GameLogAddRow as an empty optional when left out.
GAME_SCRIPT_FUNCTION(gsf_gamelog_addRow, GameLogAddRow, "(string[,bAlsoAddToMenuLog = true])", "string", "string,*")
GAME_SCRIPT_FUNCTION(gsf_gamelog_dismiss, GameLogDismiss, "()", "")
GAME_SCRIPT_FUNCTION(gsf_gamelog_freeze, GameLogFreeze, "(bFreeze)", "*")
GAME_SCRIPT_FUNCTION(gsf_mapprogress_addRow, MapProgressAddRow, "(string)", "string")
GAME_SCRIPT_FUNCTION(gsf_mapprogress_clear, MapProgressClear, "()", "")
GAME_SCRIPT_FUNCTION(gsf_gamedialog_addRow, DialogAddRow, "(string)", "string")
GAME_SCRIPT_FUNCTION(gsf_gamedialog_setIcon, DialogSetIcon, "(sIcon)", "*")
GAME_SCRIPT_FUNCTION(gsf_gamedialog_end, DialogEnd, "()", "")
GAME_SCRIPT_FUNCTION(gsf_gamedialog_isEmpty, DialogIsEmpty, "()", "")
GAME_SCRIPT_FUNCTION(gsf_subMission_getCurrent, SubMissionCurrent, "()", "")
GAME_SCRIPT_FUNCTION(gsf_subMission_setCurrent, SetSubMissionCurrent, "(sCurrentSubMission)", "value")
GAME_SCRIPT_FUNCTION(gsf_subMission_setResults, SetResults, "(sSubMission, iArrResults)", "value,array.int&")
GAME_SCRIPT_FUNCTION(gsf_subMission_setParameters, SetParameters, "(sSubMission, iArrParameters)",
                     "value,array.int&")
GAME_SCRIPT_FUNCTION(gsf_subMission_getResults, GetResults, "(sSubMission, iArrResults&)", "value,array.int&")
GAME_SCRIPT_FUNCTION(gsf_subMission_getParameters, GetParameters, "(sSubMission, iArrParameters&)",
                     "value,array.int&")
GAME_SCRIPT_FUNCTION(gsf_missionTimer_open, Nothing, "()", "")
GAME_SCRIPT_FUNCTION(gsf_missionTimer_close, Nothing, "()", "")
GAME_SCRIPT_FUNCTION(gsf_missionTimer_setText, NothingWithText, "(strText)", "string")
GAME_SCRIPT_FUNCTION(gsf_missionTimer_setBGText, NothingWithText, "(strText)", "string")
