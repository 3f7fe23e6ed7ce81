// Level start: StartMap, LoadSavedGame and RestartMap take the program from the menu (state 10)
// into a running level (state 30) through one set of steps.
//
// Shared seam: every step is a member of LevelStartSteps. ConnectLevelStartSteps fills those this
// program has; areas that come later (placed objects, prepathing and full object sends, route and
// block grids, mini map, control groups, order menu, game mouse set, save-game readers) fill theirs
// in LevelStartHooks. An empty step is skipped and logged once. Tests put recorders into both.
#pragma once
#include "control/CirclePush.h"
#include "services/LocalParty.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CScriptContext;
namespace km {
class CChunkFile;
class _datastream;
struct _OBJECT;
struct PushCircle;
}

// The steps of the three sequences, in StartMap's order; each reads the level start state below.
#define KM_LEVEL_START_STEPS(X)                                                                            \
    X(releasePartyObjects) /* party objects, saved variables, drag flags, mouse, modifier keys */          \
    X(resetLevelState)                                                                                     \
    X(loadLevelIni)                                                                                        \
    X(clearTriggers)                                                                                       \
    X(loadLevelPlacements) /* objects mode 2, then the parties in use */                                  \
    X(runLoadAtGameStart)                                                                                  \
    X(applyTileActions)                                                                                    \
    X(readLevelData)                                                                                       \
    X(runPrepathing)                                                                                       \
    X(prepareMinTileColours)                                                                               \
    X(createSectorGridsAndParties)                                                                         \
    X(createLevelMiniMap)                                                                                  \
    X(createLevelGrids)                                                                                    \
    X(loadLevelShapes) /* objects mode 1, then the parties in use */                                      \
    X(prepareObjectGfx)                                                                                    \
    X(createLevelObjects)                                                                                  \
    X(addLevelPushCircles)                                                                                 \
    X(hostSyncBarrier)                                                                                     \
    X(clientSyncBarrier)                                                                                   \
    X(hostResendObjects)                                                                                   \
    X(createMapObject)                                                                                     \
    X(restartGameScript)                                                                                   \
    X(compileLevelScript)                                                                                  \
    X(enterGameState)                                                                                      \
    X(resetGroupSlots)                                                                                     \
    X(releaseUserInteraction)                                                                              \
    X(clearSelectionGroups)                                                                                \
    X(hostWaitForPlayers)                                                                                  \
    X(hostStartLevel)                                                                                      \
    X(clientWaitForLevelStart)                                                                             \
    X(resetTerrainCache)                                                                                   \
    X(clearCacheTextures)                                                                                  \
    X(precacheMinTiles)                                                                                    \
    X(clearLevelViewState) /* unit groups, game logs, camera, illustrations, fader, cinescope */           \
    X(deleteAllObjects)                                                                                    \
    X(reloadMapAndTileActions)                                                                             \
    X(loadLevelAllObjects) /* objects mode 0 and the placed objects (RestartMap) */

struct LevelStartSteps
{
#define KM_LEVEL_STEP_MEMBER(name) std::function<void()> name;
    KM_LEVEL_START_STEPS(KM_LEVEL_STEP_MEMBER)
#undef KM_LEVEL_STEP_MEMBER
    // SetLoadProgress with the value and, for an announced step, the menu frames.
    std::function<void(int32_t value)> setLoadProgress;
    std::function<void()> menuFrames;
    // The dedicated log's and the game log's text of an announced step.
    std::function<void(const char* text)> show;
    // Whether the level's own files are there (a load asks before it ends the running level);
    // false with the reason. Empty: every level is.
    std::function<bool(const std::string& level, std::string& reason)> levelInstalled;
    // Whether the level's script could take the saved script state at the stream's position (a
    // load asks before it ends the running level); false with the reason. Empty: any state is.
    std::function<bool(const std::string& level, km::_datastream& state, std::string& reason)> scriptStateReadable;
};
LevelStartSteps& GetLevelStartSteps();
// The running start found its level unplayable and has left it (the session stops).
bool LevelStartAbandoned();
// Leaves the level being started: the error goes to the log and the session stops.
void AbandonLevelStart(const std::string& reason);
// Leaves the level being started for a reason the caller has logged: the session stops.
void StopLevelStart();
// A start (or a load) begins with its level not left.
void ClearLevelStartAbandoned();
// Fills the steps from this program's subsystems (the program's start-up; tests use fakes).
void ConnectLevelStartSteps();

// The work of areas built later; empty members are skipped, each logged once.
// Filled by ConnectSaveGames (app/SaveGame.cpp), ConnectGameMouse (app/GameMouse.cpp),
// ConnectControlGroups (app/GameMouse.cpp), InstallLevelServices (app/LevelServices.cpp),
// ConnectGameFrameSteps (app/GameFrameSteps.cpp).
struct LevelStartHooks
{
    std::function<void()> createPlacedObjects;
    std::function<void()> buildRegionTables;           // prepathing, passability kinds 1 and 3
    std::function<void(km::_OBJECT* obj)> sendFullObject;
    std::function<void()> createRouteAndBlockGrids;    // frames of 0x4fff and 0x800f
    std::function<void()> createMiniMap;               // scale 0.03125 and 0.0078125
    std::function<void()> clearControlGroups;          // and the unit-group slots back to 9
    std::function<void()> clearOrderMenu;
    std::function<void()> installGameMouseCallbacks;
    // Uploads the map's min tiles into the caches; answers how many.
    std::function<int32_t()> precacheMinTiles;
    // The save game's chunks from the opened file (named path); false when the save could not be
    // applied.
    std::function<bool(km::CChunkFile& file, const char* path)> readSaveGame;
};
LevelStartHooks& GetLevelStartHooks();
// Calls the hook, or logs once that its area is missing.
void CallLevelHook(const std::function<void()>& hook, const char* what);

// The level start state.
extern std::string g_strLoadedLevel; // the level whose level data is in memory
extern bool g_bSameLevel;            // the running start reuses the loaded level data
extern bool g_bObjectGfxPrepared;
extern bool g_bRestartGameScript;
extern uint32_t g_lLevelStartTime;
extern uint32_t g_lLevelReadyTime;

// The roles as the level start reads them.
bool LevelStartIsHost();
bool LevelStartIsClient(); // a client that is not the host

void StartMap(const std::string& level, int16_t party);
bool LoadSavedGame(const std::string& path);
void RestartMap(CScriptContext* context);

// The text in the dedicated log (dedicated server) and the game log.
void ShowLevelText(const char* text);
// The progress value through the step table, then its menu frames.
void AnnounceLoadProgress(int32_t value);
// "menu_setLoadProgress (%d);" in the main-menu GUI's script; nothing without that GUI.
void SetLoadProgress(int32_t value);
// True when the name is the loaded level; otherwise it becomes the loaded level.
bool IsLevelDataLoaded(const std::string& level);
// True once a level's data was loaded. Safe from any thread.
bool HasLoadedLevel();
// True from the end of a level start to the beginning of the next: the game clock then counts the
// level's ticks, which host and clients share after the start barriers.
bool LevelClockRunning();

// Push circles: the level's groups (radius -1 opens one) become objects of row 903 with up to 18
// circles each.
constexpr int16_t kPushCircleRow = km::kPushCircleObjectRow;
constexpr int32_t kMaxPushCircles = 18;
void sm_addLevelPushCircles();
// The walk over collected entries; a circle that does not fit its object (a 19th, or one whose
// offset or radius / 32 leaves the signed byte) is reported and not stored.
void AddPushCircleObjects(const km::PushCircle* entries, int32_t count);
// Starts the game script at "main" ("main_client" on a client); a failure is logged.
void sm_restartGameScript();

// The multiplayer start: barriers that set the game tick to 0 on every side, the host's resend of
// its objects, the ready exchanges and the start message. Each wait keeps the session alive; after
// kStartWaitTimeoutMs of silence the host drops the players it waits for and a client leaves.
constexpr int32_t kStartWaitTimeoutMs = 60000;
void HostSyncBarrier();
void ClientSyncBarrier();
void HostResendObjects();
void HostWaitForPlayers();
void HostStartLevel();
void ClientWaitForLevelStart();
void ResetGameTick();
// Restarts the game's random sequence at the seed a level's game numbers are drawn from: host and
// clients when their start synchronisation ends, a single-player game when its level starts.
void SeedLevelRandom();

// The per-frame game-script step: the level script, the side scripts, the restart and reload
// requests.
void sm_runGameScript();
// Compiles and runs one piece of script text below the level script; never raises: the compiler's
// or the call's error texts are logged and answered.
std::vector<std::string> ExecScriptText(const char* text);

// Fills the level start's steps, the level group of the frame hooks, the session's loaded-level
// question and the lobby's hooks (both program modes).
void ConnectLevelStart();

// Back to the start values (tests).
void ResetLevelStartForTests();
