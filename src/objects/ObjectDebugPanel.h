// The developers' overlay of object internals: marks for positions, destinations, paths, route
// requests, fire positions, directions, links and collections, and a text panel for the selected
// objects and the one under the pointer, each layer behind its own debug switch.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace km {

class CObjectList;

// One queued route request of an object, in queue order.
struct RouteRequestView
{
    int32_t kind = 0; // the opcode word's top five bits
    int32_t x = 0;
    int32_t y = 0;
};

// What the overlay needs of unit control and the object types; empty entries leave their part out.
// Filled by ConnectObjectRendering (app/ObjectRenderConnect.cpp).
struct ObjectDebugPanelHooks
{
    // The object's queued route requests.
    std::function<std::vector<RouteRequestView>(const _OBJECT* obj)> routeRequests;
    // The name of an object state (sState, sStateB); null when it has none.
    std::function<const char*(int32_t state)> stateName;
    // Marks the object's path points (unit control's own markers).
    std::function<void(const _OBJECT* obj)> markPath;
};
ObjectDebugPanelHooks& GetObjectDebugPanelHooks();

// The overlay of the objects of a list, walked as the render pass walks it.
void DrawObjectDebugPanel(CObjectList* list, bool backward);
// The route-request layer of one object.
void DrawRouteRequests(_OBJECT* obj);
// The text panel of one object: rows separated by ';', each optionally led by an emphasis code.
std::string BuildObjectDebugText(const _OBJECT* obj);

} // namespace km
