// What AI scripts keep between their decisions: object lists filled from the map, a party or a
// placement and shared through a lock, the needs they hand to factories and the fronts they track,
// with their saved forms.
#include "control/SectorGrid.h"
#include "objects/store/ObjectSet.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/ScriptVarAiRecords.h"
#include "gamescript/ScriptVarObjectSector.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/ScriptVarOlss.h"
#include "gamescript/ScriptVarSaveable.h"
#include "services/Log.h"
#include "kmgen_lib/csb.h"
#include "map/MapLayers.h"
#include "zaririvo_lib/ScriptServices.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using km::_OBJECT;

// Gives each test a 2048 by 2048 map with sector grids and parties 0 to 3 in use, on top of the
// object world. Tests place objects with placed, then run script text and compare its printed
// output, or save and load script values directly through Saved and Load. The map size, the grids
// and the id map are globals, so TearDown has to undo what SetUp changed.
class AiBookkeepingTest : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // The old map size is read before the next line overwrites it, because TearDown puts it
        // back for the tests that run later in the same process.
        m_mapWidth = km::gMapLayers.width;
        m_mapHeight = km::gMapLayers.height;
        km::gMapLayers.width = km::gMapLayers.height = 2048;
        // The grid size matches the map size set just above. Cells are 256 wide, so 2048 gives
        // 2048 / 256 = 8 whole cells, and the sector test expects 9 columns and 9 rows, numbered 0
        // to 8.
        km::CreateGlobalSectorGrids(2048, 2048);
        km::InstallSectorGrids();
        for (int16_t p = 0; p < 4; ++p)
            g_Parties[p].bInUse = true;
    }
    void TearDown() override
    {
        km::gMapLayers.width = m_mapWidth;
        km::gMapLayers.height = m_mapHeight;
        km::DestroyGlobalSectorGrids();
        // The id map holds plain pointers to objects of this world. Entries left in it would let a
        // later test's create(id) reach an object of an earlier one.
        km::gObjectUidMap.clear();
        ObjectWorld::TearDown();
    }

    // Makes one object and registers it under goid, which is how a script's l.create(31) can find
    // it. Objects made with NewMain alone are not registered, so tests use that for further
    // members of a placement whose first object already holds the id.
    _OBJECT* placed(int16_t party, float x, float y, int32_t goid)
    {
        _OBJECT* obj = NewMain(party, objtest::ROW_UNIT, x, y);
        obj->goid = goid;
        km::gObjectUidMap.set(goid, obj);
        return obj;
    }

    // What the script printed, blanks left out (numbers print with one behind them).
    std::string run(const std::string& source)
    {
        // Compile and run errors are appended to the same text as the prints, so one comparison
        // covers both: a script expected to print "0" fails visibly when it does not compile.
        std::string output;
        SetScriptOutputSink([&](const char* text) { output += text; });
        // The context is shared by the runs of one test, so the previous source is dropped before
        // the next one is added.
        context.clearScript();
        context.addCodepart("ai.script", source.c_str());
        if (!context.compile())
            output += std::string("[compile] ") + context.get();
        else if (context.execute(nullptr) != 0)
            output += std::string("[run] ") + context.get();
        // The sink refers to the local variable output, so it is replaced before this function
        // returns and that variable ends.
        SetScriptOutputSink({});
        // Blanks go everywhere, also inside error texts, so expected strings must be written
        // without them. Numbers printed side by side run together: 9, 10 and 11 become "91011".
        std::erase(output, ' ');
        return output;
    }

    CGameScriptContext context;
    // The global map size found by SetUp, kept for TearDown.
    int32_t m_mapWidth = 0, m_mapHeight = 0;
};

// Returns the bytes a value writes, cut at the write position and not at the buffer's capacity. A
// failed save marks the test as failed but does not stop it, so the caller still gets what was
// written up to then.
template <class Value> std::vector<uint8_t> Saved(const Value& value)
{
    km::_datastream out(64);
    EXPECT_TRUE(value.save(out));
    return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.getPos());
}

// Hands back the result of load instead of checking it, so that tests can feed damaged records,
// expect false and then look at what is left in value.
template <class Value> bool Load(Value& value, const std::vector<uint8_t>& bytes)
{
    km::_datastream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    return value.load(in);
}

// Prints the size, then the party and x (the drawn position: 5 right of the map position) of every
// object of the list "l".
const char* kListing =
    "print(l.size(), \":\");\nint i;\nobject o;\n"
    "for (i = 0, i < l.size(), i++)\n{\n o = l.getObject(i);\n print(o.sParty, \"@\", o.x, \";\");\n}\n";

// Places eight objects and checks which of them each form of create picks. The forms take one, two
// or four parameters: a selection alone, a placement with the flag for inactive members, or a
// selection with a circle given as x, y and radius.
TEST_F(AiBookkeepingTest, CreateSelectsTheMapAPartyAPlacementOrACircle)
{
    placed(1, 300.0f, 300.0f, 11);
    placed(1, 1000.0f, 1000.0f, 12);
    placed(2, 1500.0f, 400.0f, 21);
    _OBJECT* child = placed(2, 1520.0f, 400.0f, 22);
    // The flag is added after registration, so the id map still knows the object under the plain
    // 22 while the object itself carries the marked id.
    child->goid |= km::GOID_INSIDE_PARENT;
    // A placed squad of three: one inactive, one dead.
    _OBJECT* a = placed(3, 600.0f, 1600.0f, 31);
    _OBJECT* b = NewMain(3, objtest::ROW_UNIT, 640.0f, 1600.0f);
    _OBJECT* c = NewMain(3, objtest::ROW_UNIT, 900.0f, 1600.0f);
    _OBJECT* d = NewMain(3, objtest::ROW_UNIT, 700.0f, 1600.0f);
    // All four members carry the id 31, but the id map knows the first one alone. Group below
    // joins the others to it.
    b->goid = c->goid = d->goid = 31;
    Group({a, b, c, d});
    c->lAttrs3 |= km::ATTR3_INACTIVE;
    d->bDead = 1;

    // For the circle about 631, 1600 with radius 28 the rounding decides: 631 becomes 624, from
    // where the members at 600 and 640 are 24 and 16 away and both lie inside. Measured from 631
    // itself, the one at 600 would be 31 away and drop out.
    struct Case
    {
        const char* what;
        const char* create;
        const char* expected;
    } cases[] = {
        {"every object but the child inside its parent", "l.create(0x80000001);", "6:"},
        {"party 1", "l.create(0x80000002);", "2:1@305;1@1005;"},
        {"party 2 around a point", "l.create(0x80000003, 1500, 400, 10);", "1:2@1505;"},
        {"everything around a point", "l.create(0x80000001, 320, 320, 100);", "1:1@305;"},
        {"a placement's active living members", "l.create(31);", "2:3@605;3@645;"},
        {"with the inactive ones", "l.create(31, 1);", "3:3@605;3@645;3@905;"},
        {"inside a circle about the centre rounded to 16", "l.create(31, 631, 1600, 28);", "2:3@605;3@645;"},
        {"a placement that is gone", "l.create(99);", "0:"},
    };
    for (const Case& t : cases) {
        const std::string out = run(std::string("olss l;\n") + t.create + "\n" + kListing);
        // For the whole map only the count is compared, so the case does not depend on the order
        // in which the objects are listed. The other cases compare the complete listing, order
        // included.
        if (std::string(t.expected) == "6:")
            EXPECT_EQ(out.substr(0, 2), t.expected) << t.what << ": " << out;
        else
            EXPECT_EQ(out, t.expected) << t.what;
    }
    // Three parameters lie between the two-parameter and the four-parameter form. The mistake has
    // to show when the script is compiled, not as an empty list at run time.
    EXPECT_NE(run("olss l;\nl.create(0x80000001, 1, 2);\n").find("[compile]"), std::string::npos)
        << "three parameters match no form";
}

// Follows the sizes through one script: a and b start with one object each, a.add(b) answers the
// new size 2 and leaves b at 1. Adding a to itself doubles it to 4, so duplicates are kept and the
// growing list is not read without end. Clearing a leaves the copy c at 2, and the indexes -1 and
// 2 outside c give no object.
TEST_F(AiBookkeepingTest, ListsCopyAddAndLoseDeadObjects)
{
    placed(1, 300.0f, 300.0f, 11);
    _OBJECT* gone = placed(2, 1500.0f, 400.0f, 21);
    EXPECT_EQ(
        run("olss a;\nolss b;\na.create(0x80000002);\nb.create(0x80000003);\n"
            "print(a.add(b), \",\", a.size(), \",\", b.size(), \",\");\n"
            "olss c;\nc = a;\nprint(c.size(), \",\", a.add(a), \",\");\n"
            "a.clear();\nprint(a.size(), \",\", c.size(), \",\", c.getObject(-1), \",\", c.getObject(2));\n"),
        "2,2,1,2,4,0,2,0,0");
    EXPECT_EQ(run("olss l;\nl.create(0x80000003);\n" + std::string(kListing)), "1:2@1505;");
    // The object stays registered under 21, so the lookup still finds a record. The list has to
    // leave it out because it is dead.
    gone->bDead = 1;
    EXPECT_EQ(run("olss l;\nl.create(21);\nprint(l.size());\n"), "0") << "the placement's object is dead";
}

// Four entries go in with the goids 40, 20, 30 and 40. The one with 20 no longer names its object
// and is dropped, the two with 40 become one, and the rest comes out sorted as 30, 40.
TEST_F(AiBookkeepingTest, DisambOpsidsKeepsOneObjectPerPlacement)
{
    _OBJECT* first = placed(1, 300.0f, 300.0f, 40);
    // Made without placed, so that the id map keeps pointing to the first object of placement 40.
    _OBJECT* second = NewMain(1, objtest::ROW_UNIT, 320.0f, 300.0f);
    second->goid = 40;
    _OBJECT* other = placed(1, 400.0f, 300.0f, 30);
    _OBJECT* vanished = placed(1, 500.0f, 300.0f, 20);
    CScriptVarOLSS l;
    for (const _OBJECT* obj : {first, vanished, other, second})
        ASSERT_TRUE(l.addObject(obj));
    // A handle remembers the uid its object had when it was added. Changing the uid here makes the
    // stored one stale, just as if the record had been given to a new object.
    vanished->uid += 1000; // its record now carries another object
    l.disambOpsids();
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l.liveObject(0), other) << "goid order";
    // Only the goid is compared, because the test does not fix which of the two objects of
    // placement 40 survives.
    EXPECT_EQ(l.liveObject(1)->goid, 40);
}

// Walks the queue with the threads 7 and 9. Thread 7 finds it empty and becomes the head, and 9 is
// refused and waits behind it. When 7 unlocks, 9 moves to the head and its next tryLock succeeds.
TEST(OlssLockQueue, TheHeadHoldsTheLockAndOthersQueueOnce)
{
    OlssLockQueue q;
    EXPECT_TRUE(q.tryLock(7)) << "an empty queue";
    EXPECT_TRUE(q.tryLock(7)) << "the head asks again";
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(q.tryLock(9));
    EXPECT_EQ(q.threads(), (std::vector<int32_t>{7, 9})) << "queued once however often it asks";
    // A waiting thread cannot release the lock of the head, and the failed attempt does not cost
    // it its place in the queue either.
    EXPECT_FALSE(q.unlock(9)) << "not at the head";
    EXPECT_EQ(q.threads().size(), 2u);
    EXPECT_TRUE(q.unlock(7));
    EXPECT_TRUE(q.tryLock(9));
    EXPECT_TRUE(q.unlock(9));
    EXPECT_FALSE(q.unlock(9)) << "an empty queue";
}

// Fills the list with empty handles, which take up a slot like any other, so no objects are needed
// to reach the limit. The refused add must leave the size unchanged.
TEST(Olss, AddAndCreateStopAtTheLastSlot)
{
    CScriptVarOLSS l;
    km::CObjHandle h;
    for (int32_t i = 0; i < CScriptVarOLSS::kSlots; ++i)
        ASSERT_TRUE(l.add(h));
    EXPECT_FALSE(l.add(h));
    EXPECT_EQ(l.size(), CScriptVarOLSS::kSlots);
}

TEST_F(AiBookkeepingTest, OlssSavesEverySlotAndItsCount)
{
    _OBJECT* obj = placed(1, 300.0f, 300.0f, 11);
    CScriptVarOLSS l;
    l.addObject(obj);
    // An entry without an object still counts, so the saved count is 2 although one object is in
    // the list.
    l.add(km::CObjHandle{});
    const std::vector<uint8_t> bytes = Saved(l);
    ASSERT_EQ(bytes.size(), CScriptVarOLSS::kSavedSize);
    const uint32_t uid = obj->uid;
    // The first three slots of eight bytes each: object number in two bytes, two zero bytes, then
    // the uid in four, low byte first. Slot 1 is the empty handle and slot 2 lies beyond the
    // count, and both are written alike, as number -1 (FF FF) with uid 0.
    const std::vector<uint8_t> head = {static_cast<uint8_t>(obj->sObjNr),
                                       static_cast<uint8_t>(obj->sObjNr >> 8),
                                       0,
                                       0,
                                       static_cast<uint8_t>(uid),
                                       static_cast<uint8_t>(uid >> 8),
                                       static_cast<uint8_t>(uid >> 16),
                                       static_cast<uint8_t>(uid >> 24),
                                       0xFF,
                                       0xFF,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0xFF,
                                       0xFF,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 24), head)
        << "slots beyond the count as no object";
    // The count follows after all slots, as the last four bytes of the record. The damage cases
    // below rely on this place when they overwrite it.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), (std::vector<uint8_t>{2, 0, 0, 0}));

    CScriptVarOLSS loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.liveObject(0), obj);
    EXPECT_EQ(Saved(loaded), bytes);

    // A case either cuts bytes off the end or replaces the count. When cut is not 0 the count is
    // ignored, so its value in the "short" case has no effect. 0xFFFFFFFF is -1 when read as a
    // signed number.
    struct Damage
    {
        const char* what;
        size_t cut;
        uint32_t count;
    } damaged[] = {{"short", 10, 2}, {"count above the slots", 0, 8193}, {"negative count", 0, 0xFFFFFFFFu}};
    for (const Damage& d : damaged) {
        std::vector<uint8_t> bad(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(d.cut));
        if (d.cut == 0)
            for (int k = 0; k < 4; ++k)
                bad[bad.size() - 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(d.count >> (8 * k));
        EXPECT_FALSE(Load(loaded, bad)) << d.what;
        // The list still holds the two entries of the good load above. A refused record must not
        // leave it half overwritten or empty.
        EXPECT_EQ(loaded.size(), 2) << d.what << ": the list stays";
    }
    std::vector<uint8_t> outside = bytes;
    // Low byte first, 00 7F reads as 0x7F00. Unlike a wrong count, a number outside the pool does
    // not refuse the record: the entry becomes an empty one and keeps its slot, so the later
    // entries keep their indexes.
    outside[0] = 0x00;
    outside[1] = 0x7F; // number 32512: no main record
    ASSERT_TRUE(Load(loaded, outside));
    EXPECT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded.entry(0).sObjNr, -1);
}

// Gives each member a different number, so that two swapped members would change the output. The
// copy m prints 1 to 7 as "1234567", then the factory's party 2, then 9, 10 and 11.
TEST_F(AiBookkeepingTest, NeedMembersListsAndCopies)
{
    // The script reaches the factory through its id 21, so the pointer itself is not used here.
    _OBJECT* factory = placed(2, 1500.0f, 400.0f, 21);
    (void)factory;
    // The array back starts with size 9, and getUnits has to shrink it to the three stored units.
    // It then prints "3:" followed by the first and last unit, 13 and 15, as "1315".
    EXPECT_EQ(
        run("need n;\nolss l;\nl.create(21);\n"
            "n.lType = 1;\nn.lThreadId = 2;\nn.lPriority = 3;\nn.lStatus = 4;\nn.lPos1_x = 5;\n"
            "n.lPos1_y = 6;\nn.lRadius = 7;\nn.oFactory = l.getObject(0);\nn.lParty = 9;\nn.lNeedId = 10;\n"
            "n.lOrderedUnits = 11;\n"
            "need m;\nm = n;\nobject f;\nf = m.oFactory;\n"
            "print(m.lType, m.lThreadId, m.lPriority, m.lStatus, m.lPos1_x, m.lPos1_y, m.lRadius, \",\", "
            "f.sParty,"
            " \",\", m.lParty, m.lNeedId, m.lOrderedUnits, \",\");\n"
            "array.int u;\nu.size = 3;\nu[0] = 13;\nu[1] = 14;\nu[2] = 15;\nn.setUnits(u);\narray.int back;\n"
            "back.size = 9;\nn.getUnits(back);\nprint(back.size, \":\", back[0], back[2]);\n"),
        "1234567,2,91011,3:1315");
}

// Saves a need whose handles name two objects, then lets one record change hands. The handle to
// the object that kept its uid still resolves, and the other one gives null instead of the new
// owner of the record.
TEST_F(AiBookkeepingTest, NeedSavedWithReturnedObjectsFollowsTheirRecords)
{
    _OBJECT* kept = placed(2, 1500.0f, 400.0f, 21);
    _OBJECT* reused = placed(2, 1600.0f, 400.0f, 22);
    CScriptVarNeed need;
    need.numbers[0] = 5;
    need.oFactory.set(kept);
    need.retObjects.resize(2);
    need.retObjects[0].set(kept);
    need.retObjects[1].set(reused);
    need.units = {13, 13};
    const std::vector<uint8_t> bytes = Saved(need);
    // Ten numbers of four bytes, the factory handle, the count and two handles of returned
    // objects, then the count and two units, 80 bytes in all. The factory handle therefore starts
    // at byte 40, the first count at 48 and the second at 48 + 4 + 16 = 68, which are the places
    // patched below.
    ASSERT_EQ(bytes.size(), 40u + 8u + 4u + 16u + 4u + 8u);

    CScriptVarNeed loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(Saved(loaded), bytes);
    reused->uid += 1000; // deleted and its record taken by another object
    ASSERT_EQ(loaded.retObjects.size(), 2u);
    EXPECT_EQ(loaded.retObjects[0].getObject(), kept);
    EXPECT_EQ(loaded.retObjects[1].getObject(), nullptr);

    // Counts beyond the bytes left, a cut record and a handle outside the pool leave the need.
    auto patched = [&](size_t at, uint32_t value) {
        // Works on a copy, so each damaged record differs from the good one in a single four-byte
        // field, written low byte first.
        std::vector<uint8_t> bad = bytes;
        for (int k = 0; k < 4; ++k)
            bad[at + static_cast<size_t>(k)] = static_cast<uint8_t>(value >> (8 * k));
        return bad;
    };
    // With a count of 3 at byte 48 the handles would still fit, as they need 24 of the 28 bytes
    // left. But the next count is then read at byte 76, where the second unit stands, and 13 units
    // do not fit into the nothing that follows. The count 3 at byte 68 asks for 12 bytes where 8
    // are left.
    const std::vector<std::vector<uint8_t>> damaged = {patched(48, 3),
                                                       patched(48, 0x7FFFFFFF),
                                                       patched(68, 3),
                                                       patched(68, 0x80000000u),
                                                       std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
                                                       patched(40, 0x00007F00u)};
    for (size_t i = 0; i < damaged.size(); ++i) {
        CScriptVarNeed target;
        // The record holds 5 in this field. The marker 77 therefore shows whether a load that
        // fails later had already written the first numbers into the need.
        target.numbers[0] = 77;
        EXPECT_FALSE(Load(target, damaged[i])) << i;
        EXPECT_EQ(target.numbers[0], 77) << i;
        EXPECT_TRUE(target.retObjects.empty()) << i;
    }
}

// The front direction keeps its fraction while x is an integer, so 2.9 is stored as 2. Read into
// an int, the direction 3.000 gives 3. Radius 300 and the counts 4 and 5 print together as
// "30045".
TEST_F(AiBookkeepingTest, CombatZoneMembersConvertAndSave)
{
    EXPECT_EQ(run("combatzone z;\nz.vfrontDx = 3;\nz.vfrontDy = -1.5;\nz.x = 2.9;\nz.radius = 300;\n"
                  "z.enemyCount = 4;\nz.myCount = 5;\nint i;\ni = z.vfrontDx;\ncombatzone w;\nw = z;\n"
                  "print(w.vfrontDx, \",\", i, \",\", w.vfrontDy, \",\", w.x, \",\", w.radius, w.enemyCount, "
                  "w.myCount);\n"),
              "3.000,3,-1.500,2,30045");
    CScriptVarCombatZone z;
    z.vfrontDx = 1.0f;
    z.numbers[4] = 9;
    const std::vector<uint8_t> bytes = Saved(z);
    // Two floats and five integers of four bytes each, so numbers[4], set above, is the last field
    // of the record.
    ASSERT_EQ(bytes.size(), 28u);
    CScriptVarCombatZone loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(Saved(loaded), bytes);
    EXPECT_FALSE(Load(loaded, std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)));
}

// Two objects of party 1 share a cell, and one of party 2 stands between them. The cell is asked
// for by column, row and party, and it must not count the object of the other party.
TEST_F(AiBookkeepingTest, SectorsReferToPartyGridCellsByNumber)
{
    _OBJECT* a = placed(1, 300.0f, 300.0f, 11);
    _OBJECT* b = placed(1, 320.0f, 330.0f, 12);
    placed(2, 310.0f, 300.0f, 21);
    const int32_t cx = a->sSectorX[km::SECTORS_PARTY] / 256, cy = a->sSectorY[km::SECTORS_PARTY] / 256;
    // The script below expects both objects in one cell, so the test stops here if they fall into
    // different ones.
    ASSERT_EQ(cx, b->sSectorX[km::SECTORS_PARTY] / 256);
    ASSERT_EQ(cy, b->sSectorY[km::SECTORS_PARTY] / 256);
    const std::string at = std::to_string(cx) + ", " + std::to_string(cy);
    // The object dies after it entered the grid and is not taken out. The cell therefore still
    // counts 2 and the list gets two entries, but the second one gives no object.
    b->bDead = 1;
    EXPECT_EQ(
        run("print(ObjectSectors::getSectorWidth(), \",\", ObjectSectors::getSectorHeight(), \",\", "
            "ObjectSectors::getSectorRows(), \",\", ObjectSectors::getSectorCols(), \";\");\n"
            "objectsector s;\ns = ObjectSectors::getSector(" +
            at +
            ", 1);\nolss l;\n"
            "print(s.x, \",\", s.y, \",\", s.getObjects(), \",\", s.getOlss(l), \",\", l.size(), \";\");\n"
            "object o;\no = l.getObject(0);\nprint(o.sParty, \",\", l.getObject(1), \";\");\n"),
        "256,256,9,9;" + std::to_string(cx) + "," + std::to_string(cy) + ",2,1,2;1,0;")
        << "the dead object's entry names no object";
    // Valid columns run from 0 to 8, so 9 and -1 lie just outside on either side. The parties 9
    // and -1 are refused in the same way, and the script gets 0 instead of a sector.
    for (const char* call : {"ObjectSectors::getSector(1, 1, 9)", "ObjectSectors::getSector(1, 1, -1)",
                             "ObjectSectors::getSector(9, 0, 1)", "ObjectSectors::getSector(-1, 0, 1)"})
        EXPECT_EQ(run(std::string("print(") + call + ");\n"), "0") << call;
    // A sector that was never assigned names no cell. Its queries answer 0, and the list stays
    // empty.
    EXPECT_EQ(run("objectsector s;\nolss l;\nprint(s.getObjects(), s.getOlss(l), l.size(), s.x);\n"), "0000");
    EXPECT_EQ(run("objectsector s;\ns = ObjectSectors::getSector(" + at +
                  ", 1);\ns = 12345;\nprint(s.getObjects());\n"),
              "2")
        << "a number naming no cell is refused";

    CScriptVarObjectSector sector;
    ASSERT_TRUE(sector.setValue(PackObjectSector(3, 2, 5)));
    const std::vector<uint8_t> bytes = Saved(sector);
    // Column and row take four bytes each and the party two, so party 3, column 2, row 5 is
    // written in the order 2, 5, 3.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{2, 0, 0, 0, 5, 0, 0, 0, 3, 0}));
    CScriptVarObjectSector loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(static_cast<km::CDeletable*>(loaded.cell()),
              km::GetSectorGrid(km::SECTORS_PARTY, 3).getCell(2, 5));
    EXPECT_EQ(loaded.getValue(), sector.getValue());
    // The record is complete, so the load succeeds, but the place does not exist in this grid and
    // the sector ends up naming none. Saved again, it writes -1 in all three fields.
    EXPECT_TRUE(Load(loaded, {9, 0, 0, 0, 5, 0, 0, 0, 3, 0})) << "column 9 lies outside";
    EXPECT_EQ(loaded.getValue(), 0);
    EXPECT_EQ(Saved(loaded),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Loads the good record again first. The sector names none after the step above, so a short
    // record that cleared it would otherwise go unnoticed.
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_FALSE(Load(loaded, {2, 0, 0, 0, 5, 0, 0, 0, 3}));
    EXPECT_EQ(loaded.getValue(), sector.getValue()) << "a short record leaves the value";
}

// "array.int a" with the numbers, then the call, then the array's elements.
std::string FilterScript(const std::vector<int>& values, const std::string& call)
{
    // The size is set before the elements are assigned. For an empty list the script keeps an
    // array of size 0, and the loop that prints it does nothing.
    std::string text = "array.int a;\na.size = " + std::to_string(values.size()) + ";\n";
    for (size_t i = 0; i < values.size(); ++i)
        text += "a[" + std::to_string(i) + "] = " + std::to_string(values[i]) + ";\n";
    return text + call + "\nint i;\nfor (i = 0, i < a.size, i++)\n{\n print(a[i], \";\");\n}\n";
}

// The parameters are the method, the record size and the positions of id, x and y within a record,
// and method 3 adds a circle. Objects 11 and 21 stand 10 and 20 away from their noted places and
// count as still there, while 12 has gone far away.
TEST_F(AiBookkeepingTest, FilterRecordsForgetsObjectsByWhereTheyStand)
{
    placed(1, 300.0f, 300.0f, 11);
    placed(1, 1000.0f, 1000.0f, 12); // remembered at 300, 400: it has moved
    placed(2, 500.0f, 500.0f, 21);
    // Records of four: id, x, y, a note.
    const std::vector<int> records = {11, 310, 300, 1, 12, 300, 400, 2, 21, 500, 520, 3};
    // In the method 3 case the circle about 300, 350 has radius 60. Record 11 lies about 51 from
    // the centre, but its object is still there, so it goes. Record 12 lies 50 away and its object
    // left, so it stays. Record 21 is outside. With radius 0 a record exactly on the centre still
    // counts as inside, and one at 301 does not.
    struct Case
    {
        const char* what;
        std::vector<int> values;
        const char* call;
        const char* expected;
    } cases[] = {
        {"method 1 keeps those still at their place", records, "a.filterRecords(1, 4, 0, 1, 2);",
         "11;310;300;1;21;500;520;3;"},
        {"method 2 keeps those that moved", records, "a.filterRecords(2, 4, 0, 1, 2);", "12;300;400;2;"},
        {"method 3 keeps the circle's records whose object left", records,
         "a.filterRecords(3, 4, 0, 1, 2, 300, 350, 60);", "12;300;400;2;"},
        {"method 3 with radius 0",
         {12, 300, 400, 12, 301, 400},
         "a.filterRecords(3, 3, 0, 1, 2, 300, 400, 0);",
         "12;300;400;"},
        {"adjacent removals are both examined",
         {12, 0, 0, 12, 5, 5, 11, 300, 300},
         "a.filterRecords(1, 3, 0, 1, 2);",
         "11;300;300;"},
        {"the trailing part of a record stays",
         {12, 0, 0, 11, 300, 300, 12},
         "a.filterRecords(1, 3, 0, 1, 2);",
         "11;300;300;12;"},
        {"method 3 far from the centre",
         {12, 2147483647, -2147483647},
         "a.filterRecords(3, 3, 0, 1, 2, -10, 10, 5);",
         ""},
        {"an empty array", {}, "a.filterRecords(1, 3, 0, 1, 2);", ""},
        {"method 4", {12, 0, 0}, "a.filterRecords(4, 3, 0, 1, 2);", "12;0;0;"},
        {"no record size", {12, 0, 0}, "a.filterRecords(1, 0, 0, 1, 2);", "12;0;0;"},
        {"a field outside the record", {12, 0, 0}, "a.filterRecords(1, 3, 0, 1, 3);", "12;0;0;"},
    };
    // The far case puts x at the largest 32-bit number with the centre at -10, so the plain
    // difference does not fit into 32 bits. The record must still count as outside. An unknown
    // method, a record size of 0 or a field position equal to the record size leaves the array as
    // it was.
    for (const Case& c : cases)
        EXPECT_EQ(run(FilterScript(c.values, c.call)), c.expected) << c.what;
    EXPECT_NE(run("array.int a;\na.filterRecords(1, 3, 0, 1);\n").find("[compile]"), std::string::npos);
}

// The four arguments of set are different in the add and sub case, so a mix-up between colours
// would show. Both multiply and mul scale all four parts by the factor.
TEST_F(AiBookkeepingTest, PriceArithmetic)
{
    struct Case
    {
        const char* what;
        const char* steps;
        const char* expected;
    } cases[] = {
        {"set maps blue, green, yellow, red", "a.set(100, 0, 0, 0);", "100.000,0.000,0.000,0.000"},
        {"add then sub restores", "a.set(1, 2, 3, 4);\nb.set(5, 6, 7, 8);\na.add(b);\na.sub(b);",
         "1.000,2.000,3.000,4.000"},
        {"half", "a.set(3, 0, 0, 0);\na.multiply(0.5);", "1.500,0.000,0.000,0.000"},
        {"within 0.001 of an integer snaps", "a.set(3, 3, 0, 0);\na.mul(0.3334);", "1.000,1.000,0.000,0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(std::string("price a;\nprice b;\n") + c.steps +
                      "\nprint(a.fBlue, \",\", a.fGreen, \",\", a.fYellow, \",\", a.fRed);\n"),
                  c.expected)
            << c.what;
    // The expected "10" is two answers side by side: 100 blue covers 50 blue, but not the other
    // way round. The three other colours are 0 on both sides and count as equal.
    EXPECT_EQ(
        run("price a;\nprice b;\na.set(100, 0, 0, 0);\nb.set(50, 0, 0, 0);\nprint(a.isGE(b), b.isGE(a));\n"),
        "10");
}

// Saveable variables register while the level script runs: the test's context stands in for it.
class SaveableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The level's own context is only set aside. TearDown has to put it back, since the global
        // pointer would otherwise refer to this fixture's context after the fixture is gone.
        m_level = g_gameScript;
        g_gameScript = &context;
        SaveableList_clear(g_saveableList);
        log().clear();
        m_mode = g_sLogMode;
        // The log is switched to the console, where the writer set below collects its text, so
        // that tests can compare the reported errors word for word.
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter([](const char* text) { log() += text; });
    }
    void TearDown() override
    {
        log_setConsoleWriter(nullptr);
        g_sLogMode = m_mode;
        SaveableList_clear(g_saveableList);
        g_gameScript = m_level;
    }
    // A static text, because the log writer captures nothing and cannot reach a member of the
    // fixture. It outlives the single test, which is why SetUp empties it.
    static std::string& log()
    {
        static std::string text;
        return text;
    }
    std::string run(const std::string& source)
    {
        std::string output;
        SetScriptOutputSink([&](const char* text) { output += text; });
        context.clearScript();
        context.addCodepart("ai.script", source.c_str());
        // Execution starts at "main" and not at the top of the source, so that the functions below
        // it are called the way a level script calls them.
        if (!context.compile())
            output += std::string("[compile] ") + context.get();
        else if (context.execute("main") != 0)
            output += std::string("[run] ") + context.get();
        SetScriptOutputSink({});
        std::erase(output, ' ');
        return output;
    }

    CGameScriptContext context;
    CScriptContext* m_level = nullptr;
    int16_t m_mode = 0;
};

TEST_F(SaveableTest, KeysFollowTheCalledFunctionsAndRestoredValuesAreTakenUp)
{
    // Stands for an entry restored from a saved game: it has a key and the number 42 but no
    // variable yet. The declaration that arrives with the same key takes it up, and load then
    // answers 1.
    g_saveableList.push_back({nullptr, "A/B/name", 42, 1});
    EXPECT_EQ(run("function B()\n{\n saveable name;\n print(name.load(), \",\", name, \";\");\n}\n"
                  "function A()\n{\n B();\n}\n"
                  "function main()\n{\n A();\n B();\n saveable v;\n print(v.load(), \",\", v);\n}\n"),
              "1,42;0,0;0,0")
        << "B called from A has the key A/B/name, called alone B/name; a fresh value loads nothing";
    EXPECT_EQ(log(), "");
    EXPECT_TRUE(g_saveableList.empty()) << "every entry went with its variable, the bound restored one too";

    SaveableList_clear(g_saveableList);
    // The keys are A/v and A/B/v. Both variables are alive at once, because B runs while the v of
    // A still exists, so a key built from the name alone would be reported as a duplicate.
    EXPECT_EQ(run("function B()\n{\n saveable v;\n}\nfunction A()\n{\n saveable v;\n B();\n}\n"
                  "function main()\n{\n A();\n}\n"),
              "");
    EXPECT_EQ(log(), "") << "one name in two functions: two keys";
}

TEST_F(SaveableTest, ALiveDuplicateIsReportedAndItsEndLeavesTheFirstEntry)
{
    ASSERT_EQ(run("function main()\n{\n}\n"), "") << "the level script is compiled";
    // The values are created directly and belong to the test, which lets it end them in an order
    // of its own choice. No script function is running, so the key is the bare name.
    auto* first = static_cast<CScriptVarSaveable*>(CScriptVarSaveable::create("count", nullptr, nullptr, 0));
    auto* second = static_cast<CScriptVarSaveable*>(CScriptVarSaveable::create("count", nullptr, nullptr, 0));
    EXPECT_EQ(log(), "[E] saveables: multiple definition of savevar: 'count'\n");
    delete second;
    ASSERT_EQ(g_saveableList.size(), 1u);
    EXPECT_EQ(g_saveableList[0].value, first);
    EXPECT_EQ(g_saveableList[0].key, "count");
    // Drops the entries while the first variable is still alive, as at a level start. The next
    // create finds no entry under the key and adds no new error to the log.
    SaveableList_clear(g_saveableList);
    auto* again = static_cast<CScriptVarSaveable*>(CScriptVarSaveable::create("count", nullptr, nullptr, 0));
    EXPECT_EQ(g_saveableList.size(), 1u) << "after a level start the declaration registers again";
    EXPECT_EQ(log(), "[E] saveables: multiple definition of savevar: 'count'\n");
    // Both variables carry the key "count", but the entry now belongs to the other one. The
    // removal has to go by the variable and not by the key, or the living variable would lose its
    // entry.
    delete first;
    EXPECT_EQ(g_saveableList.size(), 1u) << "the value of the cleared entry removes nothing";
    delete again;
    EXPECT_TRUE(g_saveableList.empty());
}

TEST(Saveable, SavesOneInteger)
{
    CScriptVarSaveable v;
    v.lValue = -7;
    const std::vector<uint8_t> bytes = Saved(v);
    // -7 is 0xFFFFFFF9 as a 32-bit number, written low byte first.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0xF9, 0xFF, 0xFF, 0xFF}));
    CScriptVarSaveable loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(loaded.lValue, -7);
    EXPECT_FALSE(Load(loaded, {1, 2}));
    EXPECT_EQ(loaded.lValue, -7);
}

} // namespace
