// The message catalogue against its checked-in list, and the sizes of the counted messages.
#include "net/NetMsgCatalogue.h"
#include "services/NetMsgIds.h"

#include "NetTestSupport.h"
#include "TestSourceDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

using namespace nettest;

namespace {

// Renders a size the way the golden list spells it. The leading number is the fixed payload
// without the two id bytes but with the length field, so message 170, which has a count and 8-byte
// units, reads "4 + 8n" and message 17 reads "6 + L".
std::string SizeText(const NetMsgInfo& info)
{
    if (info.rule == NetMsgSizeRule::Fixed)
        return std::to_string(info.size);
    if (info.unit == 1)
        return std::to_string(info.size) + " + L";
    return std::to_string(info.size) + " + " + std::to_string(info.unit) + "n";
}

TEST(NetMsgCatalogue, MatchesTheGoldenList)
{
    std::ifstream file(std::string(KM_TEST_SOURCE_DIR) + "/fixtures/catalogue.golden");
    ASSERT_TRUE(file) << "fixtures/catalogue.golden";
    std::stringstream golden;
    golden << file.rdbuf();

    std::string listed;
    // The comparison is one exact text, so the order of the rows and the newline after the last
    // one count too. A row without a name is listed as "-", since a null name cannot be appended
    // to a string.
    for (const NetMsgInfo& info : NetMsgCatalogue())
        listed += std::to_string(info.id) + " " + (info.name ? info.name : "-") + " " + SizeText(info) + "\n";
    EXPECT_EQ(listed, golden.str());
}

TEST(NetMsgCatalogue, MarksWhatIsNeitherSentNorExecuted)
{
    int spare = 0;
    for (const NetMsgInfo& info : NetMsgCatalogue())
        spare += info.use == NetMsgUse::NeitherSentNorExecuted;
    EXPECT_EQ(spare, 16);
    EXPECT_EQ(NetMsgFind(40)->use, NetMsgUse::NeitherSentNorExecuted);
    EXPECT_EQ(NetMsgFind(602)->use, NetMsgUse::NotExecuted);
    EXPECT_EQ(NetMsgFind(500)->use, NetMsgUse::Used);
    EXPECT_EQ(NetMsgFind(53), nullptr);
    EXPECT_EQ(NetMsgFind(-1), nullptr);
    EXPECT_EQ(NetMsgFind(30000), nullptr);
}

TEST(NetMsgCatalogue, CountedSizesFollowTheirLengthField)
{
    struct Case
    {
        int16_t id;
        size_t before; // payload bytes before the length field
        int16_t count;
        int32_t size;
    };
    // The expected size leaves out the id but includes the length field: 17 gives 4 + 2 + 5 = 11,
    // and 170 gives 2 + 2 + 3 * 8 = 28.
    const Case cases[] = {
        {17, 4, 5, 11}, {19, 4, 0, 6}, {90, 2, 10, 14}, {408, 2, 3, 7},
        {170, 2, 3, 28}, {220, 2, 2, 16}, {806, 10, 9, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The message stops right after its count. The size must come from the count alone,
        // without the tail being there.
        const Bytes msg = PackageBuilder().i16(c.id).fill(c.before).i16(c.count).bytes;
        EXPECT_EQ(net_getMsgSize(msg.data()), c.size);
        EXPECT_EQ(net_getMsgSizeChecked(msg.data(), msg.size()), c.size);
        // One byte less cuts the count in half, so no size can be told yet.
        EXPECT_EQ(net_getMsgSizeChecked(msg.data(), msg.size() - 1), kMsgSizeUnknown);
        const Bytes negative = PackageBuilder().i16(c.id).fill(c.before).i16(-1).bytes;
        EXPECT_EQ(net_getMsgSizeChecked(negative.data(), negative.size()), kMsgSizeNegative);
    }
    const Bytes unknown = PackageBuilder().i16(0x0999).bytes;
    EXPECT_EQ(net_getMsgSize(unknown.data()), 0);
}

} // namespace
