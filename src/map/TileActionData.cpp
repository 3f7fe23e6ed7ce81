// Tile action data: reading, replaying and writing the tile placements of a level.
#include "map/TileActionData.h"

#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/_string.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/Tiles.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"

#include <algorithm>
#include <string>

namespace km {

// Holds a level's tile placements as one ordered list of records, stored in a file named after the
// level path plus ".act". A begin-action opens a group, with its id in lValue and its tile set
// slot in sX, and the placements after it belong to that group until the next begin-action. Order
// therefore carries meaning, and code that needs a group's id or slot walks the list from the
// front. applyToMap replays the placements onto a map; the editing methods change the records
// alone.
CTileActionData gTileActionData;

namespace {

// The field order is the byte layout in the file, and the assertion below ties its size to the
// step of readFile. Moving or resizing a field makes existing files unreadable.
constexpr auto kActionRecord =
    rec::record<TileAction>("tile action", rec::field("sType", &TileAction::sType),
                            rec::field("lValue", &TileAction::lValue), rec::field("sX", &TileAction::sX),
                            rec::field("sY", &TileAction::sY), rec::field("unused", &TileAction::unused));
static_assert(kActionRecord.size == kTileActionSize);

constexpr int kSourceLine407 = 407;
constexpr int kSourceLine377 = 377;
constexpr int kSourceLine391 = 391;

std::string actPath(const char* levelPath)
{
    return std::string(levelPath ? levelPath : "") + ".act";
}

bool validSlot(int32_t slot)
{
    return slot >= 0 && slot < kTileSetSlots;
}

void report(int line, const char* what)
{
    _string text;
    text.format("%s(%d) %s:\n%s", "TileActionData", line, "CTileActionData::getAllPushCircles", what);
    _exception::raise(text);
}

} // namespace

CTileActionData::~CTileActionData() = default;

template <class Fn> void CTileActionData::forEachPlacement(Fn fn) const
{
    // Placements before the first begin-action belong to slot 0; a begin-action with a slot
    // outside 0-62 refuses its placements.
    int32_t slot = 0;
    for (const TileAction& action : actions) {
        if (action.sType == TILEACTION_BEGIN)
            slot = validSlot(action.sX) ? action.sX : -1;
        else if (action.sType == TILEACTION_PLACE && slot >= 0)
            fn(action, slot);
    }
}

// A file that can't be read leaves the current actions untouched. Trailing bytes short of a full
// record are ignored, and lastActionId keeps its earlier value when the file has no begin-action.
bool CTileActionData::readFile(const char* levelPath)
{
    std::string bytes;
    if (!platform::ReadWholeFile(platform::NativePath(actPath(levelPath)), bytes))
        return false;
    actions.clear();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t at = 0; at + kTileActionSize <= bytes.size(); at += kTileActionSize) {
        TileAction action;
        kActionRecord.read(action, data + at, kTileActionSize);
        if (action.sType == TILEACTION_BEGIN)
            lastActionId = static_cast<int16_t>(action.lValue);
        actions.push_back(action);
    }
    return true;
}

// Leaves out removed records and groups whose slot is invalid or has neither tiles nor a name; the
// list in memory keeps them.
bool CTileActionData::writeFile(const char* levelPath) const
{
    std::vector<uint8_t> bytes;
    auto loaded = [](int32_t slot) {
        return validSlot(slot) && (!gTiles[slot].tiles.empty() || !gTileSetNames[slot].empty());
    };
    int32_t slot = 0;
    for (const TileAction& action : actions) {
        if (action.sType == TILEACTION_BEGIN)
            slot = action.sX;
        if (action.sType != TILEACTION_REMOVED && loaded(slot))
            kActionRecord.append(action, bytes);
    }
    return platform::ReplaceFileAtomically(
        platform::NativePath(actPath(levelPath)),
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Placements carry no slot of their own, so rewriting the begin-action moves its whole group.
void CTileActionData::remapSlots(const std::vector<std::pair<int32_t, int32_t>>& pairs)
{
    for (TileAction& action : actions) {
        if (action.sType != TILEACTION_BEGIN)
            continue;
        for (const auto& [from, to] : pairs)
            if (action.sX == from)
                action.sX = static_cast<int16_t>(to);
    }
}

void CTileActionData::applyToMap(CMapLayers& map) const
{
    const int32_t width = map.width, height = map.height;
    if (!map.create(width, height, 2))
        return;
    CreateOpsIdGrid(width, height);
    forEachPlacement([&](const TileAction& action, int32_t slot) {
        _TILE* tile = map.tileSlots ? map.tileSlots[slot].findByNumber(action.lValue) : nullptr;
        if (!tile)
            return;
        map.setTileSetSlot(slot);
        map.placeTile(tile, action.sX, action.sY, nullptr);
    });
    // Worked out once after the last placement, since later tiles can cover the same cells.
    map.updateAllPassability();
    map.updateAllCells();
}

// Writes the circles of reference tiles as runs: a {0, 0, -1} entry opens each tile that has
// circles, and the returned count includes these openers. With capacity 3, a tile of three circles
// yields the opener and two circles, then the limit is reported and collection stops.
int16_t CTileActionData::getAllPushCircles(PushCircle* out, int32_t capacity, int32_t perTileLimit) const
{
    int32_t written = 0;
    bool full = false;
    forEachPlacement([&](const TileAction& action, int32_t slot) {
        // forEachPlacement has no early exit, so the flag turns the remaining calls into no-ops.
        if (full)
            return;
        const _TILE* tile = gTiles[slot].findByNumber(action.lValue);
        if (!tile || tile->sType != TILE_REFERENCE)
            return;
        const int32_t columns = tile->columns();
        int32_t circles = 0;
        for (int32_t i = 0; i < columns * tile->rows(); ++i) {
            const int32_t radius = tile->circleAt(i);
            if (radius == 0)
                continue;
            if (circles == 0) {
                if (written >= capacity) {
                    report(kSourceLine391, "max. pushcircle limit hit...");
                    full = true;
                    return;
                }
                out[written++] = PushCircle{0, 0, -1};
            }
            if (written >= capacity) {
                report(kSourceLine377, "max. pushcircle limit hit...");
                full = true;
                return;
            }
            // Cell centre in map pixels: for a placement at (10, 4) with 3 columns, i = 4 is
            // column 1, row 1, giving (11 * 32 + 16, 5 * 32 + 16) = (368, 176).
            out[written++] = PushCircle{static_cast<int16_t>((action.sX + i % columns) * 32 + 16),
                                        static_cast<int16_t>((action.sY + i / columns) * 32 + 16),
                                        static_cast<int16_t>(radius * 32)};
            if (++circles >= perTileLimit) {
                _string what;
                what.format("max. pushcircle/object limit hit in tile: %d (%s)...", tile->lNumber,
                            gTileSetNames[slot].c_str());
                report(kSourceLine407, what.c_str());
            }
        }
    });
    return static_cast<int16_t>(std::min(written, 32767));
}

// Erases the placements in every group with this id; the begin-action stays behind as an empty
// group.
void CTileActionData::removeAction(int32_t actionId)
{
    bool inside = false;
    for (auto it = actions.begin(); it != actions.end();) {
        if (it->sType == TILEACTION_BEGIN)
            inside = it->lValue == actionId;
        if (inside && it->sType == TILEACTION_PLACE)
            it = actions.erase(it);
        else
            ++it;
    }
}

// Marks records as removed instead of erasing them. Higher slots move down by one: with slot 3
// removed, a group of slot 5 becomes slot 4.
void CTileActionData::removeSlot(int32_t slot)
{
    bool inside = false;
    for (TileAction& action : actions) {
        if (action.sType == TILEACTION_BEGIN) {
            inside = action.sX == slot;
            if (!inside && action.sX > slot)
                --action.sX;
        }
        if (inside && action.sType != TILEACTION_REMOVED)
            action.sType = TILEACTION_REMOVED;
    }
}

void CTileActionData::shift(int32_t dx, int32_t dy)
{
    // Begin-actions are left alone because their sX is a slot, not a position.
    for (TileAction& action : actions)
        if (action.sType == TILEACTION_PLACE) {
            action.sX = static_cast<int16_t>(action.sX + dx);
            action.sY = static_cast<int16_t>(action.sY + dy);
        }
}

// Tests the tile's bounding rectangle, right and bottom edges excluded, and returns each id once
// in list order.
std::vector<int32_t> CTileActionData::actionsAt(int32_t x, int32_t y) const
{
    std::vector<int32_t> ids;
    int32_t id = -1;
    int32_t slot = 0;
    for (const TileAction& action : actions) {
        if (action.sType == TILEACTION_BEGIN) {
            id = action.lValue;
            slot = validSlot(action.sX) ? action.sX : -1;
            continue;
        }
        if (action.sType != TILEACTION_PLACE || slot < 0)
            continue;
        const _TILE* tile = gTiles[slot].findByNumber(action.lValue);
        if (!tile)
            continue;
        const int32_t left = action.sX * kMinTileSize, top = action.sY * kMinTileSize;
        if (x >= left && y >= top && x < left + tile->sWidth && y < top + tile->sHeight &&
            std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ids;
}

// n wraps both ways: with three ids at the point, n = 4 picks index 1 and n = -1 picks index 2.
// The chosen action must also have a non-empty min-tile there; otherwise the result is -1 and no
// other id is tried.
int32_t CTileActionData::pickAction(int32_t x, int32_t y, int32_t n) const
{
    const std::vector<int32_t> ids = actionsAt(x, y);
    if (ids.empty())
        return -1;
    const int32_t wanted =
        ids[static_cast<size_t>(((n % static_cast<int32_t>(ids.size())) + static_cast<int32_t>(ids.size())) %
                                static_cast<int32_t>(ids.size()))];
    int32_t id = -1;
    int32_t slot = 0;
    for (const TileAction& action : actions) {
        if (action.sType == TILEACTION_BEGIN) {
            id = action.lValue;
            slot = validSlot(action.sX) ? action.sX : -1;
            continue;
        }
        if (action.sType != TILEACTION_PLACE || slot < 0 || id != wanted)
            continue;
        _TILE* tile = gTiles[slot].findByNumber(action.lValue);
        if (!tile)
            continue;
        const int32_t index = GetMinTileIndexAt(tile, x - action.sX * kMinTileSize + tile->sX,
                                                y - action.sY * kMinTileSize + tile->sY);
        if (index >= 0 && !IsMinTileEmpty(tile, index, &gMinTiles[slot]))
            return wanted;
    }
    return -1;
}

} // namespace km
