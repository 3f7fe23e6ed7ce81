// The shell's handlers of the event classes: reports, log lines, GUI sounds and voice warnings.
#pragma once
#include "services/EventDispatcher.h"

#include <cstdint>
#include <functional>

// What the handlers need of the frames and of the folders that own the other classes.
// Filled by InstallMainLoop (app/MainLoop.cpp).
struct ShellEventHooks
{
    // Redraws at once while a report text shows (the menu or game frame, twice).
    std::function<void()> redrawNow = [] {};
    // Class 0 (game control commands) and class 50 (key commands); null until their owners exist.
    EventHandler gameControl = nullptr;
    EventHandler keyCommand = nullptr;
};
ShellEventHooks& GetShellEventHooks();

// Registers the handlers in the order 10, 0, 20, 21, 30, 40, 41, 50.
void RegisterShellEventHandlers();

// The handlers, for callers that run one directly.
int32_t HandleReportEvent(int32_t eventClass, km::_datastream& data);
int32_t HandleLogEvent(int32_t eventClass, km::_datastream& data);
int32_t HandleGuiSoundEvent(int32_t eventClass, km::_datastream& data);
int32_t HandleVoiceFilterEvent(int32_t eventClass, km::_datastream& data);
int32_t HandleVoiceEvent(int32_t eventClass, km::_datastream& data);

// GUI sound slots by kind.
constexpr int32_t SOUND_GUI_CLICK = 1273;
constexpr int32_t SOUND_GUI_OTHER = 1272;
constexpr int32_t SOUND_GUI_OPEN = 1274;

// Voice warnings: switched off by a script, quiet for the first 30 s of a level.
extern bool g_bVoiceWarningsOn;
constexpr int32_t kVoiceWarningQuietMs = 30000;
// Level start (real milliseconds) and the per-kind time of the last warning.
void MarkLevelStartedForWarnings();
void ResetVoiceWarningTimes();
