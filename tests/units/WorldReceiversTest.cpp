// The client's receivers of the host's world messages: what the host's writers send makes the same
// objects on a client, state messages set the current update object's fields, and bad numbers are
// skipped with nothing changed.
#include "objects/ObjectModel.h"
#include "units/WorldReceivers.h"

#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "objects/store/ObjectStore.h"
#include "units/ObjectStateOps.h"

#include "support/ByteBuilder.h"
#include "support/Mutation.h"
#include "support/ClientWorld.h"
#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace km;

namespace {

using Package = unittest::ClientPackage;

class WorldReceivers : public unittest::ClientWorld
{
protected:
    static int LiveObjects()
    {
        int n = 0;
        for (CObjectList::Node* node = gObjectList->first(); node; node = node->pNext)
            ++n;
        return n;
    }
};

// The packages the host's send buffers hand to the session.
struct Capture : NetTransport
{
    std::vector<std::vector<uint8_t>> packages;
    bool send(const uint8_t* data, int32_t length) override
    {
        packages.emplace_back(data, data + length);
        return true;
    }
    const char* lastError() const override { return ""; }
};

struct Sent
{
    int16_t number;
    uint32_t uid;
    int16_t row, party;
    int fx, fy;
    uint16_t energy, maxEnergy;
    int32_t selectable;
    int16_t drive;
};

} // namespace

TEST_F(WorldReceivers, TheHostsFullObjectsMakeTheSameObjectsOnAClient)
{
    net.beHost();
    _OBJECT* unit = NewMain(2, objtest::ROW_UNIT, 130.0f, 250.0f);
    unit->bSelectable = 1;
    unit->sDDir = 7;
    _OBJECT* building = NewMain(3, objtest::ROW_BUILDING, 400.0f, 90.0f);
    building->usEnergy = 321;
    building->usMaxEnergy = 500;
    std::vector<Sent> sent;
    Capture capture;
    net_setTransport(&capture);
    net_resetImmPackage();
    for (_OBJECT* obj : {unit, building}) {
        sent.push_back({obj->sObjNr, obj->uid, obj->sGroup, obj->sParty, static_cast<int>(obj->fX),
                        static_cast<int>(obj->fY), obj->usEnergy, obj->usMaxEnergy, obj->bSelectable, obj->sDDir});
        SendFullObject(obj);
    }
    SendImmediatePackage();
    net_setTransport(nullptr);
    ASSERT_FALSE(capture.packages.empty());

    // The client: a world of its own whose object numbers differ from the host's.
    net.beClient();
    InitObjectStore();
    NewMain(0, objtest::ROW_PLAIN3);
    NewMain(0, objtest::ROW_PLAIN3);
    Run(Package().i16(NETMSG_DELETEALLOBJECTS).done());
    for (const std::vector<uint8_t>& package : capture.packages)
        Run(package);
    EXPECT_EQ(LiveObjects(), 2) << "the level's own objects go with 50";
    for (const Sent& s : sent) {
        SCOPED_TRACE(s.number);
        const _OBJECT* obj = ClientOf(s.number);
        ASSERT_NE(obj, nullptr) << netLog;
        EXPECT_EQ(obj->uid, s.uid);
        EXPECT_EQ(obj->sHostObjNr, s.number);
        EXPECT_EQ(obj->sGroup, s.row);
        EXPECT_EQ(obj->sParty, s.party);
        EXPECT_EQ(static_cast<int>(obj->fX), s.fx);
        EXPECT_EQ(static_cast<int>(obj->fY), s.fy);
        EXPECT_EQ(obj->usEnergy, s.energy);
        EXPECT_EQ(obj->usMaxEnergy, s.maxEnergy);
        EXPECT_EQ(obj->bSelectable, s.selectable);
    }

    // 52 frees the object and its host number names nothing any more.
    Run(Package().i16(NETMSG_DELETEOBJECT).i16(sent[0].number).done());
    EXPECT_EQ(ClientOf(sent[0].number), nullptr);
    EXPECT_EQ(LiveObjects(), 1);
}

TEST_F(WorldReceivers, StateMessagesSetTheCurrentUpdateObjectsFields)
{
    net.beClient();
    Run(Package().i16(NETMSG_ADDOBJECT).i16(40).i32(9001).i16(objtest::ROW_UNIT).i16(1).i16(50).i16(60).i16(1).done());
    _OBJECT* obj = ClientOf(40);
    ASSERT_NE(obj, nullptr) << netLog;
    obj->lAttrs3 = 0x00000001;  // a client bit
    obj->lAttrs4 = 0x00000002;
    obj->usEnergy = 77;

    // Before any 500 no object is current: the energy stays.
    Run(Package().i16(NETMSG_SETENERGY).i16(5).done());
    EXPECT_EQ(obj->usEnergy, 77);

    Run(Package()
            .i16(NETMSG_HOSTOBJUPDATE).i16(40)
            .i16(NETMSG_SETDIRECTIONS).i16(-300)
            .i16(NETMSG_SETENERGY).i16(60000)
            .i16(NETMSG_SETMAXENERGY).i16(61000)
            .i16(NETMSG_SETATTRS3).i32(static_cast<int32_t>(0x80000020u))
            .i16(NETMSG_SETATTRS4).i32(static_cast<int32_t>(0x20000000u))
            .i16(NETMSG_SETOPERATINGMODE).i16(3)
            .i16(NETMSG_SETCURRENTWEAPON).i16(objtest::ROW_WEAPON)
            .i16(NETMSG_SETSCNT).i16(9).i16(-5)
            .i16(NETMSG_SETOBJHEIGHT).i16(12)
            .done());
    EXPECT_EQ(obj->sDDir, -1);
    EXPECT_EQ(obj->sADir, -44);
    EXPECT_EQ(obj->usEnergy, 60000);
    EXPECT_EQ(obj->usMaxEnergy, 61000);
    EXPECT_EQ(static_cast<uint32_t>(obj->lAttrs3), 0x80000021u);
    EXPECT_EQ(static_cast<uint32_t>(obj->lAttrs4), 0x20000002u);
    EXPECT_EQ(obj->sOperatingMode, 3);
    EXPECT_EQ(obj->sCurrentWeapon, objtest::ROW_WEAPON);
    EXPECT_EQ(obj->sCnt[8], -5);
    EXPECT_EQ(obj->sObjHeight, 12);
    EXPECT_EQ(obj->fHeight, 12.0f);

    // The current object stays across packages; a counter outside 1-9 and an unknown weapon row
    // change nothing.
    Run(Package().i16(NETMSG_SETSCNT).i16(10).i16(1).i16(NETMSG_SETCURRENTWEAPON).i16(30000).done());
    EXPECT_EQ(obj->sCurrentWeapon, objtest::ROW_WEAPON);
    EXPECT_NE(netLog.find("NETMSG_SETSCNT (514): counter 10, message skipped"), std::string::npos) << netLog;
}

TEST_F(WorldReceivers, BadObjectMessagesCreateAndFreeNothing)
{
    net.beClient();
    struct Case
    {
        const char* what;
        int16_t number;
        int32_t uid;
        int16_t row, party;
        const char* logged; // null: skipped without a line
    } cases[] = {
        {"the host-only type", 3, 500, 74, 1, nullptr},
        {"a number beyond the table", 8192, 501, objtest::ROW_UNIT, 1, "object number 8192"},
        {"a negative number", -1, 502, objtest::ROW_UNIT, 1, "object number -1"},
        {"type row 0", 4, 503, 0, 1, "type row 0"},
        {"a row beyond the data base", 5, 504, 30000, 1, "type row 30000"},
        {"party 9", 6, 505, objtest::ROW_UNIT, 9, "party 9"},
        {"a negative party", 7, 506, objtest::ROW_UNIT, -1, "party -1"},
        {"uid 0", 8, 0, objtest::ROW_UNIT, 1, "uniqueid invalid 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        netLog.clear();
        Run(Package().i16(NETMSG_ADDOBJECT).i16(c.number).i32(c.uid).i16(c.row).i16(c.party).i16(10).i16(10).i16(1).done());
        EXPECT_EQ(LiveObjects(), 0);
        if (c.logged) {
            EXPECT_NE(netLog.find(c.logged), std::string::npos) << netLog;
        }
    }
    // A number that still names a live object is not taken over.
    Run(Package().i16(NETMSG_ADDOBJECT).i16(12).i32(600).i16(objtest::ROW_UNIT).i16(1).i16(0).i16(0).i16(1).done());
    Run(Package().i16(NETMSG_ADDOBJECT).i16(12).i32(601).i16(objtest::ROW_UNIT).i16(2).i16(0).i16(0).i16(1).done());
    ASSERT_NE(ClientOf(12), nullptr);
    EXPECT_EQ(ClientOf(12)->uid, 600u);
    EXPECT_EQ(LiveObjects(), 1);
    // Freeing a number that names nothing frees nothing.
    Run(Package().i16(NETMSG_DELETEOBJECT).i16(13).i16(NETMSG_DELETEOBJECT).i16(9000).done());
    EXPECT_EQ(LiveObjects(), 1);
    EXPECT_NE(netLog.find("hostobjnr 9000 invalid..."), std::string::npos) << netLog;
}

// Damaged packages of the host's writers take the receive side's checks and then the receivers'
// own: every host number the client maps names a live object carrying it, and the client's object
// that the host never named keeps its values.
TEST_F(WorldReceivers, DamagedHostPackagesNeverReachAnObjectTheHostDidNotName)
{
    net.beHost();
    _OBJECT* unit = NewMain(2, objtest::ROW_UNIT, 130.0f, 250.0f);
    unit->bSelectable = 1;
    _OBJECT* building = NewMain(3, objtest::ROW_BUILDING, 400.0f, 90.0f);
    building->usEnergy = 321;
    Capture capture;
    net_setTransport(&capture);
    net_resetImmPackage();
    SendFullObject(unit);
    SendFullObject(building);
    SendImmediatePackage();
    net_setTransport(nullptr);
    // The messages between each package's frame (30 and its tick, 31), as one package.
    std::vector<uint8_t> messages;
    for (const std::vector<uint8_t>& sentPackage : capture.packages)
        messages.insert(messages.end(), sentPackage.begin() + 6, sentPackage.end() - 2);
    ASSERT_FALSE(messages.empty());
    net.beClient();

    testsupport::MutationPlan plan;
    plan.seed = 75;
    // Each mutant sets the object store up anew, which costs: a few hundred cover the ids and cuts.
    plan.count = 150;
    int ran = 0;
    testsupport::ForEachMutant(messages, plan, [&](const testsupport::Mutant& m) {
        InitObjectStore();
        net_clearReceived();
        net_resetClientObjNrs();
        net_setUpdateHostObject(-1);
        _OBJECT* own = NewMain(4, objtest::ROW_UNIT, 300.0f, 300.0f);
        own->sHostObjNr = -1;
        own->usEnergy = 99;
        const uint32_t ownUid = own->uid;
        Package package;
        package.bytes.insert(package.bytes.end(), m.bytes.begin(), m.bytes.end());
        const std::vector<uint8_t> framed = package.done();
        if (net_addReceived(static_cast<int32_t>(framed.size()), framed.data(), 1)) {
            ++ran;
            while (net_processIncoming(true) != 0) {
            }
        }
        for (int16_t hostNr = 0; hostNr < kMaxHostObjects; ++hostNr) {
            if (gClientObjNrs[hostNr] < 0)
                continue;
            const _OBJECT* obj = MainObject(gClientObjNrs[hostNr]);
            ASSERT_NE(obj, nullptr) << m.what;
            ASSERT_EQ(obj->sHostObjNr, hostNr) << m.what;
            ASSERT_NE(obj, own) << m.what;
        }
        // A damaged id may read as 50, which clears the world: then the record is no longer it.
        if (own->uid == ownUid) {
            ASSERT_EQ(own->usEnergy, 99) << m.what;
            ASSERT_EQ(own->sParty, 4) << m.what;
        }
    });
    net_clearReceived();
    EXPECT_GT(ran, 0);
}
