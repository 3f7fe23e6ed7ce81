// The installed map services and their defaults.
#include "map/MapHooks.h"

#include "map/MinTiles.h"
#include "platform/DebugOutput.h"

#include <cstdarg>
#include <cstdio>

namespace km {
namespace {

// Map code reaches its outside services through one current hooks pointer, which starts at a
// built-in default object and so is never null. The defaults print to the debugger, do nothing, or
// forward object work to slots looked up at call time, so a slot filled late still takes effect.
MapHooks g_defaults;
MapHooks* g_hooks = &g_defaults;

} // namespace

void MapHooks::logLine(const char* text)
{
    platform::DebugOutput(text);
}

void MapHooks::reportAssertion(const char* source, const char* function, int32_t line)
{
    char text[512];
    std::snprintf(text, sizeof(text), "[E] assertion: %s, %s (%d)\n", source, function, line);
    platform::DebugOutput(text);
}

void MapHooks::uncacheMinTile(_MINTILE* tile)
{
    if (tile)
        tile->leaveCache();
}

void MapHooks::updateMiniMapRegion(int32_t, int32_t, int32_t, int32_t) {}

bool MapHooks::isDedicatedServer()
{
    return false;
}

MapObjectSlots& GetMapObjectSlots()
{
    // Built on first use, so code that fills a slot during static initialization finds it
    // constructed.
    static MapObjectSlots slots;
    return slots;
}

int32_t MapHooks::createComplexObjects(CTileGroup* group, int32_t x, int32_t y, int16_t party)
{
    const auto& create = GetMapObjectSlots().createComplexObjects;
    return create ? create(group, x, y, party) : 0;
}

void MapHooks::createGroupFadeOut(CTileGroup* group, int32_t x, int32_t y, int32_t durationMs, int32_t placeValue,
                                  int32_t boxWidth, int32_t boxHeight)
{
    if (const auto& create = GetMapObjectSlots().createGroupFadeOut)
        create(group, x, y, durationMs, placeValue, boxWidth, boxHeight);
}

bool MapHooks::runObjectProcess(_OBJECT* object)
{
    const auto& run = GetMapObjectSlots().runObjectProcess;
    return run && run(object);
}

bool MapHooks::isObjectSelectable(int32_t)
{
    return false;
}

void SetMapHooks(MapHooks* hooks)
{
    // Keeps just the pointer, so a replacement has to stay alive until another call takes it out.
    g_hooks = hooks ? hooks : &g_defaults;
}

MapHooks& GetMapHooks()
{
    return *g_hooks;
}

void MapLog(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    // Output past 1023 characters is cut, and the text stays terminated.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    g_hooks->logLine(text);
}

} // namespace km
