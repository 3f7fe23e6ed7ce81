// The developer's views over the game view: the resource network links of switch 528.
#include "app/ServiceConnections.h"
#include "kmgen_lib/ShellServices.h"
#include "objects/ResNetwork.h"
#include "services/DebugSwitches.h"
#include "services/FrameHooks.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {

class DebugViews : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ConnectDebugViews();
        ResNetworkDrawHooks& hooks = GetResNetworkDrawHooks();
        hooks.line = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t) {
            drawn.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " +
                            std::to_string(x2) + "," + std::to_string(y2));
        };
        hooks.text = [this](int32_t x, int32_t y, const char* text) {
            drawn.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " + text);
        };
    }
    void TearDown() override
    {
        g_debugSwitches.bResNetworkLinks = 0;
        CameraPositionX = CameraPositionY = 0;
        gResNetworks.clear();
        GetResNetworkDrawHooks() = ResNetworkDrawHooks{};
        GetFrameHooks().dev.drawDebugViews = nullptr;
        ObjectWorld::TearDown();
    }
    std::vector<std::string> drawn;
};

} // namespace

TEST_F(DebugViews, SwitchFiveTwentyEightDrawsEachNetworksLinksAndNumbersAtTheCamera)
{
    gResNetworks.newNetwork(); // slot 0 stays empty of members
    CResNetwork* network = gResNetworks.newNetwork();
    ASSERT_NE(network, nullptr);
    network->party = 1;
    network->addMember(NewMain(1, objtest::ROW_BUILDING, 300.0f, 200.0f));
    network->addMember(NewMain(1, objtest::ROW_BUILDING, 400.0f, 250.0f));
    CameraPositionX = 100;
    CameraPositionY = 50;
    const auto& views = GetFrameHooks().dev.drawDebugViews;
    ASSERT_TRUE(views);
    views();
    EXPECT_TRUE(drawn.empty()) << "nothing while the switch is off";
    g_debugSwitches.bResNetworkLinks = 1;
    views();
    EXPECT_EQ(drawn, (std::vector<std::string>{"text 200,150 1", "line 200,150 300,200", "text 300,200 1"}));
}
