// The demo installation's main-menu frame as the game window draws it: the program's own start-up
// in a copy of the installation (without its intro videos), then the shell's menu frame at
// 1024 x 768 through the software rasteriser, with a mouse move per frame. The window itself is
// headless, so no frame is shown and none waits for the screen. The frame is drawn with the plain
// kernels and with each vector level the processor runs.
#include "BenchDemoGame.h"
#include "services/MouseInput.h"

#include <benchmark/benchmark.h>

namespace {

using benchdemo::g_level;
namespace render = platform::render;

void BM_MainMenuFrameWithAMouseMove(benchmark::State& state)
{
    static benchdemo::Game game("km_menu_bench");
    if (game.error) {
        state.SkipWithError(game.error);
        return;
    }
    g_level = static_cast<render::SpanSimd>(state.range(0));
    if (static_cast<int>(g_level) > static_cast<int>(render::BestSpanSimd())) {
        state.SkipWithError("this processor lacks the instruction set");
        return;
    }
    int16_t x = 0;
    for (auto _ : state) {
        MouseState.sX = x;
        MouseState.sY = static_cast<int16_t>(200 + x % 100);
        x = static_cast<int16_t>((x + 7) % 1000);
        MenuFrame(false);
    }
}
// 0 the plain kernels, 1 SSE2, 2 AVX2: the plain level is the reference every other draws exactly.
BENCHMARK(BM_MainMenuFrameWithAMouseMove)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
