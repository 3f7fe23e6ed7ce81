// The main menu wired into the shell: the main window's GUI input and the menu's mouse callbacks.
#include "app/MainMenuConnect.h"

#include "app/MainWindow.h"
#include "gui/GuiElement.h"
#include "gui/GuiManager.h"
#include "gui/MainMenu.h"
#include "services/StartupHooks.h"

namespace km {

void InstallMainMenuShellHooks()
{
    MainWindowHooks& window = GetMainWindowHooks();
    window.guiPostKeyDown = [](int32_t key, uint32_t modifiers) {
        GuiManager_postKeyDown(key, static_cast<int32_t>(modifiers));
    };
    window.guiPostChar = [](int32_t character, uint32_t modifiers) {
        GuiManager_postChar(static_cast<char>(character), static_cast<int32_t>(modifiers));
    };
    window.guiExists = [] { return g_gui.pMainMenuManager != nullptr; };
    window.guiReloadResolutionImages = [](int32_t width, int32_t height) {
        reloadResolutionDependentImages(g_gui.pMainMenuManager, width, height);
    };
    window.guiDelete = DeleteMainMenuGui;
    GetStartupHooks().installMenuMouseCallbacks = InstallMenuMouseCallbacks;
}

} // namespace km
