// Video cost per frame: decoding a 1024 x 768 24-bit frame and uploading it into the video texture.
#include "gfx/kmgapi.h"
#include "media/AviWriter.h"
#include "media/IntroVideo.h"
#include "platform/audio/AudioOutput.h"
#include "platform/render/RenderDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

static void BM_DecodeAndUploadFrame1024x768(benchmark::State& state)
{
    char folder[] = "/tmp/kmbench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string path = std::string(folder) + "/intro.avi";
    AviWriteSettings s;
    s.width = 1024;
    s.height = 768;
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t f = 0; f < 2; ++f) {
        std::vector<uint32_t> px(1024 * 768);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u + f * 977u);
        frames.push_back(EncodeAviFrame(s, px.data()));
    }
    WriteAviFile(path, s, frames, {});

    platform::audio::SetOutputChoice(platform::audio::OutputChoice::None);
    // The upload is measured into real texture pixels, also where the default back-end is the null one.
    platform::render::SetDriverFactory(platform::render::MakeSoftwareDriver);
    CSubApiD3D9Tracked api;
    api.m_lWidth = 64;
    api.m_lHeight = 64;
    kmgTexture texture;
    if (api.subapi_init() < 0 || api.tp_create(0) < 0 ||
        api.texture_create(&texture, 0, kIntroVideoTextureSize, kIntroVideoTextureSize, 5) < 0) {
        state.SkipWithError("no software device");
    } else {
        IntroVideo_setTarget({&api, &texture, 64, 64, 0});
        if (!IntroVideo_open(path.c_str()))
            state.SkipWithError("the video does not open");
        int32_t time = 0;
        // Alternating between the two frames decodes one on every pass.
        for (auto _ : state) {
            time = time == 0 ? 40 : 0;
            IntroVideo_uploadFrame(time);
        }
        IntroVideo_player().close();
        IntroVideo_setTarget({});
        api.texture_release(&texture);
    }
    api.subapi_free();
    platform::render::SetDriverFactory({});
    platform::audio::SetOutputChoice(platform::audio::OutputChoice::Auto);
    std::remove(path.c_str());
    rmdir(folder);
}
BENCHMARK(BM_DecodeAndUploadFrame1024x768)->Unit(benchmark::kMillisecond);
