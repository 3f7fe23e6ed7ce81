// Device-wide state of the graphics sub-API and its report lines, shared by its source files.
#pragma once
#include "gfx/kmgapi.h"
#include "platform/render/RenderDevice.h"

#include <vector>

void kmgapi_info(int line, const char* text);
void kmgapi_error(int line, const char* text, int32_t result);
#define KMG_INFO(text) kmgapi_info(__LINE__, text)
#define KMG_ERROR(text, result) kmgapi_error(__LINE__, text, result)

// Address of the first vertex of the open range, or null when no range is open.
extern platform::render::Vertex* g_vpVBOpenData;

struct kmgDeviceState
{
    platform::render::Driver* driver = nullptr;
    platform::render::DisplayMode adapterMode;
    platform::render::DeviceSettings savedSettings;

    // the open vertex range
    kmgVC* openHandle = nullptr;
    int32_t openCount = 0;
    int32_t writeIndex = 0;
    platform::render::VertexBuffer* lockedBuffer = nullptr;
    platform::render::Vertex* staticBase = nullptr;

    kmgTexture* boundTexture = nullptr;
    std::vector<kmMatrix> matrices; // the last one is current

    platform::render::Texture* openedTexture = nullptr;
    bool renderTextureOpen = false;
    platform::render::Texture* savedTarget = nullptr;
};

kmgDeviceState& kmgapi_state();
// Forgets everything that points into the device's resources (before the device goes).
void kmgapi_forgetDeviceResources();
