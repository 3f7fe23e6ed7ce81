// The object store: pools and their limits, identities, the goid map, creation, removal by role.
#include "objects/ObjectModel.h"
#include "support/ObjectWorld.h"

#include "kmgen_lib/ObjRefListener.h"
#include "kmgen_lib/ProjectRand.h"
#include "objects/store/ObjectSet.h"

#include <cstring>

using namespace km;
using objtest::ObjectWorld;
using objtest::Reports;

namespace {

using StoreTest = ObjectWorld;

// Builds the expected message bytes: the low 16 bits of each value, low byte first. For example,
// -200 is 0xFF38 and becomes 38 FF. Bits above the 16th are lost, so a 32-bit field such as a uid
// has to be added byte by byte.
std::vector<uint8_t> Le16(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> out;
    for (int32_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> 8));
    }
    return out;
}

// Fills each pool to its last record and asks for one more. Outside a km try the refusal is a null
// result plus one report, and inside one the same call throws.
TEST_F(StoreTest, EveryPoolRefusesOneBeyondItsSizeWithTheCounts)
{
    struct Case
    {
        // The cases hold the addresses of the global pointers, not the lists themselves, so each
        // use reads whatever list the global names after InitObjectStore has run.
        CObjectList** pool;
        CObjectList** list;
        int32_t size;
        const char* refusal;
    };
    // The counts in the text are those of the main objects: 8192 objects of party 1 give 8192 each
    // for Party, Total and CVP, while a full marker or interface pool still reports zeros.
    const Case cases[] = {
        {&gObjectPool, &gObjectList, kMainObjects,
         "object count exceeded: Party: 8192, Total: 8192, CVP: 8192, NCVP: 0"},
        {&gMarkerPool, &gMarkerList, kMarkerObjects, "object count exceeded: Party: 0, Total: 0, CVP: 0, NCVP: 0"},
        {&gInterfacePool, &gInterfaceList, kInterfaceObjects,
         "object count exceeded: Party: 0, Total: 0, CVP: 0, NCVP: 0"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh store. Without this, the main objects of the first case
        // would show up in the counts of the next two.
        InitObjectStore();
        Reports().clear();
        for (int32_t i = 0; i < c.size; ++i)
            ASSERT_NE(AllocObject(*c.pool, 1, objtest::ROW_UNIT, 0, 0, nullptr, nullptr, *c.list), nullptr) << i;
        EXPECT_EQ(AllocObject(*c.pool, 1, objtest::ROW_UNIT, 0, 0, nullptr, nullptr, *c.list), nullptr);
        ASSERT_EQ(Reports().size(), 1u) << c.size;
        EXPECT_EQ(Reports()[0], c.refusal);
        // Thrown inside a km try.
        _exception::TryScope scope;
        EXPECT_THROW(AllocObject(*c.pool, 1, objtest::ROW_UNIT, 0, 0, nullptr, nullptr, *c.list), _exception);
    }
}

// uid and goid start at 1 in a fresh store and at 66000 after DeleteAllObjects. The rest follows
// how a pending value, set before a creation, overrides the counter for that object.
TEST_F(StoreTest, IdentitiesStartAgainAt66000AndFollowAPendingUid)
{
    _OBJECT* first = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(first->uid, 1u);
    EXPECT_EQ(first->goid, 1);
    DeleteAllObjects();
    EXPECT_EQ(gObjectList->lObjectCnt, 0);
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(obj->uid, 66000u);
    EXPECT_EQ(obj->goid, 66000);

    struct Case
    {
        uint32_t pending;
        uint32_t uid;
        uint32_t next;
    };
    // Counter at 66001: a pending uid above moves it past; one below leaves it one further on.
    const Case cases[] = {{70000, 70000, 70001}, {500, 500, 70002}, {0x7FFFFFFFu, 0x7FFFFFFFu, 0x80000000u}};
    // The cases run on one counter and depend on their order. 70000 is above 66001 and moves it to
    // 70001; 500 is below, so the creation just steps it to 70002; 0x7FFFFFFF moves it to
    // 0x80000000.
    for (const Case& c : cases) {
        gPendingUid = c.pending;
        _OBJECT* taken = NewMain(1, objtest::ROW_UNIT);
        // The pending uid is global, so it is put back after each creation. The object made after
        // the loop has to draw from the counter.
        gPendingUid = kNoPendingUid;
        EXPECT_EQ(taken->uid, c.uid);
        EXPECT_EQ(gNextUid, c.next);
    }
    // The counter never hands out the free mark or 0.
    gNextUid = 0xFFFFFFFFu;
    // 0xFFFFFFFF marks a free record and 0 a handle whose uid is still to be fixed, so the counter
    // steps over both and gives 1.
    EXPECT_EQ(NewMain(1, objtest::ROW_UNIT)->uid, 1u);
    // A placement's goid is taken without moving the counter.
    gPendingGoid = 4711;
    const int32_t next = gNextGoid;
    EXPECT_EQ(NewMain(1, objtest::ROW_UNIT)->goid, 4711);
    gPendingGoid = -1;
    EXPECT_EQ(gNextGoid, next);
    // Despite its name, gObjectUidMap is keyed by goid, and a goid given by a placement is entered
    // like one from the counter.
    EXPECT_EQ(gObjectUidMap.getObject(4711)->goid, 4711);
}

// Effects take their uids from their own counter, draw nothing from the game's and take no record
// the game would have taken: the game's objects get the same uids and records, and the game's
// random sequence stands where it would, whether or not a machine makes (and frees) effects between
// them, and whatever an earlier game left in the store.
TEST_F(StoreTest, EffectsLeaveTheGamesUidsRecordsAndRandomSequenceAsTheyWere)
{
    // Bare records (effects) and typed objects (markers, probes) alike.
    const auto effect = [](int i) {
        // The flag is global and the allocation reads it, so it is set just around the effect.
        // Left on, it would make the next game object cosmetic as well.
        gAllocCosmetic = true;
        // Even turns take a bare record from the pool and odd turns go through CreateObject, so
        // both ways of making an effect are covered.
        _OBJECT* e = i % 2 == 0 ? AllocObject(gObjectPool, 0, 0, 10.0f, 10.0f, nullptr, nullptr, gObjectList)
                                : CreateObject(0, objtest::ROW_UNIT, 10.0f, 10.0f, nullptr, nullptr, kFromType,
                                               kFromType, kFromType, gObjectList, gObjectPool);
        gAllocCosmetic = false;
        return e;
    };
    // Holds what must not depend on effects: the uids and record numbers of the game's objects,
    // the state of the random generator and the next goid.
    struct Run
    {
        std::vector<uint32_t> uids;
        std::vector<int16_t> records;
        uint32_t random = 0;
        int32_t goid = 0;
    };
    const auto run = [&](bool effects) {
        // DeleteAllObjects restarts the identities and the fixed seed restarts the random
        // sequence, so any difference between two runs comes from the effects or from what the run
        // before left in the pool.
        DeleteAllObjects();
        ProjectSeedRand(77);
        Run r;
        std::vector<_OBJECT*> made;
        for (int i = 0; i < 6; ++i) {
            if (effects) {
                const _OBJECT* e = effect(i);
                EXPECT_TRUE(IsCosmeticUid(e->uid)) << e->uid;
                // An effect gets no goid, which is why gNextGoid can be compared between the runs
                // at the end.
                EXPECT_EQ(e->goid, -1);
                // Every other effect is gone again before the next game object comes.
                if (i % 2 == 1)
                    FreeObject(e->sObjNr, gObjectList, gObjectPool);
            }
            made.push_back(NewMain(1, objtest::ROW_UNIT));
            r.uids.push_back(made.back()->uid);
            r.records.push_back(made.back()->sObjNr);
            // A game object freed: its record is the next the game takes.
            if (i == 2)
                FreeObject(made[1]->sObjNr, gObjectList, gObjectPool);
        }
        // The state is read after the last creation, so a single extra draw anywhere in the run
        // would show.
        r.random = ProjectRandState();
        r.goid = gNextGoid;
        return r;
    };
    // The order matters: the third run has no effects itself but follows one that had, so it shows
    // whether their records upset the order in which the pool hands out its own.
    const Run without = run(false), with = run(true), again = run(false);
    EXPECT_EQ(with.uids, without.uids);
    EXPECT_EQ(with.records, without.records);
    EXPECT_EQ(again.records, without.records) << "the records an earlier game freed are handed out as in the first";
    EXPECT_EQ(with.random, without.random);
    EXPECT_EQ(with.goid, without.goid);
    EXPECT_FALSE(IsCosmeticUid(0xFFFFFFFFu)) << "a free record has no uid";
    // The cosmetic range begins at kCosmeticUidBase, so the value just below it still belongs to
    // the game.
    EXPECT_FALSE(IsCosmeticUid(kCosmeticUidBase - 1));
}

// Three kinds of reference are taken to one object: a handle, a script token and its goid. None
// may lead to the next object that gets the same record.
TEST_F(StoreTest, AReusedRecordLeavesNoOldReferenceResolving)
{
    _OBJECT* obj = NewMain(2, objtest::ROW_UNIT);
    const int16_t number = obj->sObjNr;
    const int32_t goid = obj->goid;
    CObjHandle handle;
    handle.set(obj);
    const uint32_t token = ObjectToScriptToken(obj);
    EXPECT_NE(token, 0u);
    EXPECT_EQ(ScriptTokenToObject(token), obj);
    // kScriptTokenFollowLeader is an extra bit on top of the token, and the lookup finds the same
    // object with or without it.
    EXPECT_EQ(ScriptTokenToObject(token | kScriptTokenFollowLeader), obj);
    EXPECT_EQ(gObjectUidMap.getObject(goid), obj);

    obj->bDeleteMark = 1;
    DeleteDeadObjects(gObjectPool, gObjectList);
    // This is checked while the record is still free as well as after its reuse, because the two
    // cases differ: first there is no object at all, then there is one with another uid.
    EXPECT_EQ(handle.getObject(), nullptr);
    EXPECT_EQ(ScriptTokenToObject(token), nullptr) << "a free record answers no token";
    _OBJECT* again = NewMain(2, objtest::ROW_UNIT);
    ASSERT_EQ(again->sObjNr, number) << "a freed number is reused at once";
    EXPECT_NE(again->uid, handle.uid);
    EXPECT_EQ(handle.getObject(), nullptr);
    // Record and party are the same as before, so the token must depend on more than these two to
    // miss the new object.
    EXPECT_EQ(ScriptTokenToObject(token), nullptr);
    EXPECT_EQ(gObjectUidMap.getObject(goid), nullptr);
    EXPECT_EQ(gObjectUidMap.size(), 1u) << "the stale goid entry was dropped";

    // Markers and HUD objects have tokens too, valid while they live.
    _OBJECT* marker = AllocObject(gMarkerPool, 0, 0, 0, 0, nullptr, nullptr, gMarkerList);
    const uint32_t markerToken = ObjectToScriptToken(marker);
    EXPECT_EQ(ScriptTokenToObject(markerToken), marker);
    // The marker's number is also a valid index into the main records. The tokens have to differ,
    // or a script holding a marker could reach a main object.
    EXPECT_NE(markerToken, ObjectToScriptToken(&gObjectArray[marker->sObjNr]));
    FreeObject(marker->sObjNr, gMarkerList, gMarkerPool);
    EXPECT_EQ(ScriptTokenToObject(markerToken), nullptr);
    // Null and token 0 stand for each other, so a script variable holding 0 means no object.
    EXPECT_EQ(ObjectToScriptToken(nullptr), 0u);
    EXPECT_EQ(ScriptTokenToObject(0), nullptr);
    EXPECT_EQ(ScriptTokenToObject(0x1FFFu), nullptr);
}

// The sector hooks are replaced by ones that write each call down as text, so the test can check
// which grids an object enters and leaves, and in which order.
TEST_F(StoreTest, CreationFillsTheRecordFromItsTypeAndFilesIt)
{
    std::vector<std::string> calls;
    SectorGridHooks& s = GetObjectHooks().sectors;
    s.addObject = [&](SectorGridId grid, int16_t party, _OBJECT*) {
        calls.push_back("add " + std::to_string(grid) + "/" + std::to_string(party));
    };
    s.addObjectRef = [&](SectorGridId grid, _OBJECT*) { calls.push_back("ref " + std::to_string(grid)); };
    s.removeObject = [&](SectorGridId grid, int16_t party, _OBJECT*) {
        calls.push_back("remove " + std::to_string(grid) + "/" + std::to_string(party));
    };
    s.releaseObjectRef = [&](SectorGridId grid, _OBJECT*) {
        calls.push_back("release " + std::to_string(grid));
        return 0;
    };

    _OBJECT* unit = NewMain(3, objtest::ROW_UNIT, 100.5f, 200.0f);
    // The unit goes into grid 0 under its party and is then counted by reference in grid 3. The
    // freeing below must undo both.
    EXPECT_EQ(calls, (std::vector<std::string>{"add 0/3", "ref 3"}));
    EXPECT_EQ(unit->sOffsetX, 5);
    EXPECT_EQ(unit->sOffsetY, -6);
    // The destination starts at the object's own place plus its offset: 100.5 and 5 give 105 as a
    // whole number, and in y 200 and -6 give 194.
    EXPECT_EQ(unit->ptDestination[0], 105);
    EXPECT_EQ(unit->ptWaypoint[1], 194);
    EXPECT_EQ(unit->sFootprintW, 2);
    EXPECT_EQ(unit->sTopSpeed, 7);
    EXPECT_EQ(unit->sCurrentWeapon, objtest::ROW_WEAPON);
    EXPECT_EQ(unit->usEnergy, 150) << "class 3: column 1 times the settings factor";
    EXPECT_EQ(unit->lFlags, FLAG_IDLE);
    // The two ATTR3 bits added to 128 record that the object was filed in the party and the object
    // sectors.
    EXPECT_EQ(unit->lAttrs3, 128 | ATTR3_IN_PARTY_SECTORS | ATTR3_IN_OBJECT_SECTORS);
    EXPECT_TRUE(unit->lAttrs4 & ATTR4_CLASS3_COL108);
    EXPECT_EQ(unit->sDDir, 28);
    EXPECT_EQ(unit->lAge, 150000);
    EXPECT_EQ(unit->rcScreen[2], INT32_MAX);
    EXPECT_EQ(unit->sSectorX[5], kSectorNotFiled);
    EXPECT_EQ(unit->sLayerFrame[0], -1);
    EXPECT_EQ(unit->sLockParty, -1);
    EXPECT_EQ(unit->fGpeBoost, 1.0f);
    // The phase starts from the uid, so objects created together do not all begin with the same
    // value.
    EXPECT_EQ(unit->lSightPhase, static_cast<int32_t>(unit->uid));
    EXPECT_EQ(g_Parties[3].sSupplyUsed, 2);
    EXPECT_TRUE(g_Parties[3].bInUse) << "the party's fog was switched on";
    EXPECT_TRUE(gPartyObjects->contains(unit));
    EXPECT_TRUE(gDrawList->contains(unit) && gCVPList->contains(unit));

    _OBJECT* building = NewMain(3, objtest::ROW_BUILDING);
    EXPECT_EQ(building->usEnergy, 0) << "class 1 keeps what it is given";
    EXPECT_EQ(calls.back(), "add 2/3") << "column 96: the type grid too";

    // A neutral object enters the party list only through column 116.
    EXPECT_FALSE(gPartyObjects->contains(NewMain(0, objtest::ROW_SHOT)));
    EXPECT_TRUE(gPartyObjects->contains(NewMain(0, objtest::ROW_NEUTRAL)));

    // Emptied so that the comparison after the freeing sees just the removals.
    calls.clear();
    unit->bDeleteMark = 1;
    DeleteDeadObjects(gObjectPool, gObjectList);
    EXPECT_EQ(calls, (std::vector<std::string>{"remove 0/3", "release 3"}));
    // Creation added 2 to the party's supply and freeing takes the same 2 away. A mismatch would
    // add up with every unit lost.
    EXPECT_EQ(g_Parties[3].sSupplyUsed, 0) << "the supply came back";
    EXPECT_EQ(unit->pListChain, nullptr) << "out of every list";
    // The record is back in the pool although its pListChain is null, so membership in the pool is
    // not part of that chain.
    EXPECT_TRUE(gObjectPool->contains(unit));
    EXPECT_EQ(unit->uid, 0xFFFFFFFFu);

    // A party outside 0-8 is refused.
    Reports().clear();
    EXPECT_EQ(NewMain(9, objtest::ROW_UNIT), nullptr);
    EXPECT_EQ(Reports().size(), 1u);
}

// What happens to a delete-marked object depends on the machine's role: a single game frees it
// silently, a host also sends the delete message if new objects are announced, and a client keeps
// it unless it is its own.
TEST_F(StoreTest, DeadObjectsGoByRoleWithTheirMessages)
{
    struct Case
    {
        const char* role;
        bool announce;
        bool clientOwn; // a client's own object (host number -1)
        bool freed;
        // The expected bytes without the supply messages, which are cut out before the comparison.
        std::vector<uint8_t> sent;
    };
    // 51: id, host number, uid (i32), type, party, x, y, state; 52: id, number.
    std::vector<uint8_t> add = Le16({51, 8191});
    // The uid is 1 in a fresh store. It takes four bytes, which Le16 cannot produce, so they are
    // added singly between the 16-bit fields.
    for (uint8_t b : {0x01, 0x00, 0x00, 0x00})
        add.push_back(b);
    for (uint8_t b : Le16({objtest::ROW_UNIT, 4, 100, -200, 1}))
        add.push_back(b);
    // The announcing host sends the creation at once and the deletion when the object is freed,
    // one after the other. Both carry 8191, the record that a fresh store hands out first.
    std::vector<uint8_t> addAndDelete = add;
    for (uint8_t b : Le16({52, 8191}))
        addAndDelete.push_back(b);
    const std::vector<uint8_t> supply = Le16({41, 4, 2});
    const Case cases[] = {
        {"single", false, false, true, {}},
        {"host", true, false, true, addAndDelete},
        {"host", false, false, true, {}},
        {"client", false, false, false, {}},
        {"client", false, true, true, {}},
    };
    for (const Case& c : cases) {
        // The hook from the previous round refers to that round's forgotten vector, which no
        // longer exists. It is taken out before InitObjectStore, which could otherwise call into
        // it.
        GetObjectHooks().later.forgetClientObject = nullptr;
        InitObjectStore();
        for (PartyRecord& p : g_Parties)
            p = PartyRecord{};
        // Puts the role back to neither host nor client and drops the bytes of the last round, so
        // each case sets its own role.
        net = objtest::FakeNet{};
        if (std::strcmp(c.role, "host") == 0)
            net.beHost();
        if (std::strcmp(c.role, "client") == 0)
            net.beClient();
        gAnnounceNewObjects = c.announce ? 1 : 0;
        std::vector<int16_t> forgotten;
        GetObjectHooks().later.forgetClientObject = [&](int16_t hostNr) { forgotten.push_back(hostNr); };
        _OBJECT* obj = NewMain(4, objtest::ROW_UNIT, 100.0f, -200.0f);
        // -1 marks an object that the client made itself and may free. 12 stands for one that has
        // a counterpart on the host.
        if (c.clientOwn)
            obj->sHostObjNr = -1;
        else if (net.client)
            obj->sHostObjNr = 12;
        obj->bDeleteMark = 1;
        DeleteDeadObjects(gObjectPool, gObjectList);
        EXPECT_EQ(gObjectPool->contains(obj), c.freed) << c.role << c.announce << c.clientOwn;
        // The supply message of a host comes with the creation; drop it from the comparison.
        std::vector<uint8_t> sent = net.bytes;
        if (net.host) {
            ASSERT_GE(sent.size(), supply.size());
            // The supply message {41, 4, 2} is searched for by content and not by position, so the
            // test does not depend on whether it comes before or after the message about the new
            // object.
            const auto at = std::search(sent.begin(), sent.end(), supply.begin(), supply.end());
            ASSERT_NE(at, sent.end());
            sent.erase(at, at + static_cast<std::ptrdiff_t>(supply.size()));
            // ... and the one of the freeing.
            const std::vector<uint8_t> back = Le16({41, 4, 0});
            // Freeing the unit brings the supply of party 4 from 2 back to 0, which the host sends
            // in the same form.
            const auto at2 = std::search(sent.begin(), sent.end(), back.begin(), back.end());
            ASSERT_NE(at2, sent.end());
            sent.erase(at2, at2 + static_cast<std::ptrdiff_t>(back.size()));
        }
        EXPECT_EQ(sent, c.sent) << c.role << c.announce;
        if (c.role == std::string("client") && !c.clientOwn) {
            EXPECT_EQ(gObjectList->lObjectCnt, 1) << "waits for the host's delete message";
            // FreeObject frees the record whatever the role is, which is how the waiting object
            // goes in the end. It also passes host number 12 to the hook, so that a later message
            // with that number does not find the old object.
            FreeObject(obj->sObjNr, gObjectList, gObjectPool);
            EXPECT_EQ(forgotten, std::vector<int16_t>{12}) << "its host number maps to nothing now";
        }
    }
}

// Counts the calls to the sector grids during a reset and then checks that lists and maps are
// empty and that the pool has its full number of records again.
TEST_F(StoreTest, DeleteAllObjectsEmptiesTheStoreAndLocksItsLists)
{
    std::vector<std::string> calls;
    SectorGridHooks& s = GetObjectHooks().sectors;
    s.clearCells = [&](SectorGridId grid, int16_t party) {
        calls.push_back("clear " + std::to_string(grid) + "/" + std::to_string(party));
    };
    s.resetCounters = [&](SectorGridId grid) { calls.push_back("reset " + std::to_string(grid)); };
    for (int i = 0; i < 5; ++i)
        NewMain(1, objtest::ROW_UNIT);
    DeleteAllObjects();
    // There are 13 grid calls in all. The number and the two ends of the sequence are fixed here,
    // but not the order in between.
    EXPECT_EQ(calls.size(), 1u + 9u + 1u + 2u);
    EXPECT_EQ(calls.front(), "clear 1/0");
    EXPECT_EQ(calls.back(), "reset 4");
    EXPECT_EQ(gObjectList->lObjectCnt, 0);
    EXPECT_EQ(gObjectPool->lObjectCnt, kMainObjects);
    EXPECT_EQ(gDrawList->lObjectCnt, 0);
    // The reset leaves gPartyObjects locked, which is why the second reset below meets a list that
    // is already taken.
    EXPECT_TRUE(gPartyObjects->flags & CObjectList::Locked);
    EXPECT_EQ(gObjectUidMap.size(), 0u);
    // A second reset finds its lists locked by the first and takes them over without a report.
    Reports().clear();
    DeleteAllObjects();
    EXPECT_TRUE(Reports().empty());
}

TEST_F(StoreTest, TypeValuesAndPlacementExtents)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(GetObjectTypeInt(unit, 9, 1), -6);
    // Without an object there is no type row to read, and the answer is 0.
    EXPECT_EQ(GetObjectTypeInt(nullptr, 9, 1), 0);
    EXPECT_EQ(GetObjectTypeFloat(unit, 1), 100.0f);

    // Two made-up placements, each an id and a value. The hooks below read this vector by
    // reference, so it must outlive every call that goes through them.
    std::vector<std::pair<int32_t, int32_t>> ops = {{10, 400}, {66001, 900}};
    ObjectLaterHooks& later = GetObjectHooks().later;
    later.opsCount = [&] { return static_cast<int32_t>(ops.size()); };
    later.opsId = [&](int32_t i) { return ops[static_cast<size_t>(i)].first; };
    later.opsValue = [&](int32_t i) { return ops[static_cast<size_t>(i)].second; };
    // The result is the position in the list and not the id: 66001 stands second and gives 1. An
    // id that is not listed gives -1.
    EXPECT_EQ(GetOpsIndex(66001), 1);
    EXPECT_EQ(GetOpsIndex(5), -1);
    OpsExtent e = GetObjectOpsExtent(unit);
    EXPECT_EQ(e.extent, 1280) << "only kind 4 reads its placement";
    // half is half of extent, 1280 / 2 = 640. Neither 400 nor 900 appears, so the placements were
    // not used for this unit.
    EXPECT_EQ(e.half, 640);
}

// When a script thread is gone, the listener has to release the objects that name it as owner.
// pCmdOwner is compared as an id, so 17 is cleared to 0 and the object owned by 18 is left alone.
TEST(ObjectRefListener, ClearsTheOwnerIdOfAGoneScriptThread)
{
    // Without the fixture the test makes its own store and empties it again at the end, so the two
    // records do not remain for whatever runs next.
    InitObjectStore();
    _OBJECT* a = AllocObject(gObjectPool, 0, 0, 0, 0, nullptr, nullptr, gObjectList);
    _OBJECT* b = AllocObject(gObjectPool, 0, 0, 0, 0, nullptr, nullptr, gObjectList);
    a->pCmdOwner = 17;
    b->pCmdOwner = 18;
    EXPECT_TRUE(CObjRefListener::instance().handle(CObjRefListener::kOwnerGone, 17));
    EXPECT_EQ(a->pCmdOwner, 0u);
    EXPECT_EQ(b->pCmdOwner, 18u);
    InitObjectStore();
}

} // namespace
