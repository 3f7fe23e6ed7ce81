// Animated tile objects: the tile of the current frame in the map, the play modes and the door.
#include "units/TileAnimation.h"

#include "kmgen_lib/ProjectRand.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "objects/effects/AnimStates.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "services/GameClock.h"
#include "units/HandlerTable.h"

#include <algorithm>

namespace km {
namespace {

constexpr int16_t kPlayStraight = 0;
constexpr int16_t kPlayPingPong = 1;
constexpr int16_t kPlayDoor = 2;
constexpr int32_t kDoorCheckMs = 2000;
constexpr int32_t kAnyObject = 0x4000;
// The channel's modes: looping, ping-pong, once, and the two still ones.
constexpr int16_t kModeOnce = 0;
constexpr int16_t kModeLoop = 1;
constexpr int16_t kModePingPong = 2;
// sCnt[0]: the frame whose tile lies in the map.
constexpr int kPlacedFrame = 0;

_TILE* TileOf(const CTileGroup* group, int32_t frame)
{
    return frame >= 0 && static_cast<size_t>(frame) < group->members.size()
               ? group->members[static_cast<size_t>(frame)]
               : nullptr;
}

void Place(_TILE* tile, int32_t cx, int32_t cy)
{
    if (tile)
        gMapLayers.placeTile(tile, cx, cy, &gChangedCells);
}

bool Still(const _DOANIM& channel)
{
    return channel.mode == 3 || channel.mode == 4;
}

// Units on the move are not entered in the fine grid's occupants (only footprints are), so the
// door also asks the object grids for a selectable object standing in its area.
bool SelectableObjectIn(const _OBJECT* door, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (w <= 0 || h <= 0)
        return false;
    struct Search
    {
        const _OBJECT* door;
        bool found;
    } search{door, false};
    VisitObjectsInRect(x, y, x + w - 1, y + h - 1, -1,
                       [](_OBJECT* obj, void* context) {
                           auto* s = static_cast<Search*>(context);
                           if (obj != s->door && obj->bSelectable && !obj->bDead)
                               s->found = true;
                       },
                       &search);
    return search.found;
}

// A background object of the level carries its tile group, tile-set slot and four values from its
// placement; an animated one reads its play mode and its milliseconds per frame from the first two.
void TakePlacedAnimation(_OBJECT* obj)
{
    if (obj->pModelNode || !obj->pBgTileGroup)
        return;
    obj->pModelNode = obj->pBgTileGroup;
    obj->lPlaceValue = obj->sBgTileSet;
    obj->sPlayMode = obj->sBgValues[0];
    obj->sPlaySpeed = static_cast<uint16_t>(obj->sBgValues[1]);
}

} // namespace

void ProcessTileAnimation(_OBJECT* obj)
{
    if (obj && obj->sState == 1)
        TakePlacedAnimation(obj);
    CTileGroup* group = obj ? obj->pModelNode : nullptr;
    if (!group || group->members.empty() || !group->members[0])
        return;
    const int32_t frames = static_cast<int32_t>(group->members.size());
    const _TILE* first = group->members[0];
    obj->sOffsetX = obj->sOffsetY = 0;
    const auto cx = static_cast<int32_t>((obj->fX - static_cast<float>(first->sWidth / 2)) / 32.0f);
    const auto cy = static_cast<int32_t>((obj->fY - static_cast<float>(first->sHeight / 2)) / 32.0f);
    _DOANIM& channel = obj->anims[0];
    const bool fresh = obj->sState == 1;
    if (fresh) {
        obj->lStateTime = ProjectRand() % 500;
        do_anim_init(obj, 0, 0);
        obj->sCnt[kPlacedFrame] = 0;
        Place(TileOf(group, 0), cx, cy);
        obj->ptDestination[0] = static_cast<int16_t>(cx);
        obj->ptDestination[1] = static_cast<int16_t>(cy);
    }
    if (cx != obj->ptDestination[0] || cy != obj->ptDestination[1]) {
        _TILE* placed = TileOf(group, obj->sCnt[kPlacedFrame]);
        if (placed)
            gMapLayers.removeTile(placed, obj->ptDestination[0], obj->ptDestination[1], &gChangedCells);
        Place(placed, cx, cy);
        obj->ptDestination[0] = static_cast<int16_t>(cx);
        obj->ptDestination[1] = static_cast<int16_t>(cy);
    }
    if (channel.frame != obj->sCnt[kPlacedFrame]) {
        _TILE* from = TileOf(group, obj->sCnt[kPlacedFrame]);
        _TILE* to = TileOf(group, channel.frame);
        if (from && to) {
            gMapLayers.replaceTile(from, to, cx, cy, &gChangedCells);
            obj->sCnt[kPlacedFrame] = channel.frame;
        }
    }
    do_anim_advance(obj, 0, g_lFrameTicks);
    const auto speed = static_cast<int16_t>(std::min<int32_t>(obj->sPlaySpeed, 32767));
    const auto last = static_cast<int16_t>(frames - 1);
    if (fresh) {
        obj->sState = 3;
        if (obj->sPlayMode == kPlayStraight)
            do_anim_start(obj, 0, 0, last, speed, kModeLoop, true);
        else if (obj->sPlayMode == kPlayPingPong)
            do_anim_start(obj, 0, 0, last, speed, kModePingPong, true);
    }
    if (obj->sPlayMode != kPlayDoor || !Still(channel))
        return;
    obj->lStateTime += g_lFrameTicks;
    if (obj->lStateTime < kDoorCheckMs)
        return;
    obj->lStateTime -= kDoorCheckMs;
    const int32_t w = first->sWidth / 16, h = first->sHeight / 16;
    const bool occupied = FindObjectInRect(gMapLayers, cx * 2, cy * 2, w, h, kAnyObject) != 0 ||
                          SelectableObjectIn(obj, cx * 32, cy * 32, w * 16, h * 16);
    if (channel.frame == 0 && occupied)
        do_anim_start(obj, 0, 0, last, speed, kModeOnce, true);
    else if (channel.frame == last && !occupied)
        do_anim_start(obj, 0, last, 0, speed, kModeOnce, true);
}

void RegisterTileAnimation()
{
    RegisterHandlerRoutine("ProcessTileAnimation", &ProcessTileAnimation);
}

} // namespace km
