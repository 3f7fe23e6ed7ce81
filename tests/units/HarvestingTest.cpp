// The harvest cycle: extraction takes only what fits, unloading keeps what the network cannot
// take, one extractor works a resource at a time, a full network sends the extractor aside until
// it can deliver, a finished station makes its first extractor, the AI worker's deconstruction
// pays back only the kinds the building costs, and the routines' answers.
#include "objects/ObjectModel.h"
#include "units/Harvesting.h"

#include "map/MapLayers.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/events/EventLines.h"
#include "objects/events/ObjectTimers.h"
#include "objects/ops/ResNetwork.h"
#include "units/ObjectEvents.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_RESOURCE = 9;
constexpr int16_t ROW_EMPTY_HARVESTER = 16; // no harvest cells: capacity 0
constexpr int16_t ROW_TARGET = 14;          // a building that costs kind 1 only
constexpr int16_t kLoadKind = 1;            // the resource's kind: price slot 0

enum Handler : int32_t
{
    H_EXTRACTOR = 101,
    H_STATION,
    H_RESOURCE,
    H_WORKER,
    H_REQ_EXTRACTOR = 201,
    H_REQ_STATION,
    H_REQ_RESOURCE,
    H_REQ_WORKER,
    H_REQ_AISTATION,
};

class Harvesting : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        extraCells[GROUP_HU_EXTRACTOR] = {{98, V::Int(3)},      {523, V::Int(0)},     {346, Ints({100, 30, 20, 0})},
                                          {390, V::Int(19)},    {326, V::Int(H_EXTRACTOR)},
                                          {362, V::Int(H_REQ_EXTRACTOR)}};
        extraCells[ROW_EMPTY_HARVESTER] = {{98, V::Int(3)}, {326, V::Int(H_EXTRACTOR)}};
        extraCells[GROUP_HU_EXTRACTORSTATION] = {{98, V::Int(4)},        {117, V::Int(100)},
                                                 {107, V::Int(1)},       {326, V::Int(H_STATION)},
                                                 {362, V::Int(H_REQ_STATION)}};
        extraCells[ROW_RESOURCE] = {{98, V::Int(1)},          {123, V::Int(0)},  {1, V::Int(1000)},
                                    {399, V::Int(kLoadKind)}, {326, V::Int(H_RESOURCE)},
                                    {362, V::Int(H_REQ_RESOURCE)}};
        extraCells[GROUP_AI_WORKER] = {{98, V::Int(3)},         {346, Ints({100, 25, 20, 0})},
                                       {348, Ints({20, 2})},    {390, V::Int(GROUP_AI_STATION)},
                                       {326, V::Int(H_WORKER)}, {362, V::Int(H_REQ_WORKER)}};
        extraCells[GROUP_AI_STATION] = {{98, V::Int(4)}, {117, V::Int(100)}, {362, V::Int(H_REQ_AISTATION)}};
        extraCells[ROW_TARGET] = {{98, V::Int(4)}, {1, V::Int(500)}, {83, V::Int(50)}};
        extraCells[524][376] = Floats({0.0f, 0.5f});
        extraCells[524][377] = Floats({3.0f});
        ObjectWorld::SetUp();
        gResNetworks.clear();
        ObjectTypeHooks& types = GetObjectHooks().types;
        types.eventRoutineOfHandler = [](int32_t n) -> EventRoutine {
            switch (n) {
            case H_EXTRACTOR: return &evtHuExtractor;
            case H_STATION: return &evtHuExtractorStation;
            case H_RESOURCE: return &evtResource;
            case H_WORKER: return &evtAiWorker;
            default: return nullptr;
            }
        };
        types.requestRoutineOfHandler = [](int32_t n) -> RequestRoutine {
            switch (n) {
            case H_REQ_EXTRACTOR: return &reqHuExtractor;
            case H_REQ_STATION: return &reqHuExtractorStation;
            case H_REQ_RESOURCE: return &reqResource;
            case H_REQ_WORKER: return &reqAiWorker;
            case H_REQ_AISTATION: return &reqAiStation;
            default: return nullptr;
            }
        };
        gMapLayers.width = 2000;
        gMapLayers.height = 2000;
    }
    void TearDown() override
    {
        gResNetworks.clear();
        gMapLayers.width = gMapLayers.height = 0;
        ObjectWorld::TearDown();
    }

    static _OBJECT* make(int16_t row, float x, float y, int16_t party = 1)
    {
        _OBJECT* obj = NewMain(party, row, x, y);
        EXPECT_TRUE(obj);
        obj->sState = 2;
        if (row == ROW_RESOURCE)
            obj->usEnergy = obj->usMaxEnergy = 1000;
        return obj;
    }
    // A station of party 1 on its main network holding `amount` of the load kind (capacity 100).
    static _OBJECT* stationWithNetwork(float amount, float x = 300.0f, float y = 300.0f)
    {
        _OBJECT* station = make(GROUP_HU_EXTRACTORSTATION, x, y);
        CResNetwork* n = gResNetworks.newNetwork();
        n->party = 1;
        n->addMember(station);
        n->amounts.amounts[PriceSlotOfKind(kLoadKind)] = amount;
        return station;
    }
    static CResNetwork* networkOf(const _OBJECT* station) { return gResNetworks.get(station->sResNetworkNr); }
    static int16_t& load(_OBJECT* obj) { return obj->sCnt[kLoadCounterBase + kLoadKind]; }
    static void work(_OBJECT* obj, int16_t mode, _OBJECT* target)
    {
        obj->sActionMode = mode;
        obj->hTarget.set(target);
    }
};

} // namespace

// Extraction adds the rate up to the capacity and takes from the resource only what was loaded;
// an exhausted resource gives the truncated share; a capacity of 0 is full at once.
TEST_F(Harvesting, ExtractionTakesOnlyWhatFits)
{
    struct Case
    {
        int16_t row;
        int16_t load;
        uint16_t energy;
        int16_t loadAfter;
        uint16_t energyAfter;
        bool phaseEnds;
    } cases[] = {
        {GROUP_HU_EXTRACTOR, 80, 500, 100, 480, true},  // capacity 100, rate 30: +20
        {GROUP_HU_EXTRACTOR, 10, 500, 40, 470, false},  // +30
        {GROUP_AI_WORKER, 10, 0, 22, 0, false},         // rate 25 at an exhausted field: (int)12.5
        {ROW_EMPTY_HARVESTER, 0, 500, 0, 500, true},    // no capacity: full at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " load " << c.load);
        _OBJECT* res = make(ROW_RESOURCE, 500.0f, 500.0f, 0);
        res->usEnergy = c.energy;
        _OBJECT* ex = make(c.row, 480.0f, 500.0f);
        load(ex) = c.load;
        work(ex, ACTIONMODE_EXTRACT, res);
        do_event_fire(ex, EVENT_TIMER_0, false);
        EXPECT_EQ(load(ex), c.loadAfter);
        EXPECT_EQ(res->usEnergy, c.energyAfter);
        EXPECT_EQ(ex->sActionMode, c.phaseEnds ? ACTIONMODE_IDLE : ACTIONMODE_EXTRACT);
        EXPECT_EQ(ex->hWork.getObject(), res);
        res->bDeleteMark = ex->bDeleteMark = 1;
        res->bDead = ex->bDead = 1;
    }
}

// A second extractor at the same resource waits until the first one is full and leaves.
TEST_F(Harvesting, ASecondExtractorWaitsForTheFirst)
{
    _OBJECT* res = make(ROW_RESOURCE, 500.0f, 500.0f, 0);
    _OBJECT* first = make(GROUP_HU_EXTRACTOR, 480.0f, 500.0f);
    _OBJECT* second = make(GROUP_HU_EXTRACTOR, 520.0f, 500.0f);
    work(first, ACTIONMODE_EXTRACT, res);
    work(second, ACTIONMODE_EXTRACT, res);
    evtHuExtractor(first, EVENT_TIMER_0);
    evtHuExtractor(second, EVENT_TIMER_0);
    EXPECT_EQ(load(first), 30);
    EXPECT_EQ(load(second), 0);
    for (int i = 0; i < 3; ++i)
        evtHuExtractor(first, EVENT_TIMER_0);
    EXPECT_EQ(load(first), 100);
    EXPECT_EQ(first->sActionMode, ACTIONMODE_IDLE);
    evtHuExtractor(second, EVENT_TIMER_0);
    EXPECT_EQ(load(second), 30);
}

// Unloading moves the unload rate into the station's network each tick; what the network cannot
// take stays loaded and ends the phase. The host tells the clients the network's amounts (182).
TEST_F(Harvesting, UnloadingKeepsWhatTheNetworkCannotTake)
{
    struct Case
    {
        float stored;
        int16_t loadAfter;
        float storedAfter;
        bool goesOn;
    } cases[] = {
        {0.0f, 30, 20.0f, true},
        {90.0f, 40, 100.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        InitObjectStore();
        gResNetworks.clear();
        g_Parties[1] = PartyRecord{};
        net.bytes.clear();
        net.beHost();
        _OBJECT* station = stationWithNetwork(c.stored);
        _OBJECT* ex = make(GROUP_HU_EXTRACTOR, 280.0f, 300.0f);
        load(ex) = 50;
        work(ex, ACTIONMODE_UNLOAD, station);
        evtHuExtractor(ex, EVENT_TIMER_0);
        EXPECT_EQ(load(ex), c.loadAfter);
        EXPECT_EQ(networkOf(station)->amounts.amounts[PriceSlotOfKind(kLoadKind)], c.storedAfter);
        EXPECT_EQ(ex->sActionMode, c.goesOn ? ACTIONMODE_UNLOAD : ACTIONMODE_IDLE);
        const std::vector<uint8_t> update = {182, 0};
        EXPECT_NE(std::search(net.bytes.begin(), net.bytes.end(), update.begin(), update.end()), net.bytes.end());
    }
}

// A loaded extractor whose network is full moves 128 toward the map centre and waits; once the
// network has room it goes back to its resource and station.
TEST_F(Harvesting, AFullNetworkSendsTheExtractorAsideUntilItCanDeliver)
{
    _OBJECT* station = stationWithNetwork(100.0f);
    _OBJECT* res = make(ROW_RESOURCE, 500.0f, 500.0f, 0);
    _OBJECT* ex = make(GROUP_HU_EXTRACTOR, 400.0f, 400.0f);
    load(ex) = 100;
    ex->hWork.set(res);
    ex->hStation.set(station);
    evtHuExtractor(ex, EVENT_TIMER_1);
    EXPECT_FALSE(ex->hWork.isSet());
    EXPECT_TRUE(do_timer_isRunning(ex, 6));
    const CCmdList* list = ex->cmdGroupMembership.pCmdList;
    const CCmdNode* go = nullptr;
    for (const CCmdNode* n = list ? list->pFirst : nullptr; n; n = n->pNext)
        if (n->sCmd == GROUPCMD_GO)
            go = n;
    ASSERT_TRUE(go);
    EXPECT_EQ(go->lDestX, 400 + 90); // 128 along the diagonal toward (1000, 1000)
    EXPECT_EQ(go->lDestY, 400 + 90);

    evtHuExtractor(ex, EVENT_TIMER_6); // still full: it keeps waiting
    EXPECT_TRUE(do_timer_isRunning(ex, 6));
    networkOf(station)->amounts.amounts[PriceSlotOfKind(kLoadKind)] = 50.0f;
    evtHuExtractor(ex, EVENT_TIMER_6);
    EXPECT_FALSE(do_timer_isRunning(ex, 6));
    EXPECT_TRUE(do_timer_isRunning(ex, 1));
    EXPECT_EQ(ex->hWork.getObject(), res);
    EXPECT_EQ(ex->hStation.getObject(), station);
}

// Releasing the station takes the extractor out of the station's collection and drops the link;
// the network's need reads alike under both names.
TEST_F(Harvesting, AnExtractorReleasesItsStation)
{
    _OBJECT* station = stationWithNetwork(100.0f);
    _OBJECT* ex = make(GROUP_HU_EXTRACTOR, 400.0f, 400.0f);
    load(ex) = 50;
    ex->hStation.set(station);
    do_col_add(ex, station, 2, false);
    ASSERT_EQ(do_col_getCount(2, station), 1);
    EXPECT_EQ(do_extractor_needsResources(ex), do_extractor_getNetworkFill(ex));
    EXPECT_FALSE(do_extractor_needsResources(ex)) << "the network is full";

    do_obj_releaseStation(ex);
    EXPECT_EQ(do_col_getCount(2, station), 0);
    EXPECT_FALSE(ex->hStation.isSet());
    do_obj_releaseStation(ex); // nothing left to release
    do_obj_releaseStation(nullptr);
    EXPECT_EQ(do_col_getCount(2, station), 0);
}

// A finished station makes exactly one extractor beside it, bound to it and announced (51).
TEST_F(Harvesting, AFinishedStationMakesItsFirstExtractor)
{
    net.beHost();
    _OBJECT* station = make(GROUP_HU_EXTRACTORSTATION, 600.0f, 500.0f);
    net.bytes.clear();
    evtHuExtractorStation(station, EVENT_BUILT);
    std::vector<_OBJECT*> made;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
        if (static_cast<_OBJECT*>(n->pObj)->sGroup == GROUP_HU_EXTRACTOR)
            made.push_back(static_cast<_OBJECT*>(n->pObj));
    ASSERT_EQ(made.size(), 1u);
    _OBJECT* ex = made[0];
    EXPECT_EQ(ex->hStation.getObject(), station);
    EXPECT_EQ(ex->sParty, 1);
    EXPECT_EQ(gAnnounceNewObjects, 0);
    std::vector<uint8_t> expected = {51, 0, static_cast<uint8_t>(ex->sObjNr), static_cast<uint8_t>(ex->sObjNr >> 8)};
    for (int i = 0; i < 4; ++i)
        expected.push_back(static_cast<uint8_t>(ex->uid >> (8 * i)));
    for (int16_t v : {int16_t(GROUP_HU_EXTRACTOR), int16_t(1), int16_t(520), int16_t(452)}) {
        expected.push_back(static_cast<uint8_t>(v));
        expected.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    }
    ASSERT_GE(net.bytes.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<uint8_t>(net.bytes.begin(), net.bytes.begin() + static_cast<long>(expected.size())),
              expected);
}

// The AI worker hits the building it takes apart and gains the amount only in the kinds the
// building costs.
TEST_F(Harvesting, DeconstructionPaysBackOnlyTheKindsTheBuildingCosts)
{
    _OBJECT* station = stationWithNetwork(0.0f);
    _OBJECT* worker = make(GROUP_AI_WORKER, 700.0f, 700.0f);
    _OBJECT* target = make(ROW_TARGET, 750.0f, 700.0f, 2);
    target->usEnergy = 500;
    target->lCmdFlags |= 1 << 19; // takes damage
    work(worker, ACTIONMODE_DECONSTRUCT, target);
    evtAiWorker(worker, EVENT_TIMER_0);
    EXPECT_EQ(target->usEnergy, 480);
    const CPrice& stored = networkOf(station)->amounts;
    EXPECT_EQ(stored.amounts[0], 2.0f);
    EXPECT_EQ(stored.amounts[1] + stored.amounts[2] + stored.amounts[3], 0.0f);

    target->bDead = 1;
    evtAiWorker(worker, EVENT_TIMER_0); // the target is gone: the work ends
    EXPECT_EQ(worker->sActionMode, ACTIONMODE_IDLE);
}

// Resources regrow by the settings' amount a second; the routines answer their requests by value.
TEST_F(Harvesting, ResourcesRegrowAndRoutinesAnswerByValue)
{
    _OBJECT* res = make(ROW_RESOURCE, 500.0f, 500.0f, 0);
    res->usEnergy = 100;
    evtResource(res, EVENT_TIMER_0);
    EXPECT_EQ(res->usEnergy, 103);

    struct Case
    {
        RequestRoutine routine;
        int32_t code;
        RequestResult answer;
    } cases[] = {
        {&reqHuExtractor, REQ_COUNTER_MASK, RequestResult::number(0x3c)},
        {&reqHuExtractor, REQ_DOCK_OFFSET, RequestResult::none()},
        {&reqAiWorker, REQ_COUNTER_MASK, RequestResult::number(0x3c)},
        {&reqHuExtractorStation, REQ_DOCK_OFFSET, RequestResult::pair(-32, -8)},
        {&reqHuExtractorStation, REQ_COUNTER_MASK, RequestResult::none()},
        {&reqAiStation, REQ_DOCK_OFFSET, RequestResult::pair(-56, 40)},
        {&reqResource, REQ_DOCK_OFFSET, RequestResult::none()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.routine(res, nullptr, c.code, 0), c.answer) << c.code;
}
