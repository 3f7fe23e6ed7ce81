// Tile action data: the list of tile placements from which a level's ground is rebuilt (".act").
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

namespace km {

class CMapLayers;

enum : int16_t {
    TILEACTION_REMOVED = 0,
    TILEACTION_PLACE = 2,
    TILEACTION_BEGIN = 3,
};

// One 18-byte record: a placement (tile number, cell x, y) or the begin of an action (action id,
// tile set slot).
struct TileAction
{
    int16_t sType = 0;
    int32_t lValue = 0; // tile number or action id
    int16_t sX = 0;     // cell x or tile set slot
    int16_t sY = 0;
    uint8_t unused[8] = {};
};

constexpr size_t kTileActionSize = 18;

// One push circle, or a separator (radius -1) before the circles of a placement.
struct PushCircle
{
    int16_t x = 0;
    int16_t y = 0;
    int16_t radius = 0;
};

class CTileActionData
{
public:
    CTileActionData() = default;
    virtual ~CTileActionData();

    int16_t lastActionId = 0;
    std::list<TileAction> actions;

    // "<levelPath>.act"; false (list unchanged) when it cannot be read.
    bool readFile(const char* levelPath);
    bool writeFile(const char* levelPath) const;
    void remapSlots(const std::vector<std::pair<int32_t, int32_t>>& pairs);
    // Rebuilds the map from the actions: two layers, a new opsid grid, then the derived grids.
    void applyToMap(CMapLayers& map) const;
    int16_t getAllPushCircles(PushCircle* out, int32_t capacity, int32_t perTileLimit) const;

    // Editing.
    void removeAction(int32_t actionId);
    void removeSlot(int32_t slot);
    void shift(int32_t dx, int32_t dy);
    // Action ids of the distinct actions with a tile covering the map point.
    std::vector<int32_t> actionsAt(int32_t x, int32_t y) const;
    int32_t countActionsAt(int32_t x, int32_t y) const
    {
        return static_cast<int32_t>(actionsAt(x, y).size());
    }
    // The n-th of them (n modulo their count) when the point lies on one of its min-tiles, else -1.
    int32_t pickAction(int32_t x, int32_t y, int32_t n) const;

private:
    // Walks the placements with the slot of their action (-1 for a refused slot).
    template <class Fn> void forEachPlacement(Fn fn) const;
};

extern CTileActionData gTileActionData;

} // namespace km
