// The host's work requests: each appends its order for the player's selection only while its
// message is whole, its player field is the sender's and the object it names is still the one the
// client saw.
#include "units/WorkRequests.h"

#include "control/Selection.h"
#include "control/SelectionGroups.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

constexpr int16_t kRequestingPlayer = 2;
constexpr int32_t kTakesUnitsHandler = 95;

RequestResult TakesUnits(_OBJECT*, _OBJECT*, int32_t code, intptr_t)
{
    return code == 7 ? RequestResult::number(1) : RequestResult::none();
}

using Msg = testsupport::RawBytes;

using HostRequest = void (*)(int16_t player, const uint8_t* payload, int32_t size);

class WorkRequests : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The target takes every unit in (boarding and entering ask it first).
        extraCells[objtest::ROW_COMPLEX] = {{362, ItemDbValue::Int(kTakesUnitsHandler)}};
        ObjectWorld::SetUp();
        GetObjectHooks().types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            return n == kTakesUnitsHandler ? &TakesUnits : nullptr;
        };
        ResetSelection();
        InstallSelection();
        m_player = sThisPlayer;
        gPlayers[kRequestingPlayer].sParty = 1;
        net.beHost();
        actor = Unit(objtest::ROW_UNIT);
        target = Unit(objtest::ROW_COMPLEX);
        cui_playerSelection(kRequestingPlayer)->add(actor);
    }
    void TearDown() override
    {
        ResetSelection();
        sThisPlayer = m_player;
        gPlayers[kRequestingPlayer] = PlayerRecord{};
        ObjectWorld::TearDown();
    }
    static _OBJECT* Unit(int16_t row)
    {
        _OBJECT* obj = NewMain(1, row, 1000.0f, 1000.0f);
        obj->sLockParty = -1;
        obj->sHostObjNr = obj->sObjNr;
        return obj;
    }
    // Whether the request appended anything to the actor's list (the list is freed afterwards).
    bool Ordered(HostRequest request, const std::vector<uint8_t>& message, int16_t player = kRequestingPlayer)
    {
        request(player, message.data(), static_cast<int32_t>(message.size()));
        const CCmdList* list = actor->cmdGroupMembership.pCmdList;
        const bool ordered = list && list->pFirst;
        FreeCmdList(actor);
        return ordered;
    }
    int16_t m_player = 0;
    _OBJECT* actor = nullptr;
    _OBJECT* target = nullptr;
};

// 211-215 and 209 name their object by number and uid: a stale uid, a dead object, a foreign
// player field or a short message append nothing; the object as the client saw it gets the order.
TEST_F(WorkRequests, NamedObjectsMustStillBeTheOnesTheClientSaw)
{
    struct Case
    {
        const char* name;
        HostRequest request;
        bool objectFirst; // 209: the object before the order flags
    };
    const Case cases[] = {
        {"continue building", HostContinueBuilding, false},
        {"deconstruct", HostDeconstruct, false},
        {"repair", HostRepairUnit, false},
        {"enter transporter", HostEnterTransporter, false},
        {"enter hub", HostEnterHub, false},
        {"extractor to station", HostExtractorToStation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto message = [&](uint32_t uid) {
            Msg m;
            m.i16(kRequestingPlayer);
            if (c.objectFirst)
                m.i16(target->sObjNr).i32(static_cast<int32_t>(uid)).i32(0);
            else
                m.i32(0).i16(target->sObjNr).i32(static_cast<int32_t>(uid));
            return m.bytes;
        };
        EXPECT_TRUE(Ordered(c.request, message(target->uid)));
        EXPECT_FALSE(Ordered(c.request, message(target->uid + 1))) << "stale uid";
        EXPECT_FALSE(Ordered(c.request, message(target->uid), 3)) << "foreign player field";
        std::vector<uint8_t> shortMessage = message(target->uid);
        shortMessage.resize(10);
        EXPECT_FALSE(Ordered(c.request, shortMessage)) << "short message";
        target->bDead = 1;
        EXPECT_FALSE(Ordered(c.request, message(target->uid))) << "dead object";
        target->bDead = 0;
        cui_playerSelection(kRequestingPlayer)->clear();
        EXPECT_FALSE(Ordered(c.request, message(target->uid))) << "nothing selected";
        cui_playerSelection(kRequestingPlayer)->add(actor);
    }
}

// 206 carries no uid: the resource must still be there. 205 takes only a type row of the data
// base.
TEST_F(WorkRequests, HarvestNeedsALiveResourceAndBuildingAKnownType)
{
    const auto harvest = [&](int16_t number) { return Msg().i16(kRequestingPlayer).i16(number).i32(0).bytes; };
    EXPECT_TRUE(Ordered(HostNewFountainToOccupy, harvest(target->sObjNr)));
    target->bDeleteMark = 1;
    EXPECT_FALSE(Ordered(HostNewFountainToOccupy, harvest(target->sObjNr)));
    EXPECT_FALSE(Ordered(HostNewFountainToOccupy, harvest(-5)));
    EXPECT_FALSE(Ordered(HostNewFountainToOccupy, harvest(30000)));

    const auto build = [&](int16_t row) {
        return Msg().i16(kRequestingPlayer).i32(0).i16(row).i16(500).i16(500).bytes;
    };
    EXPECT_FALSE(Ordered(HostBuildBuilding, build(-1)));
    EXPECT_FALSE(Ordered(HostBuildBuilding, build(32000)));
}

} // namespace
