// The five script contexts: creation, destruction and parent links.
#include "gamescript/GameScriptContexts.h"

#include "gamescript/GameScriptDataBases.h"
#include "gui/MainMenu.h"

#include <memory>

CGameScriptContext* g_loadScript = nullptr;
CConsoleScriptContext* g_menuScript = nullptr;
CConsoleScriptContext* g_consoleScript = nullptr;
CConsoleScriptContext* g_serverIdleScript = nullptr;
CScriptContext* g_gameScript = nullptr;

namespace {

constexpr const char kIncludeFolder[] = "Scripts\\include";

template <class T> void destroy(T*& context)
{
    delete context;
    context = nullptr;
}

CScriptThread* mainThread(CScriptContext* context)
{
    return context ? context->threadList.get(0) : nullptr;
}

} // namespace

void CreateGameScriptContexts()
{
    // The main menu runs its actions under the menu context unless the shell set another one, and
    // takes its texts from the language data base.
    km::MainMenuServices& menu = km::GetMainMenuServices();
    menu.menuScript = [] { return static_cast<CScriptContext*>(g_menuScript); };
    menu.languageDb = GameScriptLanguageDb;
    if (g_loadScript)
        return;
    g_loadScript = new CGameScriptContext();
    g_menuScript = new CConsoleScriptContext();
    g_consoleScript = new CConsoleScriptContext();
    g_serverIdleScript = new CConsoleScriptContext();
    g_gameScript = new CScriptContext(0);
    g_gameScript->addIncludeFolder(kIncludeFolder);
    g_consoleScript->addIncludeFolder(kIncludeFolder);
    g_loadScript->addIncludeFolder(kIncludeFolder);
}

void DestroyGameScriptContexts()
{
    // A child puts the current thread back on destruction, so children go while their parents
    // (and the threads they name) still exist.
    destroy(g_gameScript);
    destroy(g_menuScript);
    destroy(g_serverIdleScript);
    destroy(g_consoleScript);
    destroy(g_loadScript);
}

bool LinkGameScriptContexts(bool dedicatedServer)
{
    CScriptThread* console = mainThread(g_consoleScript);
    CScriptThread* gameParent = dedicatedServer ? mainThread(g_serverIdleScript) : console;
    if (!console || !gameParent || !g_menuScript || !g_gameScript)
        return false;
    g_menuScript->setParent(console);
    g_gameScript->setParent(gameParent);
    return true;
}
