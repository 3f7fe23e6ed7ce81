// Command nodes and lists: the 92-byte stored form, offset walks, appending to a group with its
// messages, committing with texts, the end marker and freeing a list with what its nodes held.
#include "objects/commands/CmdList.h"

#include "objects/commands/CmdGroups.h"
#include "objects/commands/Triggers.h"
#include "objects/events/ObjectGpe.h"
#include "objects/MessageSplit.h"
#include "support/ObjectWorld.h"

#include <cstring>

using namespace km;

namespace {

// Checks command nodes from creation to release, both singly and linked into the list that a
// group's members share. Chain and the CGroupCmdUtils calls append nodes to an object's list, and
// the cases then walk, commit, advance or free it. Many cases act as host and compare the bytes
// collected in net, clearing them just before the call under test so that setup traffic is left
// out. The trigger table and the last added node are global state, so the fixture empties the
// table around each case.
class CmdLists : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        gTriggers.clear();
    }
    void TearDown() override
    {
        gTriggers.clear();
        ObjectWorld::TearDown();
    }

    // Members of one group list, as the group routines make them.
    std::vector<_OBJECT*> Group(int n)
    {
        // Members stand 10 apart in x, at 100, 110 and so on, with y fixed at 200. The base
        // position case relies on these numbers.
        std::vector<_OBJECT*> out;
        CObjectList* list = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
        for (int i = 0; i < n; ++i) {
            _OBJECT* o = NewMain(2, objtest::ROW_UNIT, 100.0f + 10.0f * static_cast<float>(i), 200.0f);
            list->insert(o);
            o->cmdGroupMembership.pCmdGroupList = list;
            out.push_back(o);
        }
        return out;
    }

    // A chain of nodes with the given flags, appended to the object's list.
    std::vector<CCmdNode*> Chain(_OBJECT* obj, std::vector<uint32_t> flags)
    {
        // The nodes come back in list order, so a vector index equals a list index as long as the
        // object's list was empty before. All start as GROUPCMD_GO, and cases that need another
        // command overwrite sCmd.
        std::vector<CCmdNode*> out;
        for (uint32_t f : flags)
            out.push_back(CGroupCmdUtils::addPosCmd(GROUPCMD_GO, 1, 2, obj, f));
        return out;
    }
};

TEST(CmdNodes, NewNodeDefaultsAndNames)
{
    CCmdNode* node = NewCmdNode(GROUPCMD_WAIT, 5, 6, nullptr);
    EXPECT_EQ(node->sCmd, GROUPCMD_WAIT);
    EXPECT_EQ(node->sCmdId, -1);
    EXPECT_EQ(node->lMarkX, -1);
    EXPECT_EQ(node->lMarkY, -1);
    EXPECT_EQ(node->hCmdTarget.sObjNr, -1);
    EXPECT_EQ(node->sParamD, 90);
    EXPECT_EQ(node->lParamX, 5);
    EXPECT_EQ(node->lParamY, 6);
    // The node was never linked into a list, so nothing else frees it.
    delete node;
    EXPECT_STREQ(GroupCmdName(GROUPCMD_WAITFORPATHCOMPLETE), "GROUPCMD_WAITFORPATHCOMPLETE");
    EXPECT_STREQ(GroupCmdName(252), "GROUPCMD_SQUADACTION_ISPOSSIBLE");
    // Codes without a name give null rather than a placeholder, so a caller must check before
    // printing.
    EXPECT_EQ(GroupCmdName(6), nullptr);
    EXPECT_EQ(GroupCmdName(150), nullptr);
}

TEST(CmdNodes, StoredFormKeepsFieldsZeroesPointersAndCarriesTheReservedWords)
{
    CCmdNode node;
    node.sCmd = GROUPCMD_ATTACK;
    node.lCmdFlags = 0x80000102u;
    node.lParamX = -7;
    node.lDestY = 123456;
    node.lDest2X = -2;
    node.lMarkY = 99;
    node.lRange = 48;
    node.sParamA = -32768;
    node.sParamC = 4;
    node.lParamE = 66001;
    node.hCmdTarget.sObjNr = 17;
    node.hCmdTarget.uid = 0xA1B2C3D4u;
    node.alReserved[0] = 0x11223344;
    node.alReserved[1] = -1;
    // The object list, text and link pointers are set to real values so that the zeroes expected
    // in their slots prove that pointers are not written out.
    node.pCmdObjects = CObjectList::create(16);
    node.setText(1, "Depot");
    CCmdNode other;
    node.pNext = node.pPrev = &other;

    uint8_t bytes[92];
    // The filler makes a byte that WriteCmdNode skips visible as 0xEE, for instance in the two
    // unused bytes of the handle.
    std::memset(bytes, 0xEE, sizeof bytes);
    WriteCmdNode(node, bytes);
    node.pNext = node.pPrev = nullptr;
    struct Slot
    {
        size_t at;
        uint32_t value;
    };
    // Reads four bytes with the lowest first. The top byte is widened to unsigned before the
    // shift, because 0x80 shifted by 24 does not fit a signed int.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                     static_cast<uint32_t>(bytes[at + 3]) << 24);
    };
    // Offset 56 is the object list's slot, 76 and 80 are the texts and 84 and 88 the links. The
    // parameter -7 at offset 8 appears in two's complement as 0xFFFFFFF9.
    for (Slot s : {Slot{4, 0x80000102u}, Slot{8, 0xFFFFFFF9u}, Slot{20, 123456u}, Slot{56, 0u}, Slot{64, 0xA1B2C3D4u},
                   Slot{68, 0x11223344u}, Slot{72, 0xFFFFFFFFu}, Slot{76, 0u}, Slot{80, 0u}, Slot{84, 0u}, Slot{88, 0u}})
        EXPECT_EQ(u32(s.at), s.value) << "offset " << s.at;
    EXPECT_EQ(bytes[60] | bytes[61] << 8, 17);
    EXPECT_EQ(bytes[62] | bytes[63], 0) << "the handle's two unused bytes";
    EXPECT_EQ(static_cast<int16_t>(bytes[44] | bytes[45] << 8), -32768);

    // One byte less than the full 92 is refused with null instead of giving a partly filled node.
    EXPECT_EQ(ReadCmdNode(bytes, 91), nullptr);
    CCmdNode* back = ReadCmdNode(bytes, sizeof bytes);
    ASSERT_NE(back, nullptr);
    uint8_t again[92];
    // Writing the read node again and comparing all 92 bytes also covers the fields that have no
    // check of their own.
    WriteCmdNode(*back, again);
    EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
    EXPECT_EQ(back->pCmdObjects, nullptr);
    EXPECT_EQ(back->pszText1, nullptr);
    EXPECT_EQ(back->pNext, nullptr);
    EXPECT_EQ(back->hCmdTarget.uid, 0xA1B2C3D4u);
    delete back;

    // A target number outside the main pool reads as none.
    bytes[60] = 0xFF;
    bytes[61] = 0x7F;
    // The two bytes now hold 0x7FFF, which is 32767. The node is still created, and only its
    // target number is replaced by -1.
    back = ReadCmdNode(bytes, sizeof bytes);
    EXPECT_EQ(back->hCmdTarget.sObjNr, -1);
    delete back;
}

TEST(CmdNodes, TextsAreCutTo255Characters)
{
    CCmdNode node;
    const std::string longText(300, 'x');
    node.setText(2, longText.c_str());
    EXPECT_EQ(std::strlen(node.pszText2), 255u);
    // Null removes the stored text. Slots other than 1 and 2 do not exist, so writing to slot 3 is
    // ignored and reading it gives null.
    node.setText(2, nullptr);
    EXPECT_EQ(node.pszText2, nullptr);
    node.setText(3, "ignored");
    EXPECT_EQ(node.text(3), nullptr);
}

TEST_F(CmdLists, OffsetWalksCountNodesLabelsAndMainCommands)
{
    _OBJECT* u = NewMain(2, objtest::ROW_UNIT);
    const auto n = Chain(u, {CMDNODE_MAIN, 0, CMDNODE_MAIN | CMDNODE_LABEL, 0, CMDNODE_LABEL, CMDNODE_MAIN});
    // Kind 0 counts plain steps, so 0 returns the start itself. Kind 2 counts main commands and
    // kind 1 labels, and there the start counts as the first hit if it qualifies: from node 0, n =
    // 1 gives node 0 and n = 2 gives node 2. Backwards from node 5, n = -2 counts 5 and then 2.
    // Running off either end or using an unknown kind gives null.
    struct Case
    {
        int kind;
        int from;
        int16_t n;
        int want; // -1: null
    } cases[] = {
        {0, 1, 0, 1},  {0, 0, 3, 3},  {0, 1, -3, -1}, {0, 5, 1, -1}, {0, 4, -2, 2},
        {2, 0, 1, 0},  {2, 0, 2, 2},  {2, 1, 1, 2},   {2, 5, -2, 2}, {2, 3, 3, -1},
        {1, 0, 1, 2},  {1, 2, 2, 4},  {1, 5, -1, 4},  {7, 0, 1, -1},
    };
    for (const Case& c : cases) {
        CCmdNode* got = CGroupCmdUtils::getOfsCmd(c.kind, n[static_cast<size_t>(c.from)], c.n);
        EXPECT_EQ(got, c.want < 0 ? nullptr : n[static_cast<size_t>(c.want)])
            << "kind " << c.kind << " from " << c.from << " n " << c.n;
    }
    EXPECT_TRUE(CGroupCmdUtils::isLastMainCmd(n[5]));
    EXPECT_FALSE(CGroupCmdUtils::isLastMainCmd(n[3]));
    EXPECT_FALSE(CGroupCmdUtils::isLastMainCmd(nullptr));
    // Positions start at 0, so 6 is one past the tail of this list of six.
    EXPECT_EQ(GetCommandAt(u, 4), n[4]);
    EXPECT_EQ(GetCommandAt(u, 6), nullptr);
    EXPECT_EQ(IndexOfCommand(u->cmdGroupMembership.pCmdList, n[3]), 3);
}

TEST_F(CmdLists, LastMovementMainCommandLooksPastTheNextMainCommand)
{
    _OBJECT* u = NewMain(2, objtest::ROW_UNIT);
    const auto n = Chain(u, {CMDNODE_MAIN, 0, CMDNODE_MAIN, 0});
    // Only n[0] is left as a move, so whether it is the last one depends on what n[2] and n[3]
    // hold.
    n[1]->sCmd = GROUPCMD_WAIT;
    n[2]->sCmd = GROUPCMD_WAIT;
    n[3]->sCmd = GROUPCMD_NOP;
    EXPECT_TRUE(CGroupCmdUtils::isLastMovementMainCmd(n[0])) << "no move at or after the next main command";
    // GROUPCMD_DODGEBUILDINGS counts as a move even on a node that is not a main command.
    n[3]->sCmd = GROUPCMD_DODGEBUILDINGS;
    EXPECT_FALSE(CGroupCmdUtils::isLastMovementMainCmd(n[0]));
    EXPECT_TRUE(CGroupCmdUtils::isLastMovementMainCmd(n[2])) << "no main command after it";
}

TEST_F(CmdLists, FirstAppendSharesTheListAndMarksEveryMemberOnce)
{
    net.beHost();
    const auto members = Group(3);
    net.bytes.clear();
    // The append goes through the middle member, yet the list pointer and the effect must reach
    // all three, and the messages follow the order of the group list.
    CGroupCmdUtils::addPosCmd(GROUPCMD_GO, 1, 2, members[1], CMDNODE_MAIN);
    for (_OBJECT* m : members) {
        EXPECT_EQ(m->cmdGroupMembership.pCmdList, members[0]->cmdGroupMembership.pCmdList);
        EXPECT_TRUE(GpeSlotsHas(kNewOrdersEffect, m->aStatusEffects));
    }
    auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[i].id, 190);
        EXPECT_EQ(sent[i].i16(0), members[i]->sObjNr);
        EXPECT_EQ(sent[i].i16(2), kNewOrdersEffect);
        EXPECT_EQ(sent[i].i32(4), kNewOrdersEffectTime);
    }
    net.bytes.clear();
    // The list already exists by now, so adding through a different member neither marks anyone
    // again nor sends anything.
    CGroupCmdUtils::addPosCmd(GROUPCMD_WAIT, 1, 2, members[2], 0);
    EXPECT_TRUE(net.bytes.empty()) << "a second append writes nothing";
    // An object without group keeps the list itself.
    _OBJECT* alone = NewMain(2, objtest::ROW_UNIT);
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_NOP, alone, 0);
    ASSERT_NE(alone->cmdGroupMembership.pCmdList, nullptr);
    // A simple command carries no point, and its x parameter is -1.
    EXPECT_EQ(alone->cmdGroupMembership.pCmdList->pFirst->lParamX, -1);
}

TEST_F(CmdLists, CommitMirrorsTheNodeAndItsTextsOnlyForUnits)
{
    net.beHost();
    _OBJECT* u = NewMain(2, objtest::ROW_UNIT);
    u->lCmdFlags |= CMDFLAG_COMPLETED;
    CCmdNode* node = CGroupCmdUtils::addPosCmd(GROUPCMD_SETBUILDING, 40, 50, u, CMDNODE_MAIN | CMDNODE_ORDERSTART);
    // No node is passed, because the parameters go to the node added last; another append in
    // between would redirect them. Arguments of kCmdParamNone leave their flag unset, so only A
    // and C remain under the mask.
    CGroupCmdUtils::setCmdParams(7, kCmdParamNone, 3, kCmdParamNone);
    EXPECT_EQ(node->lCmdFlags & 0x3C, CMDNODE_PARAM_A | CMDNODE_PARAM_C);
    node->setText(1, "Hall");
    node->setText(2, "B");
    net.bytes.clear();
    CGroupCmdUtils::commitCmd(u);
    auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 400);
    EXPECT_EQ(sent[0].i16(0), u->sHostObjNr);
    EXPECT_EQ(sent[0].i16(2), GROUPCMD_SETBUILDING);
    // The payload begins with the two-byte host number and the node image follows, so image offset
    // 8 is found at 10.
    EXPECT_EQ(sent[0].i32(2 + 8), 40);
    EXPECT_EQ(sent[1].id, 408);
    EXPECT_EQ(sent[1].i16(0), 1);
    // The length includes the closing zero: four letters of "Hall" plus one.
    EXPECT_EQ(sent[1].i16(2), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[1].payload[4])), "Hall");
    EXPECT_EQ(sent[2].i16(0), 2);
    EXPECT_EQ(u->lCmdFlags & CMDFLAG_COMPLETED, 0);
    EXPECT_EQ(u->cmdGroupMembership.pCmdList->pLastOrder, node);

    // For a building the commit sends nothing and also leaves the completed flag standing, whereas
    // the unit above had it cleared.
    _OBJECT* b = NewMain(2, objtest::ROW_BUILDING);
    b->lCmdFlags |= CMDFLAG_COMPLETED;
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_NOP, b, 0);
    net.bytes.clear();
    CGroupCmdUtils::commitCmd(b);
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_NE(b->lCmdFlags & CMDFLAG_COMPLETED, 0);
}

TEST_F(CmdLists, AdvancingPastTheTailAppendsOneEndMarker)
{
    _OBJECT* u = NewMain(2, objtest::ROW_UNIT);
    const auto n = Chain(u, {CMDNODE_MAIN, 0});
    u->cmdGroupMembership.pCurrentCmd = n[0];
    AdvanceCommand(u);
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, n[1]);
    EXPECT_EQ(u->lCmdFlags & CMDFLAG_COMPLETED, 0);
    // There is no node after n[1], so a marker is appended and becomes current. It is a NOP with
    // an x parameter of 1, which sets it apart from the -1 of an ordinary simple command.
    AdvanceCommand(u);
    CCmdList* list = u->cmdGroupMembership.pCmdList;
    ASSERT_NE(list->pLast, n[1]);
    EXPECT_EQ(list->pLast->sCmd, GROUPCMD_NOP);
    EXPECT_EQ(list->pLast->lParamX, 1);
    EXPECT_EQ(u->cmdGroupMembership.pCurrentCmd, list->pLast);
    EXPECT_NE(u->lCmdFlags & CMDFLAG_COMPLETED, 0);
    CCmdNode* marker = list->pLast;
    AdvanceCommand(u);
    EXPECT_EQ(list->pLast, marker) << "a second call appends nothing";
    // Two nodes precede the marker, so index 2 also shows that there is just one.
    EXPECT_EQ(IndexOfCommand(list, marker), 2);
}

TEST_F(CmdLists, InsertAfterLinksAndRecordsTheIndex)
{
    net.beHost();
    _OBJECT* u = NewMain(2, objtest::ROW_UNIT);
    const auto n = Chain(u, {0, 0});
    u->lCmdFlags |= CMDFLAG_COMPLETED;
    net.bytes.clear();
    CCmdNode* extra = NewCmdNode(GROUPCMD_WAIT, 0, 0, nullptr);
    // Inserting behind the tail has to move pLast. It also clears the completed flag, since there
    // is work again.
    InsertCommandIntoListAfter(extra, n[1], u);
    EXPECT_EQ(u->cmdGroupMembership.pCmdList->pLast, extra);
    EXPECT_EQ(u->lCmdFlags & CMDFLAG_COMPLETED, 0);
    auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 404);
    // The index sent is that of the node inserted after, here n[1] at 1, not the new node's own
    // index 2.
    EXPECT_EQ(sent[0].i16(2), 1);
    EXPECT_EQ(sent[0].i16(4), GROUPCMD_WAIT);
    CCmdNode* middle = NewCmdNode(GROUPCMD_NOP, 0, 0, nullptr);
    InsertCommandIntoListAfter(middle, n[0], u);
    EXPECT_EQ(GetCommandAt(u, 1), middle);
    EXPECT_EQ(GetCommandAt(u, 2), n[1]);
    // An insertion in the middle must repair the back link of the following node as well as the
    // forward chain.
    EXPECT_EQ(n[1]->pPrev, middle);
}

TEST_F(CmdLists, FreeingRefundsUnplacedBuildingsAndGivesTriggerWaitsBack)
{
    net.beHost();
    std::vector<std::pair<int16_t, float>> refunds;
    // The hook records the party and the first amount of each refund, so the case can count
    // refunds without real resources.
    GetObjectHooks().resnet.addResources = [&](int16_t party, CPrice& p) {
        refunds.push_back({party, p.amounts[0]});
        return true;
    };
    const auto members = Group(2);
    _OBJECT* u = members[0];
    const int16_t t = gTriggers.create();
    CGroupCmdUtils::addWaitForTrigger(u, t);
    CGroupCmdUtils::addWaitForTrigger(u, t);
    // Each wait command counts separately, even when both come from the same object, so freeing
    // has to release two before the trigger disappears.
    ASSERT_EQ(gTriggers.find(t)->waiters, 2);
    CCmdNode* build = CGroupCmdUtils::addPosCmd(GROUPCMD_SETBUILDING, 1, 1, u, 0);
    build->sParamA = objtest::ROW_UNIT;
    CCmdNode* placed = CGroupCmdUtils::addPosCmd(GROUPCMD_SETBUILDING, 1, 1, u, 0);
    placed->sParamA = objtest::ROW_UNIT;
    // A filled object list marks the building as already placed, and its price must not be paid
    // back.
    placed->pCmdObjects = CObjectList::create(kMainObjects);
    placed->pCmdObjects->insert(members[1]);
    members[1]->cmdGroupMembership.pCurrentCmd = placed;
    net.bytes.clear();
    // The list was filled through the other member. Freeing it through this one must clear the
    // pointers of both, or the first would keep a list that no longer exists, and it sends a
    // single message for the whole group.
    FreeCmdList(members[1]);
    auto sent = objtest::SplitMessages(net.bytes);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 406);
    EXPECT_EQ(sent[0].i16(0), members[1]->sHostObjNr);
    ASSERT_EQ(refunds.size(), 1u) << "only the building not yet placed";
    EXPECT_EQ(refunds[0].first, 2);
    EXPECT_EQ(gTriggers.find(t), nullptr) << "both waits given back";
    for (_OBJECT* m : members) {
        EXPECT_EQ(m->cmdGroupMembership.pCmdList, nullptr);
        EXPECT_EQ(m->cmdGroupMembership.pCurrentCmd, nullptr);
    }
    // A pointer left here would let the next setCmdParams write into a freed node.
    EXPECT_EQ(CGroupCmdUtils::pLastAdded, nullptr);
}

TEST_F(CmdLists, FreeingTheRecordFreesTheListOfALoneObject)
{
    _OBJECT* u = NewMain(2, objtest::ROW_UNIT);
    Chain(u, {0, 0, 0});
    FreeObject(u->sObjNr, gObjectList, gObjectPool);
    // The object is read after being freed, so this check relies on its slot staying in the pool's
    // memory.
    EXPECT_EQ(u->cmdGroupMembership.pCmdList, nullptr);
}

TEST_F(CmdLists, CommitWritesTheNodeImageWithPointerSlotsZero)
{
    net.beHost();
    _OBJECT* u = NewMain(2, objtest::ROW_UNIT);
    // Two different bytes make the byte order visible: 0x0102 is expected as 02 01.
    u->sHostObjNr = 0x0102;
    CCmdNode* node = CGroupCmdUtils::addPosCmd(GROUPCMD_GO, 0x11, -2, u, CMDNODE_MAIN | CMDNODE_POSITION);
    node->lDestX = 500;
    node->lDestY = 300;
    node->lParamE = 7;
    node->pCmdObjects = CObjectList::create(kMainObjects);
    node->setText(1, "ab");
    // An empty text is still sent, with length 1 for the closing zero; only a null text would have
    // nothing to send.
    node->setText(2, "");
    net.bytes.clear();
    CGroupCmdUtils::commitCmd(u);
    // clang-format off
    const std::vector<uint8_t> expected = {
        0x90, 0x01, 0x02, 0x01,                         // 400, host number
        0x01, 0x00, 0xff, 0xff, 0x82, 0x00, 0x00, 0x00, // code, aux -1, flags
        0x11, 0x00, 0x00, 0x00, 0xfe, 0xff, 0xff, 0xff, // own point
        0xf4, 0x01, 0x00, 0x00, 0x2c, 0x01, 0x00, 0x00, // target point
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // second point
        0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, // line point
        0x00, 0x00, 0x00, 0x00,                         // stop short
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5a, 0x00, // parameters
        0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // goid, value slot 0
        0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // target
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // second target
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // text slots 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // links 0
        0x98, 0x01, 0x01, 0x00, 0x03, 0x00, 'a', 'b', 0x00, // 408 text 1
        0x98, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00,       // 408 text 2
    };
    // clang-format on
    EXPECT_EQ(net.bytes, expected);
    // Each text message has three two-byte fields before its characters: 6 + 3 gives 9 for "ab"
    // and 6 + 1 gives 7 for the empty text.
    EXPECT_EQ(net.msgLengths, (std::vector<int16_t>{9, 7})) << "each text's message is announced whole";
}

TEST_F(CmdLists, QueriesOfTheListsTail)
{
    // The world is already set up at this point, so the types must be rewritten before the new
    // column is seen.
    extraCells[objtest::ROW_PLAIN3][154] = Ints({1});
    rewriteTypes();
    const auto members = Group(2);
    _OBJECT* u = members[0];
    const auto n = Chain(u, {CMDNODE_MAIN | CMDNODE_POSITION | CMDNODE_TARGETMARK, CMDNODE_MAIN, 0, 0});
    n[0]->sCmd = GROUPCMD_GO_LAND;
    n[0]->lDestX = 100;
    n[0]->lDestY = 100;

    // The target mark, unless a barrier comes after it.
    const struct
    {
        int32_t x, y;
    } marks[] = {{120, 80}, {121, 100}, {100, 121}, {80, 120}};
    // Each axis is compared on its own with an inclusive limit of 20. The point 120,80 passes
    // although its straight distance from 100,100 is about 28.
    for (const auto& c : marks)
        EXPECT_EQ(CGroupCmdUtils::hasTargetNear(u, c.x, c.y), c.x <= 120 && c.y <= 120) << c.x << "," << c.y;
    n[2]->lCmdFlags |= CMDNODE_BARRIER;
    EXPECT_FALSE(CGroupCmdUtils::hasTargetNear(u, 100, 100));
    n[2]->lCmdFlags &= ~CMDNODE_BARRIER;

    EXPECT_EQ(CGroupCmdUtils::findPrevFlaggedCmd(u, n[3], CMDNODE_MAIN), n[1]);
    // All bits of the mask must be present, so n[1], a main command without a position, is passed
    // over. The search starts before the given node, which is why n[0] finds nothing below.
    EXPECT_EQ(CGroupCmdUtils::findPrevFlaggedCmd(u, n[3], CMDNODE_MAIN | CMDNODE_POSITION), n[0]);
    EXPECT_EQ(CGroupCmdUtils::findPrevFlaggedCmd(u, n[0], CMDNODE_MAIN), nullptr);
    CCmdNode stray;
    // A node outside the list gives null even with an empty mask, which any listed node would
    // satisfy.
    EXPECT_EQ(CGroupCmdUtils::findPrevFlaggedCmd(u, &stray, 0), nullptr);

    // The nearest main command before the tail is n[1]; n[0] lands only when it is the last move.
    CGroupCmdUtils::activateFirstCmd(u);
    EXPECT_EQ(n[0]->sCmd, GROUPCMD_GO_LAND);
    // With this flag gone n[0] becomes the nearest main command before the tail, and its landing
    // turns into a plain move.
    n[1]->lCmdFlags &= ~CMDNODE_MAIN;
    CGroupCmdUtils::activateFirstCmd(u);
    EXPECT_EQ(n[0]->sCmd, GROUPCMD_GO);

    n[0]->lDestX = 500;
    n[0]->lDestY = 300;
    int16_t x = 0, y = 0;
    CGroupCmdUtils::getBasePos(u, &x, &y);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 300);
    // Without a position node: the group's mean cell; alone: the object's point.
    n[0]->lCmdFlags &= ~CMDNODE_POSITION;
    CGroupCmdUtils::getBasePos(u, &x, &y);
    // The members at 100 and 110 average 105, which lies in cell 6 of width 16, and that cell's
    // middle is 6 * 16 + 8 = 104. For y, 200 falls in cell 12 with its middle at 200.
    EXPECT_EQ(x, 100 / 16 * 16 + 8);
    EXPECT_EQ(y, 200 / 16 * 16 + 8);
    _OBJECT* alone = NewMain(2, objtest::ROW_UNIT, 33.7f, 44.2f);
    // With the offsets at zero only the cut to whole numbers remains, so 33.7 becomes 33 and not
    // 34.
    alone->sOffsetX = alone->sOffsetY = 0;
    CGroupCmdUtils::getBasePos(alone, &x, &y);
    EXPECT_EQ(x, 33);
    EXPECT_EQ(y, 44);

    // Members whose current node is the node, by index and state.
    members[1]->cmdGroupMembership.pCurrentCmd = n[2];
    members[1]->cmdGroupMembership.sCmdState = -1;
    members[0]->cmdGroupMembership.pCurrentCmd = n[2];
    // Each entry is the member's index with its state in brackets, in group order although
    // members[1] was assigned first.
    EXPECT_STREQ(CGroupCmdUtils::getMemberLabel(u, n[2]), "[0(0)] [1(-1)] ");
    EXPECT_STREQ(CGroupCmdUtils::getMemberLabel(u, n[3]), "");

    // Only types with column 154 wait for the others.
    EXPECT_FALSE(CGroupCmdUtils::isWaitingForOthers(u));
    _OBJECT* waiter = NewMain(2, objtest::ROW_PLAIN3);
    EXPECT_FALSE(CGroupCmdUtils::isWaitingForOthers(waiter)) << "no list";
    // The barrier after the target mark cancels the waiting. Once it is cleared the mark counts
    // again, and without any mark a GROUPCMD_WAITFOROTHERS at the tail is enough by itself.
    const auto w = Chain(waiter, {CMDNODE_TARGETMARK, CMDNODE_BARRIER, 0});
    EXPECT_FALSE(CGroupCmdUtils::isWaitingForOthers(waiter));
    w[1]->lCmdFlags = 0;
    EXPECT_TRUE(CGroupCmdUtils::isWaitingForOthers(waiter));
    w[0]->lCmdFlags = 0;
    w[2]->sCmd = GROUPCMD_WAITFOROTHERS;
    EXPECT_TRUE(CGroupCmdUtils::isWaitingForOthers(waiter));
}

} // namespace
