// Squads: the action's command sequence, a client's requests, who speaks when a squad stops, and
// the leader and first-object rules.
#include "objects/ops/SquadActions.h"

#include "kmgen_lib/ObjectList.h"
#include "objects/ops/CombatHooks.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/events/EventLines.h"
#include "objects/MessageSplit.h"
#include "services/GameClock.h"
#include "support/ObjectWorld.h"

#include <vector>

using namespace km;
using V = km::ItemDbValue;

namespace {

constexpr int16_t ROW_FORMATION = 70; // a squad type with a formation and action kind 3

// A function-local static lets the watcher lambda reach the list without a capture. It outlives a
// single test, so SetUp has to empty it.
std::vector<std::pair<const _OBJECT*, int32_t>>& FiredByObject()
{
    static std::vector<std::pair<const _OBJECT*, int32_t>> events;
    return events;
}

// Fixture for squads. MakeSquad builds one CObjectList and points each member at it; TearDown has
// to undo those links itself. Fired events go into FiredByObject() with their object, and voice
// requests go into speakers, so a test can tell who heard a stop from who spoke.
class Squads : public objtest::ObjectWorld
{
protected:
    void SetUp() override
    {
        // The cells have to be set before the base SetUp builds the world from them. A test that
        // changes a cell later has to call rewriteTypes().
        extraCells[ROW_FORMATION] = {{98, V::Int(3)}, {31, V::Int(1)}, {539, Ints({3, 0})}};
        ObjectWorld::SetUp();
        FiredByObject().clear();
        gEventFireWatcher = [](const _OBJECT* obj, int32_t event) { FiredByObject().emplace_back(obj, event); };
        // The expectation inside the hook holds for each test of the fixture: a voice request for
        // another event fails it. Speakers are kept in call order, so a second voice would show up
        // in the comparison.
        GetCombatHooks().PlayUnitVoice = [this](int16_t, int32_t event, _OBJECT* obj) {
            EXPECT_EQ(event, EVENT_SQUAD_STOP);
            speakers.push_back(obj);
        };
    }
    void TearDown() override
    {
        gEventFireWatcher = nullptr;
        // The members must let go of the list before it is destroyed, or the base TearDown would
        // work on objects that still point at freed memory.
        for (_OBJECT* m : members)
            m->cmdGroupMembership.pCmdGroupList = nullptr;
        if (list)
            list->destroy();
        ObjectWorld::TearDown();
    }
    // Places n objects of party 1 in a row, 20 units apart from x = 100, and joins them to a fresh
    // list. It overwrites list and appends to members, so a test that calls it twice must destroy
    // the first list and clear members in between.
    void MakeSquad(int16_t row, int n)
    {
        list = CObjectList::create();
        for (int i = 0; i < n; ++i) {
            _OBJECT* m = NewMain(1, row, 100.0f + 20.0f * i);
            list->insert(m);
            m->cmdGroupMembership.pCmdGroupList = list;
            // The second member gets row 0, column -1 and the others row 1, column 2. The front
            // slot is thus not held by the first member, and the two rules for choosing a speaker
            // give different answers.
            m->cmdGroupMembership.sFormationRow = static_cast<int16_t>(i == 1 ? 0 : 1);
            m->cmdGroupMembership.sFormationCol = static_cast<int16_t>(i == 1 ? -1 : 2);
            members.push_back(m);
        }
    }
    CObjectList* list = nullptr;
    std::vector<_OBJECT*> members;
    std::vector<_OBJECT*> speakers;
};

TEST_F(Squads, AnActionsSequenceIsSevenCommandsInOrder)
{
    _OBJECT* obj = NewMain(1, ROW_FORMATION);
    do_squad_createActionCmd(obj, 3);
    ASSERT_NE(obj->cmdGroupMembership.pCmdList, nullptr);
    struct Expected
    {
        int16_t kind, a, b, c;
    } expected[] = {{GROUPCMD_WAIT, 1000, kCmdParamNone, kCmdParamNone},
                    {GROUPCMD_SQUADACTION_ISPOSSIBLE, 3, kCmdParamNone, kCmdParamNone},
                    {GROUPCMD_JMP_ONSTATE_LABEL, -1, 0, kCmdParamNone},
                    {GROUPCMD_SQUADACTION, 3, kCmdParamNone, kCmdParamNone},
                    {GROUPCMD_WAIT, 1000, kCmdParamNone, kCmdParamNone},
                    {GROUPCMD_SQUADACTION_ISFINISHED, 3, kCmdParamNone, kCmdParamNone},
                    {GROUPCMD_JMP_ONSTATE_LABEL, -1, 0, kCmdParamNone}};
    // The list is walked next to the table. The null check in the loop stops a list that is too
    // short before it is dereferenced, and the one after the loop catches an eighth command.
    const CCmdNode* node = obj->cmdGroupMembership.pCmdList->pFirst;
    for (const Expected& e : expected) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->sCmd, e.kind);
        EXPECT_EQ(node->sParamA, e.a);
        EXPECT_EQ(node->sParamB, e.b);
        EXPECT_EQ(node->sParamC, e.c);
        node = node->pNext;
    }
    EXPECT_EQ(node, nullptr);
}

TEST_F(Squads, AClientOnlyWritesItsRequests)
{
    net.beClient();
    // The local player's number, 3, comes back as the first field of both messages.
    GetSquadHooks().localPlayer = [] { return int16_t(3); };
    _OBJECT* obj = NewMain(1, ROW_FORMATION);
    do_squad_action(obj, 1, 539);
    do_squad_stop(obj, true);
    const auto sent = objtest::SplitMessages(net.immediate);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].id, 219);
    EXPECT_EQ(sent[0].i16(0), 3);
    EXPECT_EQ(sent[0].i16(2), 1);
    EXPECT_EQ(sent[0].i16(4), 539) << "the third field is what the action received";
    EXPECT_EQ(sent[1].id, 218);
    EXPECT_EQ(sent[1].i16(0), 3);
    // Nothing may happen locally: no command sequence, no event and no voice.
    EXPECT_EQ(obj->cmdGroupMembership.pCmdList, nullptr);
    EXPECT_TRUE(FiredByObject().empty());
    EXPECT_TRUE(speakers.empty());
}

TEST_F(Squads, WithAFormationTheFrontSlotSpeaksWithoutOneTheFirstMember)
{
    MakeSquad(ROW_FORMATION, 3);
    // The stop is given through members[0], yet members[1] speaks, because it holds row 0 of the
    // formation.
    do_squad_stop(members[0], false);
    EXPECT_EQ(speakers, (std::vector<_OBJECT*>{members[1]}));
    int stops = 0;
    for (const auto& [obj, event] : FiredByObject())
        stops += event == EVENT_SQUAD_STOP;
    EXPECT_EQ(stops, 3) << "every member hears the stop";

    // The first squad is taken apart in the same order as in TearDown: links first, then the list.
    // Clearing members matters too, since MakeSquad appends and members[0] would otherwise still
    // be the old object.
    for (_OBJECT* m : members)
        m->cmdGroupMembership.pCmdGroupList = nullptr;
    list->destroy();
    members.clear();
    speakers.clear();
    MakeSquad(objtest::ROW_UNIT, 3);
    // The stop comes through the last member, so the expected speaker, members[0], cannot simply
    // be the object that was passed in.
    do_squad_stop(members[2], false);
    EXPECT_EQ(speakers, (std::vector<_OBJECT*>{members[0]}));

    speakers.clear();
    _OBJECT* lone = NewMain(1, objtest::ROW_UNIT);
    do_squad_stop(lone, false);
    EXPECT_EQ(speakers, (std::vector<_OBJECT*>{lone}));
}

TEST_F(Squads, TheHostStartsTheActionAndBuildsItsSequence)
{
    std::vector<int32_t> codes;
    // The request routine captures nothing, so it reaches the test's vector through this static
    // pointer. The initialiser runs once per process, which is why the pointer is assigned
    // separately.
    static std::vector<int32_t>* seen = nullptr;
    seen = &codes;
    extraCells[ROW_FORMATION][362] = V::Int(9);
    rewriteTypes();
    GetObjectHooks().types.requestRoutineOfHandler = [](int32_t) -> RequestRoutine {
        return [](_OBJECT*, _OBJECT*, int32_t code, intptr_t value) {
            // Code and value are folded into one number, so a single comparison checks both and
            // their order. Action 1 gives code * 100 + 1 for each of the two requests.
            seen->push_back(code * 100 + static_cast<int32_t>(value));
            return RequestResult::number(1);
        };
    };
    _OBJECT* obj = NewMain(1, ROW_FORMATION);
    do_squad_action(obj, 1, 0);
    EXPECT_EQ(codes,
              (std::vector<int32_t>{REQUEST_SQUAD_CAN_START * 100 + 1, REQUEST_SQUAD_START_KIND * 100 + 1}));
    ASSERT_NE(obj->cmdGroupMembership.pCmdList, nullptr);

    CCmdGroup* group = GetOrCreateCmdGroup(obj, &obj->cmdGroupMembership);
    obj->cmdGroupMembership.pCmdGroup = group;
    // With the flag set not even the can-start request may arrive, so the group is checked before
    // the object's handler is asked.
    group->lAttrs |= CMDGROUP_NO_ACTION1;
    codes.clear();
    do_squad_action(obj, 1, 0);
    EXPECT_TRUE(codes.empty()) << "the group forbids action 1";
}

TEST_F(Squads, AFormationTargetAddsTheSlotOffsetAndALoneObjectKeepsWholeCells)
{
    _OBJECT* lone = NewMain(1, objtest::ROW_UNIT);
    int32_t x = 0, y = 0;
    // Without a squad both coordinates drop to a multiple of 32: 100 becomes 96 and 47 becomes 32.
    do_group_getFormationTarget(lone, 100, 47, x, y);
    EXPECT_EQ(x, 96);
    EXPECT_EQ(y, 32);
    MakeSquad(ROW_FORMATION, 2);
    // These values replace the slot from MakeSquad. Row 0 adds nothing, and at direction 90 the
    // column offset lies wholly on x: 100 + 2 * 45 = 190, while y stays 100.
    members[0]->cmdGroupMembership.sFormationDir = 90;
    members[0]->cmdGroupMembership.sFormationCol = 2;
    members[0]->cmdGroupMembership.sFormationRow = 0;
    do_group_getFormationTarget(members[0], 100, 100, x, y);
    EXPECT_EQ(x, 190) << "column 2 at spacing 90, half a step each";
    EXPECT_EQ(y, 100);
}

TEST_F(Squads, OnlyTheLeaderOfAFormationActsForTheSquad)
{
    MakeSquad(ROW_FORMATION, 2);
    // The leader is members[0], although members[1] holds the front slot. Leading the squad and
    // speaking for it follow different rules.
    EXPECT_TRUE(do_obj_isFirstSquadObject(members[0]));
    EXPECT_FALSE(do_obj_isFirstSquadObject(members[1]));
    for (_OBJECT* m : members)
        m->cmdGroupMembership.pCmdGroupList = nullptr;
    EXPECT_TRUE(do_obj_isFirstSquadObject(members[1])) << "outside a group every object acts for itself";
}

} // namespace
