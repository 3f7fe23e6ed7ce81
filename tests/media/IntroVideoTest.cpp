// Intro video drawing on the software back-end: golden sample grids and the quads' corners.
#include "SoundTestSupport.h"
#include "gfx/kmgapi.h"
#include "media/AviWriter.h"
#include "media/IntroVideo.h"
#include "media/MediaLog.h"
#include "platform/render/RenderDevice.h"

using namespace soundtest;

namespace {

// A frame in four quadrants: red, green over blue, white.
std::vector<uint32_t> FourColours(int w, int h)
{
    std::vector<uint32_t> px(static_cast<size_t>(w) * static_cast<size_t>(h));
    // Pixels are 0xAARRGGBB and the top row comes first. In a 1024 x 768 frame, (511, 383) is red,
    // (512, 383) green and (511, 384) blue.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                y < h / 2 ? (x < w / 2 ? 0xFFFF0000u : 0xFF00FF00u) : (x < w / 2 ? 0xFF0000FFu : 0xFFFFFFFFu);
    return px;
}

// Packs the R, G, B bytes into 0xRRGGBB and matches the exact value, so a blended or slightly off
// colour gives '?' and fails the golden grid instead of passing as its nearest colour.
char Letter(const uint8_t* rgb)
{
    const uint32_t c = static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
    switch (c) {
    case 0xFF0000:
        return 'R';
    case 0x00FF00:
        return 'G';
    case 0x0000FF:
        return 'B';
    case 0xFFFFFF:
        return 'W';
    case 0x000000:
        return 'K';
    default:
        return '?';
    }
}

class IntroVideoTest : public SoundTest
{
protected:
    // The frames are read back, so the devices must draw even where windows are headless.
    void SetUp() override
    {
        SoundTest::SetUp();
        // Must be in place before drawAndSample sets up its api.
        platform::render::SetDriverFactory(platform::render::MakeSoftwareDriver);
    }
    void TearDown() override
    {
        // The factory, player, target and clock hook outlive a test. The target was given pointers
        // to locals of drawAndSample and the hook captures its counter by reference, so they are
        // dropped before the next test starts.
        platform::render::SetDriverFactory({});
        IntroVideo_player().close();
        IntroVideo_setTarget({});
        SetIntroVideoClockHook({});
        SoundTest::TearDown();
    }

    // Draws the first frame of a four-colour video (1024 x 768 unless given) on a screen of w x h
    // and returns the screen sampled at the centres of 128-pixel cells, one text row per cell row.
    std::vector<std::string> drawAndSample(int w, int h, int small, int videoW = 1024, int videoH = 768)
    {
        CSubApiD3D9Tracked api;
        api.m_lWidth = w;
        api.m_lHeight = h;
        // EXPECT rather than ASSERT down to the end: a fatal assertion returns without a value,
        // which a function returning the grid cannot do.
        EXPECT_EQ(api.subapi_init(), 0);
        EXPECT_EQ(api.vcp_create(0, 4096), 0);
        EXPECT_EQ(api.tp_create(0), 0);
        kmgTexture texture;
        EXPECT_EQ(api.texture_create(&texture, 0, kIntroVideoTextureSize, kIntroVideoTextureSize, 5), 0);

        AviWriteSettings s;
        s.width = videoW;
        s.height = videoH;
        const auto px = FourColours(s.width, s.height);
        const std::string path = m_dir / "intro.avi";
        EXPECT_TRUE(WriteAviFile(path, s, {EncodeAviFrame(s, px.data())}, {}));

        // Opening the video has to call the hook exactly once, so the count is read before
        // anything is drawn.
        int clockResets = 0;
        SetIntroVideoClockHook([&] { ++clockResets; });
        IntroVideo_setTarget({&api, &texture, w, h, 0});
        EXPECT_TRUE(IntroVideo_open(path.c_str()));
        EXPECT_EQ(clockResets, 1);
        IntroVideo_fillQuad();
        IntroVideo_uploadFrame(0);
        IntroVideo_draw(small);

        std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
        EXPECT_GT(api.screen_capture(rgb.data()), 0);
        std::vector<std::string> grid;
        // Sampling starts half a cell in: 1024 x 768 gives 6 rows of 8 letters, 1280 x 1024 gives
        // 8 rows of 10.
        for (int y = 64; y < h; y += 128) {
            std::string row;
            for (int x = 64; x < w; x += 128)
                row += Letter(
                    &rgb[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3]);
            grid.push_back(row);
        }
        // The player goes first, while the api and texture named in its target still exist.
        IntroVideo_player().close();
        api.texture_release(&texture);
        api.subapi_free();
        return grid;
    }
};

} // namespace

// A video of any size fills as much of the screen as its aspect allows, centred on black.
TEST_F(IntroVideoTest, FullQuadFitsTheVideoIntoTheScreenCentredWithItsAspect)
{
    const struct
    {
        int screenW, screenH, videoW, videoH;
        std::vector<std::string> golden;
        // Corners as x, y pairs: top left, top right, bottom left, bottom right. The scale is the
        // smaller of the two screen-to-video ratios: 256 x 192 on 1280 x 1024 takes min(5, 5.33) =
        // 5, giving 1280 x 960 and bars of (1024 - 960) / 2 = 32. Those bars lie outside the
        // sampled rows (the first is y = 64), so just the quad shows them.
        std::vector<float> quad;
    } cases[] = {
        {1024, 768, 1024, 768,
         {"RRRRGGGG", "RRRRGGGG", "RRRRGGGG", "BBBBWWWW", "BBBBWWWW", "BBBBWWWW"},
         {0, 0, 1024, 0, 0, 768, 1024, 768}},
        {1024, 768, 256, 192,
         {"RRRRGGGG", "RRRRGGGG", "RRRRGGGG", "BBBBWWWW", "BBBBWWWW", "BBBBWWWW"},
         {0, 0, 1024, 0, 0, 768, 1024, 768}},
        {1280, 1024, 256, 192,
         {"RRRRRGGGGG", "RRRRRGGGGG", "RRRRRGGGGG", "RRRRRGGGGG", "BBBBBWWWWW", "BBBBBWWWWW", "BBBBBWWWWW",
          "BBBBBWWWWW"},
         {0, 32, 1280, 32, 0, 992, 1280, 992}},
        {1024, 768, 192, 256,
         {"KKRRGGKK", "KKRRGGKK", "KKRRGGKK", "KKBBWWKK", "KKBBWWKK", "KKBBWWKK"},
         {224, 0, 800, 0, 224, 768, 800, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.videoW << " x " << c.videoH << " on " << c.screenW << " x " << c.screenH);
        EXPECT_EQ(drawAndSample(c.screenW, c.screenH, 0, c.videoW, c.videoH), c.golden);
        float q[8];
        IntroVideo_getQuad(2, q);
        EXPECT_EQ(std::vector<float>(q, q + 8), c.quad);
    }
}

TEST_F(IntroVideoTest, SmallQuadOn1280x1024IsCentredOnBlack)
{
    // The small quad spans x 384 to 896 and y 320 to 704. The samples at y = 320 and y = 704 fall
    // right on its edges: the top edge is drawn, the bottom one is not, hence two red rows but one
    // blue.
    const std::vector<std::string> golden = {"KKKKKKKKKK", "KKKKKKKKKK", "KKKRRGGKKK", "KKKRRGGKKK",
                                             "KKKBBWWKKK", "KKKKKKKKKK", "KKKKKKKKKK", "KKKKKKKKKK"};
    EXPECT_EQ(drawAndSample(1280, 1024, 1), golden);
    float q[8];
    IntroVideo_getQuad(2, q);
    EXPECT_EQ(std::vector<float>(q, q + 8), (std::vector<float>{0, 32, 1280, 32, 0, 992, 1280, 992}));
    // One IntroVideo_fillQuad call computes both quads, whichever is drawn. The small one is 512 x
    // 384 here, so its corner is ((1280 - 512) / 2, (1024 - 384) / 2) = (384, 320).
    IntroVideo_getQuad(1, q);
    EXPECT_EQ(std::vector<float>(q, q + 8), (std::vector<float>{384, 320, 896, 320, 384, 704, 896, 704}));
}

TEST_F(IntroVideoTest, AnUnsupportedVideoIsSkipped)
{
    std::vector<std::string> log;
    SetMediaLogHook([&](const char* line) { log.emplace_back(line); });
    AviWriteSettings s;
    s.width = 4;
    s.height = 4;
    s.handler = RiffFourCC("MJPG");
    const std::string path = m_dir / "zov.avi";
    // One frame of 4 * 4 * 3 = 48 bytes. Its content does not matter, because the handler alone
    // must get the video refused.
    ASSERT_TRUE(WriteAviFile(path, s, {std::vector<uint8_t>(48, 1)}, {}));
    EXPECT_FALSE(IntroVideo_open(path.c_str()));
    // Fatal, because the next line reads log[0].
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "[W] video '" + path + "': format 'MJPG' is not supported, video skipped\n");
    SetMediaLogHook({});
}
