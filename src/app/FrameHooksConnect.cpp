// The frame steps filled from the parts of the program that exist: the main menu, the window code,
// the exit sequence and the game data loading.
#include "app/LevelStart.h"
#include "app/ServiceConnections.h"

#include "app/AppMain.h"
#include "app/GameControl.h"
#include "app/GameMouse.h"
#include "control/ControlGroups.h"
#include "control/Selection.h"
#include "control/SelectionGroups.h"
#include "objects/data/GameDataLoading.h"
#include "app/GameExit.h"
#include "app/GameFrameSteps.h"
#include "app/MainWindow.h"
#include "app/SaveGame.h"
#include "gui/GuiElement.h"
#include "objects/events/EventLines.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectHooks.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/ops/PlayerInputMode.h"
#include "objects/commands/Triggers.h"
#include "objects/combat/WeaponFire.h"
#include "services/GameClock.h"
#include "gui/MainMenu.h"
#include "net/Chat.h"
#include "services/FrameHooks.h"
#include "services/Settings.h"
#include "zaririvo_lib/ScriptDebugViews.h"

#include <string>

void ConnectFrameHooksToSubsystems()
{
    FrameHooks& h = GetFrameHooks();
    h.gui.runMainMenu = km::RunMainMenu;
    h.gui.mainMenuGuiExists = [] { return km::g_gui.pMainMenuManager != nullptr; };
    // The menu's scripted actions run below the menu script; so does its update line, once the
    // main-menu manager exists.
    h.gui.menuGuiContext = []() -> CScriptContext* {
        return km::g_gui.pMainMenuManager ? km::g_gui.pMenuScript : nullptr;
    };
    h.gui.deleteMainMenuGui = km::DeleteMainMenuGui;
    h.gui.rebuildMainMenuGui = km::RebuildMainMenuGui;
    ConnectGameLogPanels();
    ConnectHudPanels();
    // Without its mark-up the menu could only show a black screen: the start fails instead.
    km::GetMainMenuServices().markupMissing = [](const char* file) {
        ReportStartupError(("the main menu's mark-up \"" + std::string(file) + "\" cannot be read").c_str());
        GameExit(1);
    };

    h.window.gameExit = [] { GameExit(); };
    h.window.switchDisplayMode = [](bool fullScreen, bool switchFlag) {
        SwitchDisplayMode(hMainWnd, fullScreen, g_VideoSettingsFullScreen, switchFlag);
    };
    h.window.debugFont = []() -> km::CFont* {
        const GameExitHooks& exit = GetGameExitHooks();
        return exit.findFont ? exit.findFont("fnt_small") : nullptr;
    };
    h.window.setConsoleDebugTarget = [](CScriptDebugTarget* target) {
        if (g_pConsoleView)
            g_pConsoleView->setTarget(target);
    };
    GetGameExitHooks().enterMenuState = EnterMenuState;

    // The object model's per-frame steps and the data base values that depend on the object.
    h.units.runScheduledEvents = [] { km::do_event_runScheduled(g_lFrameTicks); };
    h.units.expireGameEvents = [] { km::gGameEvents.expire(); };
    // Only the local player's mode times out here, so a client sends only its own change.
    h.units.updatePlayerInputModeTimer = [](int32_t ms) {
        km::UpdatePlayerInputModeTimer(km::LocalPlayerIndex(), ms);
    };
    h.units.setPause = km::do_game_setPause;
    // What a level leaves in the object model and unit control once its objects are gone; the
    // level start and a game's load begin from the same.
    h.level.clearLevelState = [] {
        km::ResetSelection();
        km::cui_clearGroups();
        km::gGameEvents.clear();
        km::ClearTriggersAndSubMissions();
    };
    // The chat's window step: the typed line under the chat lines while the chat takes keys.
    h.hud.drawChat = chat_showInput;
    h.units.findClickableObjectAt = [](int32_t x, int32_t y) { return km::FindClickableObjectAt(x, y, 0, 0); };
    // Damage over time and blasts name no damage kind: they take the plain kind's armour factor.
    km::GetObjectHooks().later.do_obj_getKindFactor = [](km::_OBJECT* obj) { return km::do_obj_getKindFactor(0, obj); };
    // The selection keys of one unit type per race; the other actions on the selection belong to
    // unit control.
    h.units.keyAction = [](int32_t action) {
        if (action >= 601 && action <= 606)
            km::do_sel_keyCommand(action);
        else
            km::ControlGroupKeyAction(action);
    };
    GameDataHooks& data = GetGameDataHooks();
    data.intValueHook = km::do_event_getObjectValue;
    data.floatValueHook = km::do_event_getObjectFloat;
    data.randomHook = km::do_event_getObjectRandom;

    h.data.loadSounds = LoadSounds;
    h.data.loadTypeGraphics = LoadTypeGfxSections;
    ConnectGfxFrameSteps();
    ConnectObjectRendering();
    ConnectGameView();
    ConnectGameFrameSteps();
    ConnectDebugViews();
    ConnectLevelStart();
    ConnectSaveGames();
    ConnectGameMouse();
}
