// The display adapters and the full-screen modes they offer.
#pragma once
#include "platform/render/RenderTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::render {

struct AdapterInfo
{
    std::string description;
    std::string driver;
    uint32_t vendorId = 0;
    uint64_t driverVersion = 0;
    std::vector<DisplayMode> modes; // in the order the system lists them, every format mixed
};

// From SDL when a real display exists; otherwise one adapter with FixedModeList().
// Every size is offered in X8R8G8B8 and R5G6B5: frames are drawn in 32 bits and either depth presents.
// False only when no list at all can be made.
bool EnumerateAdapters(std::vector<AdapterInfo>& out);

// The modes offered without a display (headless runs, the dummy video driver).
std::vector<DisplayMode> FixedModeList();

} // namespace platform::render
