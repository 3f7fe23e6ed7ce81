// "array.object": the access without index, the list operations and the command-list builders
// against a recording unit control, traces, owner words and results without a live object.
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptServices.h"
#include "gamescript/GameScriptTestSupport.h"
#include "gamescript/ObjectScriptWorld.h"
#include "gamescript/ScriptVarObject.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "services/DebugSwitches.h"
#include "services/Log.h"
#include "support/BoxAnswers.h"
#include "support/ObjectWorld.h"
#include "units/NameTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using km::_OBJECT;

// The hub order test sends an object of row 687 to one of row 684. Both rows get their extra cells
// from the fixture's constructor, so a test that uses them depends on those cells being set there.
constexpr int16_t ROW_SLAVE = 687;
constexpr int16_t ROW_HUB = 684;

// The fixture turns a test into script text: List writes the lines that fill a list, run or values
// executes them, and the printed output is compared. A test that calls recordBuilders also gets
// the orders as text in calls, while one that doesn't works on the command nodes or the log
// instead.
class ObjectListTest : public objtest::ObjectScriptWorld
{
protected:
    ObjectListTest()
    {
        // Assigning the whole map replaces whatever extra cells the row had, so each of these rows
        // ends up with this one cell.
        extraCells[ROW_SLAVE] = {{98, km::ItemDbValue::Int(3)}};
        extraCells[ROW_HUB] = {{98, km::ItemDbValue::Int(1)}};
        columnCount = 600;
    }
    // Declares the list and fills it with the objects (by number; -1 for an empty element).
    static std::string List(const char* name, const std::vector<const _OBJECT*>& objects)
    {
        // The text uses a variable "one" that it does not declare, so it works only in a body
        // passed to run or values. For one object it is three lines long: the declaration, the
        // lookup and the append.
        std::string text = std::string("array.object ") + name + ";\n";
        for (const _OBJECT* obj : objects) {
            // A further getGlobalObject replaces what "one" held, so the same helper variable can
            // serve every element in turn, and tests can use it again afterwards to look up
            // another object.
            text += "one.getGlobalObject(" + std::to_string(obj ? obj->sObjNr : -1) + ");\n";
            text += std::string(name) + ".append(one);\n";
        }
        return text;
    }
    std::string run(const std::string& body)
    {
        return testsupport::RunGameSnippet(context, "array.object one;\n" + body);
    }
    // The printed numbers without the blank that follows each.
    std::string values(const std::string& body)
    {
        // Blanks are removed everywhere, inside message texts too. Tests that search for an error
        // message with blanks in it therefore call run and not values.
        std::string out = run(body);
        std::erase(out, ' ');
        return out;
    }

    // Every builder records its call.
    void recordBuilders()
    {
        // The services are held by reference, so the assignments below replace the entries that
        // scripts really use. A test has to call this before it runs its script.
        GameScriptCommandServices& c = GetGameScriptServices().commands;
        // The builders below capture copies of say and n and so stay usable after this function
        // returns. The copy of say still holds the fixture's pointer, so they must not be called
        // once the fixture is gone.
        auto say = [this](std::string text) { calls.push_back(std::move(text)); };
        // A missing object is written as -1, so a builder called without one shows up in the
        // record and does not crash the test.
        auto n = [](const _OBJECT* o) { return std::to_string(o ? o->sObjNr : -1); };
        c.addNewDestination = [=](_OBJECT* o, int32_t f, int32_t x, int32_t y, int32_t a) {
            say("dest " + n(o) + " " + std::to_string(f) + " " + std::to_string(x) + "," + std::to_string(y) +
                " angle " + std::to_string(a));
        };
        // This entry has a name of its own in the record, so a test can tell which of the two
        // destination builders a script call chose. The options word appears only here.
        c.addNewDestinationEx = [=](_OBJECT* o, int32_t f, int32_t x, int32_t y, int32_t opt, int32_t a) {
            say("destEx " + n(o) + " " + std::to_string(f) + " " + std::to_string(x) + "," + std::to_string(y) +
                " options " + std::to_string(opt) + " angle " + std::to_string(a));
        };
        c.addWaitForOthers = [=](_OBJECT* o) { say("waitForOthers " + n(o)); };
        c.addWait = [=](_OBJECT* o, int32_t t) { say("wait " + n(o) + " " + std::to_string(t)); };
        c.addSwitchAltMode = [=](_OBJECT* o, int32_t m) { say("switch " + n(o) + " " + std::to_string(m)); };
        c.addSetDme = [=](_OBJECT* o, int32_t p, int32_t g) {
            say("dme " + n(o) + " " + std::to_string(p) + "," + std::to_string(g));
        };
        c.addFireTrigger = [=](_OBJECT* o, int32_t t) { say("fire " + n(o) + " " + std::to_string(t)); };
        c.addWaitForTrigger = [=](_OBJECT* o, int32_t t) { say("waitTrigger " + n(o) + " " + std::to_string(t)); };
        c.addJmpOnState = [=](_OBJECT* o, int32_t j, int32_t s) {
            say("jmp " + n(o) + " " + std::to_string(j) + "," + std::to_string(s));
        };
        c.addEndCommands = [=](_OBJECT* o) { say("end " + n(o)); };
        c.addUnload = [=](_OBJECT* o) { say("unload " + n(o)); };
        c.addGroupTo = [=](_OBJECT* o, _OBJECT* t) { say("groupTo " + n(o) + " " + n(t)); };
        c.addHarvest = [=](_OBJECT* o, _OBJECT* t, int32_t f) { say("harvest " + n(o) + " " + n(t) + " " + std::to_string(f)); };
        c.addEnterHub = [=](_OBJECT* o, _OBJECT* t, int32_t f) { say("hub " + n(o) + " " + n(t) + " " + std::to_string(f)); };
        // The repress flag is written as a word, and its absence leaves a single blank, so both
        // forms keep the number that follows it readable.
        c.addNewTargets = [=](_OBJECT* o, int32_t x, int32_t y, int32_t r, int32_t row, int32_t party, bool rep,
                              int32_t f) {
            say("targets " + n(o) + " " + std::to_string(x) + "," + std::to_string(y) + " r" + std::to_string(r) +
                " row" + std::to_string(row) + " party" + std::to_string(party) + (rep ? " repress " : " ") +
                std::to_string(f));
        };
        c.addBuildBuilding = [=](_OBJECT* o, int32_t f, int32_t row, int32_t x, int32_t y, bool dont) {
            say("build " + n(o) + " " + std::to_string(f) + " row" + std::to_string(row) + " " + std::to_string(x) +
                "," + std::to_string(y) + (dont ? " free" : ""));
            // The value 7 differs from the 0 and 1 that the other calls answer. If the script
            // prints 7, the builder's own result was handed back.
            return 7;
        };
    }

    // Holds the recorded orders in the order they were made. The comparison is exact, so an
    // additional, missing or swapped call fails the test.
    std::vector<std::string> calls;
};

// The keys 5, 2, 5, 1 sort upwards to 1, 2, 5, 5, which are the objects with index 3, 1, 0, 2. The
// two fives are the point of the test: index 0 has to stay ahead of index 2.
TEST_F(ObjectListTest, SortIsStableByTheSortValue)
{
    std::vector<const _OBJECT*> objects;
    for (int32_t key : {5, 2, 5, 1}) {
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
        obj->lSortScore = key;
        objects.push_back(obj);
    }
    // The leading 0 is what sort itself answers; the object numbers follow it.
    std::string expected = "0";
    for (int i : {3, 1, 0, 2})
        expected += "," + std::to_string(objects[static_cast<size_t>(i)]->sObjNr);
    EXPECT_EQ(values(List("l", objects) + "print(l.sort());\n"
                                          "print(\",\", l[0].sObjNr, \",\", l[1].sObjNr, \",\", l[2].sObjNr, \",\", "
                                          "l[3].sObjNr);\n"),
              expected);
}

// Of the goids 7, 9, 7, 8, 9 the third and the fifth are repeats, and the object with 8 is freed
// before the script runs. That leaves two elements, 7 and 9, in their first order.
TEST_F(ObjectListTest, DisambOpsIdsKeepsTheFirstOfEachGoidAndDropsTheDead)
{
    std::vector<const _OBJECT*> objects;
    for (int32_t goid : {7, 9, 7, 8, 9}) {
        _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
        obj->goid = goid;
        objects.push_back(obj);
    }
    // The text is built while every object still exists, because List reads the object numbers.
    // The number of the freed object stays in the script and names an empty slot when it runs.
    const std::string list = List("l", objects);
    km::FreeObject(objects[3]->sObjNr, km::gObjectList, km::gObjectPool);
    EXPECT_EQ(values(list + "l.disambOpsIds();\nprint(l.size, \":\", l[0].sOpsId, \",\", l[1].sOpsId);\n"), "2:7,9");
}

// Covers what l[] stands for when no index is given: the first live element if there is one,
// otherwise element 0, and an empty object when the list has no elements.
TEST_F(ObjectListTest, AccessWithoutIndexAndGlobalObjects)
{
    _OBJECT* dead = NewMain(1, objtest::ROW_UNIT, 10.0f, 10.0f);
    _OBJECT* live = NewMain(2, objtest::ROW_UNIT, 300.0f, 40.0f);
    // Killed once it is in the list (a copy of a dead object's value names nothing).
    const std::string kill = "l[0].sEnergy = 0;\n";
    // The object made at x 300 reads as 305 in a script, which is where the 305 in the table comes
    // from. In the third case the assignment goes through l[] with no live element, so it
    // overwrites the dead element 0 and the size stays 1. A lookup outside the table still leaves
    // one element, but an empty one.
    const struct
    {
        const char* what;
        std::string script;
        std::string expected;
    } cases[] = {
        {"an empty list gives the empty object", "array.object e;\nprint(e[].x, \",\", e[].sEnergy, \",\", e.size);\n",
         "0,0,0"},
        {"the first live element", List("l", {dead, live}) + kill + "print(l[].x, \",\", l[].sParty);\n", "305,2"},
        {"no live element: element 0", List("l", {dead}) + kill + "one.getGlobalObject(" +
                                            std::to_string(live->sObjNr) + ");\nl[] = one[0];\nprint(l[0].x, \",\", l.size);\n",
         "305,1"},
        {"getGlobalObject on an empty list", "array.object e;\nprint(e.getGlobalObject(" +
                                                 std::to_string(live->sObjNr) + "), \",\", e.size, \",\", e[0].x);\n",
         "1,1,305"},
        {"numbers outside the table", "array.object e;\ne.getGlobalObject(9000);\nprint(e.size, \",\", e[0].x);\n",
         "1,0"},
        {"count of live elements", List("l", {dead, live, nullptr}) + kill + "print(l.getNoOfValidObjects());\n",
         "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(values(c.script), c.expected) << c.what;
}

// The list holds only b, yet both calls work on b's whole command group: createFromCmdGroup yields
// three elements, and cmdListIsCompleted looks at members that are not in the list.
TEST_F(ObjectListTest, GroupsAndTheirLists)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* c = NewMain(1, objtest::ROW_UNIT);
    Group({a, b, c});
    // Two of three members are marked, so the group does not yet count as completed, even though
    // b, the one listed, is done.
    a->lCmdFlags |= km::CMDFLAG_COMPLETED;
    b->lCmdFlags |= km::CMDFLAG_COMPLETED;
    const std::string make = List("l", {b}) + "array.object g;\n";
    EXPECT_EQ(values(make + "print(g.createFromCmdGroup(l[0]), \",\", g.size, \",\", l.cmdListIsCompleted());\n"),
              "0,3,0");
    // With the last member marked the same query turns to 1.
    c->lCmdFlags |= km::CMDFLAG_COMPLETED;
    EXPECT_EQ(values(List("l", {b}) + "print(l.cmdListIsCompleted());\n"), "1");
    // An empty list counts as completed. For createFromCmdGroup the 1 means failure, since the
    // successful call above printed 0.
    EXPECT_EQ(values("array.object e;\nobject none;\nprint(e.cmdListIsCompleted(), \",\", e.createFromCmdGroup(none));\n"),
              "1,1");
}

// Runs each row as a call on a list holding a, with m holding b as the second object. It checks
// three things per row: the printed answer, the recorded builder calls and whether the owner word
// was set.
TEST_F(ObjectListTest, CommandListRowsReachUnitControl)
{
    recordBuilders();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    const std::string nr = std::to_string(a->sObjNr);
    const std::string other = std::to_string(b->sObjNr);
    const struct
    {
        // The text is appended to "l.", so it must be a complete call without the semicolon.
        const char* call;
        // What counts as success differs between the functions: a wait answers 0 while a
        // destination answers 1, so the value cannot be derived from a common rule.
        const char* result;
        // The arguments are recorded as they reach the builder, after conversion. An option of 64
        // arrives as 48 and one of 128 as 64. A given angle is negated, so 90 becomes -90 and -1
        // becomes 1, while an omitted angle arrives as -1.
        std::vector<std::string> calls;
    } rows[] = {
        {"cmdListAddNewDestination(100, 200)", "1", {"dest " + nr + " 32 100,200 angle -1"}},
        {"cmdListAddNewDestination(100, 200, 64)", "1", {"destEx " + nr + " 32 100,200 options 48 angle -1"}},
        {"cmdListAddNewDestination(100, 200, 16, 90)", "1", {"destEx " + nr + " 32 100,200 options 16 angle -90"}},
        {"cmdListAddNewDestination(100, 200, 128, -1)", "1", {"destEx " + nr + " 32 100,200 options 64 angle 1"}},
        {"cmdListAddNewDestination(100, 200, 3, 0, 1, 1)", "1", {"destEx " + nr + " 32 100,200 options 1280 angle 0"}},
        {"cmdListAddNewDestination(100, 200, 32, -1, 0, 0)", "1", {"destEx " + nr + " 32 100,200 options 32 angle 1"}},
        {"cmdListAddWait(500)", "0", {"waitForOthers " + nr, "wait " + nr + " 500"}},
        {"cmdListAddSwitchAltMode()", "0", {"waitForOthers " + nr, "switch " + nr + " -1"}},
        {"cmdListAddSwitchAltMode(1)", "0", {"waitForOthers " + nr, "switch " + nr + " 1"}},
        {"cmdListAddSetDme(3, 4)", "1", {"dme " + nr + " 3,4"}},
        {"cmdListAddFireTrigger(7)", "0", {"fire " + nr + " 7"}},
        {"cmdListAddWaitForTrigger(8)", "0", {"waitTrigger " + nr + " 8"}},
        {"cmdListAddJmpOnState(2, 3)", "0", {"jmp " + nr + " 2,3"}},
        {"cmdListAddEndCommands()", "0", {"end " + nr}},
        {"cmdListAddUnitsUnload()", "0", {"unload " + nr}},
        {"cmdListAddGroupTo(m)", "0", {"groupTo " + nr + " " + other}},
        {"cmdListAddHarvest(m[0])", "0", {"harvest " + nr + " " + other + " 32"}},
        {"cmdListAddNewTargets(5, 2, 300, 400, 64, 1)", "1", {"targets " + nr + " 300,400 r64 row5 party2 repress 32"}},
        {"cmdListAddBuildBuilding(50, 60, 9)", "7", {"build " + nr + " 32 row9 50,60"}},
        {"cmdListAddBuildBuilding(50, 60, 9, 1)", "7", {"build " + nr + " 32 row9 50,60 free"}},
        {"cmdListAddSetFormation(3, 1)", "0", {}},
        {"unlock()", "1", {}},
    };
    for (const auto& row : rows) {
        // Both resets are needed because a and the record are shared by all rows. Without them a
        // row that orders nothing would still show the calls and the owner left by the row before
        // it.
        calls.clear();
        a->pCmdOwner = 0;
        const std::string out =
            values(List("l", {a}) + List("m", {b}) + "print(l." + row.call + ");\nprint(\",\", l[0].lLockedForThreadId);\n");
        // The output is the answer, a comma and the owner word as the script reads it, so the
        // first comma separates the two.
        EXPECT_EQ(out.substr(0, out.find(',')), row.result) << row.call << ": " << out;
        EXPECT_EQ(calls, row.calls) << row.call;
        // A row owns the object just when it lists builder calls. The rows for unlock and
        // cmdListAddSetFormation list none, and the owner word has to stay 0 for them.
        const bool owns = !row.calls.empty() && std::string(row.call).find("SetFormation") == std::string::npos;
        EXPECT_EQ(out.substr(out.find(',') + 1) != "0", owns) << row.call << " sets the owner word: " << out;
    }
    EXPECT_EQ(values(List("l", {a}) + "print(l[0].sq_iPriority);\n"), "100");
}

// Without stand-ins the rows append unit control's own nodes, in the order of the calls.
TEST_F(ObjectListTest, ScriptOrdersAppendUnitControlsNodes)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    run(List("l", {a}) + "l.cmdListAddWait(500);\nl.cmdListAddFireTrigger(7);\nl.cmdListAddJmpOnState(2, 3);\n"
                         "l.cmdListAddSetDme(3, 4);\nl.cmdListAddEndCommands();\n");
    std::vector<std::vector<int32_t>> got;
    // The list may be null if nothing was ordered. The loop then collects nothing, and the
    // comparison fails with a readable difference and not with a crash.
    const km::CCmdList* list = a->cmdGroupMembership.pCmdList;
    for (const km::CCmdNode* n = list ? list->pFirst : nullptr; n; n = n->pNext)
        got.push_back({n->sCmd, n->sParamA, n->sParamB});
    // Five script calls give seven nodes, because cmdListAddWait accounts for the first three:
    // wait for distance, wait for the others, then the wait of 500. A parameter that a command
    // does not fill reads -32768.
    const std::vector<std::vector<int32_t>> expected = {
        {km::GROUPCMD_WAITFORDISTANCE, 0, -32768}, {km::GROUPCMD_WAITFOROTHERS, -32768, -32768},
        {km::GROUPCMD_WAIT, 500, -32768},          {km::GROUPCMD_FIRETRIGGER, 7, -32768},
        {km::GROUPCMD_JMP_ONSTATE_MAINCMD, 2, 3},  {km::GROUPCMD_SETDME, 3, 4},
        {km::GROUPCMD_ENDCOMMANDS, -32768, -32768},
    };
    EXPECT_EQ(got, expected);
}

// Each call runs on a list without elements. The answers are not uniform: cmdListAddWait gives 1
// here and 0 on success, cmdListAddNewDestination the other way round, and cmdListAddNewTargets
// gives 1 in both cases. The getters answer -1.
TEST_F(ObjectListTest, WithoutALiveObjectNothingIsOrdered)
{
    recordBuilders();
    const struct
    {
        const char* call;
        const char* result;
    } rows[] = {
        {"cmdListAddNewDestination(100, 200)", "0"}, {"cmdListAddWait(5)", "1"},
        {"cmdListAddSetDme(1, 2)", "0"},             {"cmdListAddFireTrigger(1)", "1"},
        {"cmdListAddNewTargets(1,1,1,1,1,1)", "1"},  {"cmdListAddBuildBuilding(1, 2, 1)", "0"},
        {"cmdListAddLockForThread(3)", "0"},         {"cmdListClear()", "1"},
        {"getOperatingMode()", "-1"},                {"setOperatingMode(1)", "0"},
        {"getWeaponGroup()", "-1"},                  {"unitActionDo(3)", "0"},
        {"cmdListAddGroupTo(l)", "1"},               {"groupTo(l)", "1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(values(std::string("array.object l;\nprint(l.") + row.call + ");\n"), row.result) << row.call;
    // Checked after the loop, so one builder call from any of the rows is enough to fail it.
    EXPECT_TRUE(calls.empty());
}

// Fixes the order of steps in cmdListAddNewDestination: the owner word is written first, then the
// position 0, 0 is refused with a message. The object is therefore owned although no order was
// made.
TEST_F(ObjectListTest, OriginAtZeroFailsAfterTheOwnerWord)
{
    recordBuilders();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    const std::string out = run(List("l", {a}) + "l.cmdListAddNewDestination(0, 0);\n");
    EXPECT_NE(out.find("cmdListAddNewDestination: (x = 0, y = 0)"), std::string::npos) << out;
    EXPECT_NE(a->pCmdOwner, 0u);
    EXPECT_TRUE(calls.empty());
    // A formation width of 1 is refused with a message of its own; the table test above uses a
    // width of 3.
    const std::string formation = run(List("l", {a}) + "l.cmdListAddSetFormation(1);\n");
    EXPECT_NE(formation.find("tried to set formationwidth 1..."), std::string::npos) << formation;
}

// A node parameter has 16 bits, so of the thread id 0x12345 only 0x2345 is kept. The call does not
// go through a recorded builder, so the test reads the node from the object's own command list.
TEST_F(ObjectListTest, LockNodeCarriesTheThreadIdsLowHalf)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(values(List("l", {a}) + "print(l.cmdListAddLockForThread(0x12345));\n"), "1");
    const km::CCmdList* list = a->cmdGroupMembership.pCmdList;
    ASSERT_NE(list, nullptr);
    // The lock node is looked up at the end of the list, so nodes ahead of it would not disturb
    // the test.
    const km::CCmdNode* node = list->pLast;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->sCmd, km::GROUPCMD_LOCKFORTHREAD);
    // Masking before the comparison demands both bits, 0x800 and 0x004, but allows others to be
    // set as well.
    EXPECT_EQ(node->lCmdFlags & 0x804u, 0x804u);
    EXPECT_EQ(node->sParamA, 0x2345);
    EXPECT_EQ(node->sParamB, -32768);
    EXPECT_EQ(node->sParamC, -32768);
    EXPECT_EQ(node->sParamD, -32768);
    EXPECT_EQ(a->pCmdOwner, 0u) << "the lock node sets no owner";
}

// The lock order serves only to give the object a command list. The assertion on that list makes
// sure that the null found after cmdListClear is the result of clearing.
TEST_F(ObjectListTest, ClearingTheCommandListDropsTheGroupsOrdersAndHaltsIt)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(values(List("l", {a}) + "print(l.cmdListAddLockForThread(7));\n"), "1");
    ASSERT_NE(a->cmdGroupMembership.pCmdList, nullptr);
    // Set to something other than the expected 1, so that the last check proves the clearing
    // changed the mode.
    a->sActionMode = 4;
    EXPECT_EQ(values(List("l", {a}) + "print(l.cmdListClear());\n"), "1");
    EXPECT_EQ(a->cmdGroupMembership.pCmdList, nullptr);
    EXPECT_EQ(a->sActionMode, 1);
}

// cmdListAddEnterHub checks the sender and the target separately and has a different message for
// each. The test goes through the valid pair, then a wrong sender with a valid hub, then a valid
// sender with a target that is no hub.
TEST_F(ObjectListTest, HubOrdersCheckBothTypes)
{
    recordBuilders();
    _OBJECT* slave = NewMain(1, ROW_SLAVE);
    _OBJECT* hub = NewMain(1, ROW_HUB);
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(values(List("s", {slave}) + "object h;\none.getGlobalObject(" + std::to_string(hub->sObjNr) +
                  ");\nh = one[0];\nprint(s.cmdListAddEnterHub(h));\n"),
              "1");
    // The record still holds just this one call, since both refused attempts come later.
    EXPECT_EQ(calls, std::vector<std::string>{"hub " + std::to_string(slave->sObjNr) + " " +
                                              std::to_string(hub->sObjNr) + " 32"});
    const std::string wrongObject = run(List("u", {unit}) + "object h;\none.getGlobalObject(" +
                                        std::to_string(hub->sObjNr) + ");\nh = one[0];\nu.cmdListAddEnterHub(h);\n");
    EXPECT_NE(wrongObject.find("cmdListAddEnterHub: wrong objects sent to hub (group=GROUP_HU_BUILDBOT)"),
              std::string::npos)
        << wrongObject;
    const std::string noHub = run(List("s", {slave}) + "object h;\none.getGlobalObject(" +
                                  std::to_string(unit->sObjNr) + ");\nh = one[0];\ns.cmdListAddEnterHub(h);\n");
    // The message identifies the refused target, not the sender, so the numbers are taken from
    // unit. There is no blank after "uid:", and the text is compared exactly.
    const std::string expected = "cmdListAddEnterHub: object is no hub (group=GROUP_HU_BUILDBOT), oid: " +
                                 std::to_string(unit->goid) + ", objnr: " + std::to_string(unit->sObjNr) +
                                 ", uid:" + std::to_string(unit->uid) + " sGroup:1";
    EXPECT_NE(noHub.find(expected), std::string::npos) << noHub;
}

// Runs the same script twice, with the switch off and then on. Only the second run may write to
// the log.
TEST_F(ObjectListTest, TracesNameTheCallingLineWhileTheSwitchIsOn)
{
    recordBuilders();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    a->goid = 1234;
    const std::string script = List("l", {a}) + "l.cmdListAddWait(500);\n";
    const int32_t line = static_cast<int32_t>(std::count(script.begin(), script.end(), '\n')) + 1;
    run(script);
    EXPECT_EQ(log(), "") << "switch 543 off";
    SetDebugSwitch(543, 1);
    run(script);
    // The exact comparison also shows that one script call gives one trace line, although it
    // reaches two builders.
    EXPECT_EQ(log(), "[CL] oid:1234 wait (500) in snippet.script, line " + std::to_string(line) + "\n");
}

// With the service entry taken away, cmdListAddWait answers 1, the same as for a list without
// objects. Two calls are made, but the warning appears in the log once.
TEST_F(ObjectListTest, EmptyEntriesAnswerNoObjectAndSayItOnce)
{
    GetGameScriptServices().commands.addWaitForOthers = nullptr;
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(values(List("l", {a}) + "print(l.cmdListAddWait(5), \",\", l.cmdListAddWait(6));\n"), "1,1");
    EXPECT_EQ(log(), "[W] array.object.cmdListAddWait: waiting for the others is not available in this build\n");
}

} // namespace
