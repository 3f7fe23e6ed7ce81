// Fire positions: point sets from the type tables, the muzzle distance and the fire-slot step.
#include "objects/combat/FirePositions.h"

#include "objects/data/ObjectGfxDefs.h"

#include <algorithm>

namespace km {

namespace {

// Fire slots have one event each (366 to 367): a type with more points cycles through six.
constexpr int32_t kFireSlots = 6;

// Until InstallTypePointSets has filled the seam the hook is empty, and a lookup then yields an
// empty span, which callers treat as a type without points.
std::span<const TypePoint> Points(int16_t row, const char* key)
{
    const auto& hook = GetObjectHooks().types.pointSet;
    return hook ? hook(row, key) : std::span<const TypePoint>{};
}

} // namespace

std::span<const TypePoint> GetShotPoints(const _OBJECT* obj)
{
    if (!obj)
        return {};
    // An empty mode-1 set drops out of this branch to the ShotDps lookup at the end.
    if (obj->sOperatingMode == 1) {
        const std::span<const TypePoint> own = Points(obj->sGroup, "ShotDps_om1");
        if (!own.empty())
            return own;
    } else if (obj->sOperatingMode != 0) {
        return {};
    }
    return Points(obj->sGroup, "ShotDps");
}

float GetMuzzleDistance(const _OBJECT* obj)
{
    const std::span<const TypePoint> points = GetShotPoints(obj);
    if (points.empty())
        return 0.0f;
    const int32_t n = static_cast<int32_t>(points.size());
    // The double modulo keeps a negative index in range: -1 with 4 points gives -1, then 3, and so
    // the last point.
    const TypePoint& muzzle = points[static_cast<size_t>(((obj->sMuzzleIndex % n) + n) % n)];
    const std::span<const TypePoint> pivot = Points(obj->sGroup, "ShotPivot");
    // The table depths are divided by 10: a muzzle at 250 and a pivot at 100 give 25 - 10 = 15.
    return muzzle.y / 10.0f - (pivot.empty() ? 0.0f : pivot.front().y / 10.0f);
}

void NextFirePosition(_OBJECT* obj)
{
    if (!obj)
        return;
    const int32_t n = std::min(static_cast<int32_t>(GetShotPoints(obj).size()), kFireSlots);
    if (n <= 1) {
        obj->sFireSlot = 0;
        return;
    }
    // With 8 points n is 6, so slot 5 goes back to 0.
    obj->sFireSlot = static_cast<int16_t>((((obj->sFireSlot + 1) % n) + n) % n);
}

void InstallTypePointSets()
{
    ObjectTypeHooks& types = GetObjectHooks().types;
    types.pointSet = [](int16_t row, const char* key) {
        return GetTypePoints(row, GetTypeMeshTableOfKey(key));
    };
    types.getMuzzleDistance = GetMuzzleDistance;
    types.nextFirePosition = NextFirePosition;
}

} // namespace km
