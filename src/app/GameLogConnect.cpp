// The log panels and the conversation panel joined to the frame, the clean-up, the save game's
// miscellaneous chunk and the font-size keys.
#include "app/DragRectangle.h"
#include "app/ServiceConnections.h"
#include "gui/GameLogPanels.h"
#include "gui/GameLogReceivers.h"
#include "gui/HudText.h"
#include "services/FrameHooks.h"
#include "services/SaveGameHooks.h"

namespace {

// Writes the panel; reads into it, or (check) into a scratch panel made alike.
template <class Panel, class... Args> SaveStreamPart PanelPart(Panel& panel, Args... args)
{
    SaveStreamPart part;
    part.write = [&panel](km::_datastream& out) { panel.save(out); };
    part.read = [&panel](km::_datastream& in) { return panel.load(in); };
    part.check = [args...](km::_datastream& in) {
        Panel scratch(args...);
        return scratch.load(in);
    };
    return part;
}

} // namespace

void ConnectGameLogPanels()
{
    FrameHooks& h = GetFrameHooks();
    h.gui.updatePanels = km::UpdateGameLogPanels;
    h.gui.drawGameLog = km::DrawGameLogPanels;
    h.gui.clearPanels = km::ClearGameLogPanels;
    km::InstallGameLogReceivers();

    SaveGameHooks& save = GetSaveGameHooks();
    save.mapProgressLog = PanelPart(km::g_MapProgress);
    save.gameLog = PanelPart(km::g_GameLog, true);
    save.persistentGameLog = PanelPart(km::g_GameLogPersistent, false);
    save.gameDialog = PanelPart(km::g_GameDialog);
    // Loading lays the menu's log out at the HUD's sizes; it takes its own smaller ones again.
    save.rebuildGameLog = [](int32_t) { km::RebuildPersistentLog(); };

    GetDragRectangleHooks().rebuildGameLogs = [](int16_t fontDelta) {
        km::g_sHudFontOffset = fontDelta;
        km::RebuildGameLogPanels();
    };
}
