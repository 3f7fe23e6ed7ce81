// Handles, object sets and the target and aimed-on links.
#include "objects/store/ObjectSet.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/StoredRecord.h"
#include "kmgen_lib/_exception.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"

#include <utility>

namespace km {
namespace {

// Refers to objects by record number plus uid, so a link stops resolving once its record serves
// another object. The sets hold such handles in order of adding, beside one bit per record number
// that answers membership without a search. The target link is a bare handle. The aimed-on link
// also moves a counter on the aimed object, an attribute bit on the aiming one and its party's
// power supply, so it has to be changed through SetAimedOnObject and ClearAimedOnObject.
constexpr auto kHandleRecord = rec::record<CObjHandle>("CObjHandle", rec::field("sObjNr", &CObjHandle::sObjNr),
                                                      rec::pad<2>(), rec::field("uid", &CObjHandle::uid));
static_assert(decltype(kHandleRecord)::size == CObjHandle::kStoredSize);

_OBJECT* Record(int16_t number)
{
    return MainObject(number);
}

} // namespace

uint32_t CObjHandle::set(const _OBJECT* obj)
{
    if (!obj) {
        // Number -1 alone marks an empty handle: uid keeps its former value here, and getObject
        // tests the number first.
        sObjNr = -1;
        return 0;
    }
    sObjNr = obj->sObjNr;
    uid = obj->uid;
    return uid;
}

void CObjHandle::setByNumber(int16_t number)
{
    const _OBJECT* obj = Record(number);
    sObjNr = obj ? number : -1;
    uid = obj ? obj->uid : 0;
}

_OBJECT* CObjHandle::getObject() const
{
    _OBJECT* obj = sObjNr == -1 ? nullptr : Record(sObjNr);
    // With number 12 and uid 40, the result is null once record 12 carries uid 97. A dead object
    // whose uid still matches does resolve.
    return obj && obj->uid == uid ? obj : nullptr;
}

_OBJECT* CObjHandle::getAliveObject() const
{
    _OBJECT* obj = getObject();
    return obj && !obj->bDead ? obj : nullptr;
}

bool CObjHandle::isAlive() const
{
    const _OBJECT* obj = getAliveObject();
    return obj && !obj->bDeleteMark;
}

void CObjHandle::fixUid()
{
    const _OBJECT* obj = sObjNr == -1 ? nullptr : Record(sObjNr);
    // Uid 0 stands for unknown, as TakeNextUid does not give it out; a handle that has a uid keeps
    // it, even a stale one.
    if (obj && uid == 0)
        uid = obj->uid;
}

void CObjHandle::write(uint8_t* out) const
{
    kHandleRecord.write(*this, out);
}

bool CObjHandle::read(const uint8_t* in, size_t available)
{
    // Reading into a local handle leaves this one unchanged on failure. The uid is not compared
    // with the record's, so a stale handle loads too.
    CObjHandle h;
    if (!kHandleRecord.read(h, in, available))
        return false;
    if (h.sObjNr != -1 && !Record(h.sObjNr))
        return false;
    *this = h;
    return true;
}

CObjectSet::CObjectSet() : m_bits(kMainObjects) {}

bool CObjectSet::add(const _OBJECT* obj)
{
    // The bit speaks for the number alone: a member left from the record's earlier user blocks its
    // current one until the bit is cleared.
    if (!obj || m_bits.test(obj->sObjNr))
        return false;
    m_bits.set(obj->sObjNr);
    CObjHandle h;
    h.set(obj);
    m_members.push_back(h);
    return true;
}

bool CObjectSet::remove(const _OBJECT* obj)
{
    if (!obj || !m_bits.test(obj->sObjNr))
        return false;
    m_bits.clear(obj->sObjNr);
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        if (it->uid == obj->uid) {
            m_members.erase(it);
            return true;
        }
    return false;
}

bool CObjectSet::removeAt(int32_t index)
{
    if (index < 0 || index >= size()) {
        _exception::raise(_string("vector"));
        return false;
    }
    const CObjHandle& h = m_members[static_cast<size_t>(index)];
    if (!m_bits.test(h.sObjNr))
        return false;
    m_bits.clear(h.sObjNr);
    m_members.erase(m_members.begin() + index);
    return true;
}

void CObjectSet::purge()
{
    // Runs backwards so that erasing member i does not move those still to be visited.
    for (int32_t i = size() - 1; i >= 0; --i) {
        const CObjHandle h = m_members[static_cast<size_t>(i)];
        const _OBJECT* obj = h.sObjNr == -1 ? nullptr : Record(h.sObjNr);
        if (obj && !obj->bDead && obj->uid == h.uid)
            continue;
        // A member left from an earlier user of the record goes without touching the bit, which
        // may belong to the record's current object.
        bool numberStillMember = false;
        // Members {7, uid 20} and {7, uid 55} can stand side by side: remove clears bit 7 even
        // when only the stale handle is there, and add then enters the current object. Dropping
        // uid 20 must leave the bit to uid 55.
        for (int32_t j = 0; j < size() && obj; ++j)
            if (j != i && m_members[static_cast<size_t>(j)].sObjNr == h.sObjNr &&
                m_members[static_cast<size_t>(j)].uid == obj->uid)
                numberStillMember = true;
        if (h.sObjNr != -1 && !numberStillMember)
            m_bits.clear(h.sObjNr);
        m_members.erase(m_members.begin() + i);
    }
}

void CObjectSet::clear()
{
    m_members.clear();
    m_bits.clearAll();
}

void CObjectSet::addAllTo(CObjectSet& other) const
{
    for (const CObjHandle& h : m_members)
        if (const _OBJECT* obj = h.getObject())
            other.add(obj);
}

void CObjectSet::removeRange(const CObjHandle* first, const CObjHandle* last)
{
    // The handles must not lie in this set's own members, since remove erases from those during
    // the walk.
    for (const CObjHandle* h = first; h && h != last; ++h)
        if (const _OBJECT* obj = h->getObject())
            remove(obj);
}

void CObjectSet::fixUids()
{
    for (CObjHandle& h : m_members)
        h.fixUid();
}

CSectorObjectSet::CSectorObjectSet(void* owner, int32_t value) : m_bits(kMainObjects), m_owner(owner), m_value(value)
{
}

void CSectorObjectSet::clear()
{
    m_members.clear();
    m_bits.clearAll();
    m_count = 0;
}

int32_t CSectorObjectSet::add(const _OBJECT* obj)
{
    if (!obj)
        return m_count;
    if (m_bits.test(obj->sObjNr))
        return m_count;
    m_bits.set(obj->sObjNr);
    CObjHandle h;
    h.set(obj);
    m_members.push_back(h);
    return ++m_count;
}

void CSectorObjectSet::restore(const CBitArray& bits, std::vector<CObjHandle> members, int32_t value)
{
    m_bits = bits;
    m_members = std::move(members);
    m_count = static_cast<int32_t>(m_members.size());
    m_value = value;
}

bool CSectorObjectSet::remove(const _OBJECT* obj)
{
    if (!obj)
        return false;
    for (auto it = m_members.begin(); it != m_members.end(); ++it)
        if (it->sObjNr == obj->sObjNr && it->uid == obj->uid) {
            // Bit, member and count change only on a match, which keeps m_count equal to the
            // number of members.
            m_bits.clear(obj->sObjNr);
            m_members.erase(it);
            --m_count;
            return true;
        }
    return false;
}

void SetObjectTarget(_OBJECT* obj, const _OBJECT* target)
{
    if (obj)
        obj->hTarget.set(target);
}

void SetObjectTargetByNumber(_OBJECT* obj, int16_t number)
{
    if (obj)
        obj->hTarget.setByNumber(number);
}

void ClearObjectTarget(_OBJECT* obj)
{
    if (obj)
        obj->hTarget.clear();
}

_OBJECT* GetObjectTarget(const _OBJECT* obj)
{
    return obj ? obj->hTarget.getAliveObject() : nullptr;
}

bool HasValidTarget(const _OBJECT* obj)
{
    // Stricter than GetObjectTarget, which still returns a target that is marked for deletion but
    // not dead.
    return obj && obj->hTarget.isAlive();
}

void ClearAimedOnObject(_OBJECT* obj)
{
    if (!obj || !obj->hAimedOn.isSet())
        return;
    obj->lAttrs3 &= ~ATTR3_AIMING_ON_PLAYERSPARTY;
    if (obj->sParty == ObjLocalParty())
        if (_OBJECT* aimed = obj->hAimedOn.getAliveObject())
            --aimed->sAimedOnByPP;
    // The amount follows from the object's present party and type, so the link has to be cleared
    // before either changes.
    if (const int32_t power = GetObjectTypeInt(obj, COL_POWER))
        AddPartyPowerSupply(obj->sParty, -power);
    obj->hAimedOn.clear();
}

void SetAimedOnObject(_OBJECT* target, _OBJECT* obj)
{
    if (!obj)
        return;
    // Aiming at the same object again must not count it or its power a second time.
    if (target && obj->hAimedOn.getObject() == target)
        return;
    // Going from A to B with power 30 takes one off A's count and 30 off the party's supply, then
    // adds one to B's and 30 again.
    ClearAimedOnObject(obj);
    if (!target)
        return;
    obj->hAimedOn.set(target);
    obj->sAimedOnGroup = target->sGroup;
    const int16_t local = ObjLocalParty();
    if (target->sParty == local)
        obj->lAttrs3 |= ATTR3_AIMING_ON_PLAYERSPARTY;
    if (obj->sParty == local)
        ++target->sAimedOnByPP;
    if (const int32_t power = GetObjectTypeInt(obj, COL_POWER))
        AddPartyPowerSupply(obj->sParty, power);
}

void SetAimedOnObjectNr(int16_t number, _OBJECT* obj)
{
    // A number outside the main records gives null, which clears the link.
    SetAimedOnObject(MainObject(number), obj);
}

_OBJECT* GetAimedOnObject(const _OBJECT* obj)
{
    return obj ? obj->hAimedOn.getAliveObject() : nullptr;
}

bool HasAimedOnObject(const _OBJECT* obj)
{
    // Stays true after the aimed object is gone, until ClearAimedOnObject gives the power back.
    return obj && obj->hAimedOn.isSet();
}

bool HasValidAimedOnObject(const _OBJECT* obj)
{
    return obj && obj->hAimedOn.isAlive();
}

} // namespace km
