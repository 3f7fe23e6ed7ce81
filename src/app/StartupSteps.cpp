// The start-up steps served by the rich text, the object model and the graphics engine.
#include "app/StartupSteps.h"

#include "app/AppMain.h"
#include "gamescript/GameScriptContexts.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "gui/HudText.h"
#include "kmgen_lib/_frame.h"
#include "kmgen_lib/ObjRefListener.h"
#include "objects/effects/ObjectDrawHooks.h"
#include "objects/ops/PartyColors.h"
#include "services/Settings.h"

void PrepareEngineForFrames()
{
    CGfxEngine* engine = CGfxEngine::primary();
    if (!engine)
        return;
    if (GfxDrawHook sprite = km::ObjectSpriteRoutine())
        engine->setDrawHook(sprite);
    engine->setClipRect(0, 0, CGfxEngine::s_lScreenWidth, CGfxEngine::s_lScreenHeight, 0);
    // The settings list them as left u, top v, right u, bottom v.
    const float* c = g_Settings.fTexCorrection;
    CGfxEngine::setTexelBiases(c[0], c[2], c[1], c[3]);
}

void InstallShellStartupSteps()
{
    StartupHooks& steps = GetStartupHooks();
    steps.installFrameElementCreator = [] { km::_frame::contentFactory_set(km::CreateHudTextContent); };
    steps.updatePartyColors = [] {
        km::UpdateAllPartyColorsShade();
        km::UpdateAllPartyColorsDark();
    };
    // Script threads that end tell their context; the objects they commanded forget them.
    steps.connectObjRefListener = [] {
        if (g_gameScript)
            km::_linkNode::connect(g_gameScript, &km::CObjRefListener::instance());
    };
    steps.installShadowRoutine = [] { km::SetObjectShadowRoutine(gfx_drawPureGfxShadow); };
    steps.prepareEngineForFrames = PrepareEngineForFrames;
}
