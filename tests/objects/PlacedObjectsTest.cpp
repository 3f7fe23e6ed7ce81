// Level placements: earth-resource remaps, records that make no object, resource amounts, complex
// alignment, invalid groups, parent links, directions, the host's messages and kept 3D shapes.
#include "objects/PlacedObjects.h"

#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/StrDupMem.h"
#include "map/3DShapeGrid.h"
#include "map/TileGroups.h"
#include "map/Tiles.h"
#include "objects/MessageSplit.h"
#include "objects/data/ObjectGfxDefs.h"
#include "platform/MessageBox.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "support/ObjectWorld.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace km;

namespace {

constexpr int16_t ROW_ORE = 20;     // class 1, 400 by default
constexpr int16_t ROW_TOWER = 21;   // class 4 with a complex model
constexpr int16_t ROW_PLACED_SQUAD = 22;   // class 3, formation type
constexpr int16_t ROW_UNNAMED = 23; // no type name

// CaptureLog is a free function and cannot reach the fixture's members, so the running test lends
// it its log string through this pointer. While it is null, logged text is dropped.
std::string* s_log = nullptr;
void CaptureLog(const char* text)
{
    if (s_log)
        *s_log += text;
}

// Tests fill gOpsTable through Add, run CreatePlacedObjects, and then compare the rewritten
// records, the object list, the captured log, the message boxes and the bytes given to the fake
// net.
class PlacedObjects : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The rows are filled in before ObjectWorld::SetUp runs, so they are there for whatever
        // the base builds from them; keep new rows above that call. Column 98 carries the class
        // named beside the row constants, and column 1 of the ore row the 400 used when a
        // placement gives no amount.
        extraCells[ROW_ORE] = {{1, km::ItemDbValue::Int(400)}, {98, km::ItemDbValue::Int(1)}};
        extraCells[ROW_TOWER] = {{98, km::ItemDbValue::Int(4)}};
        extraCells[ROW_PLACED_SQUAD] = {{1, km::ItemDbValue::Int(60)},
                                 {98, km::ItemDbValue::Int(3)},
                                 {31, Ints({1, 4})},
                                 {26, km::ItemDbValue::Int(20)}};
        extraCells[ROW_UNNAMED] = {{98, km::ItemDbValue::Int(3)}};
        ObjectWorld::SetUp();
        // ROW_UNNAMED is left out on purpose: the typeName hook below then returns null for it,
        // which is what makes its group invalid.
        names = {{objtest::ROW_UNIT, "GROUP_UNIT"},
                 {ROW_ORE, "GROUP_ORE"},
                 {ROW_TOWER, "GROUP_TOWER"},
                 {ROW_PLACED_SQUAD, "GROUP_SQUAD"},
                 {GROUP_NAVIGATION_POINT, "GROUP_NAVIGATION_POINT"},
                 {GROUP_3DSHAPE, "GROUP_3DSHAPE"},
                 {GROUP_MAP, "GROUP_MAP"}};
        // Four rows share one name here and four share another in the next loop, so a name alone
        // does not identify a row in these two ranges.
        for (int16_t row = 9; row <= 12; ++row)
            names[row] = "GROUP_RES_EB";
        for (int16_t row = 697; row <= 700; ++row)
            names[row] = "GROUP_RES_YB";
        // The returned pointer refers to the string inside the map, so it holds only while that
        // entry is neither changed nor erased.
        GetObjectHooks().types.typeName = [this](int16_t row) -> const char* {
            const auto it = names.find(row);
            return it == names.end() ? nullptr : it->second.c_str();
        };
        InstallPlacedObjects();
        g_sLogMode = LOG_MODE_CONSOLE;
        s_log = &log;
        log_setConsoleWriter(CaptureLog);
        // Answering Ok at once lets a test run on without a user, and the stored caption and text
        // let it check what would have been shown.
        platform::SetMessageBoxCallback([this](const platform::BoxRequest& box) {
            boxes.push_back(box.caption + "|" + box.text);
            return platform::BoxAnswer::Ok;
        });
        // Starting from an empty table puts the first Add at record 0, which the tests rely on
        // when they index records directly.
        ClearLevelObjects(&gOpsTable);
    }
    void TearDown() override
    {
        // The table, tile set names and tile group lists are globals that outlive the fixture, so
        // what one test puts there would otherwise reach the next.
        ClearLevelObjects(&gOpsTable);
        for (std::string& name : gTileSetNames)
            name.clear();
        for (CTileGroupList& list : gTileGroupLists)
            list.clear();
        // The box callback holds this fixture's address and s_log points at its member, so both
        // are detached before the fixture is destroyed.
        platform::SetMessageBoxCallback({});
        log_setConsoleWriter(nullptr);
        s_log = nullptr;
        ObjectWorld::TearDown();
    }

    // Takes the next record and raises sCount. A parent of 0 means none, and passing 0 as flags
    // gives a record without OPSF_CREATE. The reference returned lets a test set further fields,
    // such as the direction, before creation.
    _OPSRECORD& Add(int16_t group, int16_t party, int16_t x, int16_t y, int16_t opsid, int16_t parent = 0,
                    const char* name = nullptr, uint32_t flags = OPSF_CREATE)
    {
        _OPSRECORD& r = gOpsTable.records[gOpsTable.sCount++];
        r.sGroup = group;
        r.sParty = party;
        r.sX = x;
        r.sY = y;
        r.sOpsId = opsid;
        r.sParent = parent;
        r.ulFlags = flags;
        StrDupMemReplace(name, r.pName);
        return r;
    }
    // Returns the first match in list order, or null. An object starts with its opsid as goid but
    // takes another when it joins a parent, so a joined child is no longer found under its own
    // opsid.
    static _OBJECT* ByGoid(int32_t goid)
    {
        for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
            if (static_cast<_OBJECT*>(n->pObj)->goid == goid)
                return static_cast<_OBJECT*>(n->pObj);
        return nullptr;
    }
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    static int32_t Count(const std::string& text, const std::string& part)
    {
        int32_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }

    std::map<int16_t, std::string> names;
    std::string log;
    std::vector<std::string> boxes;
};

TEST_F(PlacedObjects, EarthResourcesAreKeptOnlyWithTheirTileSet)
{
    struct Case
    {
        const char* tileSet;
        int16_t expected[4];
    };
    // The remap is not a fixed offset: 9 becomes 699 and 10 becomes 700, but 11 becomes 698 and 12
    // becomes 697. Each row is therefore checked on its own.
    const Case cases[] = {{"GFX\\EarthResource.TSN", {9, 10, 11, 12}},
                          {"GFX\\ground.tsn", {699, 700, 698, 697}},
                          {"", {699, 700, 698, 697}}};
    for (const Case& c : cases) {
        ClearLevelObjects(&gOpsTable);
        gTileSetNames[5] = c.tileSet;
        // With flags 0 these records make no objects, which shows that the remap rewrites the
        // table itself and does not depend on creation.
        for (int16_t i = 0; i < 4; ++i)
            Add(static_cast<int16_t>(9 + i), 0, 100, 100, static_cast<int16_t>(10 + i), 0, nullptr, 0);
        CreatePlacedObjects();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(gOpsTable.records[i].sGroup, c.expected[i]) << c.tileSet << " record " << i;
    }
}

TEST_F(PlacedObjects, RecordsWithoutCreateFlagStayReadableButMakeNoObject)
{
    Add(objtest::ROW_UNIT, 1, 100, 100, 30, 0, nullptr, 0);
    Add(objtest::ROW_UNIT, 1, 200, 100, 31);
    Add(GROUP_NAVIGATION_POINT, 0, 300, 100, 32);
    Add(GROUP_MAP, 0, 400, 100, 33);
    // A negative group is skipped without a warning box, unlike an unnamed group, which is
    // converted and reported in one.
    Add(-1, 0, 0, 0, 34);
    Add(objtest::ROW_UNIT, 12, 500, 100, 35);
    CreatePlacedObjects();
    EXPECT_EQ(gObjectList->lObjectCnt, 1);
    EXPECT_EQ(ByGoid(30), nullptr);
    ASSERT_NE(ByGoid(31), nullptr);
    EXPECT_EQ(ByGoid(31)->sState, 1);
    // The index is the record's position in the table, so opsid 33, added fourth, gives 3. It is
    // found although neither 30 nor 33 has an object.
    EXPECT_EQ(GetOpsIndex(30), 0);
    EXPECT_EQ(GetOpsIndex(33), 3);
    EXPECT_EQ(Count(log, "[W] invalid group GROUP_MAP found: opsid: 33 => won't be created...\n"), 1) << log;
    EXPECT_EQ(Count(log, "[W] invalid party 12 found: opsid: 35"), 1) << log;
    EXPECT_TRUE(boxes.empty());
}

// The parties a level's placements name take part in it, also through placements that make no
// object; the others are not in use until something of theirs is made.
TEST_F(PlacedObjects, ThePartiesOfTheLevelsPlacementsAreInUse)
{
    // Starting with every party in use proves that MarkPartiesInUse also clears the ones without
    // placements.
    for (PartyRecord& p : g_Parties)
        p.bInUse = true;
    Add(objtest::ROW_UNIT, 3, 100, 100, 30);
    Add(objtest::ROW_UNIT, 6, 200, 100, 31, 0, nullptr, 0);
    Add(objtest::ROW_UNIT, 12, 300, 100, 32);
    MarkPartiesInUse();
    std::vector<bool> inUse;
    for (const PartyRecord& p : g_Parties)
        inUse.push_back(p.bInUse);
    // Party 0 is in use without a placement of its own. Party 6 counts although its record lacks
    // the create flag, and party 12 lies beyond the nine entries and leaves no mark.
    EXPECT_EQ(inUse, (std::vector<bool>{true, false, false, true, false, false, true, false, false}));
}

TEST_F(PlacedObjects, ResourceAmountsComeFromTheNameOrTheType)
{
    struct Case
    {
        const char* name;
        int32_t amount;
    };
    // A number after the comma counts even when it is 0, while a bare "0" falls back to the type's
    // 400. Results are held to 0 through 65535, the range of the 16-bit energy fields: -5 gives 0
    // and 99999 gives 65535. The last number is too large even for a signed 64-bit integer and
    // must still end at the upper limit.
    const Case cases[] = {
        {nullptr, 400}, {"ore,250", 250}, {"0", 400},         {"75", 75},
        {"x,0", 0},     {"x,-5", 0},      {"x,99999", 65535}, {"x,99999999999999999999", 65535}};
    for (const Case& c : cases)
        EXPECT_EQ(ResourceAmountOfName(c.name, 400), c.amount) << (c.name ? c.name : "(none)");

    net.beHost();
    Add(ROW_ORE, 3, 100, 100, 40, 0, "ore,250");
    Add(ROW_ORE, 3, 200, 100, 41, 0, "0");
    CreatePlacedObjects();
    _OBJECT* ore = ByGoid(40);
    ASSERT_NE(ore, nullptr);
    EXPECT_EQ(ore->sParty, 0) << "resources belong to party 0";
    EXPECT_EQ(ore->usEnergy, 250);
    EXPECT_EQ(ore->usMaxEnergy, 250);
    EXPECT_EQ(ByGoid(41)->usEnergy, 400);
    const auto sent = objtest::SplitMessages(net.immediate);
    ASSERT_EQ(sent.size(), 6u);
    // Each resource sends three messages in this order: 500 starting with the object number, then
    // 518 and 517, both starting with the amount. They are read from net.immediate, whereas the
    // direction message of a later test arrives in net.bytes.
    const int16_t ids[] = {500, 518, 517, 500, 518, 517};
    const int16_t values[] = {ore->sObjNr, 250, 250, ByGoid(41)->sObjNr, 400, 400};
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].id, ids[i]) << i;
        EXPECT_EQ(sent[i].i16(0), values[i]) << i;
    }
}

TEST_F(PlacedObjects, ComplexOffItsGridIsRealignedAndLoggedOnce)
{
    auto model = std::make_unique<CTileGroup>();
    // The model is tied to the tower by its name, "Complex_" followed by the type name, so it has
    // to match the entry in names.
    model->name = "Complex_GROUP_TOWER";
    gTileGroupLists[3].add(std::move(model), true);
    // Taking this offset from the realigned position gives the grid point: 138 - 10 = 128 and 100
    // - 4 = 96.
    GetObjectHooks().types.getComplexSnapOffset = [](int16_t, int32_t& x, int32_t& y) {
        x = 10, y = 4;
        return true;
    };
    // (138, 100) lies in the diamond centred at (128, 96); with the offset the object stands at
    // (138, 100) exactly when its complex is on the grid.
    Add(ROW_TOWER, 1, 150, 120, 50);
    Add(ROW_TOWER, 1, 138, 100, 51);
    Add(objtest::ROW_UNIT, 1, 150, 121, 52); // class 3: never aligned
    CreatePlacedObjects();
    // The correction is written back to the record as well as used for the object, which is why
    // the second run further down finds nothing to move.
    EXPECT_EQ(gOpsTable.records[0].sX, 138);
    EXPECT_EQ(gOpsTable.records[0].sY, 100);
    EXPECT_EQ(ByGoid(50)->fX, 138.0f);
    EXPECT_EQ(gOpsTable.records[1].sX, 138);
    EXPECT_EQ(gOpsTable.records[2].sX, 150);
    // Comparing the whole log, not just searching it, also proves that the aligned tower and the
    // class 3 unit logged nothing.
    EXPECT_EQ(log,
              "[W] misaligned object found: opsid: 50, group: GROUP_TOWER, pos: 150,120 ... realigned to "
              "138,100 \n");
    // The same table again is on the grid now: nothing moves, nothing is logged.
    log.clear();
    CreatePlacedObjects();
    EXPECT_EQ(log, "");
}

TEST_F(PlacedObjects, UnknownGroupBecomesAnInvalidDummyAfterAWarningBox)
{
    Add(ROW_UNNAMED, 1, 70, 80, 60, 0, "worker");
    CreatePlacedObjects();
    // The converted record stays in the table as a navigation point, a group that makes no object,
    // so the object count below is 0.
    EXPECT_EQ(gOpsTable.records[0].sGroup, GROUP_NAVIGATION_POINT);
    EXPECT_STREQ(gOpsTable.records[0].pName, "invalid_dummy");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0],
              "warning only...|invalid opsid (60) found:\ngroup: 23\nx,y: 70,80\n!!! converting it to "
              "invalid_dummy !!!\n");
    EXPECT_EQ(log, "[W] invalid group found: opsid: 60\n");
    EXPECT_EQ(gObjectList->lObjectCnt, 0);
}

TEST_F(PlacedObjects, ParentLinksJoinTheParentOrTakeItsGoid)
{
    Add(ROW_PLACED_SQUAD, 1, 100, 100, 70);
    Add(ROW_PLACED_SQUAD, 1, 120, 100, 71, 70);
    Add(ROW_PLACED_SQUAD, 1, 140, 100, 72, 70);
    // A parent placed without an object: its first child takes the parent's goid, the next joins it.
    Add(ROW_PLACED_SQUAD, 2, 300, 100, 80, 0, nullptr, 0);
    Add(ROW_PLACED_SQUAD, 2, 320, 100, 81, 80);
    Add(ROW_PLACED_SQUAD, 2, 340, 100, 82, 80);
    Add(ROW_PLACED_SQUAD, 2, 360, 100, 83, 99); // no such parent: dropped
    Add(ROW_PLACED_SQUAD, 2, 380, 100, 84, 84); // its own parent: dropped
    CreatePlacedObjects();
    EXPECT_TRUE(gOpsTable.records[0].ulFlags & OPSF_HASCHILDREN);
    // The mark goes on the parent's record even though parent 80 has no object of its own.
    EXPECT_TRUE(gOpsTable.records[3].ulFlags & OPSF_HASCHILDREN);
    EXPECT_FALSE(gOpsTable.records[1].ulFlags & OPSF_HASCHILDREN);
    EXPECT_EQ(gOpsTable.records[6].sParent, 0);
    EXPECT_EQ(gOpsTable.records[7].sParent, 0);

    _OBJECT* parent = ByGoid(70);
    ASSERT_NE(parent, nullptr);
    CObjectList* family = parent->cmdGroupMembership.pCmdGroupList;
    ASSERT_NE(family, nullptr);
    // The list includes the parent itself: 70 plus its children 71 and 72 makes three.
    EXPECT_EQ(family->lObjectCnt, 3);
    // Every member took the goid of the group it joined: the family carries the parent's opsid.
    std::map<int32_t, std::vector<const _OBJECT*>> byGoid;
    // Objects are gathered by goid because joined children can no longer be looked up by opsid. A
    // pending parent of 0 on each shows that no link is left unresolved after creation.
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        EXPECT_EQ(o->lPendingParent, 0);
        byGoid[o->goid].push_back(o);
    }
    ASSERT_EQ(byGoid[70].size(), 3u);
    for (const _OBJECT* o : byGoid[70])
        EXPECT_EQ(o->cmdGroupMembership.pCmdGroupList, family);
    ASSERT_EQ(byGoid[80].size(), 2u) << "the first child took the parent's goid, the second joined it";
    // This check comes first because two objects without any group would both hold null and pass
    // the comparison that follows.
    EXPECT_NE(byGoid[80][0]->cmdGroupMembership.pCmdGroupList, nullptr);
    EXPECT_EQ(byGoid[80][0]->cmdGroupMembership.pCmdGroupList,
              byGoid[80][1]->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(byGoid.count(81) + byGoid.count(82), 0u);
    // A dropped link leaves the object itself in place: 83 is still created, keeps its own goid
    // and belongs to no group.
    ASSERT_EQ(byGoid[83].size(), 1u);
    EXPECT_EQ(byGoid[83][0]->cmdGroupMembership.pCmdGroupList, nullptr);
    EXPECT_EQ(byGoid[84].size(), 1u);
}

TEST_F(PlacedObjects, GivenDirectionTurnsTheObjectAndTheHostRecordsIt)
{
    net.beHost();
    _OPSRECORD& r = Add(objtest::ROW_UNIT, 1, 100, 100, 90);
    // The top bit marks the direction as given and the lower bits hold its value. Record 91 leaves
    // the field alone and so keeps the direction it was created with.
    r.usDirection = 0x8000 | 135;
    r.typeArea[0] = 'H';
    r.typeArea[1] = 'U';
    Add(objtest::ROW_UNIT, 1, 200, 100, 91);
    CreatePlacedObjects();
    _OBJECT* turned = ByGoid(90);
    EXPECT_EQ(turned->sDDir, 135);
    EXPECT_EQ(turned->sDDWanted, 135);
    EXPECT_EQ(turned->sADir, 135);
    EXPECT_EQ(turned->sADWanted, 135);
    EXPECT_STREQ(turned->szCType, "HU");
    EXPECT_EQ(ByGoid(91)->sDDir, 28) << "no direction given: the creation's";
    const auto sent = objtest::SplitMessages(net.bytes);
    int32_t directions = 0;
    // Other messages may share the buffer, so only id 108 is counted; a total of one shows that
    // the unit without a given direction sends none.
    for (const auto& m : sent)
        if (m.id == 108) {
            ++directions;
            EXPECT_EQ(m.i16(0), turned->sObjNr);
            // The cast is needed because 0x8000 | 135 is 32903, which reads as -32633 in a signed
            // 16-bit field and would not equal the positive constant.
            EXPECT_EQ(static_cast<uint16_t>(m.i16(2)), 0x8000 | 135);
        }
    EXPECT_EQ(directions, 1);
    // A single-player start records nothing.
    net = objtest::FakeNet{};
    CreatePlacedObjects();
    EXPECT_TRUE(net.bytes.empty());
    EXPECT_TRUE(net.immediate.empty());
}

TEST_F(PlacedObjects, LevelShapesSurviveTheCreation)
{
    auto* shape = new C3DShapeGrid();
    shape->sX = 256;
    shape->sY = 128;
    // The holder is put in the object list directly, not through the table, so after creation it
    // can only be there because its shape was carried over.
    _OBJECT* holder = NewMain(0, GROUP_3DSHAPE, 256, 128);
    ASSERT_NE(holder, nullptr);
    holder->pShape = shape;
    Add(objtest::ROW_UNIT, 1, 100, 100, 95);
    CreatePlacedObjects();
    int32_t shapes = 0;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const _OBJECT* o = static_cast<_OBJECT*>(n->pObj);
        // The new holder is recognised by its group, since the object made before creation may not
        // be the one in the list now.
        if (o->sGroup != GROUP_3DSHAPE)
            continue;
        ++shapes;
        ASSERT_NE(o->pShape, nullptr);
        EXPECT_NE(o->pShape, shape) << "a copy of the kept shape";
        EXPECT_EQ(o->pShape->sX, 256);
        EXPECT_EQ(o->pShape->sY, 128);
    }
    // Exactly one means the shape was neither lost nor doubled, and the last check shows that the
    // table's own placement was still created beside it.
    EXPECT_EQ(shapes, 1);
    EXPECT_NE(ByGoid(95), nullptr);
}

} // namespace
