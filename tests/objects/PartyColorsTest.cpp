// The party colour tables: standard colours, and shade and dark colours that keep a party's hue.
#include "objects/ops/PartyColors.h"

#include <gtest/gtest.h>

namespace {

class PartyColors : public ::testing::Test
{
protected:
    void SetUp() override { km::ResetPartyColorTables(); }
    void TearDown() override { km::ResetPartyColorTables(); }
};

} // namespace

TEST_F(PartyColors, DerivedColoursKeepTheHue)
{
    struct Case
    {
        uint32_t colour;
        uint32_t shade;
        uint32_t dark;
    };
    // The reference of the shade is party 1's standard colour six times as bright: 0xFF003C78,
    // saturation 1 and value 0x78.
    const Case cases[] = {
        {0xFF000A14, 0xFF003C78, 0xFF004080}, // party 1's own hue
        {0xFFFF0000, 0xFF780000, 0xFF800000},
        {0xFF80FF80, 0xFF007800, 0xFF008000}, // a pale green turns full green
        {0xFF282828, 0xFF787878, 0xFF808080}, // a grey has no hue and stays grey
        {0xFF000000, 0xFF787878, 0xFF808080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour);
        km::SetPartyColorValue(4, c.colour);
        km::UpdatePartyColorShade(4);
        km::UpdatePartyColorDark(4);
        EXPECT_EQ(km::GetPartyColorShade(4), c.shade);
        EXPECT_EQ(km::GetPartyColorDark(4), c.dark);
    }
}

TEST_F(PartyColors, StandardColoursAndPartiesOutsideTheTable)
{
    EXPECT_EQ(km::GetPartyColor(1), 0xFF000A14u);
    EXPECT_EQ(km::GetStdPartyColor(8), 0xFF282828u);
    km::SetPartyColorValue(2, 0xFF123456);
    EXPECT_EQ(km::GetPartyColor(2), 0xFF123456u);
    EXPECT_EQ(km::GetStdPartyColor(2), 0xFF001400u) << "the standard colours never change";
    for (int32_t party : {-1, 9}) {
        km::SetPartyColorValue(party, 0xFFFFFFFF);
        km::UpdatePartyColorShade(party);
        EXPECT_EQ(km::GetPartyColor(party), 0u);
        EXPECT_EQ(km::GetPartyColorShade(party), 0u);
        EXPECT_EQ(km::GetPartyColorDark(party), 0u);
    }
}
