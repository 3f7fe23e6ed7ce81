// The game's engine: the texture budget it creates from the device memory and the settings, the
// game log's report of it, the screen-sized terrain cache and mask buffer, and caches that take
// uploads after init.
#include "EngineTestSupport.h"

#include "gfx/GameGfxEngine.h"
#include "kmgen_lib/_mrb.h"
#include "map/MinTiles.h"
#include "services/Log.h"
#include "services/Settings.h"

#include <map>
#include <string>
#include <vector>

using gfxtest::DriverOverride;
using gfxtest::solidImage;

namespace {

// The null back-end with a device that reports a chosen amount of texture memory.
class MemorySubApi : public CSubApiD3D9Tracked
{
public:
    // The budget test changes this before it calls createCaches; the other tests keep 64 MB.
    uint32_t memory = 64u << 20;
    uint32_t gpu_getMem() override { return memory; }
};

// The console writer captures nothing, so it needs storage that it can reach without the fixture.
// The lines survive from test to test, and SetUp clears them.
std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

// Runs the engine on a null driver and isolates each test from process-wide state: the settings,
// the transparency mode, the log and the terrain cache hooks.
class GameGfxEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gfxtest::ResetEngineStatics();
        savedSettings = g_Settings;
        savedMode = km::sMinTileTransparency;
        log_close();
        log_open();
        // Cleared before the writer is installed, so a test sees only lines logged after this
        // point.
        LogLines().clear();
        log_setConsoleWriter([](const char* text) { LogLines().emplace_back(text); });
        engine.useSubApi(&api);
    }
    void TearDown() override
    {
        // The hooks capture local variables of a test by reference, and these are gone by now.
        // They must be dropped before the engine member is destroyed, or a late call would touch
        // dead variables.
        GetTerrainBlockCacheHooks() = {};
        log_setConsoleWriter(nullptr);
        log_close();
        g_Settings = savedSettings;
        km::sMinTileTransparency = savedMode;
    }

    // Cache textures per kind: pure gfx, then min tiles.
    std::map<int16_t, int> pureGfxKinds() const
    {
        std::map<int16_t, int> kinds;
        for (const auto& c : engine.pureGfxCaches())
            ++kinds[c->sKind];
        return kinds;
    }
    std::map<int16_t, int> minTileKinds() const
    {
        std::map<int16_t, int> kinds;
        for (const auto& c : engine.minTileCaches())
            ++kinds[c->sKind];
        return kinds;
    }
    int32_t init(int32_t width = 800, int32_t height = 600)
    {
        return engine.init(nullptr, false, width, height, 0, 0, false, 32, 1);
    }

    // Members are destroyed in reverse order, so the engine goes first and the sub-API and driver
    // that it works on are still there. Keep the engine below them.
    gfxtest::LogCapture deviceLog;
    DriverOverride driver{[] { return platform::render::MakeNullDriver(); }};
    MemorySubApi api;
    CGameGfxEngine engine;
    ProgramSettings savedSettings;
    int16_t savedMode = 0;
};

TEST_F(GameGfxEngine, BudgetFollowsDeviceMemorySettingsAndTransparencyMode)
{
    // The limit caps the device memory, so 512 MB under a limit of 64 gives the same counts as 64
    // MB. Modes 2 and 3 move tiles between kinds: in mode 2 the 27 of 4444 join the 54 of 1555 to
    // make 81, and in mode 3 all 54 + 54 + 27 = 135 become normal.
    const struct
    {
        const char* what;
        uint32_t memory;
        int32_t vidmemMax;
        float usage;
        int16_t mode;
        int pureGfxNormal, mtNormal, mt1555, mt4444;
    } cases[] = {
        {"64 MB, limit 64, 0.8", 64u << 20, 64, 0.8f, 0, 237, 54, 54, 27},
        {"the settings not read yet count as 64 and 0.8", 64u << 20, 0, 0.0f, 0, 237, 54, 54, 27},
        {"more memory than the limit", 512u << 20, 64, 0.8f, 0, 237, 54, 54, 27},
        {"a limit of 4096 MB is 2^32 bytes, not 0", 256u << 20, 4096, 0.8f, 0, 1056, 218, 218, 109},
        {"less memory than the limit", 32u << 20, 64, 0.8f, 0, 100, 26, 26, 13},
        {"a smaller share", 64u << 20, 64, 0.5f, 0, 134, 34, 34, 17},
        {"mode 1: no 1555 tiles", 64u << 20, 64, 0.8f, 1, 237, 108, 0, 81},
        {"mode 2: no 4444 tiles", 64u << 20, 64, 0.8f, 2, 237, 54, 81, 0},
        {"mode 3: opaque tiles only", 64u << 20, 64, 0.8f, 3, 237, 135, 0, 0},
        {"no device memory still leaves one cache of each kind", 0, 64, 0.8f, 0, 1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        api.memory = c.memory;
        g_Settings.lVidmemMax = c.vidmemMax;
        g_Settings.fVidmemUsage = c.usage;
        km::sMinTileTransparency = c.mode;
        engine.setFlags(CGfxEngine::F_PRIMARY);
        // Called again for each case on the same engine. The exact counts hold only if the call
        // replaces the earlier caches and does not add to them.
        engine.createCaches();
        // The 16 and 20 alpha caches are the same in each case, even without device memory; the
        // normal kind alone follows the budget.
        EXPECT_EQ(pureGfxKinds(), (std::map<int16_t, int>{
                                      {CT_NORMAL, c.pureGfxNormal}, {CT_ALPHA4444, 16}, {CT_ALPHA8888, 20}}));
        // A count of 0 adds no entry, to match the maps that minTileKinds builds.
        std::map<int16_t, int> wantTiles;
        if (c.mtNormal)
            wantTiles[CT_NORMAL] = c.mtNormal;
        if (c.mt1555)
            wantTiles[CT_ALPHA1555] = c.mt1555;
        if (c.mt4444)
            wantTiles[CT_ALPHA4444] = c.mt4444;
        EXPECT_EQ(minTileKinds(), wantTiles);
    }
}

TEST_F(GameGfxEngine, InitCreatesCachesTerrainCacheAndMaskForTheScreenAndLogsTheBudget)
{
    g_Settings.lVidmemMax = 64;
    g_Settings.fVidmemUsage = 0.8f;
    std::vector<std::pair<int32_t, int32_t>> terrain;
    // The hook stands in for the terrain cache and records the size that the engine asks for.
    GetTerrainBlockCacheHooks().create = [&](int32_t w, int32_t h) { terrain.emplace_back(w, h); };
    int destroyed = 0;
    GetTerrainBlockCacheHooks().destroy = [&] { ++destroyed; };

    ASSERT_EQ(init(1024, 768), 0);
    // The next multiple of 32 above each edge, even when the edge is one already.
    EXPECT_EQ(terrain, (std::vector<std::pair<int32_t, int32_t>>{{1056, 800}}));
    ASSERT_NE(engine.maskBuffer(), nullptr);
    // The mask works in cells of 32 pixels over the screen plus 64: 1088 / 32 + 1 = 35 columns and
    // 832 / 32 + 1 = 27 rows.
    EXPECT_EQ(engine.maskBuffer()->getWidth(), (1024 + 64) / 32 + 1);
    EXPECT_EQ(engine.maskBuffer()->getHeight(), (768 + 64) / 32 + 1);
    EXPECT_EQ(engine.pureGfxCaches().size(), 237u + 16 + 20);
    EXPECT_EQ(engine.minTileCaches().size(), 54u + 54 + 27);
    // In the order the caches are searched: opaque, then the alpha kinds.
    EXPECT_EQ(engine.pureGfxCaches().front()->sKind, CT_NORMAL);
    EXPECT_EQ(engine.pureGfxCaches().back()->sKind, CT_ALPHA8888);
    EXPECT_EQ(engine.pureGfxCaches().front()->sWidth, 256);

    // The pieces are joined before the search, so the report may arrive in any number of writes.
    // One long search string then checks the order of its lines and that nothing stands between
    // them.
    std::string log;
    for (const std::string& l : LogLines())
        log += l;
    const std::string dashes = "-------------------------------------\n";
    EXPECT_NE(log.find(dashes + "creating 256/256 textures:\n" + dashes + ". puregfx CT_NORMAL: 237\n" +
                       ". puregfx CT_ALPHA4444: 16\n. puregfx CT_ALPHA8888: 20\n" + dashes +
                       "creating 256/256 textures:\n" + dashes + ". mintile CT_NORMAL: 54\n" +
                       ". mintile CT_ALPHA1555: 54\n. mintile CT_ALPHA4444: 27\n" + dashes),
              std::string::npos)
        << log;

    // A display mode change frees everything and makes it again for the new size.
    engine.free();
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(engine.pureGfxCaches().empty());
    EXPECT_TRUE(engine.minTileCaches().empty());
    // The same engine object must accept a second init after free, and its cache counts depend on
    // the memory and not on the screen size.
    ASSERT_EQ(init(640, 480), 0);
    EXPECT_EQ(terrain.back(), (std::pair<int32_t, int32_t>{672, 512}));
    EXPECT_EQ(engine.pureGfxCaches().size(), 237u + 16 + 20);
}

TEST_F(GameGfxEngine, CachesTakeImagesAfterInitAndLetThemGoOnFree)
{
    ASSERT_EQ(init(), 0);
    auto opaque = solidImage(40, 30);
    auto alpha = solidImage(20, 20);
    alpha->uFormat = PGA_FORMAT32BIT;
    for (PureGfx* image : {opaque.get(), alpha.get()}) {
        CGfxCacheEntry* entry = engine.cachePureGfx(image);
        ASSERT_NE(entry, nullptr);
        EXPECT_NE(entry->pTexture, nullptr);
        EXPECT_EQ(image->pCache->sKind, CGfxCachePureGfx::kindOf(image));
        // Placing an image leaves its cache locked. The lock is released by gfxCachesUnlock, which
        // has to come before the drawing below.
        EXPECT_TRUE(image->pCache->isLocked());
    }
    engine.gfxCachesUnlock();
    EXPECT_FALSE(opaque->pCache->isLocked());
    engine.sceneBegin();
    EXPECT_TRUE(engine.drawPureGfxAt(opaque.get(), 10, 10));
    engine.sceneEnd();
    EXPECT_FALSE(deviceLog.contains("[E]"));

    // The caches go before the device: no image keeps a cache that no longer exists.
    engine.free();
    EXPECT_EQ(opaque->pCacheEntry, nullptr);
    EXPECT_EQ(alpha->pCacheEntry, nullptr);
}

} // namespace
