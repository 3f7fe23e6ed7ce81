// The click handler a click means for the selection and the object under the mouse, and the table
// entries that are not there yet.
#include "control/ClickHandlers.h"

#include "kmgen_lib/PartyRelations.h"
#include "objects/commands/CmdNode.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "support/ObjectWorld.h"

#include <array>
#include <string>
#include <vector>

using namespace km;

namespace {

// Type rows this test adds to those of the shared world. ChoiceCase uses row 0 to mean "no
// object", so a new row needs another number.
enum ExtraRow : int16_t {
    ROW_FACTORY = 11,
    ROW_BUILDER = 12,
    ROW_MINIMAP = 13,
    ROW_REPAIRER = 14,
};

// Party numbers are also indexes into the 9 by 9 relation table, so they have to stay below 9.
constexpr int16_t kLocal = 1, kHostile = 2, kAllied = 3, kNeutral = 4;

// The fixture swaps in its own party relations and shell services for one test. It keeps copies of
// the old services and puts them back, because one replacement routine captures this fixture and
// must not outlive it.
class ClickChoice : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        using V = ItemDbValue;
        // Type cells are filled in before ObjectWorld::SetUp runs further down. This loop adds a
        // single cell to each row, so cells set there by other lines stay.
        for (int row : {int(objtest::ROW_UNIT), int(objtest::ROW_LEADER), int(objtest::ROW_BUILDING)})
            extraCells[static_cast<size_t>(row)][480] = V::Int(1); // counts as own side
        // Assigning a braced list replaces the whole row of extra cells, unlike the indexed form
        // on the next line, which keeps what the loop has just stored.
        extraCells[objtest::ROW_WEAPON] = {{98, V::Int(2)}, {469, V::Int(2)}};
        // The leader's type lists ROW_UNIT as one it can take. Both join cases rest on this cell,
        // whichever of the two objects is selected.
        extraCells[objtest::ROW_LEADER][125] = Ints({objtest::ROW_UNIT});
        extraCells[ROW_FACTORY] = {{98, V::Int(1)}, {101, V::Int(1)}, {480, V::Int(1)}};
        // The list in cell 37 names what this type can build. ROW_UNIT gets no such list here, so
        // with the same order mode 5 it is expected to give a plain ground order.
        extraCells[ROW_BUILDER] = {{98, V::Int(3)}, {37, Ints({objtest::ROW_BUILDING})}, {480, V::Int(1)}};
        extraCells[ROW_MINIMAP] = {{115, V::Int(5)}};
        // The list is a pair: a target row, then the handler for it. An own building under the
        // mouse thus gives CLICK_REPAIR_UNIT here, where a plain unit gives CLICK_NO_ORDER.
        extraCells[ROW_REPAIRER] = {
            {98, V::Int(3)}, {126, Ints({objtest::ROW_BUILDING, CLICK_REPAIR_UNIT})}, {480, V::Int(1)}};
        ObjectWorld::SetUp();

        // Party 1 plays; 2 is hostile, 3 allied (16), 4 neutral.
        m_relations.fill(1);
        // Each party stands to itself as an ally does, with 16. Pairs not set here or below keep
        // the 1 from the fill, which is what makes party 4 neutral.
        for (int p = 0; p < 9; ++p)
            at(p, p) = 16;
        // The table holds each direction separately, so both have to be written to make a relation
        // mutual.
        at(kLocal, kHostile) = at(kHostile, kLocal) = 0;
        at(kLocal, kAllied) = at(kAllied, kLocal) = 16;
        SetPartyRelationTable(9, m_relations.data());
        // The copies have to be taken before the assignments below, or TearDown would restore the
        // test's own routines.
        m_shell = GetShellGame();
        m_net = GetShellNet();
        GetShellGame().objectParty = [](const _OBJECT* o, bool second) { return second ? o->sLockParty : o->sParty; };
        GetShellGame().relationCount = [] { return int16_t(9); };
        GetShellGame().relationGet = [this](int32_t a, int32_t b) { return at(a, b); };
        GetShellNet().localParty = [] { return kLocal; };
        net.local = kLocal; // a single-player game started for party 1
        ResetClickRoutines();
    }
    void TearDown() override
    {
        // The table handed over in SetUp is a member of this fixture, so it is withdrawn before
        // the fixture goes.
        SetPartyRelationTable(0, nullptr);
        GetShellGame() = m_shell;
        GetShellNet() = m_net;
        ResetClickRoutines();
        ObjectWorld::TearDown();
    }
    // Row a holds how party a stands to the others: at(1, 2) is element 11 and at(2, 1) is element
    // 19. Returning a reference is what lets SetUp chain its assignments.
    uint8_t& at(int a, int b) { return m_relations[static_cast<size_t>(a * 9 + b)]; }

private:
    std::array<uint8_t, 81> m_relations{};
    ShellGameServices m_shell;
    ShellNetServices m_net;
};

// One selection, one target and the handler they should give. When a row is 0 no object is made
// and the party beside it is ignored.
struct ChoiceCase
{
    const char* what;
    int16_t selParty, selRow; // selRow 0: nothing selected
    int16_t tgtParty, tgtRow; // tgtRow 0: the ground
    int16_t orderMode;
    int16_t expected;
};

TEST_F(ClickChoice, HandlerByRelationsTypesAndOrders)
{
    using namespace objtest;
    // Neighbouring cases differ in one input where possible, to show what decides. A builder over
    // the ground gives CLICK_BUILD_BUILDING with order mode 5 but CLICK_GROUND_ORDER with 0, and a
    // plain unit gives CLICK_GROUND_ORDER even with 5.
    const ChoiceCase cases[] = {
        {"no selection, own unit", 0, 0, kLocal, ROW_UNIT, 0, CLICK_OBJECT},
        {"no selection, neutral unit", 0, 0, kNeutral, ROW_UNIT, 0, CLICK_OBJECT},
        {"no selection, hostile unit", 0, 0, kHostile, ROW_UNIT, 0, CLICK_NO_ORDER},
        {"no selection, ground", 0, 0, 0, 0, 0, CLICK_NO_ORDER},
        {"own unit, ground", kLocal, ROW_UNIT, 0, 0, 0, CLICK_GROUND_ORDER},
        {"own unit, hostile unit", kLocal, ROW_UNIT, kHostile, ROW_UNIT, 0, CLICK_ATTACK},
        {"own unit, allied unit of another party", kLocal, ROW_UNIT, kAllied, ROW_UNIT, 0, CLICK_OBJECT},
        {"own unit, own building", kLocal, ROW_UNIT, kLocal, ROW_BUILDING, 0, CLICK_NO_ORDER},
        {"neutral selection, ground", kNeutral, ROW_UNIT, 0, 0, 0, CLICK_NO_ORDER},
        {"own factory, ground", kLocal, ROW_FACTORY, 0, 0, 0, CLICK_FACTORY_DESTINATION},
        {"builder, ground, building chosen", kLocal, ROW_BUILDER, 0, 0, 5, CLICK_BUILD_BUILDING},
        {"builder, own unit, building chosen", kLocal, ROW_BUILDER, kLocal, ROW_UNIT, 5, CLICK_BUILD_BUILDING},
        {"builder, ground, nothing chosen", kLocal, ROW_BUILDER, 0, 0, 0, CLICK_GROUND_ORDER},
        {"plain unit, ground, building chosen", kLocal, ROW_UNIT, 0, 0, 5, CLICK_GROUND_ORDER},
        {"own unit, the mini map", kLocal, ROW_UNIT, 0, ROW_MINIMAP, 0, CLICK_MINIMAP},
        {"type's own pair for the target", kLocal, ROW_REPAIRER, kLocal, ROW_BUILDING, 0, CLICK_REPAIR_UNIT},
        {"commander, own joinable unit", kLocal, ROW_LEADER, kLocal, ROW_UNIT, 0, CLICK_JOIN_GROUP},
        {"own unit, own commander taking it", kLocal, ROW_UNIT, kLocal, ROW_LEADER, 0, CLICK_JOIN_GROUP},
        {"commander, hostile joinable type", kLocal, ROW_LEADER, kHostile, ROW_UNIT, 0, CLICK_NO_ORDER},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        _OBJECT* sel = c.selRow ? NewMain(c.selParty, c.selRow) : nullptr;
        _OBJECT* tgt = c.tgtRow ? NewMain(c.tgtParty, c.tgtRow) : nullptr;
        ClickChoiceInputs in;
        in.orderMode = c.orderMode;
        in.localParty = kLocal;
        EXPECT_EQ(ChooseClickHandler(sel, tgt, in), c.expected);
        // The same inputs are asked again with only this flag changed, so CLICK_NONE has to win
        // over each handler in the table.
        in.forceGuiMouse = true;
        EXPECT_EQ(ChooseClickHandler(sel, tgt, in), CLICK_NONE) << "the GUI owns the mouse";
    }
}

TEST_F(ClickChoice, AiControlledSelectionAndGroupedNodesChangeTheChoice)
{
    using namespace objtest;
    ClickChoiceInputs in;
    in.localParty = kLocal;
    _OBJECT* unit = NewMain(kLocal, ROW_UNIT);
    _OBJECT* own = NewMain(kLocal, ROW_UNIT);
    // This bit marks the unit as AI-controlled. The two checks below then match the "no selection"
    // cases for the ground and for an own unit.
    unit->lAttrs3 |= 0x04;
    EXPECT_EQ(ChooseClickHandler(unit, nullptr, in), CLICK_NO_ORDER) << "an AI-controlled selection counts as none";
    EXPECT_EQ(ChooseClickHandler(unit, own, in), CLICK_OBJECT);

    // The bit is cleared first, so that the refusal below can only come from the other group
    // member.
    unit->lAttrs3 &= ~0x04;
    _OBJECT* enemy = NewMain(kHostile, ROW_UNIT);
    _OBJECT* mate = NewMain(kLocal, ROW_UNIT);
    // The mark goes on the mate and not on the selected unit, which shows that the whole group is
    // looked at. Without it this pair gives CLICK_ATTACK.
    mate->lAttrs3 |= 0x08;
    Group({unit, mate});
    EXPECT_EQ(ChooseClickHandler(unit, enemy, in), CLICK_NO_ORDER)
        << "a group with an AI-controlled member gives no attack";

    _OBJECT* commander = NewMain(kLocal, ROW_LEADER);
    CCmdNode node;
    node.lCmdFlags = 1;
    own->cmdGroupMembership.pCurrentCmd = &node;
    // The same pair gives CLICK_JOIN_GROUP in the table above; only the node set on the target
    // makes the difference.
    EXPECT_EQ(ChooseClickHandler(commander, own, in), CLICK_NO_ORDER)
        << "a target whose node is grouped is not taken by the commander";
    // The node lives on this test's stack, so the unit must let go of it before the world is torn
    // down.
    own->cmdGroupMembership.pCurrentCmd = nullptr;
}

TEST_F(ClickChoice, ResolveAsksTheTableAndFallsBackToThePlainCursor)
{
    using namespace objtest;
    // Static, so that the routine below can reach it without a capture. It outlives the test,
    // hence the clear before use.
    static std::vector<std::string> calls;
    calls.clear();
    ClickContext context;
    context.choice.localParty = kLocal;
    context.firstSelected = NewMain(kLocal, ROW_UNIT);

    EXPECT_EQ(ResolveClickAt(nullptr, 300, 400, CLICKF_QUERY, context), kCursorPlain)
        << "an empty entry answers the plain cursor";
    // The routine answers 2 to a query and 0 to an order, and notes what it was called with, so
    // one entry serves both outcomes.
    SetClickRoutine(CLICK_GROUND_ORDER, [](_OBJECT*, int32_t x, int32_t y, int32_t flags) -> int16_t {
        calls.push_back(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(flags));
        return flags & CLICKF_QUERY ? 2 : 0;
    });
    EXPECT_EQ(ResolveClickAt(nullptr, 300, 400, CLICKF_QUERY, context), 2);
    EXPECT_EQ(ResolveClickAt(nullptr, 300, 400, CLICKF_ORDER, context), kCursorPlain)
        << "an order that answers 0 gives the plain cursor";
    // Position and flags reach the routine unchanged: 1 is the query and 2 the order. The first
    // query is absent because the entry was still empty then.
    EXPECT_EQ(calls, (std::vector<std::string>{"300,400 1", "300,400 2"}));

    // Selecting instead: an object that would get no order is selected.
    SetClickRoutine(CLICK_OBJECT, [](_OBJECT*, int32_t, int32_t, int32_t) -> int16_t { return 1; });
    _OBJECT* building = NewMain(kLocal, ROW_BUILDING);
    // An own building gives a selected unit CLICK_NO_ORDER, whose entry is empty, so the plain
    // cursor comes back. With the extra flag below, the choice moves to CLICK_OBJECT and its
    // routine answers 1.
    EXPECT_EQ(ResolveClickAt(building, 0, 0, CLICKF_QUERY, context), kCursorPlain);
    EXPECT_EQ(ResolveClickAt(building, 0, 0, CLICKF_QUERY | CLICKF_SELECT_INSTEAD, context), 1);

    context.choice.forceGuiMouse = true;
    EXPECT_EQ(ResolveClickAt(nullptr, 300, 400, CLICKF_ORDER, context), kCursorPlain);
    EXPECT_EQ(calls.size(), 2u) << "with the GUI owning the mouse no routine runs";
}

} // namespace
