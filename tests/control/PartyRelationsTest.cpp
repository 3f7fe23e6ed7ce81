// Party relations and free units: the symmetric matrix, its saved form, the messages of the host
// and their application on a client, and the free-unit lists.
#include "control/PartyRelations.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/itemDbWriter.h"
#include "kmgen_lib/PartyRelations.h"
#include "net/NetExecute.h"
#include "net/Session.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"

#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {

// Passing itself to ByteBuilder lets i16 and i32 return Package&, so a package is written as one
// chain from begin to end. A 16-bit 30 and a 32-bit zero open the frame, a 16-bit 31 closes it,
// and the messages go in between.
struct Package : testsupport::ByteBuilder<Package>
{
    Package& begin() { return i16(30).i32(0); }
    Package& end() { return i16(31); }
};

// Kept outside the fixture because the log writer is a lambda without captures and can't reach
// members. SetUp empties it, so a count covers one test only.
std::vector<std::string> g_log;

// The matrix, the send flag, the message handlers and the shell services are globals that outlive
// a test. SetUp and TearDown therefore bring them back to a known state, and the helpers compare
// the matrix through its saved bytes or cell by cell.
class PartyRelations : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        g_log.clear();
        log_close();
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter([](const char* text) { g_log.emplace_back(text); });
        gPartyRelations.reset();
        // With the flag down, set changes the matrix without sending anything, so only tests that
        // raise it see message bytes.
        gSendPartyRelation = false;
    }
    void TearDown() override
    {
        gPartyRelations.reset();
        gSendPartyRelation = false;
        gIsClient = false;
        net_clearHandlers();
        // Assigning a default value drops the party routines that a test may have hooked into the
        // shell.
        GetShellGame() = ShellGameServices{};
        SetPartyRelationTable(0, nullptr);
        log_setConsoleWriter(nullptr);
        log_close();
        // The base class goes last, mirroring SetUp, where it goes first.
        ObjectWorld::TearDown();
    }
    static std::vector<uint8_t> saved()
    {
        // 128 bytes is only the starting room. The result ends at the write position, so it holds
        // the 83 bytes written and no spare ones.
        _datastream buffer(128);
        gPartyRelations.save(buffer);
        return std::vector<uint8_t>(buffer.getBuffer(), buffer.getBuffer() + buffer.getPos());
    }
    static bool load(const std::vector<uint8_t>& bytes)
    {
        _datastream buffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        return gPartyRelations.load(buffer);
    }
    // The reset matrix holds 16 on the diagonal and 1 elsewhere. The loops visit both (i, j) and
    // (j, i), so a one-sided change is caught too.
    static bool isReset()
    {
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 9; ++j)
                if (gPartyRelations.relation(i, j) != (i == j ? 16 : 1))
                    return false;
        return true;
    }
};

} // namespace

TEST_F(PartyRelations, SetKeepsTheMatrixSymmetricAndIgnoresOtherParties)
{
    EXPECT_TRUE(isReset());
    gPartyRelations.set(2, 5, 0);
    EXPECT_EQ(gPartyRelations.relation(2, 5), 0);
    EXPECT_EQ(gPartyRelations.relation(5, 2), 0);
    // 8 is the last valid index, and the larger one is passed first here to show that the order of
    // the pair doesn't matter.
    gPartyRelations.set(8, 0, 33);
    EXPECT_EQ(gPartyRelations.relation(0, 8), 33);
    // The whole matrix is compared, not just one cell, because a bad index could land elsewhere.
    // In rows of nine laid end to end, an unchecked (1, 9) would be 1 * 9 + 9 = 18, which is cell
    // (2, 0).
    const std::vector<uint8_t> before = saved();
    for (auto [i, j] : {std::pair{9, 1}, {1, 9}, {-1, 3}, {3, -1}, {32767, 0}})
        gPartyRelations.set(i, j, 0);
    EXPECT_EQ(saved(), before);
    EXPECT_EQ(gPartyRelations.relation(9, 1), 1) << "outside the matrix: the default";
    gPartyRelations.reset();
    EXPECT_TRUE(isReset());
}

TEST_F(PartyRelations, SavedFormIsTheCountAndTheRows)
{
    gPartyRelations.set(1, 2, 0);
    gPartyRelations.set(3, 8, 32);
    // The count 9 is a 16-bit value with its low byte first. The 81 cells follow as one byte each,
    // which gives 2 + 81 = 83 bytes.
    std::vector<uint8_t> expected = {9, 0};
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j) {
            uint8_t value = i == j ? 16 : 1;
            if ((i == 1 && j == 2) || (i == 2 && j == 1))
                value = 0;
            if ((i == 3 && j == 8) || (i == 8 && j == 3))
                value = 32;
            expected.push_back(value);
        }
    const std::vector<uint8_t> bytes = saved();
    ASSERT_EQ(bytes.size(), 83u);
    EXPECT_EQ(bytes, expected);
    // Spelled out by hand so that the check doesn't rest on the loop above: the count, row 0 as 16
    // and eight ones, then the first cell of row 1.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<uint8_t>{0x09, 0x00, 0x10, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}));

    // Without this reset the matrix would still hold the saved values, and a load that did nothing
    // would pass.
    gPartyRelations.reset();
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(saved(), bytes);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(PartyRelations, ALoadOfAnotherSizeOrTooFewBytesIsRefused)
{
    std::vector<uint8_t> good = {9, 0};
    // resize keeps the two count bytes and fills the 81 cells with 5, a value that the reset
    // matrix doesn't contain.
    good.resize(83, 5);
    std::vector<uint8_t> eight = {8, 0};
    // 66 is 2 + 8 * 8, and the 102 below is 2 + 10 * 10. Both images are complete for their own
    // count, so only the count can cause the refusal.
    eight.resize(66, 5);
    std::vector<uint8_t> ten = {10, 0};
    ten.resize(102, 5);
    // In order: no bytes, half a count, one cell short, the two other sizes, a count of 65535
    // without rows, and a count of zero.
    const std::vector<std::vector<uint8_t>> refused = {
        {}, {9}, std::vector<uint8_t>(good.begin(), good.end() - 1), eight, ten, {0xFF, 0xFF}, {0, 0},
    };
    for (const auto& bytes : refused) {
        // Dirties the matrix before each load, so isReset shows that a refused load resets it
        // rather than leaving it alone.
        gPartyRelations.set(1, 2, 0);
        g_log.clear();
        EXPECT_FALSE(load(bytes)) << bytes.size();
        EXPECT_TRUE(isReset()) << bytes.size();
        ASSERT_EQ(g_log.size(), 1u) << bytes.size();
        // rfind with position 0 matches only at the start, so this tests for the error prefix.
        EXPECT_EQ(g_log[0].rfind("[E] ", 0), 0u);
    }
    EXPECT_TRUE(load(good));
    // The diagonal now reads 5 instead of 16: a load takes the cell values as stored and checks
    // only the size.
    EXPECT_EQ(gPartyRelations.relation(0, 0), 5);
}

TEST_F(PartyRelations, TheHostSendsAChangeOnlyWhileTheSendFlagIsRaised)
{
    struct Case
    {
        bool host, flag;
        bool sent;
    };
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        if (c.host)
            net.beHost();
        else
            net.beClient();
        gSendPartyRelation = c.flag;
        // Cleared after the role change, so that only bytes sent by the set call below are
        // compared.
        net.bytes.clear();
        gPartyRelations.set(4, 6, 17);
        // Four 16-bit values, low byte first: message 43, the two parties and the relation.
        // AClientAppliesTheHostsMessages feeds the same layout back in.
        const std::vector<uint8_t> message = {43, 0, 4, 0, 6, 0, 17, 0};
        EXPECT_EQ(net.bytes, c.sent ? message : std::vector<uint8_t>{}) << c.host << c.flag;
    }
    // Host role and raised flag together would let a change go out, so the silence below comes
    // from the bad index and from reset itself.
    net.beHost();
    net.bytes.clear();
    gSendPartyRelation = true;
    gPartyRelations.set(9, 6, 17);
    gPartyRelations.reset();
    EXPECT_TRUE(net.bytes.empty()) << "an ignored change and a reset send nothing";
}

TEST_F(PartyRelations, FreeUnitsAreCountedTakenAndGranted)
{
    EXPECT_EQ(party_countFreeUnits(3, 100), 0) << "no list";
    EXPECT_FALSE(party_takeFreeUnit(3, 100));
    // The list keeps duplicates: three adds of unit 100 count as three, and one take removes just
    // one of them.
    for (int i = 0; i < 3; ++i)
        party_addFreeUnit(3, 100);
    party_addFreeUnit(3, 5);
    EXPECT_EQ(party_countFreeUnits(3, 100), 3);
    EXPECT_TRUE(party_takeFreeUnit(3, 100));
    EXPECT_EQ(party_countFreeUnits(3, 100), 2);
    EXPECT_EQ(party_countFreeUnits(3, 5), 1);
    EXPECT_EQ(party_countFreeUnits(4, 100), 0);
    // Parties run from 0 to 8. For others an add is dropped, a count gives 0 and a take fails.
    for (int16_t party : {-1, 9, 32767}) {
        party_addFreeUnit(party, 100);
        EXPECT_EQ(party_countFreeUnits(party, 100), 0);
        EXPECT_FALSE(party_takeFreeUnit(party, 100));
    }

    net.beHost();
    net.bytes.clear();
    // A grant adds the unit locally and, on the host, also sends message 79 with the party and the
    // unit.
    party_grantFreeUnit(2, 7);
    EXPECT_EQ(party_countFreeUnits(2, 7), 1);
    EXPECT_EQ(net.bytes, (std::vector<uint8_t>{79, 0, 2, 0, 7, 0}));
    net.beClient();
    net.bytes.clear();
    party_grantFreeUnit(2, 7);
    // The client's grant still adds to its own list, which goes from 1 to 2, but sends nothing.
    EXPECT_EQ(party_countFreeUnits(2, 7), 2);
    EXPECT_TRUE(net.bytes.empty());

    ResetPartiesForLevel();
    EXPECT_EQ(party_countFreeUnits(3, 100), 0) << "a level start clears the lists";
}

TEST_F(PartyRelations, AClientAppliesTheHostsMessages)
{
    // Has to come before net_process and the shell calls below, since it connects both to the
    // matrix and the free-unit lists.
    InstallPartyRelations();
    gIsClient = true;
    // Two good messages come first, then four to be skipped: party 9, relation 300, party 9 again
    // and unit -1. A skipped message must still be read to its full length, or the next one would
    // start at the wrong place. Cut to a byte, 300 would become 300 - 256 = 44, so it is refused
    // instead.
    const std::vector<uint8_t> package = Package()
                                             .begin()
                                             .i16(43)
                                             .i16(2)
                                             .i16(7)
                                             .i16(0)
                                             .i16(79)
                                             .i16(5)
                                             .i16(objtest::ROW_UNIT)
                                             .i16(43)
                                             .i16(2)
                                             .i16(9)
                                             .i16(0)
                                             .i16(43)
                                             .i16(1)
                                             .i16(3)
                                             .i16(300)
                                             .i16(79)
                                             .i16(9)
                                             .i16(objtest::ROW_UNIT)
                                             .i16(79)
                                             .i16(5)
                                             .i16(-1)
                                             .end()
                                             .bytes;
    EXPECT_EQ(net_process(package.data(), static_cast<int32_t>(package.size()), 0), 1);
    // The message named (2, 7), and reading (7, 2) shows that it went through the symmetric set.
    EXPECT_EQ(gPartyRelations.relation(7, 2), 0);
    EXPECT_EQ(gPartyRelations.relation(1, 3), 1) << "a relation beyond a byte is skipped";
    EXPECT_EQ(party_countFreeUnits(5, objtest::ROW_UNIT), 1);
    EXPECT_EQ(party_countFreeUnits(5, -1), 0);

    // The shell's party routines and the hostility test read this matrix.
    GetShellGame().relationSet(3, 4, 0);
    EXPECT_EQ(gPartyRelations.relation(4, 3), 0);
    EXPECT_EQ(GetShellGame().relationCount(), 9);
    // Relation 0 counts as hostile. After the reset the pair is back at 1, which doesn't.
    EXPECT_TRUE(IsPartyRelationHostile(3, 4));
    GetShellGame().relationReset();
    EXPECT_FALSE(IsPartyRelationHostile(3, 4));
}
