// A client's mirror of the host's command lists: a received node is appended and committed without
// sending, its texts follow it, and damaged or orphaned messages are dropped.
#include "control/CmdListMirror.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetObjects.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "support/ObjectWorld.h"

#include <cstring>
#include <string>
#include <vector>

using namespace km;

namespace {

// Plays a client that owns one unit, known to the host as number 40. The helpers build raw
// messages byte by byte, so a test can damage one part and leave the rest valid.
class CmdListMirror : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        net_resetClientObjNrs();
        // The mirror remembers the last node received. Without this reset, a text in one test
        // could be meant for a node of another.
        ResetCmdListMirror();
        net.beClient();
        unit = NewMain(2, objtest::ROW_UNIT);
        // Messages carry the host's object number, not the local one, so nothing arrives until
        // this mapping exists.
        ASSERT_TRUE(net_mapClientObject(40, unit->sObjNr));
    }
    void TearDown() override
    {
        ResetCmdListMirror();
        net_resetClientObjNrs();
        ObjectWorld::TearDown();
    }

    // Builds a node message: two bytes of host object number, then the stored image of the node.
    // The node itself is only needed for writing and is deleted here.
    static std::vector<uint8_t> Node(int16_t hostObjNr, int16_t code)
    {
        CCmdNode* node = NewCmdNode(code, 3, 4, nullptr);
        node->lCmdFlags = CMDNODE_MAIN;
        std::vector<uint8_t> out(2 + kCmdNodeStoredSize);
        bytes::putI16(out.data(), hostObjNr);
        WriteCmdNode(*node, out.data() + 2);
        delete node;
        return out;
    }
    // Builds a text message: slot, length, then the bytes. The length is passed apart from the
    // text so that the two can disagree.
    static std::vector<uint8_t> Text(int16_t slot, int16_t n, const std::string& text)
    {
        std::vector<uint8_t> out(4);
        bytes::putI16(out.data(), slot);
        bytes::putI16(out.data() + 2, n);
        out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    static bool Add(const std::vector<uint8_t>& m)
    {
        return ReceiveAddCommandToList(m.data(), static_cast<int32_t>(m.size()));
    }
    static bool SetText(const std::vector<uint8_t>& m)
    {
        return ReceiveSetCmdString(m.data(), static_cast<int32_t>(m.size()));
    }

    _OBJECT* unit = nullptr;
};

TEST_F(CmdListMirror, AReceivedNodeIsAppendedAndCommittedWithoutSending)
{
    // The message is well formed, its 3 bytes being two letters and the closing zero, so only the
    // absent node can be the reason for refusal.
    EXPECT_FALSE(SetText(Text(1, 3, std::string("ab", 3)))) << "no node received yet";
    // Set beforehand, so that finding it cleared below proves the commit took place.
    unit->lCmdFlags |= CMDFLAG_COMPLETED;
    ASSERT_TRUE(Add(Node(40, GROUPCMD_GO)));
    ASSERT_TRUE(Add(Node(40, GROUPCMD_WAIT)));
    const CCmdList* list = unit->cmdGroupMembership.pCmdList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pFirst->sCmd, GROUPCMD_GO);
    EXPECT_EQ(list->pLast->sCmd, GROUPCMD_WAIT);
    EXPECT_EQ(list->pFirst->pNext, list->pLast);
    EXPECT_EQ(list->pLast->lParamX, 3);
    EXPECT_EQ(unit->lCmdFlags & CMDFLAG_COMPLETED, 0) << "committed: the unit has work again";
    EXPECT_TRUE(net.bytes.empty()) << "a client sends nothing";

    // A text names no object or node, only a slot; it goes to the node received last. The length 6
    // counts the closing zero of "Depot".
    EXPECT_TRUE(SetText(Text(2, 6, std::string("Depot", 6))));
    EXPECT_STREQ(list->pLast->pszText2, "Depot");
    EXPECT_EQ(list->pFirst->pszText2, nullptr);
    // The zero may lie anywhere inside the length. Here it is the second of four bytes, and the
    // text ends there.
    EXPECT_TRUE(SetText(Text(1, 4, std::string("a\0bc", 4))));
    EXPECT_STREQ(list->pLast->pszText1, "a");
}

TEST_F(CmdListMirror, DamagedOrOrphanedMessagesAreDropped)
{
    // One byte short of the full image is enough for the node to be refused.
    std::vector<uint8_t> shortImage = Node(40, GROUPCMD_GO);
    shortImage.pop_back();
    EXPECT_FALSE(Add(shortImage));
    EXPECT_FALSE(Add(Node(41, GROUPCMD_GO))) << "no object for that host number";
    EXPECT_FALSE(Add(Node(-3, GROUPCMD_GO)));
    EXPECT_EQ(unit->cmdGroupMembership.pCmdList, nullptr);

    // A valid node comes first, so that each text below fails for its own damage and not for want
    // of a node.
    ASSERT_TRUE(Add(Node(40, GROUPCMD_GO)));
    const std::string longest(256, 'x');
    // Each message breaks one rule. "Length above 256" is otherwise complete, with 256 letters and
    // a zero, while "length past the message" claims 9 bytes and brings 3.
    const struct
    {
        const char* name;
        std::vector<uint8_t> message;
    } damaged[] = {
        {"slot 3", Text(3, 2, std::string("a", 2))},
        {"slot 0", Text(0, 2, std::string("a", 2))},
        {"length 0", Text(1, 0, "")},
        {"negative length", Text(1, -2, std::string("a", 2))},
        {"length above 256", Text(1, 257, longest + std::string(1, '\0'))},
        {"no zero inside the length", Text(1, 3, "abc")},
        {"length past the message", Text(1, 9, std::string("ab", 3))},
        {"no head", {1, 0}},
    };
    for (const auto& d : damaged)
        EXPECT_FALSE(SetText(d.message)) << d.name;
    EXPECT_EQ(unit->cmdGroupMembership.pCmdList->pLast->pszText1, nullptr);
    // The longest text allowed: 256 bytes with the zero, which leaves 255 letters.
    EXPECT_TRUE(SetText(Text(1, 256, longest.substr(0, 255) + std::string(1, '\0'))));
    EXPECT_EQ(std::strlen(unit->cmdGroupMembership.pCmdList->pLast->pszText1), 255u);

    // Once the list is freed, a late text has no node to go to.
    FreeCmdList(unit);
    // Freeing the list also clears the mirror's pointer to its last node, so a late text is
    // refused instead of being written to freed memory.
    EXPECT_EQ(LastReceivedCmd(), nullptr);
    EXPECT_FALSE(SetText(Text(1, 2, std::string("a", 2))));
}

} // namespace
