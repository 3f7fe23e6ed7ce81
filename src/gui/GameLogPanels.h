// The program's log panels and dialog, and what the game frame, clean-up, save games and the
// font-size keys do with all of them.
#pragma once
#include "gui/GameDialog.h"
#include "gui/GameLog.h"

namespace km {

extern CMapProgressLog g_MapProgress;      // "mapprogress"
extern CScriptGameLog g_GameLog;           // "gamelog"
extern CScriptGameLog g_GameLogPersistent; // "gamelogpersistent", shown by the menu's log widget
extern CGameDialog g_GameDialog;           // "gameDialog"

// The menu's log is laid out this much smaller than the HUD font offset says.
constexpr int16_t kPersistentLogFontDelta = -2;

// Each frame: "gamelog" and "gameDialog" count down and scroll.
void UpdateGameLogPanels(int32_t frameMs);
// After the game view: "gamelog", "gameDialog" with its portraits, "mapprogress".
void DrawGameLogPanels();
// Game clean-up: every panel empty, both speakers gone.
void ClearGameLogPanels();
// The HUD font offset changed: every panel is laid out again.
void RebuildGameLogPanels();
// Adds a row to, or rebuilds, the menu's log with its smaller fonts.
void AddPersistentLogRow(const char* text);
void RebuildPersistentLog();

} // namespace km
