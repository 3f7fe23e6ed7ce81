// "object" values: tokens, assignment, members on live, dead and gone objects, following the
// leader, the saved form and the host's records.
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptServices.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/GameScriptTestSupport.h"
#include "kmgen_lib/csb.h"
#include "objects/store/ObjectType.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "support/BoxAnswers.h"
#include "support/ByteBuilder.h"
#include "support/ObjectWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using km::_OBJECT;

using testsupport::RawBytes;

// Checks how CScriptVarObject behaves on pooled game objects, and at the end how script snippets
// see it. Most tests make a record with NewMain, wrap it with NewValue and read or write members
// by index. The outcome is then compared with the record's own fields, with the messages gathered
// in Reports() or with the bytes the fake net recorded. The object pool, the uid map and the
// script services are global state, so the fixture puts the services back before the world is torn
// down.
struct ValueDeleter
{
    void operator()(CScriptVarObject* v) const { delete v; }
};
using ObjectValue = std::unique_ptr<CScriptVarObject, ValueDeleter>;

// With no arguments this gives an empty value: getValue() answers 0. With follow set, the value
// also remembers the goid of obj, so it can later move on to whichever object holds that goid.
ObjectValue NewValue(const _OBJECT* obj = nullptr, bool follow = false)
{
    ObjectValue value(new CScriptVarObject);
    value->setObject(obj, follow);
    return value;
}

// Member indices by name, in the registered order.
enum : int32_t {
    // These numbers go straight into getMemberValue and setMemberValue, so a change in the
    // registered order has to be repeated here or the tests would read a neighbouring member. Gaps
    // such as 4 and 9 are members that no test names.
    DRIVE_DIR = 0,
    AIM_DIR = 1,
    X = 2,
    Y = 3,
    OPS_ID = 5,
    PARTY = 6,
    GROUP = 7,
    ATTRS3 = 8,
    ENERGY = 10,
    OWNER = 11,
    SORT = 12,
    UID = 13,
    OBJNR = 14,
    COLOR = 15,
    ACTIVE = 16,
    TARGET = 17,
    FIRST_SQUAD = 18,
    LEADER = 19,
    DEST_X = 20,
    SQ_IMPULSE = 22,
    SQ_STATE = 24,
    SQ_PRIORITY = 25,
    SQUAD_GROUP = 27,
};

class ObjectValueTest : public objtest::ObjectWorld
{
protected:
    void TearDown() override
    {
        // One test installs a formationLeader function that captures a raw record pointer.
        // Resetting the services first means that the function is gone before the world that owns
        // the record.
        ResetGameScriptServices();
        objtest::ObjectWorld::TearDown();
    }
    std::vector<uint8_t> takeBytes()
    {
        std::vector<uint8_t> bytes;
        bytes.swap(net.bytes);
        return bytes;
    }
};

TEST_F(ObjectValueTest, TokensNameLiveMainRecordsOnly)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    const int32_t token = ScriptObjectValue(a);
    ASSERT_NE(token, 0);
    EXPECT_EQ(ScriptObjectOf(token), a);
    EXPECT_EQ(ScriptObjectOf(ScriptObjectValue(a, true)), a);
    EXPECT_LT(ScriptObjectValue(a, true), 0) << "bit 31 carries the follow-leader flag";
    struct Case
    {
        // Kept in 64 bits because 0x80000000 does not fit a positive int32_t and would be a
        // narrowing error in the braces. The cast in the loop turns it into bit 31 alone: no
        // object, with the follow flag, which still counts as a token.
        int64_t value;
        bool token;
    } const cases[] = {
        {0, true}, {0x80000000LL, true}, {5, false}, {0x10000005, false}, {0x20000001, false}, {token, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsScriptObjectToken(static_cast<int32_t>(c.value)), c.token) << std::hex << c.value;
    // The record freed and reused: the old token names nothing.
    km::FreeObject(a->sObjNr, km::gObjectList, km::gObjectPool);
    EXPECT_EQ(ScriptObjectOf(token), nullptr);
    // b now occupies the very record the token was made for. A token that identified only the
    // record would name b here, so the check after this one is the stricter of the two.
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    ASSERT_EQ(b, a) << "the free list hands the record out again";
    EXPECT_EQ(ScriptObjectOf(token), nullptr);
}

TEST_F(ObjectValueTest, AssignmentTakesTokensAndRefusesOtherNumbers)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    // Sets the bit on purpose, to show that the goid remembered for following is stored without
    // it.
    a->goid |= km::GOID_INSIDE_PARENT;
    ObjectValue v = NewValue();
    EXPECT_EQ(v->getValue(), 0);
    EXPECT_TRUE(v->setValue(ScriptObjectValue(a, true)));
    EXPECT_EQ(v->getValue(), ScriptObjectValue(a, true));
    EXPECT_TRUE(v->bPointToLeader);
    EXPECT_EQ(v->lLeaderGoid, a->goid & ~km::GOID_INSIDE_PARENT);

    for (int32_t bad : {5, 0x10000005, 0x20000001}) {
        // Cleared on each pass, so that a size of 1 means this one refusal made exactly one
        // report.
        objtest::Reports().clear();
        EXPECT_FALSE(v->setValue(bad));
        ASSERT_EQ(objtest::Reports().size(), 1u);
        char expected[64];
        std::snprintf(expected, sizeof expected, "invalid object assignment. object o = 0x%08X.", bad);
        EXPECT_EQ(objtest::Reports()[0], expected);
        EXPECT_EQ(ScriptObjectOf(v->getValue()), a) << "a refused assignment keeps the object";
    }
    // Zero is a valid assignment, not a refused number: it empties the value without a failure.
    // The remembered goid becomes -1, which stands for following nobody, and each member then
    // reads 0.
    EXPECT_TRUE(v->setValue(0));
    EXPECT_EQ(v->getValue(), 0);
    EXPECT_EQ(v->lLeaderGoid, -1);
    for (int32_t m = 0; m < CScriptVarObject::kMemberCount; ++m)
        EXPECT_EQ(v->getMemberValue(m), 0) << m;
}

TEST_F(ObjectValueTest, MembersReadTheObject)
{
    _OBJECT* a = NewMain(3, objtest::ROW_UNIT, 100.0f, 200.0f);
    // Positions read as the coordinate plus the offset: 100 + 5 gives 105 for X, and 200 - 6 gives
    // 194 for Y.
    a->sOffsetX = 5;
    a->sOffsetY = -6;
    a->usEnergy = 70;
    a->sDDir = 7;
    a->lSortScore = 42;
    a->pCmdOwner = 9;
    _OBJECT* target = NewMain(2, objtest::ROW_UNIT);
    a->hAimedOn.set(target);
    ObjectValue v = NewValue(a);
    // Some rows show what an object without further state answers: its destination is its own
    // position, its first squad object is itself, and the squad priority is 100 although no group
    // record exists. The indices 28 and -1 lie outside the members and read 0.
    const struct
    {
        int32_t member;
        int32_t expected;
    } cases[] = {
        {X, 105},         {Y, 194},
        {ENERGY, 70},     {DRIVE_DIR, 7},
        {PARTY, 3},       {GROUP, objtest::ROW_UNIT},
        {OPS_ID, a->goid}, {UID, static_cast<int32_t>(a->uid)},
        {OBJNR, a->sObjNr}, {SORT, 42},
        {OWNER, 9},       {ACTIVE, 1},
        {TARGET, ScriptObjectValue(target)}, {FIRST_SQUAD, ScriptObjectValue(a)},
        {DEST_X, 105},    {SQUAD_GROUP, objtest::ROW_UNIT},
        {SQ_IMPULSE, 0},  {SQ_PRIORITY, 100},
        {28, 0},          {-1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(v->getMemberValue(c.member), c.expected) << "member " << c.member;
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup, nullptr) << "reading squad words makes no group record";
}

TEST_F(ObjectValueTest, WritesChangeOnlyWhatTheyName)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
    a->sOffsetX = 5;
    ObjectValue v = NewValue(a);
    // A write to X takes the offset off again, so that reading gives back what was written: 305 -
    // 5 stores 300.
    v->setMemberValue(X, 305);
    EXPECT_FLOAT_EQ(a->fX, 300.0f);
    // Directions wrap into 0 to 31: 33 becomes 1, and the -1 written below becomes 31.
    v->setMemberValue(DRIVE_DIR, 33);
    EXPECT_EQ(a->sDDir, 1) << "directions stay inside the 32-entry tables";
    v->setMemberValue(AIM_DIR, -1);
    EXPECT_EQ(a->sADir, 31);
    // Energy is an unsigned 16-bit field, so the value is limited before it is stored. Plain
    // truncation would leave 70000 - 65536 = 4464.
    v->setMemberValue(ENERGY, 70000);
    EXPECT_EQ(a->usEnergy, 65535) << "no wrap to a small energy";
    v->setMemberValue(GROUP, 30000);
    EXPECT_EQ(a->sGroup, objtest::ROW_UNIT) << "a row outside the data base is not stored";
    v->setMemberValue(OWNER, 77);
    EXPECT_EQ(a->pCmdOwner, 77u);
    EXPECT_EQ(a->lSortScore, 0);
    const uint32_t uid = a->uid;
    // Writes to the uid and the object number are dropped silently. The members in the table
    // further down differ: they fail and report.
    v->setMemberValue(UID, 1);
    v->setMemberValue(OBJNR, 1);
    EXPECT_EQ(a->uid, uid);
    EXPECT_TRUE(objtest::Reports().empty());

    // The squad words: writing one makes the group record.
    v->setMemberValue(SQ_STATE, 4);
    ASSERT_NE(a->cmdGroupMembership.pCmdGroup, nullptr);
    EXPECT_EQ(v->getMemberValue(SQ_STATE), 4);
    // The group record just made by the write to the state starts with the same priority of 100
    // that was read without a record.
    EXPECT_EQ(v->getMemberValue(SQ_PRIORITY), 100);

    // Each of these writes must return false and leave exactly one report with this text. The
    // wording is compared as a whole.
    const struct
    {
        int32_t member;
        const char* text;
    } readOnly[] = {
        {OPS_ID, "object.sOpsId can't be set (readonly)."},
        {PARTY, "object.sParty can't be set (readonly). Use object[].cmdGroupSetParty instead..."},
        {TARGET, "object.targetObject can't be set (readonly)."},
        {FIRST_SQUAD, "object.firstSquadGroupObject can't be set (readonly)."},
        {LEADER, "object.oFormationLeader can't be set (readonly)."},
        {DEST_X, "object.sMostProbableDestX/Y can't be set (readonly)."},
        {SQUAD_GROUP, "object.sSquadGroup can't be set (readonly)."},
    };
    for (const auto& c : readOnly) {
        objtest::Reports().clear();
        EXPECT_FALSE(v->setMemberValue(c.member, 1));
        ASSERT_EQ(objtest::Reports().size(), 1u) << c.member;
        EXPECT_EQ(objtest::Reports()[0], c.text);
    }
}

TEST_F(ObjectValueTest, DeadRecordsReadButTakeNoWrites)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 100.0f, 200.0f);
    ObjectValue v = NewValue(a);
    // Only the flag is set and the record stays in the pool. That separates two states: a dead
    // object is no longer a value but its members still read, while a freed one reads 0.
    a->bDead = 1;
    EXPECT_EQ(v->getValue(), 0) << "a dead object is no live object";
    EXPECT_EQ(v->getMemberValue(X), 100 + a->sOffsetX) << "its last position reads in the tick of its death";
    v->setMemberValue(X, 500);
    EXPECT_FLOAT_EQ(a->fX, 100.0f);
    // Gone: the record freed.
    km::FreeObject(a->sObjNr, km::gObjectList, km::gObjectPool);
    EXPECT_EQ(v->getMemberValue(X), 0);
}

TEST_F(ObjectValueTest, EnergyAtZeroDestroysAndHostRecords)
{
    // Role 0 is single player, 1 the host and 2 a client. The net is built anew on each pass so
    // that a role does not carry over.
    for (int role = 0; role < 3; ++role) {
        net = objtest::FakeNet{};
        if (role == 1)
            net.beHost();
        if (role == 2)
            net.beClient();
        _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
        ObjectValue v = NewValue(a);
        // Drops whatever making the object may have recorded, so that only the energy write
        // counts.
        net.bytes.clear();
        // A negative energy is stored as 0, and reaching 0 is what destroys the object in each of
        // the three roles.
        v->setMemberValue(ENERGY, -10);
        EXPECT_EQ(a->usEnergy, 0);
        EXPECT_TRUE(a->bDead || a->bDeleteMark) << role;
        const std::vector<uint8_t> energy =
            RawBytes().i16(NETMSG_HOSTOBJUPDATE).i16(a->sObjNr).i16(NETMSG_SETENERGY).i16(0).bytes;
        if (role == 1) {
            // Only the first 8 bytes, four 16-bit words, are compared, since the destruction may
            // record more after them. The energy message has to come first.
            ASSERT_GE(net.bytes.size(), energy.size());
            EXPECT_EQ(std::vector<uint8_t>(net.bytes.begin(), net.bytes.begin() + energy.size()), energy);
        } else {
            EXPECT_TRUE(net.bytes.empty()) << "single player and clients record nothing";
        }
    }
}

TEST_F(ObjectValueTest, HostRecordsOnlyChanges)
{
    net.beHost();
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    a->clrOverride = 0xFF112233u;
    ObjectValue v = NewValue(a);
    const int16_t nr = a->sObjNr;
    const int32_t inside = 0x00000020; // a bit of the sent mask
    // The cases run in order on one object, while their values are worked out here from the
    // attributes it starts with. The second case therefore keeps the bit 0x1 flipped by the first
    // and changes only 0x20. The mask 0x83C16320 contains 0x20 but not 0x1, so just the second
    // change is sent, and the message carries the masked word.
    const struct
    {
        const char* what;
        int32_t member;
        int32_t value;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"attribute bit outside the mask", ATTRS3, a->lAttrs3 ^ 0x1, {}},
        {"attribute bit inside the mask", ATTRS3, (a->lAttrs3 ^ 0x1) ^ inside,
         RawBytes()
             .i16(NETMSG_HOSTOBJUPDATE)
             .i16(nr)
             .i16(NETMSG_SETATTRS3)
             .i32(static_cast<int32_t>(static_cast<uint32_t>((a->lAttrs3 ^ 0x1) ^ inside) & 0x83C16320u))
             .bytes},
        {"the colour it has", COLOR, static_cast<int32_t>(0xFF112233u), {}},
        {"a new colour", COLOR, 0x00445566,
         RawBytes().i16(NETMSG_SETOBJECTLONG).i16(nr).u8(0).i32(0x00445566).bytes},
        {"active when active", ACTIVE, 1, {}},
        {"sort value", SORT, 3, {}},
    };
    for (const auto& c : cases) {
        net.bytes.clear();
        v->setMemberValue(c.member, c.value);
        EXPECT_EQ(net.bytes, c.expected) << c.what;
    }
    EXPECT_EQ(static_cast<uint32_t>(a->clrOverride), 0x00445566u);
}

TEST_F(ObjectValueTest, FollowsTheLeaderAcrossAGoidChange)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    const int32_t squad = a->goid;
    b->goid = squad;
    ObjectValue follower = NewValue(a, true);
    // Same object but without the flag, as the control: it has to stay with a when the squad
    // changes hands.
    ObjectValue plain = NewValue(a);
    // a leaves the squad: it gets a new goid and b takes the map entry.
    a->goid = 9999;
    km::gObjectUidMap.set(squad, b);
    // The follower looks up the goid it remembered, which the map now gives to b. The plain value
    // goes by its own handle and still finds a.
    EXPECT_EQ(ScriptObjectOf(follower->getValue()), b);
    EXPECT_LT(follower->getValue(), 0) << "the flag stays set";
    EXPECT_EQ(ScriptObjectOf(plain->getValue()), a);

    // Saved and loaded: the handle and the flag come back, the followed goid does not.
    km::_datastream stream(64);
    ASSERT_TRUE(follower->save(stream));
    stream.rewind();
    ObjectValue loaded = NewValue();
    ASSERT_TRUE(loaded->load(stream));
    EXPECT_TRUE(loaded->bPointToLeader);
    EXPECT_EQ(loaded->lLeaderGoid, -1);
    // With a new goid on b, a value that still followed the old one would have to look elsewhere.
    // The loaded value finds b by its handle, which also shows that b and not a was saved.
    b->goid = 12345;
    EXPECT_EQ(ScriptObjectOf(loaded->getValue()), b) << "a loaded value follows nobody";
}

TEST_F(ObjectValueTest, SavedFormIsTheHandleAndTheFlag)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    ObjectValue v = NewValue(a, true);
    km::_datastream stream(64);
    ASSERT_TRUE(v->save(stream));
    const uint32_t uid = a->uid;
    // The layout takes 9 bytes: the object number in 2, two zero bytes, the uid in 4 and the
    // follow flag in 1.
    const std::vector<uint8_t> expected = RawBytes()
                                              .i16(a->sObjNr)
                                              .u8(0)
                                              .u8(0)
                                              .i32(static_cast<int32_t>(uid))
                                              .u8(1)
                                              .bytes;
    ASSERT_EQ(stream.getPos(), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(stream.getBuffer(), stream.getBuffer() + stream.getPos()), expected);

    // A short stream or a number outside the main pool fails and leaves the value.
    for (const std::vector<uint8_t>& bad :
         {std::vector<uint8_t>(expected.begin(), expected.end() - 1),
          RawBytes().i16(9000).u8(0).u8(0).i32(5).u8(0).bytes}) {
        km::_datastream in(static_cast<int32_t>(bad.size()));
        std::memcpy(in.getBuffer(), bad.data(), bad.size());
        // Starts without the flag, so a load that applied part of its input before failing would
        // show up. The short stream lacks just its last byte, the flag, after a complete handle.
        ObjectValue target = NewValue(a);
        EXPECT_FALSE(target->load(in));
        EXPECT_EQ(ScriptObjectOf(target->getValue()), a);
        EXPECT_FALSE(target->bPointToLeader);
    }
}

TEST_F(ObjectValueTest, FormationLeaderWithoutItsOwnerIsNoObjectAndSaysSoOnce)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    ObjectValue v = NewValue(a);
    // Static because the writer is a plain function pointer, so its lambda can't capture a local.
    // It outlives the test, hence the clear.
    static std::string log;
    log.clear();
    const int16_t mode = g_sLogMode;
    g_sLogMode = LOG_MODE_CONSOLE;
    log_setConsoleWriter([](const char* text) { log += text; });
    EXPECT_EQ(v->getMemberValue(LEADER), 0);
    // The second read must answer 0 again but add nothing to the log, which is compared as a whole
    // below.
    EXPECT_EQ(v->getMemberValue(LEADER), 0);
    log_setConsoleWriter(nullptr);
    g_sLogMode = mode;
    EXPECT_EQ(log, "[W] object.oFormationLeader: the formation leader query is not available in this build\n");
    GetGameScriptServices().objects.formationLeader = [a](_OBJECT*) { return a; };
    EXPECT_EQ(v->getMemberValue(LEADER), ScriptObjectValue(a));
}

TEST_F(ObjectValueTest, ScriptsAssignObjectsAndStopOnOtherNumbers)
{
    CGameScriptContext context;
    // A script fault stops the run.
    testsupport::BoxAnswers boxes(platform::BoxAnswer::No);
    // Neither object was ever assigned, so both members read 0. Copying an empty object is no
    // fault, and print puts a space after each number.
    EXPECT_EQ(testsupport::RunGameSnippet(context, "object o;\nobject p;\np = o;\nprint(o.x, \",\", p.sEnergy);\n"),
              "0 ,0 ");
    const std::string out = testsupport::RunGameSnippet(context, "object o;\no = 5;\nprint(\"after\");\n");
    EXPECT_NE(out.find("invalid object assignment. object o = 0x00000005."), std::string::npos) << out;
    // The number 5 is refused with a report and, with the box answered No, the script ends there,
    // so its print never runs.
    EXPECT_EQ(out.find("after"), std::string::npos) << out;
}

} // namespace
