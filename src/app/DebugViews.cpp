// The developer's views drawn over the game view once per frame, each while its debug switch is on.
#include "app/DeveloperViews.h"
#include "app/MainWindow.h"
#include "app/ServiceConnections.h"
#include "control/RouteGrids.h"
#include "gfx/GfxEngine.h"
#include "objects/ResNetwork.h"
#include "services/FrameHooks.h"

void ConnectDebugViews()
{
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
    window.routeMapGrid = []() -> km::_mrb* { return km::GetRouteFillMap(); };
    window.addMapGrid = []() -> km::_mrb* { return km::GetRouteCostMap(); };
    km::ResNetworkDrawHooks& links = km::GetResNetworkDrawHooks();
    links.line = [](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
        CGfxEngine* engine = CGfxEngine::primary();
        if (!engine)
            return;
        engine->setDrawMode(111);
        engine->setColor(colour);
        engine->drawLine(x1, y1, x2, y2);
    };
    links.text = [](int32_t x, int32_t y, const char* text) {
        CGfxEngine* engine = CGfxEngine::primary();
        if (!engine)
            return;
        engine->setDrawMode(4);
        engine->setColor(0xFFFFFFFF);
        engine->drawText(text, x, y);
    };
}
