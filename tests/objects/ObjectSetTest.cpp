// Handles, object sets and the aimed-on links.
#include "support/ObjectWorld.h"

#include "objects/store/ObjectSet.h"

using namespace km;
using objtest::ObjectWorld;
using objtest::Reports;

namespace {

using HandleTest = ObjectWorld;

// Frees the object and hands its record to a new one.
_OBJECT* Reuse(_OBJECT* obj)
{
    // The number is read before the record is freed. The check after the new allocation compares
    // against it, because the tests that call this depend on getting the same record back.
    const int16_t number = obj->sObjNr;
    obj->bDeleteMark = 1;
    DeleteDeadObjects(gObjectPool, gObjectList);
    _OBJECT* again = AllocObject(gObjectPool, 1, objtest::ROW_UNIT, 0, 0, nullptr, nullptr, gObjectList);
    EXPECT_EQ(again->sObjNr, number);
    return again;
}

// Walks one handle through the states of its object. A handle is a record number plus a uid, and
// it resolves when the record still carries that uid. The alive checks then filter further.
TEST_F(HandleTest, ResolversAndTheStoredForm)
{
    _OBJECT* obj = NewMain(1, objtest::ROW_UNIT);
    CObjHandle h;
    EXPECT_FALSE(h.isSet());
    EXPECT_EQ(h.getObject(), nullptr);
    EXPECT_EQ(h.set(obj), obj->uid);
    EXPECT_EQ(h.resolve(), obj);
    EXPECT_TRUE(h.isAlive());

    // bDead alone stops getAliveObject, getLiveObject and isAlive, while getObject looks at
    // identity and still answers.
    obj->bDead = 1;
    EXPECT_EQ(h.getObject(), obj) << "dead objects resolve";
    EXPECT_EQ(h.getAliveObject(), nullptr);
    EXPECT_EQ(h.getLiveObject(), nullptr);
    EXPECT_FALSE(h.isAlive());
    obj->bDead = 0;
    // With the delete mark alone the filters part: getAliveObject still returns the object, but
    // isAlive says no. Code that must skip objects about to be freed cannot rely on
    // getAliveObject.
    obj->bDeleteMark = 1;
    EXPECT_EQ(h.getAliveObject(), obj);
    EXPECT_FALSE(h.isAlive()) << "a delete-marked object is not alive";
    obj->bDeleteMark = 0;

    // The 8-byte form: i16 number, two zero bytes, u32 uid.
    obj->uid = 0x7F000005u;
    // The record's uid has just been changed by hand, so the handle is set again; with the old uid
    // it would no longer resolve.
    h.set(obj);
    uint8_t bytes[8];
    // Filling with 0xAA first shows that write sets the two padding bytes to zero itself and does
    // not leave what was in the buffer.
    std::fill(std::begin(bytes), std::end(bytes), 0xAA);
    h.write(bytes);
    // Number and uid are stored low byte first, so 0x7F000005 becomes 05 00 00 7F.
    const uint8_t expected[8] = {static_cast<uint8_t>(obj->sObjNr), static_cast<uint8_t>(obj->sObjNr >> 8), 0, 0,
                                 0x05, 0, 0, 0x7F};
    EXPECT_TRUE(std::equal(std::begin(bytes), std::end(bytes), std::begin(expected)));
    CObjHandle back;
    EXPECT_TRUE(back.read(bytes, sizeof bytes));
    EXPECT_EQ(back.getObject(), obj);
    EXPECT_FALSE(back.read(bytes, 7)) << "short input";
    // The bytes 00 20 read low byte first are 0x2000, or 8192, one past the last main record
    // number of 8191.
    const uint8_t outside[8] = {0x00, 0x20, 0, 0, 1, 0, 0, 0}; // number 8192
    EXPECT_FALSE(back.read(outside, 8));
    EXPECT_EQ(back.getObject(), obj) << "a refused read leaves the handle";

    // A handle from an old save game carries uid 0 until fixed.
    CObjHandle old;
    old.sObjNr = obj->sObjNr;
    old.uid = 0;
    EXPECT_EQ(old.getObject(), nullptr);
    // fixUid looks up the record by number and takes the uid it has now. Until then uid 0 matches
    // no record here, so the handle resolves to null.
    old.fixUid();
    EXPECT_EQ(old.getObject(), obj);
    CObjHandle none;
    // An empty handle has no record to take a uid from and must stay unset.
    none.fixUid();
    EXPECT_FALSE(none.isSet());

    // Numbers outside the pool never reach a record.
    CObjHandle wild;
    wild.sObjNr = 9000;
    EXPECT_EQ(wild.getObject(), nullptr);
    // setByNumber refuses a number outside the pool by leaving the handle unset, whereas 9000
    // written straight into the field is caught when the handle is resolved.
    wild.setByNumber(-5);
    EXPECT_FALSE(wild.isSet());

    _OBJECT* again = Reuse(obj);
    EXPECT_EQ(h.getObject(), nullptr) << "same number, new uid";
    EXPECT_NE(again->uid, h.uid);
}

// A target link is a handle with rules on top. A delete mark leaves GetObjectTarget answering but
// makes HasValidTarget false, and a dead target is not returned at all.
TEST_F(HandleTest, TargetLinks)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(2, objtest::ROW_UNIT);
    SetObjectTarget(a, b);
    EXPECT_EQ(GetObjectTarget(a), b);
    EXPECT_TRUE(HasValidTarget(a));
    b->bDeleteMark = 1;
    EXPECT_EQ(GetObjectTarget(a), b);
    EXPECT_FALSE(HasValidTarget(a));
    b->bDeleteMark = 0;
    b->bDead = 1;
    EXPECT_EQ(GetObjectTarget(a), nullptr);
    b->bDead = 0;
    // Setting by number fills in the record's current uid as well, so the link is as complete as
    // one set from the object.
    SetObjectTargetByNumber(a, b->sObjNr);
    EXPECT_EQ(a->hTarget.uid, b->uid);
    ClearObjectTarget(a);
    EXPECT_FALSE(a->hTarget.isSet());
    // Passing null does the same as ClearObjectTarget: the number goes back to -1.
    SetObjectTarget(a, nullptr);
    EXPECT_EQ(a->hTarget.sObjNr, -1);
}

// sAimedOnByPP on the target counts shooters of the local party, while the attribute bit on the
// shooter tells whether its target belongs to that party. Both have to follow each change of the
// link.
TEST_F(HandleTest, AimedOnCountsMoveWithTheLink)
{
    // Party 1 is the local one, so shooter, first and second are its own objects and enemy, of
    // party 2, is not.
    net.local = 1;
    _OBJECT* shooter = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* first = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* second = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* enemy = NewMain(2, objtest::ROW_UNIT);

    SetAimedOnObject(first, shooter);
    EXPECT_EQ(first->sAimedOnByPP, 1);
    EXPECT_TRUE(shooter->lAttrs3 & ATTR3_AIMING_ON_PLAYERSPARTY);
    EXPECT_EQ(shooter->sAimedOnGroup, objtest::ROW_UNIT);
    SetAimedOnObject(first, shooter);
    EXPECT_EQ(first->sAimedOnByPP, 1) << "the same target changes no count";
    // Moving the link takes the count from the old target and gives it to the new one. If the
    // first half were left out, first would stay at 1 with nobody aiming at it.
    SetAimedOnObject(second, shooter);
    EXPECT_EQ(first->sAimedOnByPP, 0);
    EXPECT_EQ(second->sAimedOnByPP, 1);
    SetAimedOnObject(enemy, shooter);
    EXPECT_EQ(second->sAimedOnByPP, 0);
    EXPECT_FALSE(shooter->lAttrs3 & ATTR3_AIMING_ON_PLAYERSPARTY);
    EXPECT_EQ(GetAimedOnObject(shooter), enemy);
    EXPECT_TRUE(HasValidAimedOnObject(shooter));

    // An enemy's link counts nothing for the local party.
    SetAimedOnObject(first, enemy);
    // The count depends on the shooter's party and the bit on the target's party, so here the bit
    // is set while the count stays at 0.
    EXPECT_EQ(first->sAimedOnByPP, 0);
    EXPECT_TRUE(enemy->lAttrs3 & ATTR3_AIMING_ON_PLAYERSPARTY);

    // Freeing the shooter clears its link; a freed target leaves a link that no longer resolves.
    SetAimedOnObjectNr(second->sObjNr, shooter);
    EXPECT_EQ(second->sAimedOnByPP, 1);
    shooter->bDeleteMark = 1;
    // Freeing the shooter has to undo its link. Otherwise second would keep a count that no later
    // change could take back.
    DeleteDeadObjects(gObjectPool, gObjectList);
    EXPECT_EQ(second->sAimedOnByPP, 0);
    ClearAimedOnObject(enemy);
    EXPECT_FALSE(HasAimedOnObject(enemy));
}

TEST_F(HandleTest, PowerOfAimingTypesGoesToTheHostsMessage)
{
    net.beHost();
    _OBJECT* gun = NewMain(3, objtest::ROW_POWER);
    _OBJECT* target = NewMain(4, objtest::ROW_UNIT);
    _OBJECT* other = NewMain(4, objtest::ROW_UNIT);
    // Creating objects as host can send messages of its own, so the buffer is emptied to leave
    // just those caused by aiming.
    net.bytes.clear();
    SetAimedOnObject(target, gun);
    EXPECT_EQ(gPartyPowerSupply[3], 5);
    SetAimedOnObject(target, gun);
    EXPECT_EQ(gPartyPowerSupply[3], 5) << "the same link draws once";
    // Changing the target gives back the 5 and draws it again. The end value is the same, but two
    // messages go out, one with 0 and one with 5.
    SetAimedOnObject(other, gun);
    EXPECT_EQ(gPartyPowerSupply[3], 5);
    ClearAimedOnObject(gun);
    EXPECT_EQ(gPartyPowerSupply[3], 0);
    // NETMSG_SETPARTYPOWERSUPPLY: party, value after each change.
    const std::vector<uint8_t> expected = {45, 0, 3, 0, 5, 0, 45, 0, 3, 0, 0, 0, 45, 0, 3, 0, 5, 0,
                                           45, 0, 3, 0, 0, 0};
    // Four messages of three 16-bit values each: 5 for the first link, 0 and 5 for the change of
    // target, 0 for the clearing. The repeated link to the same target sends nothing.
    EXPECT_EQ(net.bytes, expected);
    net.bytes.clear();
    AddPartyPowerSupply(12, 7);
    EXPECT_TRUE(net.bytes.empty()) << "a party outside 0-8 changes nothing";
}

using SetTest = ObjectWorld;

// The set keeps a bit for each record number and a list of handles. The bit answers quickly by
// number and the handle also knows the uid, so the two can disagree once a record is reused. The
// steps below build on each other in that state.
TEST_F(SetTest, MembersByBitAndHandle)
{
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* c = NewMain(1, objtest::ROW_UNIT);
    CObjectSet set;
    EXPECT_TRUE(set.add(a));
    EXPECT_FALSE(set.add(a)) << "twice is once";
    EXPECT_TRUE(set.add(b));
    EXPECT_TRUE(set.add(c));
    EXPECT_EQ(set.size(), 3);

    // Removing a reused record: the bit goes, no member matches, the stale member stays.
    const int16_t bNumber = b->sObjNr;
    _OBJECT* reused = Reuse(b);
    // The new object has the old number but another uid. The bit is found by number and cleared,
    // yet no handle matches, so the result is false and the size stays at 3.
    EXPECT_FALSE(set.remove(reused));
    EXPECT_FALSE(set.contains(bNumber));
    EXPECT_EQ(set.size(), 3);
    // Index 1 is the stale member. removeAt goes by the bit too, so with that bit gone it refuses
    // and the member stays until a purge.
    EXPECT_FALSE(set.removeAt(1)) << "its bit is already clear";
    EXPECT_EQ(set.size(), 3);

    // Out of range: "vector" through the error model, false.
    Reports().clear();
    // With three members the valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_FALSE(set.removeAt(3));
    EXPECT_FALSE(set.removeAt(-1));
    ASSERT_EQ(Reports().size(), 2u);
    EXPECT_EQ(Reports()[0], "vector");

    // The reused record joins again; purge drops only the stale member and keeps its bit.
    EXPECT_TRUE(set.add(reused));
    c->bDead = 1;
    // Before the purge there are four members: a, the stale handle of b, c and reused. The stale
    // one goes because its uid no longer matches and c because it is dead. The number of b keeps
    // its bit because reused shares it.
    set.purge();
    ASSERT_EQ(set.size(), 2);
    EXPECT_EQ(set.members()[0].getObject(), a);
    EXPECT_EQ(set.members()[1].getObject(), reused);
    EXPECT_TRUE(set.contains(bNumber));
    EXPECT_FALSE(set.contains(c->sObjNr));

    CObjectSet other;
    reused->bDead = 1;
    // Copying is looser than purging: a dead member that still resolves goes along, where purge
    // would drop it.
    set.addAllTo(other);
    EXPECT_EQ(other.size(), 2) << "dead members resolve and are copied";
    // The handles are copied out first, because removeRange changes the member list and a range
    // pointing into it would shift while it is being read.
    const CObjHandle range[2] = {other.members()[0], other.members()[1]};
    other.removeRange(range, range + 2);
    EXPECT_EQ(other.size(), 0);

    // After loading, members with uid 0 take their record's uid.
    CObjectSet loaded;
    loaded.add(a);
    // members() gives read-only access, so the cast is needed to imitate a handle as it stands
    // after loading.
    const_cast<CObjHandle&>(loaded.members()[0]).uid = 0;
    EXPECT_EQ(loaded.members()[0].getObject(), nullptr);
    loaded.fixUids();
    EXPECT_EQ(loaded.members()[0].getObject(), a);
    loaded.clear();
    EXPECT_EQ(loaded.size(), 0);
    // The bit has to go with the member, or a later add of the same object would be taken for a
    // repeat.
    EXPECT_FALSE(loaded.contains(a->sObjNr));
}

// Here add returns a count, not a flag, and a failed remove leaves the bit alone, unlike
// CObjectSet, which clears it.
TEST_F(SetTest, SectorSetCountsAndKeepsStaleMembers)
{
    int owner = 0;
    // The owner is kept as a plain address and handed back by getOwner, so the address of a local
    // int will do here.
    CSectorObjectSet cell(&owner, 42);
    _OBJECT* a = NewMain(1, objtest::ROW_UNIT);
    _OBJECT* b = NewMain(1, objtest::ROW_UNIT);
    EXPECT_EQ(cell.add(a), 1);
    EXPECT_EQ(cell.add(b), 2);
    EXPECT_EQ(cell.add(a), 2) << "non-zero when already there";
    EXPECT_EQ(cell.getValue(), 42);
    EXPECT_EQ(cell.getOwner(), &owner);
    _OBJECT* reused = Reuse(b);
    EXPECT_FALSE(cell.remove(reused));
    EXPECT_EQ(cell.members().size(), 2u) << "the stale member stays";
    EXPECT_TRUE(cell.bits().test(reused->sObjNr)) << "and so does its bit";
    // The 2 does not mean that reused went in: it is the unchanged count of a and the stale
    // handle. A caller cannot tell from the result whether the object was added.
    EXPECT_EQ(cell.add(reused), 2) << "its number is taken until the stale member goes";
    EXPECT_TRUE(cell.remove(a));
    // The one member left after removing a is the stale handle, which clear then drops.
    EXPECT_EQ(cell.getCount(), 1);
    cell.clear();
    EXPECT_EQ(cell.getCount(), 0);
    EXPECT_TRUE(cell.members().empty());
}

} // namespace
