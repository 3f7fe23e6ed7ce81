// What objects take from their type rows, and the command-group record.
#include "support/ObjectWorld.h"

#include "objects/store/ObjectType.h"

using namespace km;
using objtest::ObjectWorld;

namespace {

using TypeTest = ObjectWorld;

TEST_F(TypeTest, ClassFlagsByClassAndColumns)
{
    // Expected flags are written as the part shared by the class, then the bits added by the row's
    // own columns. ROW_UNIT and ROW_PLAIN3 thus share 0x98400180, and ROW_UNIT adds three more
    // bits on top. Row -1 stands for no type and gives 0.
    const std::pair<int16_t, uint32_t> cases[] = {
        {objtest::ROW_BUILDING, 0x80000000u},
        {objtest::ROW_UNIT, 0x98400180u | 0x10000u | 0x2002000u},
        {objtest::ROW_PLAIN3, 0x98400180u},
        {objtest::ROW_COMPLEX, 0x20200200u | 0x18u},
        {objtest::ROW_PART, 0x20200210u | 0x10000u | 0x4000000u | 0x800000u | 0x80000u | 0x800u},
        {objtest::ROW_SHOT, 0u},
        {objtest::ROW_NEUTRAL, 0u},
        {-1, 0u},
    };
    for (const auto& [row, flags] : cases)
        EXPECT_EQ(GetTypeObjectFlags(row), flags) << row;
}

// These three are compared by address and do nothing when called.
void ProcessA(_OBJECT*) {}
void DrawClass6(_OBJECT*) {}
void ProcessClass2(_OBJECT*) {}

TEST_F(TypeTest, RoutinesComeFromHandlerNumbersOrTheClass)
{
    // Collects the handler numbers looked up, which shows when a lookup went by number and when it
    // went straight to the class default.
    std::vector<int32_t> asked;
    ObjectTypeHooks& types = GetObjectHooks().types;
    types.routineOfHandler = [&](int32_t n) -> ObjectRoutine {
        asked.push_back(n);
        // Number 93 is the one known handler. For another number the null result makes the caller
        // fall back to the default of the class.
        return n == 93 ? ProcessA : nullptr;
    };
    types.defaultProcessRoutine = [](int32_t cls, int32_t) -> ObjectRoutine {
        return cls == 2 ? ProcessClass2 : nullptr;
    };
    types.defaultDrawRoutine = [](int32_t cls) -> ObjectRoutine { return cls == 6 ? DrawClass6 : nullptr; };
    EXPECT_EQ(GetTypeProcessRoutine(objtest::ROW_NEUTRAL), ProcessA);
    EXPECT_EQ(GetTypeDrawRoutine(objtest::ROW_NEUTRAL), DrawClass6) << "an unknown number falls back";
    EXPECT_EQ(GetTypeProcessRoutine(objtest::ROW_SHOT), ProcessClass2);
    // ROW_NEUTRAL asked for 93 and 999. ROW_SHOT asked for nothing and got its class default at
    // once. The check stands before CreateObject, which resolves the routines again.
    EXPECT_EQ(asked, (std::vector<int32_t>{93, 999}));
    // UseTypeRoutine in both places makes creation take the same routines that the two getters
    // returned above.
    _OBJECT* obj = CreateObject(0, objtest::ROW_NEUTRAL, 0, 0, UseTypeRoutine, UseTypeRoutine, kFromType,
                                kFromType, kFromType, gObjectList, gObjectPool);
    EXPECT_EQ(obj->pfnProcess, ProcessA);
    EXPECT_EQ(obj->pfnDraw, DrawClass6);
}

TEST_F(TypeTest, ReInitialisationKeepsAClassOneEnergy)
{
    _OBJECT* building = NewMain(1, objtest::ROW_BUILDING);
    // 300 differs from the 500 of the building's type, so the checks can tell a kept maximum from
    // one read again from the type.
    building->usMaxEnergy = 300;
    building->usEnergy = 10;
    InitObjectFromType(building);
    // The energy is refilled to the object's own maximum of 300, not to the type's 500.
    EXPECT_EQ(building->usEnergy, 300);
    EXPECT_EQ(building->usMaxEnergy, 300);
    building->usEnergy = 10;
    InitObjectForParty(building, 4);
    EXPECT_EQ(building->sParty, 4);
    EXPECT_EQ(building->usEnergy, 300);

    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    // Unlike the building, a unit loses its changed maximum: 999 goes back to the type's 150, and
    // the energy follows it.
    unit->usMaxEnergy = 999;
    unit->usEnergy = 3;
    // Left-over state that the new initialisation has to clear.
    unit->sLoaded = 5;
    unit->bSelectable = 1;
    InitObjectForParty(unit, 2);
    EXPECT_EQ(unit->usMaxEnergy, 150);
    EXPECT_EQ(unit->usEnergy, 150);
    EXPECT_EQ(unit->sLoaded, 0);
    EXPECT_EQ(unit->bSelectable, 0);
    EXPECT_EQ(unit->lFlags, FLAG_IDLE);
    EXPECT_EQ(unit->sOffsetY, -6);
    InitObjectForParty(unit, 9);
    EXPECT_EQ(unit->sParty, 2) << "a party outside 0-8 is refused";

    EXPECT_EQ(do_type_getMaxEnergy(objtest::ROW_LEADER), 120);
    // Reads the type row, so it gives 500 although the building above still carries 300.
    EXPECT_EQ(do_type_getMaxEnergy(objtest::ROW_BUILDING), 500);
}

TEST_F(TypeTest, WeaponReloadAndRange)
{
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(GetWeaponAttr128(unit), 2000);
    unit->lAttrs4 |= ATTR4_GPE7;
    // The attribute bit shortens the reload from 2000 to 1500.
    EXPECT_EQ(GetWeaponAttr128(unit), 1500);
    EXPECT_EQ(GetWeaponAttr129(unit), 300.0f);
    // A type without a weapon gives 0 for both values, where a missing weapon row could have been
    // read.
    _OBJECT* unarmed = NewMain(1, objtest::ROW_SHOT);
    EXPECT_EQ(GetWeaponAttr128(unarmed), 0);
    EXPECT_EQ(GetWeaponAttr129(unarmed), 0.0f);

    // A leader in the group lengthens the range.
    _OBJECT* leader = NewMain(1, objtest::ROW_LEADER);
    CObjectList* members = CObjectList::create(kMainObjects);
    // The order matters: the first member inserted becomes the reference member, whose speed the
    // group takes.
    members->insert(unit);
    members->insert(leader);
    unit->cmdGroupMembership.pCmdGroupList = members;
    CCmdGroup* group = GetOrCreateCmdGroup(unit, &unit->cmdGroupMembership);
    // The leader's list pointer is set by hand; creating the group through the unit gives the
    // other members the record, not the list.
    leader->cmdGroupMembership.pCmdGroupList = members;
    EXPECT_EQ(GetCmdGroupLeader(unit), nullptr) << "the leader bit is not set";
    group->lAttrs |= CMDGROUP_LEADER;
    EXPECT_EQ(GetCmdGroupLeader(unit), leader);
    EXPECT_EQ(GetCmdGroupLeader(leader), leader);
    // The leader raises the range from 300 to 450, half as much again.
    EXPECT_EQ(GetWeaponAttr129(unit), 450.0f);
    EXPECT_EQ(GetCmdGroupSize(unit), 2);
    EXPECT_EQ(members->getFirst(), unit);
    EXPECT_EQ(members->getAt(1), leader);
    EXPECT_EQ(members->getAt(2), nullptr);
    EXPECT_EQ(members->getAt(-1), nullptr);
    EXPECT_EQ(GetGroupReferenceMember(members), unit);
    // Slower than the unit's 7, so a group speed taken from the leader itself would show as 3.
    leader->sTopSpeed = 3;
    EXPECT_EQ(GetGroupTopSpeed(leader), 7) << "a leader moves at its reference member's speed";
    EXPECT_EQ(GetGroupTopSpeed(unit), 7);
    // The record is released while the list is still there; then both list pointers are cleared
    // before the list is destroyed, so no object keeps a pointer to it.
    ReleaseCmdGroup(&unit->cmdGroupMembership);
    unit->cmdGroupMembership.pCmdGroupList = leader->cmdGroupMembership.pCmdGroupList = nullptr;
    members->destroy();
}

TEST_F(TypeTest, CommandGroupsFromAListAndAfterTheirMainObject)
{
    std::vector<std::string> calls;
    SectorGridHooks& s = GetObjectHooks().sectors;
    // The three hooks log their calls in one list, so the order between releasing and adding
    // references can be checked.
    s.releaseGroupRef = [&](_OBJECT* o) { calls.push_back("release " + std::to_string(o->sObjNr)); };
    s.addGroupRef = [&](_OBJECT* o) { calls.push_back("group " + std::to_string(o->sObjNr)); };
    s.addObjectRef = [&](SectorGridId, _OBJECT* o) { calls.push_back("own " + std::to_string(o->sObjNr)); };
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT, 33.7f, 64.2f);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    calls.clear();
    CObjectList* members = CObjectList::create(kMainObjects);
    members->insert(a);
    members->insert(b);
    // Neither member has a hit tick to offer; the group's own value of 777 comes from the game
    // clock.
    a->lLastHitTick = -1;
    b->lLastHitTick = -1;
    g_lGameTick = 777;
    a->cmdGroupMembership.pCmdGroupList = members;
    CCmdGroup* group = GetOrCreateCmdGroup(a, &a->cmdGroupMembership);
    EXPECT_EQ(group->sMemberCount, 2);
    EXPECT_EQ(group->hMain.getObject(), b) << "the last member";
    EXPECT_EQ(group->lLastHitTick, 777);
    // The position 33.7 is cut to a whole number, not rounded to 34.
    EXPECT_EQ(group->lLastX, 33);
    EXPECT_EQ(group->lSetting1, 100);
    EXPECT_EQ(group->lPreferredTargetGoid, -1);
    EXPECT_EQ(b->cmdGroupMembership.pCmdGroup, group);
    // Both members give up their old references before the first group reference is added. Here a
    // is object 8191 and b is 8190.
    const std::vector<std::string> expected = {"release 8191", "release 8190", "group 8191", "group 8190"};
    EXPECT_EQ(calls, expected);

    // The main object goes; the next one that asks becomes main.
    b->cmdGroupMembership.pCmdGroupList = members;
    b->bDeleteMark = 1;
    DeleteDeadObjects(gObjectPool, gObjectList);
    // The new object takes over b's number. The group's handle must still give null, so it has to
    // tell the two apart by more than the number.
    _OBJECT* reused = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(reused->sObjNr, 8190);
    EXPECT_EQ(group->hMain.getObject(), nullptr);
    // The record itself outlives its main object: asking again returns the same group, with a as
    // its new main object.
    EXPECT_EQ(GetOrCreateCmdGroup(a, &a->cmdGroupMembership), group);
    EXPECT_EQ(group->hMain.getObject(), a);

    calls.clear();
    ReleaseCmdGroup(&a->cmdGroupMembership);
    // The release marks the record through its member count and does not free it yet, which is why
    // group can still be read here.
    EXPECT_EQ(group->sMemberCount, kCmdGroupReleased);
    EXPECT_EQ(a->cmdGroupMembership.pCmdGroup, nullptr);
    // On leaving the group the object gets back a reference of its own in the sector grid.
    EXPECT_EQ(calls, (std::vector<std::string>{"release 8191", "own 8191"}));
    a->cmdGroupMembership.pCmdGroupList = nullptr;
    members->destroy();
    DeleteAllObjects(); // frees the released record
}

TEST_F(TypeTest, PointOffsetsAndEnergyLevels)
{
    // The hook below returns spans over these vectors, so they must live as long as the type
    // routines may ask for points.
    const std::vector<TypePoint> hits = {{0, 0, 0}, {20, 40, 5.88f}};
    const std::vector<TypePoint> pivot = {{30, 20, 0}};
    const std::vector<TypePoint> empty;
    GetObjectHooks().types.pointSet = [&](int16_t row, const char* key) -> std::span<const TypePoint> {
        if (row != objtest::ROW_UNIT)
            return empty;
        return std::string(key) == "HitPts" ? std::span<const TypePoint>(hits) : std::span<const TypePoint>(pivot);
    };
    _OBJECT* unit = NewMain(1, objtest::ROW_UNIT);
    const HitPointOffsets h = GetHitPointOffsets(unit, 3); // wraps to entry 1
    EXPECT_EQ(h.x, 7);
    EXPECT_EQ(h.y, -8);
    EXPECT_EQ(h.yWithHeight, -8) << "-8.5 toward zero";
    EXPECT_EQ(h.yDoubled, -16);
    // A negative index wraps as well: -1 is the last entry. The pointer leads into the set itself,
    // not to a copy.
    EXPECT_EQ(GetTypeDirTableEntry(unit, -1), &hits[1]);
    const PivotOffsets p = GetPivotOffsets(unit);
    EXPECT_EQ(p.x, 8);
    EXPECT_EQ(GetTypeOffsetXAdjusted(unit), 8);
    EXPECT_EQ(p.y, -7);
    EXPECT_EQ(p.baseY, -7);

    // Without a set: the plain anchor.
    _OBJECT* other = NewMain(1, objtest::ROW_LEADER);
    EXPECT_EQ(GetTypeDirTableEntry(other, 0), nullptr);
    EXPECT_EQ(GetHitPointOffsets(other, 5).x, 0);

    const struct
    {
        uint16_t max, energy;
        int32_t level;
    } levels[] = {{0, 0, 0}, {1, 1, 2}, {2, 1, 1}, {2, 0, 0}, {300, 99, 0}, {300, 100, 1}, {300, 300, 2}};
    // The levels change at thirds of the maximum: 99 of 300 is level 0 and 100 of 300 is level 1.
    // Full energy is level 2 even with a maximum of 1, and a maximum of 0 gives level 0 without a
    // division.
    for (const auto& l : levels) {
        unit->usMaxEnergy = l.max;
        unit->usEnergy = l.energy;
        EXPECT_EQ(GetEnergyLevel(unit), l.level) << l.max << "/" << l.energy;
    }
}

} // namespace
