// What the game flow functions leave for the shell between frames: the reload request of the
// level script, the extra script contexts, the frozen threads and the script contexts that posted
// commands name by handle.
#pragma once
#include "services/NetMsgIds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CScriptContext;

// Work of other areas that the game flow functions start. An empty hook is skipped.
// Filled by ConnectLevelStart (app/LevelStartConnect.cpp).
struct GameFlowHooks
{
    // Every party gets its start resources from the level's ini file (the map's).
    std::function<void()> loadLevelPartyResources;
};
GameFlowHooks& GetGameFlowHooks();

// A text a posted command can carry (a serial-buffer string holds at most 32767 characters);
// false, with an "[E]" line naming the function, for a longer one, which is refused, never cut.
bool FitsPostedText(const char* function, const char* text);

// The pause of a script that ends its own work (leaving the level, loading, quitting): its parent
// contexts are paused and its own run state becomes paused, remembering the state before.
void PauseCallingContext(CScriptContext* context);

// A number for the context that a posted command carries instead of its address; the same
// number for the same live context. FindPostedScriptContext answers null once the context's owner
// called CGameHandleRegistry::removeTarget for it (every owner that deletes a script context that
// may have posted a command must do so; the extra scripts here do).
int32_t PostedScriptContextHandle(CScriptContext* context);
CScriptContext* FindPostedScriptContext(int32_t handle);

// The request of game::loadscript: true once after it was made (the game-script step then deletes
// the extra scripts and restarts the level script).
bool TakeGameScriptReloadRequest();
bool IsGameScriptReloadRequested();

// The contexts game::execScript started beside the level script: the game-script step runs them
// after the level script and deletes them at level end.
void StepExtraScripts(int32_t milliseconds);
void DeleteExtraScripts();
size_t ExtraScriptCount();

// The ids of the threads game::freeze stopped; save games keep them.
size_t FrozenThreadCount();
const std::vector<int32_t>& FrozenThreadIds();
void SetFrozenThreadIds(const std::vector<int32_t>& ids);

// Everything back to the start (tests).
void ResetGameFlowForTests();
