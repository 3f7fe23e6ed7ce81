// Mouse release and confinement: the application flags and the cursor buffer.
#include "kmgen_lib/MouseConfinement.h"
#include "kmgen_lib/NetServices.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Integer writes of each width land in one list, so a single emptiness check covers them together.
struct RecordingNet : km::NetServices
{
    bool isNetworkGame() const override { return networkGame; }
    void writeShort(int16_t v) override { written.push_back(v); }
    void writeLong(int32_t v) override { written.push_back(v); }
    void writeByte(uint8_t v) override { written.push_back(v); }
    void writeFloat(float) override {}
    // At most one index answers true; the starting value -1 matches no index from 0 up.
    bool isPlayerActive(int32_t index) const override { return index == activePlayer; }

    bool networkGame = true;
    int32_t activePlayer = -1;
    std::vector<int32_t> written;
};

class MouseConfinement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        km::SetNetServices(&net);
        state.appFlags = &appFlags;
    }
    // The state outlives each fixture while net and appFlags do not, so both pointers to them are
    // dropped here, and the next test starts from default state.
    void TearDown() override
    {
        km::SetNetServices(nullptr);
        state = km::MouseConfinementState();
    }

    RecordingNet net;
    uint32_t appFlags = 0x1;
    // A reference, not a copy: assigning to it in TearDown resets the shared state itself.
    km::MouseConfinementState& state = km::GetMouseConfinementState();
};

} // namespace

TEST_F(MouseConfinement, ReleaseAndConfineTellNoPeer)
{
    state.confineOption = true;
    state.cursorBuffer.assign(64, 0xAA);
    km::SetMouseReleased(false);
    // Confining adds 0x100 and 0x400 to the starting 0x1, and bit 0 survives.
    EXPECT_EQ(appFlags, 0x501u);
    EXPECT_TRUE(state.cursorBuffer.empty());
    km::SetMouseReleased(true);
    EXPECT_TRUE(state.released);
    // Message 73 is the pause of the game; a cursor state is nothing a peer reads.
    EXPECT_TRUE(net.written.empty());
}

TEST_F(MouseConfinement, BlockingKeepsTheCursorAsItIs)
{
    state.confineOption = true;
    // With this set, the call that gives 0x501 in the test above changes neither the flags, the
    // buffer nor the released mark.
    state.blocking = true;
    state.cursorBuffer.assign(8, 1);
    km::SetMouseReleased(false);
    EXPECT_EQ(appFlags, 0x1u);
    EXPECT_EQ(state.cursorBuffer.size(), 8u);
    EXPECT_FALSE(state.released);
}

TEST_F(MouseConfinement, ConfinesOnlyWhenNoPlayerIsActive)
{
    state.confineOption = true;
    state.released = true;
    // Index 7 is the last of the eight records, so the scan has to reach the end to find it.
    net.activePlayer = 7;
    km::ConfineCursorIfNoPlayerActive();
    EXPECT_TRUE(state.released);
    EXPECT_EQ(appFlags, 0x1u);
    net.activePlayer = 8; // not one of the eight records
    km::ConfineCursorIfNoPlayerActive();
    EXPECT_FALSE(state.released);
    EXPECT_EQ(appFlags, 0x501u);
    EXPECT_TRUE(net.written.empty());
}
