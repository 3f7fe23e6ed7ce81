// One game frame of the developer views a developer leaves on for minutes: the min-tile
// information with its glow pass (521), the fog cover grid (531) and the party sector grids (768 at
// 1), on a map of 256 x 256 tiles of 64 pixels with 2,000 objects of eight parties, a 1024 x 768
// screen in the middle of it. range(0) = 0: recorded into the frame's pipe only; 1: recorded and
// drawn on the software back-end. range(1): 0 all three views, else the one switch alone.
#include "app/DeveloperViews.h"
#include "control/SectorGrid.h"
#include "gfx/Font.h"
#include "gfx/GameGfxEngine.h"
#include "gfx/GfxDrawUtils.h"
#include "gfx/PureGfx.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ShellServices.h"
#include "map/FogOfWarMap.h"
#include "map/MapLayers.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "platform/render/RenderDevice.h"
#include "services/DebugSwitches.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "services/MouseInput.h"
#include "services/PartyRecord.h"

#include "BenchItemDb.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int32_t kMap = 256 * 64;
constexpr int32_t kObjects = 2000;

struct World
{
    explicit World(bool software)
    {
        if (software)
            platform::render::SetDriverFactory([] { return platform::render::MakeSoftwareDriver(); });
        else
            platform::render::SetDriverFactory([] { return platform::render::MakeNullDriver(); });
        kmgapi_setLogHook([](const char*) {});
        ok = engine.init(nullptr, false, 1024, 768, 0, 0, false, 32, 1) == 0;
        engine.gfxCachesCreate(2, CT_NORMAL, 256, 256);
        engine.gfxCachesMinTileCreate(1, CT_NORMAL, 256, 256);
        makeFont();

        km::ResetObjectHooks();
        km::InitObjectStore();
        km::CItemDbWriter w(benchdb::Columns());
        w.addRow("none", {});
        w.addRow("unit", {});
        benchdb::Load(w, "km-devviews-bench.idb");
        km::gMapLayers.create(kMap, kMap, 0);
        km::InstallSectorGrids();
        km::CreateGlobalSectorGrids(kMap, kMap);
        for (int32_t i = 0; i < kObjects; ++i)
            km::CreateObject(static_cast<int16_t>(1 + i % 8), 1, static_cast<float>((i * 7919) % kMap),
                             static_cast<float>((i * 104729) % kMap), nullptr, nullptr, km::kFromType,
                             km::kFromType, km::kFromType, km::gObjectList, km::gObjectPool);

        // Fog cells of 32 pixels, covered in bands.
        fog.create(32, kMap, kMap);
        for (int32_t y = 0; y < fog.getHeight(); ++y)
            for (int32_t x = 0; x < fog.getWidth(); ++x)
                fog.cell_set(x, y, (x / 5 + y / 7) % 3 == 0 ? CFogOfWarMap::kUnexplored : 0);
        const int16_t party = km::ObjLocalParty();
        savedFog = g_Parties[party].pFogOfWar;
        g_Parties[party].pFogOfWar = &fog;

        ConnectDeveloperViewText();
        ConnectDeveloperViewSources();
        // Three layers everywhere, and 20 in every seventh cell so the glow pass draws too.
        tile.pPixels = std::make_unique<uint16_t[]>(32 * 32);
        std::fill_n(tile.pPixels.get(), 32 * 32, uint16_t(0x83E0));
        DeveloperViewSources& s = GetDeveloperViewSources();
        s.layerCount = [] { return 20; };
        s.minTileAt = [this](int32_t layer, int32_t column, int32_t row, DeveloperMinTile* out) {
            if (layer >= ((column + row) % 7 == 0 ? 20 : 3))
                return false;
            *out = {static_cast<uint16_t>(layer), 0, 0, &tile};
            return true;
        };

        km::CameraPositionX = kMap / 2 - 512;
        km::CameraPositionY = kMap / 2 - 384;
        MouseState.sX = 500;
        MouseState.sY = 400;
    }
    ~World()
    {
        g_Parties[km::ObjLocalParty()].pFogOfWar = savedFog;
        GetDeveloperViewSources() = DeveloperViewSources{};
        GetDeveloperViewText() = DeveloperViewText{};
        GfxDrawUtils() = GfxDrawUtilsContext{};
        ResetDebugSwitches();
        km::CameraPositionX = km::CameraPositionY = 0;
        MouseState = MouseStateRecord{};
        km::DeleteAllObjects();
        km::InitObjectStore();
        km::DestroyGlobalSectorGrids();
        km::gMapLayers.clear();
        km::ResetObjectHooks();
        g_ItemDb.clear();
        pureGfx_free(glyph);
        platform::render::SetDriverFactory({});
        kmgapi_setLogHook({});
    }

    // A system font whose every character is a 5 x 7 block.
    void makeFont()
    {
        uint8_t* data = pureGfx_allocData(5 * 7 * 2);
        glyph = pureGfx_create(2, 5, 7, data);
        std::fill_n(glyph->pixels16(), 5 * 7, uint16_t(0xFFFF));
        for (int c = 32; c < 128; ++c)
            table[c] = glyph;
        font.computeMetrics(table);
        GfxDrawUtils().systemFont = &font;
    }

    CGameGfxEngine engine;
    km::CFont font;
    PureGfx* table[256] = {};
    PureGfx* glyph = nullptr;
    GfxMinTile tile;
    CFogOfWarMap fog;
    CFogOfWarMap* savedFog = nullptr;
    bool ok = false;
};

void BM_DeveloperViewsFrame(benchmark::State& state)
{
    World world(state.range(0) == 1);
    if (!world.ok) {
        state.SkipWithError("no device");
        return;
    }
    ResetDebugSwitches();
    for (int32_t number : {521, 531, 768})
        if (state.range(1) == 0 || state.range(1) == number)
            SetDebugSwitch(number, 1);
    CGfxEngine& engine = world.engine;
    for (auto _ : state) {
        engine.beginPipe();
        engine.sceneBegin();
        DrawGameFrameDeveloperViews();
        engine.sceneEnd();
        engine.endPipe();
        engine.finishFrame();
    }
}
BENCHMARK(BM_DeveloperViewsFrame)->ArgsProduct({{0, 1}, {0, 521, 531, 768}})->Unit(benchmark::kMillisecond);

} // namespace
