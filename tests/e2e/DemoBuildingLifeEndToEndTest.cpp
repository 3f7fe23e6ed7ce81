// A building's life on the demo level, run by the real programs: the site an order lays shows the
// construction shade until the builders finish it.
#include "support/ChildRunner.h"
#include "support/DemoCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const std::string kDemo = KM_DEMO_DIR;

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!testsupport::DemoLevelBuilt(kDemo))                                                                 \
    GTEST_SKIP() << "the demo level is not built in " << kDemo << " (build the target demo)"

// The shade of the picture's middle cell while the building is ordered or under construction, and
// once it stands; -2 when never seen.
struct SiteLook
{
    int siteShadeMin = 1000;
    int siteShadeMax = -2;
    int standingShade = -2;
    int siteLines = 0;
};

SiteLook ReadSiteLook(const std::string& out)
{
    SiteLook look;
    for (const std::string& line : testsupport::TextLines(out)) {
        int ms = 0, progress = 0, state = 0, shade = 0;
        unsigned energy = 0, maxEnergy = 0;
        if (std::sscanf(line.c_str(), "construction: %d ms progress %d ms energy %u/%u state %d picture shade %d", &ms,
                        &progress, &energy, &maxEnergy, &state, &shade) != 6)
            continue;
        if (state == 40 || state == 41) {
            ++look.siteLines;
            look.siteShadeMin = std::min(look.siteShadeMin, shade);
            look.siteShadeMax = std::max(look.siteShadeMax, shade);
        } else {
            look.standingShade = shade;
        }
    }
    return look;
}

} // namespace

// An ordered building shows its picture in the construction shade (96) from the order to the last
// stage, and the finished building the plain picture: the end of the construction swaps them, and
// the site's picture is gone (nothing else lies shaded in the middle cell).
TEST(DemoBuildingLife, ASiteShowsTheConstructionShadeUntilItsBuildingStands)
{
    SKIP_WITHOUT_LEVEL();
    for (const char* order : {"GROUP_HU_BARRACK,700,300", "GROUP_AI_STATION,1500,300"}) {
        SCOPED_TRACE(order);
        testsupport::ChildRunner info(LEVELINFO_PROGRAM, {kDemo, "demo", "--ticks", "3750", "--build", order});
        ASSERT_EQ(info.waitForExit(), 0) << info.output();
        const std::string out = info.output();
        const SiteLook look = ReadSiteLook(out);
        EXPECT_GE(look.siteLines, 10) << out;
        EXPECT_EQ(look.siteShadeMin, 96) << out;
        EXPECT_EQ(look.siteShadeMax, 96) << out;
        EXPECT_EQ(look.standingShade, 0) << out;
    }
}
