// The script class "olss": a fixed-capacity list of object handles that AI scripts fill with the
// objects of the map, of a party or of a placement, and a lock by which script threads take turns.
#pragma once
#include "gamescript/GameScriptValue.h"
#include "objects/record/Object.h"

#include <cstdint>
#include <vector>

// Script threads waiting for a list, by thread id (an address could be taken over by a new thread
// after the old one ends). The head holds the lock.
class OlssLockQueue
{
public:
    // True when the queue was empty (the thread now holds it) or the thread is at the head;
    // otherwise the thread is queued once and false is returned.
    bool tryLock(int32_t threadId);
    // Only the head lets go; true when it did.
    bool unlock(int32_t threadId);
    const std::vector<int32_t>& threads() const { return m_threads; }

private:
    std::vector<int32_t> m_threads;
};

namespace km {
class CObjectList;
}

// One of the object model's scratch lists, taken and locked for a call and given back at its end;
// null when all are taken (the object model has reported it).
class ScratchObjectList
{
public:
    ScratchObjectList();
    ~ScratchObjectList();
    ScratchObjectList(const ScratchObjectList&) = delete;
    ScratchObjectList& operator=(const ScratchObjectList&) = delete;
    km::CObjectList* get() const { return m_list; }

private:
    km::CObjectList* m_list;
};

// Selection codes of create: every object, or parties 1 to 8; any other number is an opsid.
constexpr int32_t OLSS_ALL = static_cast<int32_t>(0x80000001u);
constexpr int32_t OLSS_PARTY1 = static_cast<int32_t>(0x80000002u);
constexpr int32_t OLSS_PARTY8 = static_cast<int32_t>(0x80000009u);

class CScriptVarOLSS : public CGameScriptCompound<CScriptVarOLSS>
{
public:
    static constexpr int32_t kSlots = 8192;
    // The saved form: every slot as a stored handle, then the count.
    static constexpr size_t kSavedSize = kSlots * km::CObjHandle::kStoredSize + 4;

    const char* getClassName() const override { return "olss"; }
    // Slots beyond the count are saved as no object.
    bool save(km::_datastream& stream) const override;
    // A short record or a count outside 0-8192 fails and leaves the list; a slot whose number lies
    // outside the main pool loads as no object.
    bool load(km::_datastream& stream) override;
    // Count and entries; the lock queue stays the target's own.
    void copyData(const CScriptVarOLSS& other) { m_entries = other.m_entries; }

    int32_t size() const { return static_cast<int32_t>(m_entries.size()); }
    void clear() { m_entries.clear(); }
    // False when the list is full.
    bool add(const km::CObjHandle& handle);
    bool addObject(const km::_OBJECT* obj);
    const km::CObjHandle& entry(int32_t index) const { return m_entries[static_cast<size_t>(index)]; }
    // The live object of the entry; null outside the count or when it is gone.
    km::_OBJECT* liveObject(int32_t index) const;
    // Keeps one object per goid, in goid order; entries of vanished objects go.
    void disambOpsids();
    // Refills the list: every object or a party's (code OLSS_ALL, OLSS_PARTY1 ...), skipping
    // children inside their parent; any other code names a placement, whose living members (the
    // inactive ones too with addInactives) are taken. With circle only those within radius.
    void create(int32_t code, bool circle, int32_t x, int32_t y, int32_t radius, bool addInactives);
    // The entries from the handles in order, at most kSlots of them.
    void assign(const std::vector<km::CObjHandle>& handles);

    OlssLockQueue lockQueue;

private:
    std::vector<km::CObjHandle> m_entries;
};

// Member functions of "olss", in registration order.
GAME_SCRIPT_CALLBACK(olss_clear);
GAME_SCRIPT_CALLBACK(olss_create);
GAME_SCRIPT_CALLBACK(olss_size);
GAME_SCRIPT_CALLBACK(olss_getObject);
GAME_SCRIPT_CALLBACK(olss_add);
GAME_SCRIPT_CALLBACK(olss_lock);
GAME_SCRIPT_CALLBACK(olss_unlock);
GAME_SCRIPT_CALLBACK(olss_disambOpsids);
