// Handlers of event classes 10, 20, 21, 30, 40 and 41.
#include "app/ShellEvents.h"

#include "kmgen_lib/HighResTimer.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"

#include <cstdio>

// Turns queued shell events into log lines, redraws and sounds; each handler reads its values from
// the stream in order and returns 0. A voice warning passes two stages: the filter handler drops
// other parties' warnings and too frequent repeats, then posts EVENT_VOICE, whose handler checks
// the switch and the quiet time before playing. The hooks for game control and key commands must
// be filled before RegisterShellEventHandlers runs.
bool g_bVoiceWarningsOn = true;

namespace {

ShellEventHooks s_hooks;
// So far in the past that the quiet time counts as over while no level start has been marked.
double s_levelStartMs = -1e18;
double s_lastWarningMs[8] = {};
// A report that arrives while the redraw of another runs is logged but draws nothing more.
bool s_redrawing = false;

int32_t UnavailableHandler(int32_t eventClass, km::_datastream& data)
{
    int32_t code = 0;
    data.readLong(code);
    log_printf("[E] event class %d (first value %d): no handler in this build\n", eventClass, code);
    return 0;
}

void LogString(km::_datastream& data)
{
    char text[4096];
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    if (data.readStringTo(text))
        log_printf("%s", text);
}

} // namespace

ShellEventHooks& GetShellEventHooks()
{
    return s_hooks;
}

int32_t HandleReportEvent(int32_t, km::_datastream& data)
{
    LogString(data);
    if (s_redrawing)
        return 0;
    // Set around the redraw so that a report raised inside it returns at the test above instead of
    // redrawing recursively.
    s_redrawing = true;
    s_hooks.redrawNow();
    s_redrawing = false;
    return 0;
}

int32_t HandleLogEvent(int32_t, km::_datastream& data)
{
    LogString(data);
    return 0;
}

int32_t HandleGuiSoundEvent(int32_t, km::_datastream& data)
{
    int32_t kind = 0;
    if (!data.readLong(kind))
        return 0;
    // Only the low 16 bits choose the sound: 0x10001 counts as kind 1 and clicks.
    switch (kind & 0xFFFF) {
    case 1:
    case 4:
        GetShellSound().play(SOUND_GUI_CLICK);
        break;
    case 2:
        GetShellSound().play(SOUND_GUI_OTHER);
        break;
    case 10:
    case 11:
        GetShellSound().play(SOUND_GUI_OPEN);
        break;
    default:
        break;
    }
    return 0;
}

int32_t HandleVoiceFilterEvent(int32_t, km::_datastream& data)
{
    int32_t kind = 0, party = 0;
    if (!data.readLong(kind) || !data.readLong(party))
        return 0;
    if (party != km::ObjLocalParty())
        return 0;
    // These two kinds skip the interval and leave their times untouched.
    if (kind == 6 || kind == 7) {
        GetEventDispatcher().postInts(EVENT_VOICE, kind, party, 0);
        return 0;
    }
    // Keeps the index inside the eight entries of s_lastWarningMs.
    if (kind < 0 || kind > 7)
        return 0;
    const double now = km::GetTimeMs();
    const int32_t interval = g_ItemDb.getInt(ITEMDB_ROW_GLOBALS, ITEMDB_COL_VOICE_WARNING_INTERVAL);
    // With an interval of 5000 and a last warning at 20000, one at 24000 is dropped and one at
    // 25000 passes. Dropped warnings do not move the time, so a steady stream still gets through
    // once per interval.
    if (now - s_lastWarningMs[kind] >= interval) {
        GetEventDispatcher().postInts(EVENT_VOICE, kind, party, 0);
        s_lastWarningMs[kind] = now;
    }
    return 0;
}

int32_t HandleVoiceEvent(int32_t, km::_datastream& data)
{
    int32_t kind = 0, party = 0;
    if (!data.readLong(kind) || !data.readLong(party))
        return 0;
    if (!g_bVoiceWarningsOn || km::GetTimeMs() - s_levelStartMs < kVoiceWarningQuietMs)
        return 0;
    // The party indexes g_Parties below, and events posted directly to this class have not been
    // through the filter.
    if (party < 0 || party >= kPartyCount)
        return 0;
    GetShellSound().playVoiceWarning(g_Parties[party].sRace, kind);
    return 0;
}

void RegisterShellEventHandlers()
{
    CEventDispatcher& d = GetEventDispatcher();
    d.registerHandler(EVENT_REPORT, HandleReportEvent);
    // The hook is picked at registration, so one filled in later takes effect only after
    // registering again.
    d.registerHandler(EVENT_GAME_CONTROL, s_hooks.gameControl ? s_hooks.gameControl : UnavailableHandler);
    d.registerHandler(EVENT_LOG, HandleLogEvent);
    d.registerHandler(EVENT_LOG_SPARE, HandleLogEvent);
    d.registerHandler(EVENT_GUI_SOUND, HandleGuiSoundEvent);
    d.registerHandler(EVENT_VOICE_FILTER, HandleVoiceFilterEvent);
    d.registerHandler(EVENT_VOICE, HandleVoiceEvent);
    d.registerHandler(EVENT_KEY_COMMAND, s_hooks.keyCommand ? s_hooks.keyCommand : UnavailableHandler);
}

void MarkLevelStartedForWarnings()
{
    s_levelStartMs = km::GetTimeMs();
    g_bVoiceWarningsOn = true;
}

// Also forgets the level start, so call it before MarkLevelStartedForWarnings; the other way round
// the new level would have no quiet time.
void ResetVoiceWarningTimes()
{
    for (int i = 0; i < 8; ++i) {
        s_lastWarningMs[i] = 0;
    }
    s_levelStartMs = -1e18;
    g_bVoiceWarningsOn = true;
}
