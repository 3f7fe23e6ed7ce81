// Polyline measures: length, points along the path, and the range error of an empty path.
#include "control/Polyline.h"
#include "kmgen_lib/_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {
std::vector<std::string> g_raised;
}

TEST(Polyline, LengthAndPointsAlongThePath)
{
    // The segments measure 5 (a 3-4-5 triangle) and 6, which gives the length of 11.
    const std::vector<_vec2> path = {{0.0f, 0.0f}, {3.0f, 4.0f}, {3.0f, 10.0f}};
    EXPECT_FLOAT_EQ(GetPolylineLength(path), 11.0f);
    EXPECT_FLOAT_EQ(GetPolylineLength({{2.0f, 2.0f}}), 0.0f);
    struct Case
    {
        std::vector<_vec2> points;
        float distance;
        float x, y;
    };
    // Distance 8 uses up the first 5 and goes 3 into the second segment, to (3, 7); 2.5 is halfway
    // along the first. Distances below 0 or beyond 11 stop at the ends, and a single point answers
    // for any distance.
    const Case cases[] = {
        {path, 5.0f, 3.0f, 4.0f},   {path, 8.0f, 3.0f, 7.0f},           {path, 20.0f, 3.0f, 10.0f},
        {path, -1.0f, 0.0f, 0.0f},  {path, 0.0f, 0.0f, 0.0f},           {path, 2.5f, 1.5f, 2.0f},
        {path, 11.0f, 3.0f, 10.0f}, {{{7.0f, 1.0f}}, 3.0f, 7.0f, 1.0f},
    };
    for (const Case& c : cases) {
        // No case expects -9, so an output left unwritten would show.
        _vec2 out(-9.0f, -9.0f);
        const _vec2& answer = GetPolylinePointAtDistance(c.points, out, c.distance);
        EXPECT_EQ(&answer, &out);
        EXPECT_FLOAT_EQ(out.x, c.x) << c.distance;
        EXPECT_FLOAT_EQ(out.y, c.y) << c.distance;
    }
}

TEST(Polyline, AnEmptyPathReportsTheRangeError)
{
    g_raised.clear();
    // The hook is global, so the previous one is kept and put back before the test ends.
    const auto previous = _exception::getErrorHook();
    _exception::setErrorHook([](const _string& text, bool) { g_raised.emplace_back(text.c_str()); });
    _vec2 out(1.0f, 2.0f);
    EXPECT_FLOAT_EQ(GetPolylineLength({}), 0.0f);
    GetPolylinePointAtDistance({}, out, 3.0f);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
    _exception::setErrorHook(previous);
    // Each of the two calls reports once, and the point call leaves its output as it was.
    EXPECT_EQ(g_raised, (std::vector<std::string>{"vector", "vector"}));
}
