// Circle push: the place a group will take at a destination as circles laid out like its
// formation, pushed away from the circles of everything else standing there.
#pragma once
#include <cstdint>

namespace km {

struct _OBJECT;

// A push circle: x, y (map units) and radius. Lists are arrays owned by the caller.
using PushCircleList = float (*)[3];

// Results of GetSquadPushOffset: the offset the group's circles moved by (truncated toward zero)
// and the overlap left in the solver's last pass.
extern int16_t sPushOffsetX;
extern int16_t sPushOffsetY;
extern float fPushOverlap;

// Fixed sizes of the lists; everything lives on the stack of GetSquadPushOffset.
constexpr int16_t kMaxSquadCircles = 256;
constexpr int16_t kMaxObstacleCircles = 1024;
constexpr int32_t kMaxCollectedObstacles = 1024;
constexpr int32_t kMaxPushHits = 256;
constexpr int32_t kMaxPushPasses = 50;
constexpr float kPushStep = 40.0f;
// Half the side of the square searched for obstacles around a destination.
constexpr int32_t kPushSearchHalf = 512;

// Item data base cells the circles are made from besides the type's circle (441: radius, largest
// circle spacing), member spacing (26) and formation widths (31).
constexpr int16_t COL_PUSH_EXTENT = 566;     // of the settings row: half width and half depth factors
constexpr int16_t COL_HOSTILE_SCALE = 451;   // of the settings row
constexpr int16_t kPushCircleObjectRow = 903;

class CPushCircleFuncs
{
public:
    // The circles of the object, or of its formation, placed at (x, y) facing the direction; 0
    // when none fit (the list is left as it was).
    static int16_t getSquadCircles(_OBJECT* obj, PushCircleList list, int16_t direction, int16_t capacity, int16_t x,
                                   int16_t y, float scale);
    // The circles of everything filed in the two counted sector grids around the box (x0, y0,
    // x1, y1) except the excluded goid; hostile objects of the party are scaled; with
    // noMobileUnits set, groups of mobile units are left out.
    static int16_t getStaticCircles(const int32_t box[4], PushCircleList list, int16_t capacity, int32_t excludedGoid,
                                    int16_t party, uint8_t noMobileUnits);
};

// Moves the group circles away from the obstacle circles in steps of kPushStep until they no
// longer overlap, the push turns back on itself or kMaxPushPasses steps are made; sets
// fPushOverlap.
void PushCirclesApart(PushCircleList group, int16_t groupCount, const float (*obstacles)[3], int16_t obstacleCount);

// Places the object's group at (x, y) with the direction among the obstacles near there and sets
// sPushOffsetX, sPushOffsetY and fPushOverlap. Allocates nothing.
void GetSquadPushOffset(_OBJECT* obj, int16_t direction, int16_t x, int16_t y);

// Overlap depth of two circles, 0 when they do not overlap.
float GetCircleOverlap(const float a[3], const float b[3]);

} // namespace km
