// The seam check: the slots of the hook structs a running game goes through, each named, so the
// start of the main loop (and a test) can say which of them nobody filled.
#include "services/SeamCheck.h"

#include "services/FrameHooks.h"

// Builds two separate lists of hook names, the slots found empty and the slots declared to have no
// owner, each name prefixed with its struct's name. CheckFrameHooks walks the frame hooks and
// fills both lists, and the two functions after it each return one of them. Only the empty list,
// joined with names the caller collected elsewhere, ends up in the log line. Nothing is kept
// between calls, so an answer shows the hooks as they are at that moment and is only useful after
// the areas have filled their slots.
SeamCheck::SeamCheck(std::string owner) : m_owner(std::move(owner)) {}

// Only an empty slot leaves a trace. For the owner "FrameHooks" and the slot "gui.runMainMenu" the
// entry is "FrameHooks.gui.runMainMenu". The name is copied into a new string, so the pointer is
// needed only during the call, but it must not be null.
void SeamCheck::note(const char* slot, bool filled)
{
    if (!filled)
        m_empty.push_back(m_owner + "." + slot);
}

// Takes no filled flag: the slot is listed whether or not something has been installed in it.
// Keeping these names out of m_empty stops known gaps from showing up as errors in the line.
void SeamCheck::unowned(const char* slot)
{
    m_unowned.push_back(m_owner + "." + slot);
}

namespace {

// The table is kept by hand. A slot added to FrameHooks is reported only once it has a line here,
// and one that gains an owner must change from unowned to slot, or it stays listed as unowned and
// its being empty goes unnoticed. The order of the lines is the order of the names in the report.
SeamCheck CheckFrameHooks()
{
    // Bound by reference, so the check looks at the live hooks and not at a copy taken earlier.
    const FrameHooks& h = GetFrameHooks();
    SeamCheck check("FrameHooks");
    // No key message reaches a dialog: the game opens no modeless dialog, and the window's keys
    // are aimed at the main window.
    check.unowned("window.offerKeyToDialogs");
    // The text and the member are written separately and nothing ties them together. A rename or a
    // copied line must change both, or the report blames the wrong slot.
    check.slot("window.gameExit", h.window.gameExit);
    check.slot("window.showMainWindow", h.window.showMainWindow);
    check.slot("window.restartGraphicsEngine", h.window.restartGraphicsEngine);
    check.slot("window.switchDisplayMode", h.window.switchDisplayMode);
    check.slot("window.drawConsoleView", h.window.drawConsoleView);
    check.slot("window.setConsoleDebugTarget", h.window.setConsoleDebugTarget);
    check.slot("window.debugFont", h.window.debugFont);
    check.slot("gfx.beginMenuFrame", h.gfx.beginMenuFrame);
    check.slot("gfx.endMenuFrame", h.gfx.endMenuFrame);
    check.slot("gfx.beginGameFrame", h.gfx.beginGameFrame);
    check.slot("gfx.endGameFrame", h.gfx.endGameFrame);
    check.slot("gfx.fillScreen", h.gfx.fillScreen);
    check.slot("gfx.clearCaches", h.gfx.clearCaches);
    check.slot("gfx.openIntroVideoTarget", h.gfx.openIntroVideoTarget);
    check.slot("gfx.closeIntroVideoTarget", h.gfx.closeIntroVideoTarget);
    check.slot("view.runCommandFile", h.view.runCommandFile);
    check.slot("view.renderGameFramePipe", h.view.renderGameFramePipe);
    check.slot("view.setRecordDrawnRects", h.view.setRecordDrawnRects);
    check.slot("view.reportClientView", h.view.reportClientView);
    check.slot("view.updatePartiesAndMusic", h.view.updatePartiesAndMusic);
    check.slot("view.applyCameraToView", h.view.applyCameraToView);
    check.slot("view.followSelection", h.view.followSelection);
    check.slot("view.refreshFogOfWar", h.view.refreshFogOfWar);
    check.slot("view.cinescopeStep", h.view.cinescopeStep);
    check.slot("view.cinescopeReset", h.view.cinescopeReset);
    check.slot("view.cinescopeOut", h.view.cinescopeOut);
    check.slot("view.edgeScrollStep", h.view.edgeScrollStep);
    check.slot("view.scrollView", h.view.scrollView);
    check.slot("view.centerView", h.view.centerView);
    check.slot("view.prepareGameView", h.view.prepareGameView);
    check.slot("view.renderGameView", h.view.renderGameView);
    check.slot("view.endOfFrameEngineWork", h.view.endOfFrameEngineWork);
    check.slot("view.refreshMiniMap", h.view.refreshMiniMap);
    check.slot("view.refreshTerrainCache", h.view.refreshTerrainCache);
    // The part before the dot repeats the member's group inside FrameHooks, so a reported name
    // leads straight to the field that has to be filled.
    check.slot("hud.drawVersionText", h.hud.drawVersionText);
    check.slot("hud.drawResourceInfo", h.hud.drawResourceInfo);
    check.slot("hud.drawInfoPanel", h.hud.drawInfoPanel);
    check.slot("hud.drawIllustrations", h.hud.drawIllustrations);
    check.slot("hud.drawReplayFeedback", h.hud.drawReplayFeedback);
    check.slot("hud.drawDestinationMarkers", h.hud.drawDestinationMarkers);
    check.slot("hud.drawHudObjects", h.hud.drawHudObjects);
    check.slot("hud.drawGameScreen", h.hud.drawGameScreen);
    check.slot("hud.drawObjectTextBox", h.hud.drawObjectTextBox);
    // The object types' own cursor choice for the first selected object has no owner yet; the
    // pointer drawing chooses the cursor every frame.
    check.unowned("hud.updateMouseCursor");
    check.slot("hud.drawCommandQueueMarkers", h.hud.drawCommandQueueMarkers);
    check.slot("hud.drawChat", h.hud.drawChat);
    check.slot("dev.layoutConsoleWindowMenu", h.dev.layoutConsoleWindowMenu);
    check.slot("dev.drawDebugViews", h.dev.drawDebugViews);
    check.slot("dev.drawFrameCounter", h.dev.drawFrameCounter);
    check.slot("dev.drawCacheStatistics", h.dev.drawCacheStatistics);
    check.slot("dev.drawCommandQueue", h.dev.drawCommandQueue);
    check.slot("dev.drawVertexPoolStats", h.dev.drawVertexPoolStats);
    check.slot("level.startMap", h.level.startMap);
    check.slot("level.loadSavedGame", h.level.loadSavedGame);
    check.slot("level.saveGame", h.level.saveGame);
    check.slot("level.restartMap", h.level.restartMap);
    check.slot("level.runGameScript", h.level.runGameScript);
    // A script line's result text (the long sequence's skip answer) has no owner yet: until it
    // has, the quick keys always reach the menu.
    check.unowned("level.runGameScriptLine");
    // Nothing keeps a list of objects the game script made: its values own what they make.
    check.unowned("level.deleteScriptObjects");
    check.slot("level.releaseLevel", h.level.releaseLevel);
    check.slot("level.clearLevelState", h.level.clearLevelState);
    check.slot("level.levelScriptName", h.level.levelScriptName);
    // The debug windows' own level end (session, view values, overlays) has no owner yet.
    check.unowned("level.debugWindowsReset");
    check.slot("units.updatePlayerInputModeTimer", h.units.updatePlayerInputModeTimer);
    check.slot("units.removeDeadFromControlGroups", h.units.removeDeadFromControlGroups);
    check.slot("units.runRouteServer", h.units.runRouteServer);
    check.slot("units.runScheduledEvents", h.units.runScheduledEvents);
    check.slot("units.drawServerObjects", h.units.drawServerObjects);
    check.slot("units.updateOrderMenuState", h.units.updateOrderMenuState);
    check.slot("units.enableUserInteraction", h.units.enableUserInteraction);
    check.slot("units.findClickableObjectAt", h.units.findClickableObjectAt);
    check.slot("units.selectedTriple", h.units.selectedTriple);
    check.slot("units.hoveredTriple", h.units.hoveredTriple);
    check.slot("units.expireGameEvents", h.units.expireGameEvents);
    check.slot("units.setPause", h.units.setPause);
    check.slot("units.keyAction", h.units.keyAction);
    check.slot("units.drawMapObjects", h.units.drawMapObjects);
    check.slot("gui.runMainMenu", h.gui.runMainMenu);
    check.slot("gui.menuGuiContext", h.gui.menuGuiContext);
    check.slot("gui.mainMenuGuiExists", h.gui.mainMenuGuiExists);
    check.slot("gui.deleteMainMenuGui", h.gui.deleteMainMenuGui);
    check.slot("gui.rebuildMainMenuGui", h.gui.rebuildMainMenuGui);
    check.slot("gui.updatePanels", h.gui.updatePanels);
    check.slot("gui.drawGameLog", h.gui.drawGameLog);
    check.slot("gui.clearPanels", h.gui.clearPanels);
    check.slot("gui.closeScriptDialogs", h.gui.closeScriptDialogs);
    check.slot("gui.drawScriptDialogs", h.gui.drawScriptDialogs);
    check.slot("data.drawLoadingScreen", h.data.drawLoadingScreen);
    check.slot("data.loadSounds", h.data.loadSounds);
    check.slot("data.loadVoices", h.data.loadVoices);
    check.slot("data.loadTypeGraphics", h.data.loadTypeGraphics);
    check.slot("data.weightedSoundSet", h.data.weightedSoundSet);
    check.slot("net.isRecordingReplay", h.net.isRecordingReplay);
    check.slot("net.recordReplayInput", h.net.recordReplayInput);
    check.slot("net.replaySession", h.net.replaySession);
    check.slot("net.leaveSession", h.net.leaveSession);
    check.slot("net.sendQueuedPackageToAll", h.net.sendQueuedPackageToAll);
    check.slot("net.clearLocalSessionFlag", h.net.clearLocalSessionFlag);
    check.slot("net.localPlayer", h.net.localPlayer);
    check.slot("net.resetPackages", h.net.resetPackages);
    return check;
}

} // namespace

// Runs the whole check anew on each call. The list is returned by value, so it outlives the
// temporary SeamCheck it came from.
std::vector<std::string> EmptyFrameHookSlots()
{
    return CheckFrameHooks().empty();
}

// The same walk as for the empty slots, with the other list taken from it. These names are not
// part of the text EmptySeamSlotsLine builds, so a caller that wants them must ask here.
std::vector<std::string> UnownedFrameHookSlots()
{
    return CheckFrameHooks().unowned();
}

// Only builds the text; writing it out is left to the caller. The names in others are taken as
// already found empty and already prefixed with their owner: they are neither tested nor checked
// for duplicates, so a name passed twice is counted twice.
std::string EmptySeamSlotsLine(const std::vector<std::string>& others)
{
    // A copy of its own, so that the caller's names can be appended after the frame hooks' without
    // touching others.
    std::vector<std::string> empty = EmptyFrameHookSlots();
    empty.insert(empty.end(), others.begin(), others.end());
    // With nothing empty the result is an empty string without even a line break, so a caller can
    // test it to decide whether to log at all.
    if (empty.empty())
        return {};
    // One empty slot gives "[E] seams: 1 empty slot: FrameHooks.gui.runMainMenu", two give "2
    // empty slots:" and both names. The count is taken after the merge, so it matches the number
    // of names that follow.
    std::string line = "[E] seams: " + std::to_string(empty.size()) + " empty slot" + (empty.size() == 1 ? "" : "s") + ":";
    for (const std::string& slot : empty)
        line += " " + slot;
    // The line break is part of the result, so the caller need not add one.
    return line + "\n";
}
