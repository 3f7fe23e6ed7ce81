// Display adapter and mode enumeration through SDL, with a fixed list when there is no display.
#include "platform/render/DisplayModes.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace platform::render {
namespace {

// Builds the list of adapters and their modes, taking them from SDL or, failing that, from a
// built-in table. EnumerateAdapters first checks the environment, then lets FromSdl add one
// adapter per display; a false result there leads to a single software adapter. Both routes add
// sizes through the same helper, so each size yields two neighbouring entries, 32-bit before
// 16-bit.
void AddBothDepths(std::vector<DisplayMode>& modes, int width, int height, int rate)
{
    modes.push_back({width, height, rate, PixelFormat::X8R8G8B8});
    modes.push_back({width, height, rate, PixelFormat::R5G6B5});
}

bool HeadlessRequested()
{
    const char* headless = std::getenv("KM_HEADLESS");
    // Unset, empty and exactly "0" mean no; any other text, even "false", means yes.
    return headless && *headless && std::strcmp(headless, "0") != 0;
}

bool FromSdl(std::vector<AdapterInfo>& out)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    bool ok = false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The null test must come first, since strcmp needs a valid string.
    const bool realDisplay =
        driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
    // Zero, or a negative error count, skips the loop and leaves the result false.
    const int displays = realDisplay ? SDL_GetNumVideoDisplays() : 0;
    for (int d = 0; d < displays; ++d) {
        AdapterInfo adapter;
        const char* name = SDL_GetDisplayName(d);
        adapter.description = name ? name : "display";
        adapter.driver = driver;
        const int count = SDL_GetNumDisplayModes(d);
        for (int m = 0; m < count; ++m) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(d, m, &mode) == 0 && mode.w > 0 && mode.h > 0)
                AddBothDepths(adapter.modes, mode.w, mode.h, mode.refresh_rate);
        }
        out.push_back(std::move(adapter));
        ok = true;
    }
    // SDL counts subsystem starts, so this undoes only the one above.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return ok;
}

} // namespace

std::vector<DisplayMode> FixedModeList()
{
    static const int sizes[][2] = {{800, 600},   {1024, 768},  {1152, 864},  {1280, 720}, {1280, 800},
                                   {1280, 960},  {1280, 1024}, {1366, 768},  {1440, 900}, {1600, 900},
                                   {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}};
    std::vector<DisplayMode> modes;
    // The 14 sizes give 28 entries, all at 60 Hz.
    for (const auto& s : sizes)
        AddBothDepths(modes, s[0], s[1], 60);
    return modes;
}

bool EnumerateAdapters(std::vector<AdapterInfo>& out)
{
    out.clear();
    if (!HeadlessRequested() && FromSdl(out))
        return true;
    out.clear();
    AdapterInfo adapter;
    adapter.description = "Software frame buffer";
    adapter.driver = "software";
    adapter.modes = FixedModeList();
    out.push_back(std::move(adapter));
    return true;
}

} // namespace platform::render
