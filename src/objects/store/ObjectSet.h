// Sets of objects (a bit per object number plus handles in the order of adding), and the target
// and aimed-on links of every object.
#pragma once
#include "kmgen_lib/BitArray.h"
#include "kmgen_lib/Deletable.h"
#include "objects/record/Object.h"

#include <cstdint>
#include <vector>

namespace km {

class CObjectSet
{
public:
    CObjectSet();
    virtual ~CObjectSet() = default;

    // False when the object's bit is already set.
    bool add(const _OBJECT* obj);
    // Clears the bit and erases the first member with the record's uid; a member left from an
    // earlier user of the record is not found (false) and stays until purge.
    bool remove(const _OBJECT* obj);
    // An index outside the members raises "vector" and answers false; a member whose bit is
    // already clear stays (false).
    bool removeAt(int32_t index);
    // Drops members without number, dead, or whose record carries another uid (last first).
    void purge();
    void clear();
    // Adds every member that still resolves (dead ones too) to the other set.
    void addAllTo(CObjectSet& other) const;
    // Removes every object of the handles that still resolves.
    void removeRange(const CObjHandle* first, const CObjHandle* last);
    // Members with uid 0 take their record's uid (after loading).
    void fixUids();

    bool contains(int16_t number) const { return m_bits.test(number); }
    int32_t size() const { return static_cast<int32_t>(m_members.size()); }
    const std::vector<CObjHandle>& members() const { return m_members; }

protected:
    std::vector<CObjHandle> m_members;
    CBitArray m_bits;
};

// The object set of one sector grid cell.
class CSectorObjectSet : public CDeletable
{
public:
    CSectorObjectSet(void* owner, int32_t value);

    void clear();
    // Non-zero in both cases: the new member count when added, else the unchanged count (at
    // least 1, since the object is a member).
    int32_t add(const _OBJECT* obj);
    // Erases the member whose number and uid both match and clears its bit; a stale member is
    // not found and stays, bit and all.
    bool remove(const _OBJECT* obj);
    int32_t getCount() const { return m_count; }
    const std::vector<CObjHandle>& members() const { return m_members; }
    void* getOwner() const { return m_owner; }
    int32_t getValue() const { return m_value; }
    const CBitArray& bits() const { return m_bits; }
    // A saved image: the member bits (of the set's own size), the members and the value.
    void restore(const CBitArray& bits, std::vector<CObjHandle> members, int32_t value);

private:
    std::vector<CObjHandle> m_members;
    CBitArray m_bits;
    void* m_owner;
    int32_t m_value;
    int32_t m_count = 0;
};

// Target link.
void SetObjectTarget(_OBJECT* obj, const _OBJECT* target);
void SetObjectTargetByNumber(_OBJECT* obj, int16_t number);
void ClearObjectTarget(_OBJECT* obj);
_OBJECT* GetObjectTarget(const _OBJECT* obj);
bool HasValidTarget(const _OBJECT* obj);

// Aimed-on link: keeps the local party's aimed-on counts and the power supply of column-532
// types in step.
void SetAimedOnObject(_OBJECT* target, _OBJECT* obj);
void SetAimedOnObjectNr(int16_t number, _OBJECT* obj);
void ClearAimedOnObject(_OBJECT* obj);
_OBJECT* GetAimedOnObject(const _OBJECT* obj);
bool HasAimedOnObject(const _OBJECT* obj);
bool HasValidAimedOnObject(const _OBJECT* obj);

} // namespace km
