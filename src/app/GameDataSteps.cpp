// The start-up, exit and menu-frame steps of the game data: the standard graphics and fonts, the
// item data base hook, the named lists of graphics, sounds and type meshes.
#include "app/GameDataSteps.h"

#include "app/AppMain.h"
#include "app/GameExit.h"
#include "app/SettingsLoading.h"
#include "objects/data/GameDataLoading.h"
#include "objects/effects/UnitVoices.h"
#include "gfx/GameResources.h"
#include "gfx/GfxEngine.h"
#include "gfx/StandardGfx.h"
#include "services/FrameHooks.h"
#include "services/GameData.h"
#include "services/Settings.h"

namespace {

void UnloadLoadedGfxList(GfxList& list)
{
    if (list.pMemBlock)
        UnloadGFXList(list);
}

} // namespace

void InstallGameDataStartupSteps()
{
    StartupHooks& hooks = GetStartupHooks();
    hooks.clearSpriteTables = ClearSpriteTables;
    hooks.loadStandardGraphics = [] {
        SetGfxShadowMinification(g_Settings.lShadowMinification);
        LoadStandardGfx();
        LoadStandard3DGfx();
        return true;
    };
    SetLoadItemDbHook(LoadItemDb);
    InstallGameResourceLists();
    GameExitHooks& exit = GetGameExitHooks();
    // The exit unloads what was loaded: a list nothing went into (the dynamic graphics before any
    // level, every list on the dedicated server) is no fault to warn about.
    exit.unloadDynamicGfx = [] { UnloadLoadedGfxList(g_DynamicGfxList); };
    exit.unloadStandardGfx = [] { UnloadLoadedGfxList(g_StandardGfxList); };
    exit.unloadStandard3dGfx = [] { UnloadLoadedGfxList(g_Standard3DGfxList); };
    exit.findFont = [](const char* name) { return FindStandardFont(name); };
    FrameHooks& frame = GetFrameHooks();
    frame.data.drawLoadingScreen = [](float) {
        if (CGfxEngine* engine = CGfxEngine::primary())
            DrawLoadingScreen(*engine);
    };
    frame.data.loadSounds = LoadSounds;
    frame.data.loadVoices = [](const char* language) {
        km::LoadUnitVoices(g_MiscTextDb, 1, language, g_ItemDb.getRowCount());
        km::LoadPartyVoices(g_MiscTextDb, 2, language);
    };
    frame.data.weightedSoundSet = [](int32_t set) { return km::GetPartyVoiceRecord(set); };
    frame.data.loadTypeGraphics = LoadTypeGfxSections;
}
