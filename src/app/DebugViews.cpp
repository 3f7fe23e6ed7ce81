// The developer's views drawn over the game view once per frame, each while its debug switch is on.
#include "app/DeveloperViews.h"
#include "app/MainWindow.h"
#include "app/ServiceConnections.h"
#include "control/RouteGrids.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/GfxEngine.h"
#include "kmgen_lib/GfxServices.h"
#include "objects/ops/ResNetwork.h"
#include "services/FrameHooks.h"

namespace {

// The general library's debug drawings (opsid grid, value grids) on the primary engine.
class EngineGfxServices : public km::GfxServices
{
public:
    // The engine is looked up again at each call, here and in the methods below. The object
    // therefore holds no pointer that could go stale, and a drawing made while there is no primary
    // engine is dropped.
    void setColor(uint32_t argb) override
    {
        if (CGfxEngine* engine = CGfxEngine::primary())
            engine->setColor(argb);
    }
    void setDrawMode(int32_t mode) override
    {
        // The library passes the mode as 32 bits and the engine takes 16, so modes must fit into
        // int16_t.
        if (CGfxEngine* engine = CGfxEngine::primary())
            engine->setDrawMode(static_cast<int16_t>(mode));
    }
    void drawRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        // The null image separates this plain rectangle from drawImageRect, which uses the same
        // engine call with a picture.
        if (CGfxEngine* engine = CGfxEngine::primary())
            engine->drawRect(nullptr, x1, y1, x2, y2);
    }
    void setStandardFont() override
    {
        CGfxEngine* engine = CGfxEngine::primary();
        // Without a system font the engine keeps the font it had.
        if (engine && GfxDrawUtils().systemFont)
            engine->setFont(GfxDrawUtils().systemFont);
    }
    void drawText(const char* text, int32_t x, int32_t y) override
    {
        if (CGfxEngine* engine = CGfxEngine::primary(); engine && text)
            engine->drawText(text, x, y);
    }
    void drawPureGfx(const PureGfx* image, int32_t x, int32_t y) override
    {
        // The cast is needed because the engine's parameter is not const while the library hands
        // out const images.
        if (CGfxEngine* engine = CGfxEngine::primary(); engine && image)
            engine->drawPureGfxAt(const_cast<PureGfx*>(image), x, y);
    }
    void drawImageRect(const PureGfx* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        if (CGfxEngine* engine = CGfxEngine::primary(); engine && image)
            engine->drawRect(image, x1, y1, x2, y2);
    }
};

} // namespace

// Installs the callbacks and draws nothing itself. A repeated call assigns the same functions
// again.
void ConnectDebugViews()
{
    // Static, because the library receives its address and the object must outlive this function.
    static EngineGfxServices s_gfxServices;
    km::SetGfxServices(&s_gfxServices);
    ConnectDeveloperViewText();
    ConnectDeveloperViewSources();
    FrameHooks::DevViews& dev = GetFrameHooks().dev;
    dev.drawDebugViews = DrawGameFrameDeveloperViews;
    dev.drawFrameCounter = DrawFrameCounter;
    dev.drawCacheStatistics = DrawCacheStatistics;
    dev.layoutConsoleWindowMenu = LayoutConsoleWindowMenu;
    // The level start makes both rasters: the route map is the search's distance grid (framed
    // closed), the add map the block grid that objects mark their footprints into.
    MainWindowHooks& window = GetMainWindowHooks();
    // The grid is fetched when the hook is called instead of being stored here, so a raster made
    // by a later level start is the one returned.
    window.routeMapGrid = []() -> km::_mrb* { return km::GetRouteFillMap(); };
    window.addMapGrid = []() -> km::_mrb* { return km::GetRouteCostMap(); };
    km::ResNetworkDrawHooks& links = km::GetResNetworkDrawHooks();
    links.line = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
        CGfxEngine* engine = CGfxEngine::primary();
        if (!engine)
            return;
        // Mode and colour are set before every line, as other drawings on the shared engine may
        // have changed them.
        engine->setDrawMode(111);
        engine->setColor(colour);
        engine->drawLine(x1, y1, x2, y2);
    };
    links.text = [](int32_t x, int32_t y, const char* text) {
        CGfxEngine* engine = CGfxEngine::primary();
        if (!engine)
            return;
        engine->setDrawMode(4);
        // This hook gets no colour from its caller, so its text is always opaque white.
        engine->setColor(0xFFFFFFFF);
        engine->drawText(text, x, y);
    };
}
