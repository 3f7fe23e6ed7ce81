// The world state checksum: what it covers and what it leaves out, and the trace file.
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/WorldStateChecksum.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "objects/commands/CmdExecute.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/Triggers.h"
#include "objects/events/ObjectTimers.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectType.h"
#include "services/ShellServices.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <cmath>

#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using objtest::ObjectWorld;

class WorldStateChecksumTest : public ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ResetShellServices();
        GetStateChecksumHooks() = StateChecksumHooks{};
        for (int16_t& n : g_sShellObjects)
            n = -1;
    }
    void TearDown() override
    {
        ResetShellServices();
        GetStateChecksumHooks() = StateChecksumHooks{};
        unsetenv("KM_STATE_TRACE");
        ResetStateTrace();
        ObjectWorld::TearDown();
    }
};

TEST_F(WorldStateChecksumTest, SharedStateChangesItAndLocalStateDoesNot)
{
    km::_OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    km::_OBJECT* b = NewMain(2, objtest::ROW_BUILDING);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(WorldStateObjectCount(), 2);
    const uint32_t base = WorldStateChecksum();
    EXPECT_EQ(WorldStateChecksum(), base) << "the same state gives the same sum";

    struct Change
    {
        const char* what;
        void (*apply)(km::_OBJECT*);
        bool changes;
    } changes[] = {
        {"energy", [](km::_OBJECT* o) { o->usEnergy = static_cast<uint16_t>(o->usEnergy + 1); }, true},
        {"maximum energy", [](km::_OBJECT* o) { ++o->usMaxEnergy; }, true},
        {"operating mode", [](km::_OBJECT* o) { ++o->sOperatingMode; }, true},
        {"weapon", [](km::_OBJECT* o) { ++o->sCurrentWeapon; }, true},
        {"party", [](km::_OBJECT* o) { o->sParty = 3; }, true},
        {"dead", [](km::_OBJECT* o) { o->bDead = 1; }, true},
        {"synced attrs3 bit", [](km::_OBJECT* o) { o->lAttrs3 ^= 0x00000020; }, true},
        {"synced attrs4 bit", [](km::_OBJECT* o) { o->lAttrs4 ^= static_cast<int32_t>(0x80000000u); }, true},
        {"local attrs3 bit", [](km::_OBJECT* o) { o->lAttrs3 ^= 0x00000001; }, false},
        {"local attrs4 bit", [](km::_OBJECT* o) { o->lAttrs4 ^= 0x00000001; }, false},
        {"position", [](km::_OBJECT* o) { o->fX += 50.0f, o->fY -= 3.0f; }, false},
        {"effect kind", [](km::_OBJECT* o) { o->aStatusEffects[2].bKind = 9; }, true},
        {"effect value", [](km::_OBJECT* o) { o->aStatusEffects[0].lValue = 5; }, true},
        {"effect time", [](km::_OBJECT* o) { o->aStatusEffects[0].lTime = 500; }, false},
    };
    for (const Change& c : changes) {
        const km::_OBJECT saved = *a;
        c.apply(a);
        EXPECT_EQ(WorldStateChecksum() != base, c.changes) << c.what;
        static_cast<km::_OBJECT&>(*a) = saved;
    }
    ASSERT_EQ(WorldStateChecksum(), base);
    km::do_col_add(b, a, 1, false);
    const uint32_t withMember = WorldStateChecksum();
    EXPECT_NE(withMember, base) << "collection member";
    km::do_col_clear(1, a, false);
    EXPECT_EQ(WorldStateChecksum(), base) << "an emptied collection counts as none";

    g_Parties[8].sSupplyReserved = 4;
    EXPECT_NE(WorldStateChecksum(), base) << "party supply";
    g_Parties[8].sSupplyReserved = 0;
    GetStateChecksumHooks().partyResources = [](int16_t party) {
        km::CPrice price;
        price.amounts[2] = party == 2 ? 10.0f : 0.0f;
        return price;
    };
    const uint32_t withResources = WorldStateChecksum();
    EXPECT_NE(withResources, base);
    GetStateChecksumHooks().partyResources = [](int16_t party) {
        km::CPrice price;
        price.amounts[2] = party == 2 ? 11.0f : 0.0f;
        return price;
    };
    EXPECT_NE(WorldStateChecksum(), withResources) << "resource amounts";
}

// Host and client make the level's triggers alike, but only the host's scripts and command lists
// fire them and wait for them, and no message tells a client: a trigger made counts in the agreed
// sum, its fired flag and waiters only in the full one.
TEST_F(WorldStateChecksumTest, ATriggerMadeCountsAndItsFiringOnlyInTheFullForm)
{
    km::gTriggers.clear();
    const uint32_t none = WorldStateChecksum();
    const int16_t id = km::gTriggers.create();
    const uint32_t made = WorldStateChecksum(), madeFull = WorldStateFullChecksum();
    EXPECT_NE(made, none);
    km::gTriggers.addToCount(id, 1);
    km::gTriggers.fire(id);
    EXPECT_EQ(WorldStateChecksum(), made);
    EXPECT_NE(WorldStateFullChecksum(), madeFull);
    km::gTriggers.clear();
}

// A client keeps the command nodes as the host appended them and runs none of them: what a node
// writes into itself when it runs on the host (its done flag, the secondary destination an attack
// order aims at) is left out; what the host sent is counted.
TEST_F(WorldStateChecksumTest, ACommandNodeCountsAsAppendedNotAsTheHostRanIt)
{
    km::_OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    ASSERT_NE(unit, nullptr);
    km::CCmdNode* node = km::CGroupCmdUtils::addPosCmd(km::GROUPCMD_GO_ATTACKPOS, 920, 1560, unit, 0);
    ASSERT_NE(node, nullptr);
    node->lDestX = 560, node->lDestY = 480;
    const uint32_t appended = WorldStateChecksum();

    struct Change
    {
        const char* what;
        void (*apply)(km::CCmdNode*);
        bool changes;
    } changes[] = {
        {"done flag", [](km::CCmdNode* n) { n->lCmdFlags |= km::CMDNODE_DONE; }, false},
        {"secondary destination", [](km::CCmdNode* n) { n->lDest2X = 561, n->lDest2Y = 581; }, false},
        {"destination", [](km::CCmdNode* n) { n->lDestX = 561; }, true},
        {"own point", [](km::CCmdNode* n) { n->lParamY = 1561; }, true},
        {"kind", [](km::CCmdNode* n) { n->sCmd = km::GROUPCMD_GO; }, true},
        {"stop short", [](km::CCmdNode* n) { n->lRange = 40; }, true},
    };
    for (const Change& c : changes) {
        const auto saved = std::make_tuple(node->sCmd, node->lCmdFlags, node->lParamY, node->lDestX, node->lDestY,
                                           node->lDest2X, node->lDest2Y, node->lRange);
        c.apply(node);
        EXPECT_EQ(WorldStateChecksum() != appended, c.changes) << c.what;
        std::tie(node->sCmd, node->lCmdFlags, node->lParamY, node->lDestX, node->lDestY, node->lDest2X,
                 node->lDest2Y, node->lRange) = saved;
    }
    EXPECT_EQ(WorldStateChecksum(), appended);
}

// Two kinds write into another node of their list when they run: one aims a later move at the
// first object of a node's list, the other at the most damaged object it finds, naming that object
// as the target of two more nodes. The host runs them, a client holds the nodes as appended: the
// sum stays as the client's, while the written nodes' other fields still count.
TEST_F(WorldStateChecksumTest, ANodeWrittenByAnotherWhenItRunsCountsAsAppended)
{
    km::_OBJECT* other = NewMain(2, objtest::ROW_UNIT, 700.0f, 200.0f);
    ASSERT_TRUE(other);
    km::ObjectCmdHooks& cmds = km::GetObjectHooks().cmds;
    cmds.CollectObjectsInRadius = [other](km::CObjectList* out, int32_t, int32_t, int32_t) {
        out->insert(other);
    };
    cmds.do_obj_needsRepair = [](km::_OBJECT*) { return true; };
    using km::CGroupCmdUtils;
    struct Case
    {
        const char* what;
        int16_t kind;
    };
    for (const Case& c : {Case{"first listed object", km::GROUPCMD_SETDESTINATION_TOFIRSTOBJECT},
                          Case{"most damaged object", km::GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT}}) {
        SCOPED_TRACE(c.what);
        km::_OBJECT* unit = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
        ASSERT_TRUE(unit);
        km::CCmdNode* setter = CGroupCmdUtils::addPosCmd(c.kind, 700, 200, unit, 0);
        km::CCmdNode* move = CGroupCmdUtils::addPosCmd(km::GROUPCMD_GO, 400, 200, unit, 0);
        km::CCmdNode* listed = CGroupCmdUtils::addPosCmd(km::GROUPCMD_GO_ATTACKPOS, 700, 200, unit, 0);
        km::CCmdNode* attack = CGroupCmdUtils::addPosCmd(km::GROUPCMD_ATTACK, 700, 200, unit, 0);
        ASSERT_TRUE(setter && move && listed && attack);
        move->lDestX = 400, move->lDestY = 200;
        listed->pCmdObjects = km::CObjectList::create();
        listed->pCmdObjects->insert(other);
        setter->sParamA = 1;
        if (c.kind == km::GROUPCMD_SETDESTINATION_TOFIRSTOBJECT) {
            setter->sParamB = 2, setter->sParamC = 0;
        } else {
            setter->sParamB = 0, setter->sParamC = 3, setter->sParamD = 0;
            setter->lParamE = other->goid;
        }
        const uint32_t appended = WorldStateChecksum();

        km::ExecuteCommand(unit, setter);
        ASSERT_EQ(move->lDestX, static_cast<int32_t>(other->fX) + other->sOffsetX)
            << "the host aimed the move at it";
        if (c.kind == km::GROUPCMD_SETDESTINATION_TOMOSTDAMAGEDOBJECT) {
            ASSERT_EQ(attack->hCmdTarget.getObject(), other);
        }
        EXPECT_EQ(WorldStateChecksum(), appended);
        move->lParamX = 401;
        EXPECT_NE(WorldStateChecksum(), appended) << "the written node's own point counts";
    }
}

TEST_F(WorldStateChecksumTest, AClientCountsOnlyWhatTheHostSentAndNoSideCountsItsShellObjects)
{
    km::_OBJECT* fromHost = NewMain(1, objtest::ROW_UNIT);
    km::_OBJECT* own = NewMain(1, objtest::ROW_SHOT);
    km::_OBJECT* map = NewMain(0, objtest::ROW_NEUTRAL);
    ASSERT_TRUE(fromHost && own && map);
    fromHost->sHostObjNr = 17;
    own->sHostObjNr = -1;
    g_sShellObjects[0] = map->sObjNr;
    EXPECT_EQ(WorldStateObjectCount(), 2) << "host and single player: everything but the map object";
    GetShellNet().isClient = [] { return true; };
    EXPECT_EQ(WorldStateObjectCount(), 1);
    const uint32_t client = WorldStateChecksum();
    own->usEnergy = 1234;
    EXPECT_EQ(WorldStateChecksum(), client) << "a client's own object is not shared state";
}

// Object numbers are each machine's own: a loaded game and a machine that shows effects hand out
// the free records in another order. The full form names the blocker by its uid and leaves out the
// number of the last target, which may be a record freed and taken again since.
TEST_F(WorldStateChecksumTest, TheFullFormNamesObjectsByUidNotByNumber)
{
    km::_OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    km::_OBJECT* b = NewMain(2, objtest::ROW_UNIT);
    ASSERT_TRUE(a && b);
    const uint32_t base = WorldStateFullChecksum();
    a->sLastTargetNr = b->sObjNr;
    EXPECT_EQ(WorldStateFullChecksum(), base) << "last target";
    a->sBlockingObjNr = b->sObjNr;
    const uint32_t blocked = WorldStateFullChecksum();
    EXPECT_NE(blocked, base) << "blocker";
    // Another object in the blocker's record is another blocker.
    b->uid += 1;
    EXPECT_NE(WorldStateFullChecksum(), blocked) << "another object in the blocker's record";
}

// The full form a replay reproduces: the shared sum plus exact positions and directions of every
// object, a client's own too; the smallest float step shows.
TEST_F(WorldStateChecksumTest, TheFullFormSeesEveryPositionBitAndAClientsOwnObjects)
{
    km::_OBJECT* fromHost = NewMain(1, objtest::ROW_UNIT);
    km::_OBJECT* own = NewMain(1, objtest::ROW_SHOT);
    ASSERT_TRUE(fromHost && own);
    fromHost->sHostObjNr = 17;
    GetShellNet().isClient = [] { return true; };
    const uint32_t base = WorldStateFullChecksum();
    struct Change
    {
        const char* what;
        void (*apply)(km::_OBJECT*, km::_OBJECT*);
    } changes[] = {
        {"x by one float step", [](km::_OBJECT* o, km::_OBJECT*) { o->fX = std::nextafter(o->fX, 1e9f); }},
        {"y", [](km::_OBJECT* o, km::_OBJECT*) { o->fY += 0.25f; }},
        {"direction vector", [](km::_OBJECT* o, km::_OBJECT*) { o->vDir[1] = 0.5f; }},
        {"drawn direction", [](km::_OBJECT* o, km::_OBJECT*) { ++o->sDDir; }},
        {"aimed direction", [](km::_OBJECT* o, km::_OBJECT*) { ++o->sADir; }},
        {"the client's own object", [](km::_OBJECT*, km::_OBJECT* mine) { mine->fX += 1.0f; }},
        {"shared energy", [](km::_OBJECT* o, km::_OBJECT*) { ++o->usEnergy; }},
    };
    for (const Change& c : changes) {
        const km::_OBJECT savedHost = *fromHost, savedOwn = *own;
        c.apply(fromHost, own);
        EXPECT_NE(WorldStateFullChecksum(), base) << c.what;
        static_cast<km::_OBJECT&>(*fromHost) = savedHost;
        static_cast<km::_OBJECT&>(*own) = savedOwn;
    }
    EXPECT_EQ(WorldStateFullChecksum(), base);

    // The formation slot, the settle clock and the group record the formation step keeps.
    km::CCmdGroup* group = km::GetOrCreateCmdGroup(fromHost, &fromHost->cmdGroupMembership);
    ASSERT_NE(group, nullptr);
    const uint32_t grouped = WorldStateFullChecksum();
    EXPECT_NE(grouped, base) << "a group record";
    struct Field
    {
        const char* what;
        int32_t* value32;
        int16_t* value16;
    } fields[] = {
        {"formation row", nullptr, &fromHost->cmdGroupMembership.sFormationRow},
        {"formation column", nullptr, &fromHost->cmdGroupMembership.sFormationCol},
        {"spreading slot", nullptr, &fromHost->sFormationSlot},
        {"settle clock", &fromHost->lGroupTime, nullptr},
        {"group's last x", &group->lLastX, nullptr},
        {"group's direction", &group->lDirection, nullptr},
        {"group's row length", &group->lFormation, nullptr},
        {"group's settle time", &group->lAttribTime, nullptr},
        {"group's flags", reinterpret_cast<int32_t*>(&group->lAttrs), nullptr},
    };
    for (const Field& f : fields) {
        const auto step = [&f](int delta) {
            if (f.value32)
                *f.value32 += delta;
            else
                *f.value16 = static_cast<int16_t>(*f.value16 + delta);
        };
        step(1);
        EXPECT_NE(WorldStateFullChecksum(), grouped) << f.what;
        step(-1);
    }
    EXPECT_EQ(WorldStateFullChecksum(), grouped);
}

TEST_F(WorldStateChecksumTest, TraceWritesOneLinePerTickAndPositionsAtTheFirstTickOfEachPeriod)
{
    const std::string file = dir.path() + "/trace.txt";
    setenv("KM_STATE_TRACE", file.c_str(), 1);
    ResetStateTrace();
    km::_OBJECT* a = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
    ASSERT_TRUE(a);
    // Ticks 32 to 2016, then 2080: the period's first traced tick is past its start.
    for (int i = 0; i < 1000; ++i) {
        g_lGameTick = 32 + 32 * (i < 63 ? i : 64);
        TraceWorldState();
    }
    GetShellNet().isClient = [] { return true; };
    a->sHostObjNr = 5;
    TraceWorldState(); // a client labels with the host tick of its last executed package
    ResetStateTrace();

    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 1004u);
    char expected[64];
    GetShellNet().isClient = [] { return false; };
    std::snprintf(expected, sizeof expected, "tick 32 objects 1 crc %08x full %08x", WorldStateChecksum(),
                  WorldStateFullChecksum());
    EXPECT_EQ(lines[0], expected);
    // The positions at the first traced tick, at tick 2080 (not again at the ticks after it) and
    // after the tick went back, as a level start sets it.
    const std::string pos = "pos " + std::to_string(a->uid) + " 100 200 party 1 type " +
                            std::to_string(objtest::ROW_UNIT) + " oid " + std::to_string(a->sObjNr);
    EXPECT_EQ(lines[1], pos);
    EXPECT_EQ(lines[64].rfind("tick 2080 objects 1 crc ", 0), 0u) << lines[64];
    EXPECT_EQ(lines[65], pos);
    EXPECT_EQ(lines[66].rfind("tick 2080 objects 1 crc ", 0), 0u) << lines[66];
    EXPECT_EQ(lines[1002].rfind("tick 0 objects 1 crc ", 0), 0u) << lines[1002];
    EXPECT_EQ(lines[1003], pos);
}

// A client traces a tick once its packages ran. When they came late, its units drove on in the
// frames between; the tick's positions are those of the frame in which the tick was due, the
// moment the host's block describes, however many frames late the package ran.
TEST_F(WorldStateChecksumTest, ALateTickShowsTheClientsPositionsOfTheFrameInWhichItWasDue)
{
    NetShellHooks hooks;
    hooks.gameTick = [] { return g_lGameTick; };
    SetNetShellHooks(hooks);
    GetShellNet().isClient = [] { return true; };
    StartMap("trace", 1);
    gHoldBack = true;
    km::_OBJECT* a = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
    ASSERT_TRUE(a);
    a->sHostObjNr = 5;
    const std::string type =
        " 200 party 1 type " + std::to_string(objtest::ROW_UNIT) + " oid " + std::to_string(a->sObjNr);
    // Two frames late, and more frames late than a second of 16 ms frames.
    for (const int late : {2, 100}) {
        const std::string file = dir.path() + "/trace" + std::to_string(late) + ".txt";
        setenv("KM_STATE_TRACE", file.c_str(), 1);
        ResetStateTrace();
        a->fX = 100.0f;
        g_lGameTick = gNetLastExecutedTick = 32;
        NoteClientFrameEnd();
        TraceWorldState();
        // Tick 2048 opens the next block; the unit drives one unit a frame until its package runs.
        for (int frame = 0; frame <= late; ++frame) {
            g_lGameTick = 2048 + 32 * frame;
            a->fX = static_cast<float>(110 + frame);
            if (frame == late)
                gNetLastExecutedTick = 2048;
            NoteClientFrameEnd();
        }
        TraceWorldState();
        ResetStateTrace();

        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 4u) << late << " frames late";
        EXPECT_EQ(lines[1], "pos " + std::to_string(a->uid) + " 100" + type);
        EXPECT_EQ(lines[2].rfind("tick 2048 objects 1 crc ", 0), 0u) << lines[2];
        EXPECT_EQ(lines[3], "pos " + std::to_string(a->uid) + " 110" + type) << late << " frames late";
    }
    gHoldBack = false;
    gNetLastExecutedTick = 0;
    SetNetShellHooks(NetShellHooks{});
    ResetLevelStartForTests();
}

} // namespace
