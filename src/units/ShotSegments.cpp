// Blocking segments against a shot's flight line.
#include "units/ShotSegments.h"

#include "kmgen_lib/PartyRelations.h"
#include "kmgen_lib/geometry.h"

namespace km {
namespace {

struct Point
{
    float x;
    float y;
};

// Twice the signed area of (a, b, c): its sign says on which side of a-b the point c lies.
double Orientation(Point a, Point b, Point c)
{
    return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
           (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

bool Between(float a, float b, float v)
{
    return (a <= v && v <= b) || (b <= v && v <= a);
}

// c lies on the line through a-b: whether it lies within the segment.
bool OnSegment(Point a, Point b, Point c)
{
    return Between(a.x, b.x, c.x) && Between(a.y, b.y, c.y);
}

bool SegmentsMeet(Point a, Point b, Point c, Point d)
{
    const double o1 = Orientation(a, b, c), o2 = Orientation(a, b, d);
    const double o3 = Orientation(c, d, a), o4 = Orientation(c, d, b);
    if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0)))
        return true;
    return (o1 == 0 && OnSegment(a, b, c)) || (o2 == 0 && OnSegment(a, b, d)) ||
           (o3 == 0 && OnSegment(c, d, a)) || (o4 == 0 && OnSegment(c, d, b));
}

} // namespace

bool ShotMayBeStoppedBy(const _OBJECT* blocker, const _OBJECT* shot, intptr_t param)
{
    return blocker && shot && param != 1 && IsPartyRelationHostile(blocker->sParty, shot->sParty);
}

bool ShotCrossesSegment(const _OBJECT* shot, float x, float y, int16_t dir32, float reach)
{
    if (!shot)
        return false;
    const float dx = GetDir32Sin(dir32) * reach;
    const float dy = GetDir32Cos(dir32) * reach / 2.0f;
    const CLine3D& line = shot->lnMove;
    return SegmentsMeet({x - dx, y - dy}, {x + dx, y + dy}, {line.x1, line.y1 / 2.0f},
                        {line.x2, line.y2 / 2.0f});
}

} // namespace km
