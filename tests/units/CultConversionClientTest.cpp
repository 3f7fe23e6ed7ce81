// A client follows a Cult conversion from the host's messages alone: after every conversion tick
// and after the group stop that undoes it, its copies of the target group show the host's party,
// group, locks, marks and conversion entry.
#include "units/CultUnits.h"

#include "control/Selection.h"
#include "kmgen_lib/PartyRelations.h"
#include "objects/commands/CmdGroups.h"
#include "objects/combat/Damage.h"
#include "objects/events/ObjectGpe.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "units/ObjectEvents.h"

#include "support/ClientWorld.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_CLIENT_CULTIST = 12;
constexpr int16_t ROW_CLIENT_VICTIM = 13; // resistance 2, converted in one stage

// What a player sees of a unit while it is converted, and what the agreed checksum counts of it.
struct Seen
{
    int16_t party = 0;
    int32_t groupSize = 0;
    bool frozen = false;
    int16_t lock = 0;
    uint32_t marks = 0;
    bool entry = false;
    int32_t entryValue = 0;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s)
{
    return out << "party " << s.party << ", group of " << s.groupSize << ", frozen " << s.frozen << ", lock "
               << s.lock << ", marks " << std::hex << s.marks << std::dec << ", entry " << s.entry << " "
               << s.entryValue;
}

Seen SeenOf(_OBJECT* obj)
{
    Seen s;
    s.party = obj->sParty;
    const CObjectList* list = obj->cmdGroupMembership.pCmdGroupList;
    s.groupSize = list && list->contains(obj) ? list->lObjectCnt : 1;
    s.frozen = (obj->lCmdFlags & (1 << 15)) != 0;
    s.lock = obj->sLockParty;
    s.marks = static_cast<uint32_t>(obj->lAttrs4) & 0xe2080000u;
    s.entry = ObjectGpeHas(obj, GPE_GROUP_LOCK);
    s.entryValue = ObjectGpeGetValue(obj, GPE_GROUP_LOCK);
    return s;
}

class CultConversionClient : public unittest::ClientWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[ROW_CLIENT_CULTIST] = {
            {98, V::Int(3)}, {1, V::Int(100)}, {31, V::Int(3)}, {346, Ints({150})}, {348, V::Int(10)}};
        extraCells[ROW_CLIENT_VICTIM] = {{98, V::Int(3)}, {1, V::Int(100)}, {29, V::Int(2)}, {468, V::Int(1)}};
        extraCells[GROUP_CU_CULTIST] = {{341, Ints({1, 0})}, {342, Ints({2, 0})}};
        ClientWorld::SetUp();
        for (int a = 0; a < 9; ++a)
            for (int b = 0; b < 9; ++b)
                relations[a * 9 + b] = a == b ? 16 : 1;
        relations[1 * 9 + 2] = relations[2 * 9 + 1] = 0;
        SetPartyRelationTable(9, relations);
        // The game's squad, lock and party routines, which the end of a conversion asks for.
        ObjectLaterHooks& later = GetObjectHooks().later;
        later.do_group_isLeader = [](_OBJECT* obj) { return do_group_isLeader(obj); };
        later.do_obj_lockInput = [](_OBJECT* obj, bool lock) { do_obj_lockInput(lock, obj); };
        later.do_obj_setParty = [](int16_t party, _OBJECT* obj, bool both) {
            do_obj_setParty(party, obj, both);
        };
        GetStateSyncHooks().SetObjectLock = SetObjectLock;
        net.beHost();
        gAnnounceNewObjects = 1;
    }
    void TearDown() override
    {
        gAnnounceNewObjects = 0;
        GetStateSyncHooks().SetObjectLock = nullptr;
        SetPartyRelationTable(0, nullptr);
        ClientWorld::TearDown();
    }

    // What the host wrote since the last delivery runs on the client as one package.
    void deliver()
    {
        const std::vector<uint8_t> written = std::move(net.bytes);
        net.bytes.clear();
        net.beClient();
        Run(unittest::ClientPackage().raw(written).done());
        net.bytes.clear();
        net.beHost();
    }

    uint8_t relations[81] = {};
};

} // namespace

// Resistance 4 at 150 a tick from 10. A one-stage type is frozen from the first tick, locked,
// marked and handed to the Cult on the third and only kept converted afterwards; a two-stage type
// changes hands at half its doubled resistance (the third tick too) and gets its second mark at
// the full one. A group stop hands either back.
TEST_F(CultConversionClient, TheClientsCopiesFollowTheHostThroughAConversionAndItsUndoing)
{
    struct Case
    {
        int32_t stages; // column 468 of the target
        uint32_t marks;
    };
    for (const Case& c : {Case{1, 0x80000000u}, Case{0, 0xc0000000u}}) {
        SCOPED_TRACE(c.stages);
        extraCells[ROW_CLIENT_VICTIM][468] = ItemDbValue::Int(c.stages);
        rewriteTypes();
        _OBJECT* cultist = make(ROW_CLIENT_CULTIST, 2, 300.0f, 2);
        _OBJECT* t1 = make(ROW_CLIENT_VICTIM, 2, 500.0f, 1);
        _OBJECT* t2 = make(ROW_CLIENT_VICTIM, 2, 540.0f, 1);
        cultist->sOperatingMode = 1;
        AppendCmdGroup(t2, t1, true, true, false);
        deliver();
        _OBJECT* c1 = ClientOf(t1->sObjNr);
        _OBJECT* c2 = ClientOf(t2->sObjNr);
        ASSERT_TRUE(c1 && c2) << netLog;
        ASSERT_NE(c1, t1);
        ASSERT_TRUE(c1->cmdGroupMembership.pCmdGroupList &&
                    c1->cmdGroupMembership.pCmdGroupList->contains(c2))
            << "the client groups its copies as the host did";

        SetAimedOnObject(t1, cultist);
        cultist->lAttrs3 |= 1 << 6;
        std::vector<int16_t> hostParties;
        for (int tick = 0; tick < 7; ++tick) {
            SCOPED_TRACE(tick);
            evtCuCultist(cultist, EVENT_TIMER_0);
            deliver();
            hostParties.push_back(t2->sParty);
            EXPECT_EQ(SeenOf(c1), SeenOf(t1)) << netLog;
            EXPECT_EQ(SeenOf(c2), SeenOf(t2)) << netLog;
        }
        ASSERT_EQ(hostParties, (std::vector<int16_t>{1, 1, 2, 2, 2, 2, 2}));
        EXPECT_EQ(SeenOf(c2).marks, c.marks);
        EXPECT_EQ(SeenOf(c2).lock, INT16_MIN) << "input locked";
        EXPECT_TRUE(SeenOf(c2).frozen);

        evtCuCultist(cultist, EVENT_GROUP_STOPPED);
        deliver();
        ASSERT_EQ(t2->sParty, 1);
        EXPECT_EQ(SeenOf(c1), SeenOf(t1)) << netLog;
        EXPECT_EQ(SeenOf(c2), SeenOf(t2)) << netLog;
        EXPECT_FALSE(SeenOf(c2).entry);
        EXPECT_EQ(netLog.find("skipped"), std::string::npos) << netLog;
        netLog.clear();
    }
}
