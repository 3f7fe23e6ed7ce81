// "array.object"'s command-group functions on a small object world: squad sizes with commanders,
// detaching the nearest units, centres, fighting, weapons, ground and preferred targets with their
// messages, and the results without a live object.
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptServices.h"
#include "gamescript/GameScriptTestSupport.h"
#include "gamescript/ObjectScriptWorld.h"
#include "control/Selection.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/ops/GroupQueries.h"
#include "services/DebugSwitches.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "support/BoxAnswers.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using km::_OBJECT;
using objtest::ROW_LEADER;
using objtest::ROW_UNIT;

using testsupport::RawBytes;

// Tests build objects in C++, hand them by number to a short script through run(), and compare the
// joined output. They then look at the records, the log and the fake network, since many return
// values alone do not show whether anything changed.
class SquadFunctionsTest : public objtest::ObjectScriptWorld
{
protected:
    // A script that declares "squad" holding the objects (by number) and runs the body; what it
    // printed, blanks removed.
    std::string run(const std::vector<const _OBJECT*>& objects, const std::string& body)
    {
        // "one" is a scratch array that fetches an object by number before it is appended to
        // "squad". A null pointer becomes number -1, which gives the functions a squad without a
        // live object.
        std::string text = "array.object one;\narray.object squad;\n";
        for (const _OBJECT* obj : objects)
            text += "one.getGlobalObject(" + std::to_string(obj ? obj->sObjNr : -1) + ");\nsquad.append(one);\n";
        std::string out = testsupport::RunGameSnippet(context, text + body);
        // Without blanks the values run together, so "-1-1-10" below reads as -1, -1, -1 and 0.
        std::erase(out, ' ');
        return out;
    }
    // Five units in a row at y 300 (x 100, 200, ... 500) and a commander at x 50, one group led by
    // the commander's record.
    std::vector<_OBJECT*> squadOfFiveWithCommander()
    {
        std::vector<_OBJECT*> members;
        // Makes members[0] to members[3] at x 100, 200, 300 and 400. The commander is added last
        // as members[4], so the group has four plain units and five members in all.
        for (int i = 0; i < 4; ++i)
            members.push_back(NewMain(2, ROW_UNIT, 100.0f + 100.0f * i, 300.0f));
        members.push_back(NewMain(2, ROW_LEADER, 50.0f, 300.0f));
        Group(members);
        // The group record is made on demand, so the leader bit can be set before a script has
        // touched the group.
        km::CCmdGroup::setAttribs(km::GetOrCreateCmdGroup(members[0], &members[0]->cmdGroupMembership),
                                  km::CMDGROUP_LEADER);
        return members;
    }
    // Swapping with an empty vector moves the bytes out and clears the source, so a later check
    // sees only what was sent after this call.
    std::vector<uint8_t> take(std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> taken;
        taken.swap(bytes);
        return taken;
    }

};

TEST_F(SquadFunctionsTest, SizeCountsTheCommanderOnlyWhenAsked)
{
    _OBJECT* lone = NewMain(1, ROW_UNIT);
    EXPECT_EQ(run({lone}, "print(squad.cmdGroupGetSize(), squad.cmdGroupGetSize(1), squad.cmdGroupHasCommander());\n"),
              "110");
    const std::vector<_OBJECT*> five = squadOfFiveWithCommander();
    // Any member stands for its whole group. The output reads 4, 5, 4, 1: only the parameter 1
    // adds the commander, while 2 counts like no parameter.
    EXPECT_EQ(run({five[0]}, "print(squad.cmdGroupGetSize(), squad.cmdGroupGetSize(1), squad.cmdGroupGetSize(2),"
                             " squad.cmdGroupHasCommander());\n"),
              "4541");
}

TEST_F(SquadFunctionsTest, DetachTakesTheNearestUnitsButNoCommander)
{
    const std::vector<_OBJECT*> five = squadOfFiveWithCommander();
    // Nearest to (420, 300): the units at 400 and 300; the commander never goes.
    EXPECT_EQ(run({five[0]}, "object o;\no = squad.cmdGroupDetachSquad(2, 420, 300);\nprint(o.sObjNr);\n"),
              std::to_string(five[3]->sObjNr));
    EXPECT_EQ(five[3]->cmdGroupMembership.pCmdGroupList, five[2]->cmdGroupMembership.pCmdGroupList);
    EXPECT_NE(five[3]->cmdGroupMembership.pCmdGroupList, five[0]->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(km::do_group_getMemberCount(five[3]), 2);
    // The two units left behind and the commander.
    EXPECT_EQ(km::do_group_getMemberCount(five[0]), 3);

    // Every unit but the commander, in group order; 0 or less still takes one.
    EXPECT_EQ(run({five[0]}, "object o;\no = squad.cmdGroupDetachSquad(10);\nprint(o.sObjNr);\n"),
              std::to_string(five[0]->sObjNr));
    EXPECT_EQ(km::do_group_getMemberCount(five[0]), 2);
    EXPECT_EQ(five[1]->cmdGroupMembership.pCmdGroupList, five[0]->cmdGroupMembership.pCmdGroupList);
    EXPECT_EQ(km::do_group_getMemberCount(five[4]), 1) << "the commander stays behind";
    // The detached pair's first unit is the nearer one.
    EXPECT_EQ(run({five[2]}, "object o;\no = squad.cmdGroupDetachSquad(0);\nprint(o.sObjNr);\n"),
              std::to_string(five[3]->sObjNr));
}

TEST_F(SquadFunctionsTest, CentreFightingWeaponAndActivity)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT, 300.0f, 400.0f);
    // With no drawing offset the position in the record is also the position on the map, so the
    // centre comes out as exactly (300, 400).
    unit->sOffsetX = unit->sOffsetY = 0;
    unit->fX = 300.0f;
    unit->fY = 400.0f;
    // The centre is packed into one number with y in the upper 16 bits: 400 * 65536 + 300 =
    // 26214700.
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupGetCenter() == 400 * 65536 + 300);\n"), "1");
    EXPECT_EQ(run({nullptr}, "print(squad.cmdGroupGetCenter(), squad.cmdGroupGetLastDestination(),"
                             " squad.cmdGroupGetUnitClass(), squad.cmdGroupGetSize());\n"),
              "-1-1-10");

    struct Case
    {
        int32_t age;
        const char* fighting;
    };
    // The limit itself is outside: an age of 7999 still counts as fighting, 8000 no longer does.
    for (const Case& c : {Case{0, "1"}, Case{7999, "1"}, Case{8000, "0"}, Case{150000, "0"}}) {
        SCOPED_TRACE(c.age);
        unit->lAge = c.age;
        EXPECT_EQ(run({unit}, "print(squad.cmdGroupIsFighting());\n"), c.fighting);
    }

    // Only index 0 has a weapon; the indexes without one answer 0, not -1.
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupGetWeapon(0), squad.cmdGroupGetWeapon(1), squad.cmdGroupGetWeapon(2));\n"),
              std::to_string(objtest::ROW_WEAPON) + "00");
    // The calls run from left to right, so the third value already shows the effect of the second.
    // The output reads 1, 0, 0, 1, 0, 1, where the first 0 is the result of the setter itself.
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupIsAllActive(), squad.cmdGroupSetActive(0), squad.cmdGroupIsAllActive(),"
                          " squad.cmdGroupIsOnGround(), squad.cmdGroupIsSwitching(), squad.cmdGroupIsMoveable());\n"),
              "100101");
}

TEST_F(SquadFunctionsTest, GroundTargetKeepsRadius64AndTellsTheHostOrTheClients)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT);
    // Differs from the object's own number, so the messages show which one was used: the host
    // writes its own sObjNr, a client the number the host knows the object by.
    unit->sHostObjNr = 77;
    g_debugSwitches.sCmdListTrace = 1;
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupSetGroundTarget(100, 200, 500));\n"), "0");
    const std::array<int16_t, 3> stored = km::CCmdGroup::getPtA(unit->cmdGroupMembership.pCmdGroup);
    // The radius asked for was 500. The stored one is 64, and the calls with 30 and 3 below send
    // 64 as well, while the trace line keeps the value as asked.
    EXPECT_EQ(stored, (std::array<int16_t, 3>{100, 200, 64}));
    EXPECT_NE(log().find("[CL] oid:" + std::to_string(unit->goid) + " setGroundTarget (100,200,500) in snippet.script"),
              std::string::npos)
        << log();
    EXPECT_TRUE(net.bytes.empty()) << "single player sends nothing";

    net.beHost();
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupSetGroundTarget(10, 20, 30), squad.cmdGroupSetPreferredTargetGroup(5));\n"),
              "00");
    const std::vector<uint8_t> hostBytes = take(net.bytes);
    // The preferred target group also fires the object's event first; only the two records count.
    RawBytes ground = RawBytes().i16(NETMSG_SETGROUNDTARGET).i16(unit->sObjNr).i32(static_cast<int32_t>(unit->uid)).i16(10).i16(20).i16(64);
    RawBytes preferred = RawBytes().i16(NETMSG_SETPREFERREDTARGETGROUP).i16(unit->sObjNr).i32(static_cast<int32_t>(unit->uid)).i16(5);
    // The ground target was set first, so its record must stand at the very front of the queue.
    EXPECT_TRUE(std::search(hostBytes.begin(), hostBytes.end(), ground.bytes.begin(), ground.bytes.end()) ==
                hostBytes.begin());
    // Checked only for being present, since the event's bytes come before it.
    EXPECT_TRUE(std::search(hostBytes.begin(), hostBytes.end(), preferred.bytes.begin(), preferred.bytes.end()) !=
                hostBytes.end());
    EXPECT_EQ(km::CCmdGroup::getPrefTargetRow(unit->cmdGroupMembership.pCmdGroup), 5);

    // A fresh network drops the host role and the recorded bytes before the client part starts.
    net = objtest::FakeNet{};
    net.beClient();
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupSetGroundTarget(1, 2, 3), squad.cmdGroupSetPreferredTargetGroup(9));\n"),
              "00");
    // A client sends at once instead of queueing. The whole buffer is compared, so the two
    // requests must be the only bytes and in the order of the calls.
    EXPECT_EQ(take(net.immediate), RawBytes()
                                       .i16(NETMSG_SETGROUNDTARGET)
                                       .i16(77)
                                       .i32(static_cast<int32_t>(unit->uid))
                                       .i16(1)
                                       .i16(2)
                                       .i16(64)
                                       .i16(NETMSG_SETPREFERREDTARGETGROUP)
                                       .i16(77)
                                       .i32(static_cast<int32_t>(unit->uid))
                                       .i16(9)
                                       .bytes);
    EXPECT_TRUE(net.bytes.empty());
    // Still the 10 and the 5 from the host part: the values 1 and 9 were sent but not stored
    // locally.
    EXPECT_EQ(km::CCmdGroup::getPtA(unit->cmdGroupMembership.pCmdGroup)[0], 10) << "a client only asks the host";
    EXPECT_EQ(km::CCmdGroup::getPrefTargetRow(unit->cmdGroupMembership.pCmdGroup), 5);
}

TEST_F(SquadFunctionsTest, GroupRecordSettersAndTheirResults)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT);
    // Both results are 0 whether or not something was stored, so the missing record below is the
    // real check.
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupSetPreferredTargetOpsId(12), squad.cmdGroupGetPreferredTargetGroup());\n"),
              "00");
    EXPECT_EQ(unit->cmdGroupMembership.pCmdGroup, nullptr) << "no record is made for an ops id";

    // Setting attributes does create the record, so the same ops id call that stored nothing above
    // now has a place to write to.
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupSetAttribs(2 + 8), squad.cmdGroupClearAttribs(8),"
                          " squad.cmdGroupSetPreferredTargetOpsId(12));\n"),
              "000");
    // Read after the script has run, because the record did not exist before it.
    const km::CCmdGroup* group = unit->cmdGroupMembership.pCmdGroup;
    ASSERT_NE(group, nullptr);
    // 10 masks the two bits that were set (2 and 8); clearing 8 must leave just the 2.
    EXPECT_EQ(group->lAttrs & 10u, 2u);
    EXPECT_EQ(group->lAttribTime, g_lGameTick);
    EXPECT_EQ(group->lPreferredTargetGoid, 12);

    _OBJECT* target = NewMain(2, ROW_UNIT, 900.0f, 900.0f);
    // "one" is fetched again to hold the target. The squad was filled before that and still holds
    // the unit.
    EXPECT_EQ(run({unit}, "object t;\none.getGlobalObject(" + std::to_string(target->sObjNr) +
                              ");\nt = one[0];\nprint(squad.cmdGroupSetPreferredTargetObject(t));\n"
                              "object u;\nu = squad.cmdGroupGetPreferredTargetObject();\nprint(u.sObjNr);\n"),
              "0" + std::to_string(target->sObjNr));

    EXPECT_EQ(run({unit}, "print(squad.cmdGroupSetIgnoreInvulnerables(1));\n"), "1");
    EXPECT_EQ(unit->lCmdFlags & 1, 1);
    // Changing the party goes through the hook table, so the test supplies a small version that
    // only writes the field.
    km::GetObjectHooks().later.do_obj_setParty = [](int16_t party, _OBJECT* m, bool) { m->sParty = party; };
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupSetIgnoreInvulnerables(0), squad.cmdGroupSetParty(3));\n"), "11");
    // The setter answers 1 for on and off alike, and also without a live object, so the flag has
    // to be read from the record.
    EXPECT_EQ(unit->lCmdFlags & 1, 0);
    EXPECT_EQ(unit->sParty, 3);
}

// Without a live object each function answers as its table says and changes nothing.
TEST_F(SquadFunctionsTest, ResultsWithoutALiveObject)
{
    _OBJECT* gone = NewMain(1, ROW_UNIT);
    // The object keeps its number and can still be fetched by the script, but it no longer counts
    // as live.
    gone->bDead = 1;
    struct Case
    {
        const char* call;
        // The answer differs by function: several setters give 1, while queries and some other
        // calls give 0. Floats are printed with three decimals.
        const char* result;
    };
    const Case cases[] = {
        {"cmdGroupSetIgnoreInvulnerables(1)", "1"}, {"cmdGroupSetParty(2)", "1"},
        {"cmdGroupSetNullSupply()", "1"},           {"cmdGroupSetAttribs(2)", "1"},
        {"cmdGroupClearAttribs(2)", "1"},           {"cmdGroupSetPreferredTargetOpsId(3)", "0"},
        {"cmdGroupSetPreferredTargetGroup(3)", "1"}, {"cmdGroupSetGroundTarget(1,2,3)", "1"},
        {"cmdGroupSetActive(1)", "1"},              {"cmdGroupGpeAdd(1,2,3)", "0"},
        {"cmdGroupGpeRemove(1)", "0"},              {"cmdGroupEnableMicroAi(1,2)", "0"},
        {"cmdGroupDisableMicroAi()", "0"},          {"cmdGroupDetachSquad(2)", "0"},
        {"cmdGroupGetFightingFactor()", "0.000"},   {"cmdGroupGetEnergy()", "0.000"},
        {"cmdGroupIsFighting()", "0"},              {"cmdGroupIsMoving()", "0"},
        {"cmdGroupIsNearEnemy()", "0"},             {"cmdGroupIsSelected()", "0"},
        {"cmdGroupGetMicroAiMode()", "0"},          {"cmdGroupHasCommander()", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(run({gone}, std::string("print(squad.") + c.call + ");\n"), c.result);
    }
    // The list includes setters that create a group record for a live object, such as
    // cmdGroupSetAttribs. Here they must not.
    EXPECT_EQ(gone->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(log().find("[W]"), std::string::npos) << "no service is asked without an object";
}

TEST_F(SquadFunctionsTest, SelectionAndTheSearchesOfOtherSubsystems)
{
    _OBJECT* unit = NewMain(1, ROW_UNIT);
    _OBJECT* other = NewMain(1, ROW_UNIT, 600.0f, 600.0f);
    km::ResetSelection();
    // Only the second object goes into the selection, so the first one checks the negative answer.
    km::GetSelectionList()->insert(other);
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupIsSelected(), squad.cmdGroupIsNearPlayer(), squad.cmdGroupIsNearEnemy());\n"),
              "000");
    EXPECT_EQ(run({other}, "print(squad.cmdGroupIsSelected());\n"), "1");
    km::ResetSelection();
    // A reference to the shared service table, so the functions assigned below are the ones later
    // scripts call.
    GameScriptObjectServices& services = GetGameScriptServices().objects;
    // With no search assigned, the function has to answer 0 and log a line instead of calling a
    // null pointer.
    services.isNearParty = nullptr;
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupIsNearPlayer(), squad.cmdGroupIsNearPlayer());\n"), "00");
    const std::string said = "cmdGroupIsNearPlayer: the party search is not available in this build";
    ASSERT_NE(log().find(said), std::string::npos) << log();
    // The first and the last place found are the same, so two calls in one script logged the text
    // once.
    EXPECT_EQ(log().find(said), log().rfind(said)) << "said once";
    // Answers true for party 0 alone, so a result of 1 shows that the player search asks about
    // party 0. The enemy search is true because the unit was made for party 1.
    services.isNearParty = [](_OBJECT*, int16_t party) { return party == 0; };
    services.isNearEnemy = [](_OBJECT* obj) { return obj->sParty == 1; };
    EXPECT_EQ(run({unit}, "print(squad.cmdGroupIsNearPlayer(), squad.cmdGroupIsNearEnemy());\n"), "11");
}

} // namespace
