// Handler binding: "fn:" names of the item data base become routines of this build or the class
// defaults, type routines answer events and requests, and save games name routines by slot.
#include "objects/data/GameDataLoading.h"
#include "kmgen_lib/itemDbWriter.h"
#include "map/Level.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "units/HandlerTable.h"

#include "support/ObjectWorld.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

// Each N makes a separate function with its own address. The bodies do nothing; the tests compare
// the addresses to see which routine was bound, so two constants must not share a number.
template <int N> void Routine(_OBJECT*) {}
const ObjectRoutine kMGShot = Routine<1>;
const ObjectRoutine kDrawMGShot = Routine<2>;
const ObjectRoutine kDefaultUnit = Routine<3>;
const ObjectRoutine kDefaultClass2 = Routine<4>;
const ObjectRoutine kDefaultBuilding = Routine<5>;
const ObjectRoutine kTileAnimation = Routine<6>;
const ObjectRoutine kDrawDefaultUnit = Routine<7>;
const ObjectRoutine kTestUnit = Routine<8>;
// Not part of RegisterFakes: the save game test registers it itself.
const ObjectRoutine kNavigationPoint = Routine<9>;

std::vector<int32_t> g_boundEvents;
// Records the event and refuses 350 alone, so a test can tell both that the routine ran and that
// its answer was passed on.
bool Event(_OBJECT*, int32_t event)
{
    g_boundEvents.push_back(event);
    return event != 350;
}
// Packs its arguments into the answer so that a caller can check them: code 7 with param 5 gives
// 7005, and 7006 if another object is passed. Code 40 answers with a real number instead.
RequestResult Request(_OBJECT*, _OBJECT* other, int32_t code, intptr_t param)
{
    if (code == 40)
        return RequestResult::real(2.5f);
    return RequestResult::number(code * 1000 + static_cast<int32_t>(param) + (other ? 1 : 0));
}
int16_t OrderItem(_OBJECT*, int32_t x, int32_t y, int32_t flags)
{
    return static_cast<int16_t>(x + y + flags);
}

// Lines the log wrote through the console writer that the HandlerBinding fixture installs.
std::vector<std::string> g_log;

// Names are given bare, without the "fn:" prefix and the argument list that the data base cells
// carry. ProcessTestShot is left unregistered, so types naming it show the fallback. A failed
// ASSERT here leaves this helper but does not stop its caller.
void RegisterFakes()
{
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessMGShot", kMGShot));
    ASSERT_TRUE(RegisterHandlerRoutine("DrawMGShot", kDrawMGShot));
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessDefaultUnit", kDefaultUnit));
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessDefaultClass2", kDefaultClass2));
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessDefaultBuilding", kDefaultBuilding));
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessTileAnimation", kTileAnimation));
    ASSERT_TRUE(RegisterHandlerRoutine("DrawDefaultUnit", kDrawDefaultUnit));
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessTestUnit", kTestUnit));
    ASSERT_TRUE(RegisterHandlerRoutine("evtAiDroneship", Event));
    ASSERT_TRUE(RegisterHandlerRoutine("reqHuBuildBot", Request));
    ASSERT_TRUE(RegisterHandlerRoutine("ITIF_ExtractorToStation", OrderItem));
}

// Starts each test with fresh hooks, an emptied routine registry holding the fakes, and the log
// captured in g_log. Tests that need item data call load, which goes through a real data base
// file, so names are bound the way a normal load binds them.
class HandlerBinding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.entered());
        g_log.clear();
        g_boundEvents.clear();
        log_close();
        g_sLogMode = LOG_MODE_CONSOLE;
        log_setConsoleWriter([](const char* text) { g_log.emplace_back(text); });
        // The resets come before the install, which fills the hooks again, and the registry is
        // emptied before the fakes go in, because ForgetHandlerRoutines drops whatever is
        // registered.
        ResetObjectHooks();
        ResetLevelHooks();
        ForgetHandlerRoutines();
        InstallObjectTypeHandlers();
        RegisterFakes();
    }
    void TearDown() override
    {
        ForgetHandlerRoutines();
        ResetObjectHooks();
        ResetLevelHooks();
        // The item data base is global, so rows loaded by one test would still be there for the
        // next.
        g_ItemDb.clear();
        log_setConsoleWriter(nullptr);
        log_close();
    }
    // Writes the rows to tkdb.idb in the temporary directory and loads them. A row's position in
    // the list is its type number in the tests. LoadItemDb takes no path, so the directory has to
    // be entered first, as SetUp checks.
    void load(const std::vector<std::pair<std::string, std::map<int, V>>>& rows)
    {
        // 400 columns, c0 to c399, leave room for the highest column used here, 362.
        std::vector<std::string> columns(400);
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i] = "c" + std::to_string(i);
        CItemDbWriter writer(columns);
        for (const auto& [name, cells] : rows)
            writer.addRow(name, cells);
        ASSERT_TRUE(writer.write((dir.path() + "/tkdb.idb").c_str())) << writer.getErrorText();
        ASSERT_TRUE(LoadItemDb());
    }

    testsupport::TempWorkDir dir;
};

} // namespace

// Column 98 holds the class and 115 the kind; 111 names the process routine and 112 the draw
// routine. Where a name gives no usable routine, class and kind choose the default.
TEST_F(HandlerBinding, NamedRoutinesBindAndEveryOtherTypeGetsItsClassDefault)
{
    struct Case
    {
        const char* what;
        std::map<int, V> cells;
        ObjectRoutine process;
        ObjectRoutine draw;
    };
    // A null routine means that neither the name nor the default leads to a registered one. The
    // class 0 case leaves column 98 out altogether. In the event routine case the name is known
    // and registered, but its kind does not match the column, so class 3 falls back to its
    // default.
    const std::vector<Case> cases = {
        {"capitals bind",
         {{98, V::Int(3)}, {111, V::String("FN:PROCESSMGSHOT(_OBJECT*)")}},
         kMGShot,
         kDrawDefaultUnit},
        {"a blank before ')' binds nothing",
         {{98, V::Int(3)}, {111, V::String("fn:ProcessMGShot(_OBJECT* )")}},
         kDefaultUnit,
         kDrawDefaultUnit},
        {"a name without a built routine",
         {{98, V::Int(2)}, {111, V::String("fn:ProcessTestShot(_OBJECT*)")}},
         kDefaultClass2,
         nullptr},
        {"an unregistered name",
         {{98, V::Int(1)}, {111, V::String("fn:ProcessNothing(_OBJECT*)")}},
         kDefaultBuilding,
         nullptr},
        {"an event routine is no process routine",
         {{98, V::Int(3)}, {111, V::String("fn:(bool)evtAiDroneship(_o*, _l)")}},
         kDefaultUnit,
         kDrawDefaultUnit},
        {"a named draw routine",
         {{98, V::Int(6)}, {112, V::String("fn:DrawMGShot(_OBJECT*)")}},
         nullptr,
         kDrawMGShot},
        {"class 7 kind 9", {{98, V::Int(7)}, {115, V::Int(9)}}, kDefaultUnit, nullptr},
        {"class 0 kind 1", {{115, V::Int(1)}}, kTileAnimation, nullptr},
        {"class 7 kind 11", {{98, V::Int(7)}, {115, V::Int(11)}}, nullptr, nullptr},
        {"a routine without a slot",
         {{98, V::Int(3)}, {111, V::String("fn:ProcessTestUnit(_OBJECT*)")}},
         kTestUnit,
         kDrawDefaultUnit},
    };
    // Rows keep the order of the cases, so the case index serves as the type number below.
    std::vector<std::pair<std::string, std::map<int, V>>> rows;
    for (const Case& c : cases)
        rows.emplace_back(c.what, c.cells);
    load(rows);
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto row = static_cast<int16_t>(i);
        EXPECT_EQ(GetTypeProcessRoutine(row), cases[i].process) << cases[i].what;
        EXPECT_EQ(GetTypeDrawRoutine(row), cases[i].draw) << cases[i].what;
    }
    // Loading has replaced the text cells by numbers. Row 1's name is not in the registry and
    // becomes 0, while row 2's is known and keeps its number although no routine is registered for
    // it.
    EXPECT_EQ(g_ItemDb.getInt(0, 111), GetHandlerNumberOfName("fn:ProcessMGShot(_OBJECT*)"));
    EXPECT_EQ(g_ItemDb.getInt(1, 111), 0);
    EXPECT_NE(g_ItemDb.getInt(2, 111), 0)
        << "a registered name keeps its number while its routine is missing";
    for (const std::string& line : g_log)
        EXPECT_EQ(line.find("no handler name table"), std::string::npos) << line;
}

TEST_F(HandlerBinding, TypeRoutinesOfEventsRequestsAndOrderItems)
{
    // Column 326 names the event routine, 362 the request routine and 114 the order item routine.
    // The second type fills 326 alone, with a name that differs from the registry's by one blank.
    load({{"drone",
           {{98, V::Int(3)},
            {326, V::String("fn:(bool)evtAiDroneship(_o*, _l)")},
            {362, V::String("fn:(_v*)reqHuBuildBot(_o*,_o*,_l,_l)")},
            {114, V::String("fn:(short)ITIF_ExtractorToStation(_OBJECT*,int,int,long)")}}},
          {"plain", {{98, V::Int(3)}, {326, V::String("fn:(bool)evtAiDroneship(_o*,_l)")}}}});
    EXPECT_EQ(GetTypeEventRoutine(0), &Event);
    EXPECT_EQ(GetTypeRequestRoutine(0), &Request);
    // Asserted rather than expected, since the next line calls through the pointer.
    ASSERT_EQ(GetTypeOrderItemRoutine(0), &OrderItem);
    EXPECT_EQ(GetTypeOrderItemRoutine(0)(nullptr, 3, 4, 5), 12);
    // Without the blank the name is another one, which the registry lacks.
    EXPECT_EQ(GetTypeEventRoutine(1), nullptr);
    EXPECT_EQ(GetTypeRequestRoutine(1), nullptr);
    EXPECT_EQ(GetTypeOrderItemRoutine(1), nullptr);
}

TEST(HandlerRegistry, HoldsEachNameOnceAndFindsWholeNamesWithoutCase)
{
    const _enumTable& registry = InitHandlerNameTable();
    ASSERT_EQ(registry.getCount(), 159);
    // Sets drop duplicates, so sizes equal to the entry count prove that no name and no number
    // occurs twice.
    std::set<std::string> names;
    std::set<_enumTable::Value> numbers;
    for (int i = 0; i < registry.getCount(); ++i) {
        names.insert(registry.getEntryName(i));
        numbers.insert(registry.getEntryValue(i));
        EXPECT_EQ(GetHandlerNumberOfName(registry.getEntryName(i)), registry.getEntryValue(i));
    }
    EXPECT_EQ(names.size(), 159u);
    EXPECT_EQ(numbers.size(), 159u);
    // 0 is the answer for a name that was not found, so no entry may use it.
    EXPECT_EQ(numbers.count(0), 0u);

    struct Case
    {
        const char* name;
        const char* routine; // null: not found
    };
    // Case is ignored, but the whole text must match: a missing argument list, a trailing blank or
    // a missing "fn:" finds nothing. Empty and null names are allowed and give 0.
    const Case cases[] = {
        {"fn:processmgshot(_object*)", "ProcessMGShot"},
        {"fn:(BOOL)EVTAIDRONESHIP(_O*, _L)", "evtAiDroneship"},
        {"fn:(bool)evtAiDroneship(_o*,_l)", nullptr},
        {"fn:ProcessMGShot", nullptr},
        {"fn:ProcessMGShot(_OBJECT*) ", nullptr},
        {"ProcessMGShot(_OBJECT*)", nullptr},
        {"fn:(short)ITIF_NewFactoryObjectsDestination(_o*,int,int,_l)", "ITIF_NewFactoryObjectsDestination"},
        {"fn:(_v*)reqInterfaceElement(_o*,_o*,_l,_l)", "reqInterfaceElement"},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const int32_t number = GetHandlerNumberOfName(c.name);
        // The number leads back to the bare routine name in its registered spelling, whatever case
        // the lookup used.
        if (c.routine)
            EXPECT_STREQ(GetHandlerRoutineName(number), c.routine) << c.name;
        else
            EXPECT_EQ(number, 0) << (c.name ? c.name : "null");
    }
    EXPECT_EQ(GetHandlerKind(GetHandlerNumberOfName("fn:(bool)evtCuHub(_o*,_l)")), HandlerKind::EVENT);
    EXPECT_EQ(GetHandlerKind(GetHandlerNumberOfName("fn:(_v*)reqCuHub(_o*,_o*,_l,_l)")),
              HandlerKind::REQUEST);
    EXPECT_EQ(GetHandlerKind(GetHandlerNumberOfName("fn:DrawFowOpener(_o*)")), HandlerKind::OBJECT);
}

TEST(HandlerRegistry, RegistersOnlyKnownNamesOfTheirKind)
{
    // The registry is global, so routines left by an earlier test would spoil the lookups below.
    ForgetHandlerRoutines();
    EXPECT_FALSE(RegisterHandlerRoutine("ProcessSomethingElse", kMGShot));
    EXPECT_FALSE(RegisterHandlerRoutine("evtCuHub", kMGShot)) << "an event name takes no process routine";
    EXPECT_FALSE(RegisterHandlerRoutine("ProcessMGShot", Event));
    EXPECT_FALSE(RegisterHandlerRoutine("processmgshot", kMGShot)) << "routine names are exact";
    EXPECT_TRUE(RegisterHandlerRoutine("DrawOtaoSpark", kMGShot)) << "slot routines without an fn: name";
    EXPECT_EQ(FindObjectRoutine("DrawOtaoSpark"), kMGShot);
    // The refused calls above left no trace: kMGShot is known by the one name that was accepted.
    EXPECT_STREQ(GetObjectRoutineName(kMGShot), "DrawOtaoSpark");
    ForgetHandlerRoutines();
    EXPECT_EQ(FindObjectRoutine("DrawOtaoSpark"), nullptr);
}

TEST_F(HandlerBinding, SaveGameSlotsNameEachRoutineByItsFirstSlot)
{
    // kMGShot's name stands in slots 93 and 304 and kNavigationPoint's in 30 and 308. Saving gives
    // the lower one, while loading accepts both, as the cases below show.
    EXPECT_EQ(GetObjectHandlerIndex(kMGShot), 93);
    EXPECT_EQ(GetObjectHandlerIndex(nullptr), 0);
    // A registered routine whose name has no slot and a routine that was never registered give the
    // same answer, which differs from the 0 of a null routine.
    EXPECT_EQ(GetObjectHandlerIndex(kTestUnit), kNoHandlerSlot);
    EXPECT_EQ(GetObjectHandlerIndex(Routine<99>), kNoHandlerSlot);
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessNavigationPoint", kNavigationPoint));
    EXPECT_EQ(GetObjectHandlerIndex(kNavigationPoint), 30);
    EXPECT_EQ(GetObjectHandlerIndex(kDefaultUnit), 293);

    struct Case
    {
        int32_t slot;
        ObjectRoutine routine;
        const char* warning; // part of the one "[W]" line, null for none
    };
    // Valid slots run from 0 to 323. Slot 0 means no routine and is silent; reserved slots,
    // numbers outside the range and slots whose routine is not registered also give null, but with
    // a warning. Slot 155 has a name, and the warning quotes it.
    const Case cases[] = {
        {0, nullptr, nullptr},
        {93, kMGShot, nullptr},
        {304, kMGShot, nullptr},
        {308, kNavigationPoint, nullptr},
        {-1, nullptr, "slot -1 lies outside"},
        {306, nullptr, "slot 306 is reserved"},
        {307, nullptr, "slot 307 is reserved"},
        {324, nullptr, "slot 324 lies outside"},
        {0x7FFFFFFF, nullptr, "slot 2147483647 lies outside"},
        {155, nullptr, "slot 155 (DrawEffectAnimation) has no routine"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the size check below counts this lookup's lines alone.
        g_log.clear();
        EXPECT_EQ(GetObjectHooks().types.routineOfIndex(c.slot), c.routine) << c.slot;
        if (!c.warning) {
            EXPECT_TRUE(g_log.empty()) << c.slot;
            continue;
        }
        ASSERT_EQ(g_log.size(), 1u) << c.slot;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // line's prefix.
        EXPECT_EQ(g_log[0].rfind("[W] ", 0), 0u) << g_log[0];
        EXPECT_NE(g_log[0].find(c.warning), std::string::npos) << g_log[0];
    }
}

TEST(HandlerSlots, ListedSlotsNameKnownRoutinesAndTheRestStayReserved)
{
    int listed = 0;
    std::set<std::string> routines;
    for (int32_t slot = 0; slot < kObjectHandlerSlots; ++slot) {
        const char* name = GetObjectHandlerSlotName(slot);
        if (!name)
            continue;
        ++listed;
        routines.insert(name);
        // Registration refuses unknown names and names of another kind, so success shows that the
        // slot names a known object routine. A name listed in several slots is registered again,
        // which must succeed too.
        EXPECT_TRUE(RegisterHandlerRoutine(name, kMGShot)) << slot << " " << name;
    }
    ForgetHandlerRoutines();
    // 54 slots share 43 names, so 11 entries repeat a name already listed in a lower slot.
    EXPECT_EQ(listed, 54);
    EXPECT_EQ(routines.size(), 43u);
    for (int32_t slot : {0, 1, 29, 306, 307, 324, -1})
        EXPECT_EQ(GetObjectHandlerSlotName(slot), nullptr) << slot;
    EXPECT_STREQ(GetObjectHandlerSlotName(314), "DrawMap");
    EXPECT_STREQ(GetObjectHandlerSlotName(323), "DrawOtaoSpark");
    EXPECT_STREQ(GetObjectHandlerSlotName(144), "InfoPanel_draw");
}

namespace {

// Calls type routines through real objects of the object world. ROW_UNIT gets an event and a
// request routine, while ROW_BUILDING gets neither and shows the answers given without one.
class TypeRoutineCalls : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // Must run first: bind changes cells of the data base that the base fixture sets up.
        ObjectWorld::SetUp();
        g_boundEvents.clear();
        ForgetHandlerRoutines();
        InstallObjectTypeHandlers();
        ASSERT_TRUE(RegisterHandlerRoutine("evtAiDroneship", Event));
        ASSERT_TRUE(RegisterHandlerRoutine("reqHuBuildBot", Request));
        // The fixture's data base is loaded without binding: its cells take the numbers here.
        bind(COL_EVENT_ROUTINE, "fn:(bool)evtAiDroneship(_o*, _l)");
        bind(COL_REQUEST_ROUTINE, "fn:(_v*)reqHuBuildBot(_o*,_o*,_l,_l)");
    }
    // Puts the handler number of a name into the unit row, as loading with binding would. The old
    // cell is released first. The new one belongs to the data base once setCell accepts it and is
    // deleted here if it does not.
    static void bind(int16_t column, const char* name)
    {
        g_ItemDb.releaseCell(objtest::ROW_UNIT, column, 0);
        auto* cell = new CItemDbIntCell(GetHandlerNumberOfName(name));
        if (!g_ItemDb.setCell(objtest::ROW_UNIT, column, 0, cell))
            delete cell;
        // Catches both an unknown name, whose number is 0, and a cell that was not stored.
        ASSERT_NE(g_ItemDb.getInt(objtest::ROW_UNIT, column), 0);
    }
    void TearDown() override
    {
        ForgetHandlerRoutines();
        ObjectWorld::TearDown();
    }
};

} // namespace

TEST_F(TypeRoutineCalls, AClientAsksItsTypesOnlyAboutEvent349)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* building = NewMain(1, objtest::ROW_BUILDING);
    ASSERT_TRUE(unit && building);
    struct Case
    {
        bool client;
        _OBJECT* obj;
        int32_t event;
        bool answer;
        bool called;
    };
    // On a host the routine's answer counts, and an object without a routine, or no object,
    // answers true. On a client events other than 349 answer false without a call; 349 is treated
    // as on a host.
    const Case cases[] = {
        {false, unit, 339, true, true},      {false, unit, 350, false, true},
        {false, building, 350, true, false}, {false, nullptr, 350, true, false},
        {true, unit, 350, false, false},     {true, unit, 339, false, false},
        {true, unit, 349, true, true},       {true, building, 349, true, false},
        {true, nullptr, 349, true, false},
    };
    for (const Case& c : cases) {
        if (c.client)
            net.beClient();
        else
            net.beHost();
        g_boundEvents.clear();
        EXPECT_EQ(do_event_callHandler(c.obj, c.event), c.answer) << c.client << " " << c.event;
        // The call count separates equal answers: event 350 on the unit is false on both sides, on
        // the host because the routine refused it, on the client because it was never asked.
        EXPECT_EQ(g_boundEvents.size(), c.called ? 1u : 0u) << c.client << " " << c.event;
    }
}

TEST_F(TypeRoutineCalls, RequestsAnswerSmallValuesOrNone)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* building = NewMain(1, objtest::ROW_BUILDING);
    ASSERT_TRUE(unit && building);
    // 7 * 1000 + 5 = 7005; the next call passes the building as the other object, which adds 1.
    const RequestResult plain = do_obj_callRequest(unit, nullptr, 7, 5);
    EXPECT_EQ(plain.kind(), RequestResult::INT);
    EXPECT_EQ(plain.asInt(), 7005);
    EXPECT_EQ(do_obj_callRequest(unit, building, 7, 5).asInt(), 7006);
    const RequestResult value = do_obj_callRequest(unit, nullptr, 40, 0);
    EXPECT_EQ(value.kind(), RequestResult::FLOAT);
    EXPECT_FLOAT_EQ(value.asFloat(), 2.5f);
    // Reading a real answer as a whole number cuts the fraction: 2.5 gives 2.
    EXPECT_EQ(value.asInt(), 2);
    // Without a request routine, or without an object, the answer is none rather than a number 0,
    // though none also reads as 0 through asInt.
    EXPECT_TRUE(do_obj_callRequest(building, unit, 7, 5).isNone());
    EXPECT_TRUE(do_obj_callRequest(nullptr, unit, 7, 5).isNone());

    const RequestResult offsets = RequestResult::pair(-3, 40);
    EXPECT_EQ(offsets.first(), -3);
    EXPECT_EQ(offsets.second(), 40);
    EXPECT_EQ(RequestResult::orderRoutine(12).asInt(), 12);
    EXPECT_EQ(RequestResult::none().asInt(), 0);
    // Too large for 32 bits, so the value is limited to 2^31 - 128, the largest float below 2^31;
    // a plain cast would be undefined.
    EXPECT_EQ(RequestResult::real(1e30f).asInt(), 2147483520);
}

// No item data is loaded here, so the names do not depend on the data base. Type 6 has no name and
// gives null, and 1378 is the last type, one below the count.
TEST_F(HandlerBinding, TypeNamesComeFromTheObjectTypeTable)
{
    const ObjectTypeHooks& types = GetObjectHooks().types;
    ASSERT_TRUE(types.typeName);
    EXPECT_STREQ(types.typeName(100), "GROUP_HU_HTANK");
    EXPECT_EQ(types.typeName(6), nullptr);
    ASSERT_TRUE(GetLevelHooks().typeName && GetLevelHooks().typeCount);
    EXPECT_STREQ(GetLevelHooks().typeName(1378), "EMITTER_EXPLOSION_SNARE");
    EXPECT_EQ(GetLevelHooks().typeCount(), 1379);
}

TEST_F(HandlerBinding, DescriptionsNameTheBoundRoutineAndItsFallback)
{
    // Drops the fixture's fakes so that just two routines are registered; the others named below
    // then read as not built.
    ForgetHandlerRoutines();
    ASSERT_TRUE(RegisterHandlerRoutine("ProcessMGShot", kMGShot));
    ASSERT_TRUE(RegisterHandlerRoutine("DrawDefaultUnit", kDrawDefaultUnit));
    load({{"shot", {{98, V::Int(3)}, {111, V::String("fn:ProcessMGShot(_OBJECT*)")}}},
          {"tank", {{98, V::Int(3)}, {111, V::String("fn:ProcessTestShot(_OBJECT*)")}}},
          {"tile", {{98, V::Int(9)}, {112, V::String("fn:DrawMap(_OBJECT*)")}}},
          {"none", {{98, V::Int(9)}}}});
    EXPECT_EQ(DescribeTypeRoutines(0), "process ProcessMGShot, draw DrawDefaultUnit");
    // Type 1's own routine and its class default are both missing, and the text names both in the
    // order they are tried.
    EXPECT_EQ(DescribeTypeRoutines(1),
              "process ProcessTestShot (not built) falls back to ProcessDefaultUnit (not "
              "built), draw DrawDefaultUnit");
    // Class 9 has no default, so the missing draw routine is reported without a fallback and the
    // unnamed process routine as none.
    EXPECT_EQ(DescribeTypeRoutines(2), "process none, draw DrawMap (not built)");
    EXPECT_EQ(DescribeTypeRoutines(3), "process none, draw none");
}
