// The objects of a save game: which are saved, blocks shared by several objects written once and
// linked for all, stale members and left-out objects, block bytes, and damaged blocks refused
// before the store changes.
#include "app/SaveGameObjects.h"
#include "app/SaveRegistry.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdList.h"
#include "objects/ObjectModel.h"
#include "objects/ObjectSaveForm.h"
#include "objects/ops/StateSync.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/SaveGameHooks.h"
#include "services/SaveGameStream.h"
#include "units/AiRaceUnits.h"
#include "units/HumanUnits.h"

#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace km;

namespace {

// Builds small object worlds, writes their save blocks to memory, loads them into a fresh store
// and compares the two, so no save file is needed. SaveBlocks and Reload are the two halves of
// that trip, while KindCounts and BlocksOfKind walk the same bytes by their block headers. Since
// Reload sets the store up anew, objects are found again by the number they had when saved. Other
// tests compare stored records byte by byte, damage single fields and expect a refusal, or look at
// timer state kept outside the objects.
void SavedRoutine(_OBJECT*) {}
void UnsavedRoutine(_OBJECT*) {}
constexpr uint16_t kSavedSlot = 5;

// Gives the tests a handler table with a single routine, SavedRoutine in slot 5. The two lookups
// have to agree: a routine without a slot gives 0xFFFF when saving, and a slot without a routine
// gives null when loading. The tests use both ends, UnsavedRoutine for the first and slot 6 for
// the second.
class SaveGameObjects : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The base sets up first, so that the hooks set below are not replaced by its own.
        ObjectWorld::SetUp();
        GetSaveGameHooks() = SaveGameHooks{};
        ObjectTypeHooks& types = GetObjectHooks().types;
        types.getObjectHandlerIndex = [](ObjectRoutine r) -> uint16_t {
            return r == SavedRoutine ? kSavedSlot : 0xFFFF;
        };
        types.routineOfIndex = [](int32_t slot) -> ObjectRoutine { return slot == kSavedSlot ? SavedRoutine : nullptr; };
    }
    void TearDown() override
    {
        GetSaveGameHooks() = SaveGameHooks{};
        ObjectWorld::TearDown();
    }

    static std::vector<uint8_t> SaveBlocks()
    {
        CSaveRegistry registry;
        // The registry is filled before the first block is written and is handed to each
        // WriteSaveBlock, so a block can name another one that comes later in the data.
        CollectSaveObjects(registry);
        SaveWriter out;
        for (const CSaveRegistryEntry& e : registry.entries())
            WriteSaveBlock(e, registry, out);
        return out.bytes;
    }

    // The blocks of each kind in the written data.
    static std::map<int16_t, int> KindCounts(const std::vector<uint8_t>& data)
    {
        std::map<int16_t, int> counts;
        // A block is a 10-byte header, with the kind in bytes 0-1, the key in 2-5 and the body
        // size in 6-9, and then the body. A list node with its 12-byte body thus moves the walk on
        // by 22. The condition keeps the header read inside the data, so leftover bytes shorter
        // than a header end the walk.
        for (size_t at = 0; at + 10 <= data.size(); at += 10 + bytes::get<uint32_t>(data.data() + at + 6))
            ++counts[bytes::get<int16_t>(data.data() + at)];
        return counts;
    }

    // A fresh store, then the blocks.
    static void Reload(const std::vector<uint8_t>& data)
    {
        // Without the fresh store, objects left from before the save could satisfy the checks. A
        // failed ASSERT_TRUE here returns from Reload but not from the calling test.
        InitObjectStore();
        std::string reason;
        ASSERT_TRUE(ApplyObjectBlocks(data, reason)) << reason;
    }

};

} // namespace

// Kinds 3 to 7 are made again by their owners; a building (kind 2) is not and is saved.
TEST_F(SaveGameObjects, LeftOutObjectsAndGoneMembersAreMissingAfterALoad)
{
    constexpr int16_t kRowKind4 = 20;
    extraCells[kRowKind4] = {{98, km::ItemDbValue::Int(7)}, {115, km::ItemDbValue::Int(4)}};
    // The base SetUp has already run, so the row added to extraCells needs the types written again
    // before NewMain makes an object of it.
    rewriteTypes();
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    unit->pfnProcess = SavedRoutine;
    _OBJECT* other = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* building = NewMain(1, objtest::ROW_BUILDING);
    _OBJECT* kind4 = NewMain(0, kRowKind4);
    _OBJECT* row72 = NewMain(0, 72);
    _OBJECT* foreign = NewMain(1, objtest::ROW_UNIT);
    foreign->pfnDraw = UnsavedRoutine; // a routine no handler slot holds
    _OBJECT* gone = NewMain(2, objtest::ROW_UNIT);
    // Of the four members added to this set, two are left out of the save and one is freed before
    // it, so just "other" may come back.
    unit->collections[1].pSet = new CObjectSet;
    for (_OBJECT* m : {other, kind4, gone, row72})
        unit->collections[1].pSet->add(m);
    CObjectList* members = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
    for (_OBJECT* m : {unit, kind4, other}) {
        members->insert(m);
        m->cmdGroupMembership.pCmdGroupList = members;
    }
    unit->hTarget.set(kind4);
    other->hTarget.set(building);
    const int16_t goneNr = gone->sObjNr;
    // The set still holds a handle to this object when it is freed, which makes the stale member
    // that the save has to cope with.
    FreeObject(goneNr, gObjectList, gObjectPool);
    EXPECT_TRUE(IsSavedObject(building));
    EXPECT_FALSE(IsSavedObject(kind4));
    EXPECT_FALSE(IsSavedObject(row72));
    EXPECT_FALSE(IsSavedObject(foreign));
    EXPECT_TRUE(IsSavedObject(unit));

    const std::vector<uint8_t> data = SaveBlocks();
    const int16_t numbers[] = {unit->sObjNr, other->sObjNr, building->sObjNr, kind4->sObjNr, row72->sObjNr,
                               foreign->sObjNr};
    // These are unit, other and building. The objects kind4, row72 and foreign are left out, and
    // gone no longer exists.
    EXPECT_EQ(KindCounts(data)[SAVEBLOCK_OBJECT], 3);
    Reload(data);

    _OBJECT& u = gObjectArray[numbers[0]];
    ASSERT_TRUE(gObjectList->contains(&u));
    EXPECT_EQ(u.pfnProcess, SavedRoutine);
    EXPECT_TRUE(gObjectList->contains(&gObjectArray[numbers[2]]));
    EXPECT_EQ(gObjectArray[numbers[1]].hTarget.getObject(), &gObjectArray[numbers[2]]) << "the building is there";
    // Entries 3 to 5 are kind4, row72 and foreign.
    for (int i = 3; i < 6; ++i)
        EXPECT_FALSE(gObjectList->contains(&gObjectArray[numbers[i]])) << i;
    ASSERT_NE(u.collections[1].pSet, nullptr);
    ASSERT_EQ(u.collections[1].pSet->size(), 1) << "the gone member was written as -1, the left-out ones skipped";
    EXPECT_EQ(u.collections[1].pSet->members()[0].getObject(), &gObjectArray[numbers[1]]);
    ASSERT_NE(u.cmdGroupMembership.pCmdGroupList, nullptr);
    // Three objects were inserted; kind4, in the middle, is missing, and the list must close
    // around the gap.
    EXPECT_EQ(u.cmdGroupMembership.pCmdGroupList->lObjectCnt, 2);
    EXPECT_EQ(u.hTarget.getObject(), nullptr) << "a link to a left-out object names nothing";
}

// A load clears a player's selection lock (the session that set it is gone) but keeps the input
// lock that keeps every player's orders off an object, as a trooper being converted has it.
TEST_F(SaveGameObjects, ALoadClearsSelectionLocksAndKeepsTheInputLock)
{
    // The units belong to party 1, so 1 and 7 cover a lock by the own party and by another one.
    // Both must come back as -1.
    const struct
    {
        int16_t saved, loaded;
    } cases[] = {{-1, -1}, {1, -1}, {7, -1}, {kLockPartyInput, kLockPartyInput}};
    std::vector<int16_t> numbers;
    for (const auto& c : cases) {
        _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
        unit->sLockParty = c.saved;
        numbers.push_back(unit->sObjNr);
    }
    Reload(SaveBlocks());
    for (size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_TRUE(gObjectList->contains(&gObjectArray[numbers[i]])) << i;
        EXPECT_EQ(gObjectArray[numbers[i]].sLockParty, cases[i].loaded) << "saved with " << cases[i].saved;
    }
}

// Three objects share a member list, a command list and a command group. The block counts show
// that each is written once, and the pointer comparisons after the load show that the members
// share them again instead of getting a copy each.
TEST_F(SaveGameObjects, SharedBlocksAreWrittenOnceAndLinkedForEveryMember)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_LEADER);
    _OBJECT* c = NewMain(1, objtest::ROW_UNIT);
    CObjectList* members = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
    // One command list the group shares: a move with a text and the objects it names, then a wait.
    CObjectList* named = CObjectList::create(kMainObjects, CObjectList::Untracked);
    named->insert(b);
    CCmdNode* move = NewCmdNode(3, 500, 600, named);
    move->setText(1, "to the bridge");
    move->hCmdTarget.set(c);
    CCmdNode* wait = NewCmdNode(9, 0, 0, nullptr);
    move->pNext = wait;
    wait->pPrev = move;
    // The three values are the first node, the last node and the last order. The last order is the
    // first node here, so a load that swapped the last two pointers would be caught.
    auto* cmds = new CCmdList{move, wait, move};
    // c is inserted first so that the list order differs from the order of creation, and getAt(0)
    // must still be c after the load.
    for (_OBJECT* m : {c, a, b}) {
        members->insert(m);
        m->cmdGroupMembership.pCmdGroupList = members;
        m->cmdGroupMembership.pCmdList = cmds;
        m->cmdGroupMembership.pCurrentCmd = move;
    }
    // a is at the second command while b and c are at the first, which shows that the current
    // command is saved for each object and not with the shared list.
    a->cmdGroupMembership.pCurrentCmd = wait;
    // The group is asked for through a alone, but b must point to the same one after the load.
    CCmdGroup* group = GetOrCreateCmdGroup(a, &a->cmdGroupMembership);
    group->lFormation = 42;
    // The group's facing, formation kind, attack marks and aim go with it.
    group->lDirection = 135;
    group->sAttr120 = 2;
    group->lAttr124 = 0x1234;
    group->lAttr152 = -7;
    group->sGroundTargetX = 300;
    group->sGroundTargetY = 420;
    group->sGroundTargetRadius = 64;
    group->sGroundLine[2] = -5;
    group->hPreferredTarget.set(c);
    b->pLeaderFactors[2] = 2.5f;
    // A running animation goes on from its frame.
    a->anims[1] = {3, -1, 2, 7, 120, 4, 45};
    // The check at the end looks this object up by its goid, so the load has to enter it in
    // gObjectUidMap again and not just fill its place in the array.
    _OBJECT* circle = NewMain(0, 903);
    const int32_t circleGoid = circle->goid;

    const std::vector<uint8_t> data = SaveBlocks();
    std::map<int16_t, int> kinds = KindCounts(data);
    EXPECT_EQ(kinds[SAVEBLOCK_OBJECT], 4);
    EXPECT_EQ(kinds[SAVEBLOCK_OBJECT_LIST], 2) << "the member list and the node's list";
    // Three nodes belong to the member list and one to the list that names b.
    EXPECT_EQ(kinds[SAVEBLOCK_LIST_NODE], 4);
    EXPECT_EQ(kinds[SAVEBLOCK_CMD_GROUP], 1);
    EXPECT_EQ(kinds[SAVEBLOCK_CMD_LIST], 1);
    EXPECT_EQ(kinds[SAVEBLOCK_CMD_NODE], 2);
    EXPECT_EQ(kinds[SAVEBLOCK_CMD_TEXT], 1);
    EXPECT_EQ(kinds[SAVEBLOCK_LEADER_FACTORS], 1);
    // Reload sets the store up anew, so the values the checks compare with are copied beforehand.
    const int16_t na = a->sObjNr, nb = b->sObjNr, nc = c->sObjNr;
    const uint32_t uidA = a->uid, uidC = c->uid;
    Reload(data);

    _OBJECT* la = &gObjectArray[na];
    _OBJECT* lb = &gObjectArray[nb];
    _OBJECT* lc = &gObjectArray[nc];
    EXPECT_EQ(la->uid, uidA);
    CObjectList* list = la->cmdGroupMembership.pCmdGroupList;
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(lb->cmdGroupMembership.pCmdGroupList, list);
    EXPECT_EQ(lc->cmdGroupMembership.pCmdGroupList, list);
    EXPECT_EQ(list->getAt(0), lc) << "the members keep their order";
    EXPECT_EQ(list->getAt(2), lb);
    ASSERT_NE(la->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(la->cmdGroupMembership.pCmdGroup->lFormation, 42);
    EXPECT_EQ(lb->cmdGroupMembership.pCmdGroup, la->cmdGroupMembership.pCmdGroup);
    const CCmdGroup& g = *la->cmdGroupMembership.pCmdGroup;
    EXPECT_EQ(g.lDirection, 135);
    EXPECT_EQ(g.sAttr120, 2);
    EXPECT_EQ(g.lAttr124, 0x1234);
    EXPECT_EQ(g.lAttr152, -7);
    EXPECT_EQ(g.sGroundTargetX, 300);
    EXPECT_EQ(g.sGroundTargetY, 420);
    EXPECT_EQ(g.sGroundTargetRadius, 64);
    EXPECT_EQ(g.sGroundLine[2], -5);
    EXPECT_EQ(CCmdGroup::getPreferredTargetObject(&g), lc);
    const _DOANIM& anim = la->anims[1];
    EXPECT_EQ(anim.frame, 3);
    EXPECT_EQ(anim.step, -1);
    EXPECT_EQ(anim.start, 2);
    EXPECT_EQ(anim.end, 7);
    EXPECT_EQ(anim.speed, 120);
    EXPECT_EQ(anim.mode, 4);
    EXPECT_EQ(anim.elapsed, 45);
    CCmdList* loaded = la->cmdGroupMembership.pCmdList;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(lb->cmdGroupMembership.pCmdList, loaded);
    EXPECT_EQ(lc->cmdGroupMembership.pCmdList, loaded);
    ASSERT_NE(loaded->pFirst, nullptr);
    const CCmdNode& first = *loaded->pFirst;
    EXPECT_EQ(first.sCmd, 3);
    EXPECT_EQ(first.lParamX, 500);
    EXPECT_STREQ(first.pszText1, "to the bridge");
    EXPECT_EQ(first.hCmdTarget.uid, uidC);
    ASSERT_NE(first.pCmdObjects, nullptr);
    EXPECT_EQ(first.pCmdObjects->getFirst(), lb);
    ASSERT_NE(first.pNext, nullptr);
    EXPECT_EQ(first.pNext->sCmd, 9);
    EXPECT_EQ(first.pNext->pPrev, loaded->pFirst);
    EXPECT_EQ(loaded->pLast, first.pNext);
    EXPECT_EQ(loaded->pLastOrder, loaded->pFirst);
    EXPECT_EQ(la->cmdGroupMembership.pCurrentCmd, first.pNext);
    EXPECT_EQ(lb->cmdGroupMembership.pCurrentCmd, loaded->pFirst);
    ASSERT_NE(lb->pLeaderFactors, nullptr);
    EXPECT_EQ(lb->pLeaderFactors[2], 2.5f);
    EXPECT_EQ(gObjectUidMap.getObject(circleGoid), &gObjectArray[circle->sObjNr]) << "the push circle is found again";
    // Freeing a member takes it out of the shared list; the last one frees the list and its nodes.
    FreeObject(lc->sObjNr, gObjectList, gObjectPool);
    EXPECT_EQ(list->lObjectCnt, 2);
}

TEST_F(SaveGameObjects, BlocksHaveTheirStoredBytes)
{
    StoredListNode node;
    node.next = 0x01020304;
    node.prev = 7;
    node.objNr = 300;
    std::vector<uint8_t> bytes;
    WriteStoredListNode(node, bytes);
    // The bytes are little-endian: 300 is 0x012C, so 2C comes before 01. Two zero bytes fill the
    // node up to 12.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{4, 3, 2, 1, 7, 0, 0, 0, 0x2C, 1, 0, 0}));

    CBuildList list;
    list.asTypeRows[0] = 0x0102;
    list.asCounts[0] = 3;
    list.asExtras[15] = -1;
    list.alParams[15] = 0x0A0B0C0D;
    bytes.clear();
    WriteStoredBuildList(list, bytes);
    // Sixteen rows and sixteen counts of two bytes make 64, the extras bring it to 96 and sixteen
    // parameters of four bytes to 160. Extra 15 starts at 64 + 2 * 15 = 94, and parameter 15 at 96
    // + 4 * 15 = 156, where its low byte 0x0D comes first.
    ASSERT_EQ(bytes.size(), 160u);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(bytes[32], 3) << "the counts follow the 16 rows";
    EXPECT_EQ(bytes[64 + 30], 0xFF) << "the extras fill the tail's 16-bit part";
    EXPECT_EQ(bytes[96 + 60], 0x0D) << "and the parameters its 32-bit part";

    _OBJECT* unit = NewMain(3, objtest::ROW_UNIT);
    unit->hTarget.set(unit);
    unit->sCellPosX = 12;
    unit->sSightShift = -3;
    unit->lAimTurnTimer = 21;
    unit->effectState.lAccA = 400;
    unit->effectState.bCounterE = 2;
    unit->ptDestinationWanted[1] = 640;
    unit->ccLinkedWait.init(10000, false);
    unit->ccLinkedWait.position = 2500;
    std::vector<uint8_t> record;
    ObjectBlockKeys keys;
    keys.cmdGroup = 0xAABBCCDD;
    ObjectRoutineSlots slots;
    // This is the value for a routine without a slot. The record must carry it through unchanged,
    // as the reader here hands back slot numbers and not routines.
    slots.slot[1] = 0xFFFF;
    WriteStoredObject(*unit, keys, slots, record);
    ASSERT_EQ(record.size(), kStoredObjectSize);
    EXPECT_EQ(bytes::get<int16_t>(record.data()), unit->sObjNr);
    EXPECT_EQ(bytes::get<int16_t>(record.data() + 6), 3) << "number, host number, type row, party";
    _OBJECT back;
    ObjectBlockKeys backKeys;
    ObjectRoutineSlots backSlots;
    ASSERT_TRUE(ReadStoredObject(record.data(), record.size(), back, backKeys, backSlots));
    EXPECT_EQ(back.uid, unit->uid);
    EXPECT_EQ(back.hTarget.uid, unit->uid);
    EXPECT_EQ(back.sCellPosX, 12);
    EXPECT_EQ(back.sSightShift, -3);
    EXPECT_EQ(back.lAimTurnTimer, 21);
    EXPECT_EQ(back.effectState.lAccA, 400);
    EXPECT_EQ(back.effectState.bCounterE, 2);
    EXPECT_EQ(back.ptDestinationWanted[1], 640);
    EXPECT_EQ(back.ccLinkedWait.period, 10000);
    EXPECT_EQ(back.ccLinkedWait.position, 2500);
    // Records of the earlier forms, written before the later fields and before the animation
    // channels' frames, still read and leave what they lack.
    _OBJECT first;
    // These values differ from what a default or the full record would give, so a reader that
    // reset or overran the missing fields would be caught. The first size ends before both fields.
    // The second holds the timer, which becomes 21, but not the frame, which stays 9.
    first.lAimTurnTimer = 5;
    first.anims[0].frame = 9;
    ASSERT_TRUE(ReadStoredObject(record.data(), kStoredObjectFirstSize, first, backKeys, backSlots));
    EXPECT_EQ(first.uid, unit->uid);
    EXPECT_EQ(first.lAimTurnTimer, 5);
    EXPECT_EQ(first.anims[0].frame, 9);
    _OBJECT second;
    second.anims[0].frame = 9;
    ASSERT_TRUE(ReadStoredObject(record.data(), kStoredObjectSecondSize, second, backKeys, backSlots));
    EXPECT_EQ(second.lAimTurnTimer, 21);
    EXPECT_EQ(second.anims[0].frame, 9);
    EXPECT_EQ(backKeys.cmdGroup, 0xAABBCCDDu);
    EXPECT_EQ(backKeys.cmdGroup, 0xAABBCCDDu);
    EXPECT_EQ(backSlots.slot[1], 0xFFFF);
    // One byte less than the first form is refused instead of being read in part.
    EXPECT_FALSE(ReadStoredObject(record.data(), kStoredObjectFirstSize - 1, back, backKeys, backSlots));

    // The command group: its first form holds 156 bytes and leaves the later fields as they were.
    CCmdGroup group;
    group.lFormation = 6;
    group.lDirection = 270;
    group.hPreferredTarget.set(unit);
    std::vector<uint8_t> stored;
    WriteStoredCmdGroup(group, stored);
    ASSERT_EQ(stored.size(), kStoredCmdGroupSize);
    ASSERT_EQ(kStoredCmdGroupFirstSize, 156u);
    EXPECT_EQ(bytes::get<int32_t>(stored.data() + 156), 270)
        << "the facing comes first behind the first form";
    CCmdGroup older;
    // The stored facing is 270, so keeping 90 shows that the short read stopped before offset 156.
    // The formation lies within the first form and is read as 6.
    older.lDirection = 90;
    ASSERT_TRUE(ReadStoredCmdGroup(stored.data(), kStoredCmdGroupFirstSize, older));
    EXPECT_EQ(older.lFormation, 6);
    EXPECT_EQ(older.lDirection, 90);
    EXPECT_FALSE(older.hPreferredTarget.isSet());
    CCmdGroup whole;
    ASSERT_TRUE(ReadStoredCmdGroup(stored.data(), stored.size(), whole));
    EXPECT_EQ(whole.lDirection, 270);
    EXPECT_EQ(whole.hPreferredTarget.getObject(), unit);
}

namespace {

// Block positions in written data: offset of each block's header, by kind.
std::vector<size_t> BlocksOfKind(const std::vector<uint8_t>& data, int16_t kind)
{
    // Offsets come in written order. The callers index the result without a size check, so the
    // saved world must hold enough blocks of the kind they ask for.
    std::vector<size_t> at;
    for (size_t p = 0; p + 10 <= data.size(); p += 10 + bytes::get<uint32_t>(data.data() + p + 6))
        if (bytes::get<int16_t>(data.data() + p) == kind)
            at.push_back(p);
    return at;
}

} // namespace

// Each case makes one kind of damage to a valid save, and both the check and the load must refuse
// it. There is no Reload here: the live store still holds a and b, so a load that changed the
// store before refusing would be noticed.
TEST_F(SaveGameObjects, DamagedBlocksAreRefusedBeforeTheStoreChanges)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    a->pBuildList = new CBuildList;
    b->pBuildList = new CBuildList;
    // Two points, (1, 2) and (3, 4), with one length each; 2.8 is about the distance between them,
    // the root of 8. The path cases below break the agreement between the counts and these blocks.
    a->aPathPoints = new int16_t[4]{1, 2, 3, 4};
    a->aPathSegLengths = new float[2]{0.0f, 2.8f};
    a->sPathPointsStored = 2;
    a->sPathPoints = 2;
    CObjectList* members = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
    for (_OBJECT* m : {a, b}) {
        members->insert(m);
        m->cmdGroupMembership.pCmdGroupList = members;
    }
    GetOrCreateCmdGroup(a, &a->cmdGroupMembership)->hPreferredTarget.set(b);
    const std::vector<uint8_t> valid = SaveBlocks();
    const size_t group = BlocksOfKind(valid, SAVEBLOCK_CMD_GROUP)[0];
    // Where the preferred target's number lies in the group's stored record.
    const size_t preferred = group + 10 + kStoredCmdGroupFirstSize + 26;
    // The cases take the first object block for a's and the second for b's. That matters, because
    // a alone has a path and the duplicate-number case copies a's number into the other block.
    const size_t objA = BlocksOfKind(valid, SAVEBLOCK_OBJECT)[0];
    const size_t objB = BlocksOfKind(valid, SAVEBLOCK_OBJECT)[1];
    const size_t nodes = BlocksOfKind(valid, SAVEBLOCK_LIST_NODE)[0];
    auto put32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) { bytes::put<uint32_t>(d.data() + at, v); };
    // Keys are read from the valid data, so the damage already done to a copy cannot alter them.
    auto keyOfBlock = [&](size_t block) { return bytes::get<uint32_t>(valid.data() + block + 2); };
    // A record changed through its own stored form.
    auto edit = [](std::vector<uint8_t>& d, size_t block,
                   const std::function<void(_OBJECT&, ObjectBlockKeys&, ObjectRoutineSlots&)>& change) {
        // The record is read, changed and written back at the same length. The block's header and
        // size therefore still fit, and a refusal must come from the changed field. A failed
        // ASSERT_TRUE leaves the lambda, not the test.
        _OBJECT obj;
        ObjectBlockKeys keys;
        ObjectRoutineSlots slots;
        ASSERT_TRUE(ReadStoredObject(d.data() + block + 10, kStoredObjectSize, obj, keys, slots));
        change(obj, keys, slots);
        std::vector<uint8_t> body;
        WriteStoredObject(obj, keys, slots, body);
        std::copy(body.begin(), body.end(), d.begin() + static_cast<std::ptrdiff_t>(block + 10));
    };
    // Keys are given out during the save, so the cases that link to a's build list read its key
    // from the written record.
    ObjectBlockKeys keysA;
    {
        _OBJECT obj;
        ObjectRoutineSlots slots;
        ASSERT_TRUE(ReadStoredObject(valid.data() + objA + 10, kStoredObjectSize, obj, keysA, slots));
    }
    using K = ObjectBlockKeys;
    using R = ObjectRoutineSlots;

    struct Case
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // The two list node cases follow the order of StoredListNode behind the 10-byte header: the
    // next key is at +10, and setting it to the node's own key makes the loop; the object number
    // is at +18.
    const std::vector<Case> cases = {
        {"a block cut short", [](std::vector<uint8_t>& d) { d.erase(d.end() - 3, d.end()); }},
        {"key 0", [&](std::vector<uint8_t>& d) { put32(d, objB + 2, 0); }},
        {"a key twice", [&](std::vector<uint8_t>& d) { put32(d, objB + 2, keyOfBlock(objA)); }},
        {"an object number past the store",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT& o, K&, R&) { o.sObjNr = 9000; }); }},
        {"one object number twice",
         [&](std::vector<uint8_t>& d) { edit(d, objB, [&](_OBJECT& o, K&, R&) { o.sObjNr = a->sObjNr; }); }},
        {"a party past 8",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT& o, K&, R&) { o.sParty = 9; }); }},
        {"a handle past the store",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT& o, K&, R&) { o.hOwner.sObjNr = 8192; }); }},
        {"a routine slot past the table",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT&, K&, R& r) { r.slot[0] = 400; }); }},
        {"a routine slot holding no routine",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT&, K&, R& r) { r.slot[2] = 6; }); }},
        {"a build list linked as a path",
         [&](std::vector<uint8_t>& d) {
             // The key exists but belongs to a block of another kind, so finding the key is not
             // enough to accept a link.
             edit(d, objA, [&](_OBJECT&, K& k, R&) { k.pathPoints = keysA.buildList; });
         }},
        {"one build list owned twice",
         [&](std::vector<uint8_t>& d) {
             // Unlike the lists shared by a group, a build list has one owner, so a second link to
             // it must be refused.
             edit(d, objB, [&](_OBJECT&, K& k, R&) { k.buildList = keysA.buildList; });
         }},
        {"a path block that does not hold the count",
         [&](std::vector<uint8_t>& d) {
             // The stored path has two points, so a count of 3 would read past its block.
             edit(d, objA, [](_OBJECT& o, K&, R&) { o.sPathPointsStored = 3; });
         }},
        {"more points left than stored",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT& o, K&, R&) { o.sPathPoints = 5; }); }},
        {"a path width past 64",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT& o, K&, R&) { o.sPathWidth = 30000; }); }},
        {"a negative time gathered for the routine",
         [&](std::vector<uint8_t>& d) { edit(d, objA, [](_OBJECT& o, K&, R&) { o.lAccumTime = -63520; }); }},
        {"list nodes in a loop", [&](std::vector<uint8_t>& d) { put32(d, nodes + 10, keyOfBlock(nodes)); }},
        {"a node naming no main object", [&](std::vector<uint8_t>& d) { put32(d, nodes + 18, 8192); }},
        {"a group's preferred target past the store",
         [&](std::vector<uint8_t>& d) { bytes::put<int16_t>(d.data() + preferred, 8192); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> data = valid;
        c.damage(data);
        // Guards the case itself: damage that left the bytes as they were would test nothing.
        ASSERT_NE(data, valid);
        std::string reason;
        EXPECT_FALSE(CheckObjectBlocks(data, reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_FALSE(ApplyObjectBlocks(data, reason));
        EXPECT_TRUE(gObjectList->contains(a)) << "the store is as it was";
        EXPECT_EQ(a->pBuildList != nullptr, true);
    }
    std::string reason;
    // The undamaged data must still pass, which shows that the refusals came from the damage and
    // not from the world built above.
    EXPECT_TRUE(CheckObjectBlocks(valid, reason)) << reason;
}

// Units started before a load moved the tanks' and skimmers' timer phases; the loaded game starts
// them from 0, as a level start does, so that a game and its reload tick alike.
TEST_F(SaveGameObjects, ALoadStartsTheTimerPhasesOfTanksAndSkimmersAgain)
{
    // Saved before any unit exists, so the phases moved below can come only from this session.
    const std::vector<uint8_t> data = SaveBlocks();
    ResetTankPhase();
    ResetSkimmerPhase();
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    // One call moves the tank phase to 100 and two calls move the skimmer phase to 200. Both are
    // checked to be off 0 first, since otherwise the checks after the load would pass without a
    // reset.
    evtHuHTank(unit, 299);
    evtAiSkimmer(unit, 299);
    evtAiSkimmer(unit, 299);
    ASSERT_EQ(GetTankPhase(), 100);
    ASSERT_EQ(GetSkimmerPhase(), 200);
    Reload(data);
    EXPECT_EQ(GetTankPhase(), 0);
    EXPECT_EQ(GetSkimmerPhase(), 0);
}
