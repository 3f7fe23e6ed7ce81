// What the map subsystem needs of the shell, the graphics engine and the object behaviours.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "kmgen_lib/_string.h"

namespace km {

struct _MINTILE;
struct _OBJECT;
class C3DShapeGrid;
class CTileGroup;

// The services are filled by the subsystems that own them; until one is installed, report lines go
// to the debugger output, the assertion report to the debugger output, a min-tile leaves the
// primary engine's cache, and everything else is skipped (nothing is drawn or created).
// The game keeps the defaults (their object work goes through GetMapObjectSlots); tools may
// replace them with SetMapHooks.
class MapHooks
{
public:
    virtual ~MapHooks() = default;

    // One line of the game log ("[E] ..." for failures).
    virtual void logLine(const char* text);
    // The assertion report box of the shell; the report offers to continue.
    virtual void reportAssertion(const char* source, const char* function, int32_t line);
    // The graphics engine lets go of a min-tile before its record or pixels are freed (by default
    // the primary engine's min-tile cache, GfxMinTile::leaveCache).
    virtual void uncacheMinTile(_MINTILE* tile);
    // Re-renders tile cells of the map into the mini-map image.
    virtual void updateMiniMapRegion(int32_t column, int32_t row, int32_t columns, int32_t rows);
    // True on a dedicated server (no mini-map, no drawing).
    virtual bool isDedicatedServer();
    // Creates the objects listed by a building group at a map position for a party; returns the
    // number created.
    virtual int32_t createComplexObjects(CTileGroup* group, int32_t x, int32_t y, int16_t party);
    // Makes the object that fades a placed group out of the map step by step.
    virtual void createGroupFadeOut(CTileGroup* group, int32_t x, int32_t y, int32_t durationMs, int32_t slot,
                                    int32_t boxWidth, int32_t boxHeight);
    // Runs the process routine of the object once; false when it has none.
    virtual bool runObjectProcess(_OBJECT* object);
    // Whether the object with this number exists and can be selected.
    virtual bool isObjectSelectable(int32_t objectNumber);
};

// What the default hooks above hand to the object behaviours, which sit above the map: an empty
// slot creates nothing.
struct MapObjectSlots
{
    std::function<int32_t(CTileGroup* group, int32_t x, int32_t y, int16_t party)> createComplexObjects;
    std::function<void(CTileGroup* group, int32_t x, int32_t y, int32_t durationMs, int32_t placeValue,
                       int32_t boxWidth, int32_t boxHeight)>
        createGroupFadeOut;
    std::function<bool(_OBJECT* object)> runObjectProcess;
    // The level file's 3D shape becomes the shape of a new object in the store, which then owns
    // it; false when the store has no free record.
    std::function<bool(C3DShapeGrid* shape)> createShapeObject;
    // The shapes of the store's 3D shape objects in list order (only those of selected objects).
    std::function<std::vector<const C3DShapeGrid*>(bool selectedOnly)> shapeObjects;
    // The object model's name of a type row, where the level hooks name none.
    std::function<const char*(int16_t row)> typeName;
};
MapObjectSlots& GetMapObjectSlots();

// Null restores the defaults above.
void SetMapHooks(MapHooks* hooks);
MapHooks& GetMapHooks();

// Formats one game log line through the hooks (bounded, never a format taken from data).
void MapLog(const char* format, ...) KM_PRINTF(1, 2);

} // namespace km
