// Direct reach into the 2D engine: an image of a named image list, the texture caches, the
// draw-rectangle display, and graphics resources found by name. Drawing happens only inside a frame
// being drawn; a tool run or a dedicated server has no screen.
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ScriptVarPureGfxList.h"

#include "gfx/GfxEngine.h"
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "services/GameHandleRegistry.h"

CGfxSet* CScriptVarPureGfxList::imageList() const
{
    auto* resource = CGameHandleRegistry::findAs<km::CResource>(GameHandleKind::GfxResource, m_handle);
    return dynamic_cast<CGfxSet*>(resource);
}

namespace {

CGfxEngine* DrawingEngine()
{
    CGfxEngine* engine = CGfxEngine::primary();
    return engine && engine->isRecording() ? engine : nullptr;
}

// The image of the list; null outside the list (the index is checked: the list may be shorter than
// the script thinks).
template <bool Shadow>
GameScriptResult DrawImage(const GameScriptCall& call, CScriptVarPureGfxList* list, int32_t index, int32_t x,
                           int32_t y)
{
    CGfxSet* set = list ? list->imageList() : nullptr;
    if (!set)
        return call.fail("%s: no image list", call.name());
    CGfxEngine* engine = DrawingEngine();
    PureGfx* image = index >= 0 && index < set->size() ? set->get(index) : nullptr;
    if (engine && image) {
        if constexpr (Shadow)
            engine->drawPureGfxShadow(image, x, y);
        else
            engine->drawPureGfx(image, static_cast<float>(x), static_cast<float>(y));
    }
    return GameScriptResult(int32_t{0});
}

int32_t CachesClear()
{
    if (CGfxEngine* engine = CGfxEngine::primary())
        engine->gfxCachesClear();
    return 0;
}

int32_t CachesMinTileClear()
{
    if (CGfxEngine* engine = CGfxEngine::primary())
        engine->gfxCachesMinTileClear();
    return 0;
}

int32_t ShowDrawRects(int32_t show)
{
    if (CGfxEngine* engine = CGfxEngine::primary()) {
        if (show)
            engine->setFlags(CGfxEngine::F_SHOWRECTS);
        else
            engine->clearFlags(CGfxEngine::F_SHOWRECTS);
    }
    return 0;
}

int32_t GetGfx(const char* name)
{
    km::ResPtrEntry* entry = km::gResGfx.find(name);
    return entry && entry->resource ? entry->resource->scriptHandle() : 0;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_gfxengine_drawpuregfx, DrawImage<false>, nullptr, "puregfxlist&,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_gfxengine_drawpuregfxshadow, DrawImage<true>, nullptr, "puregfxlist&,*,*,*")
GAME_SCRIPT_FUNCTION(gsf_gfxengine_gfxcachesclear, CachesClear, "()", "")
GAME_SCRIPT_FUNCTION(gsf_gfxengine_gfxcachesmintileclear, CachesMinTileClear, "()", "")
GAME_SCRIPT_FUNCTION(gsf_gfxengine_showdrawrects, ShowDrawRects, "(bShowDrawRects)", "*")
GAME_SCRIPT_FUNCTION(gsf_gfxresource_getgfx, GetGfx, nullptr, "string")
