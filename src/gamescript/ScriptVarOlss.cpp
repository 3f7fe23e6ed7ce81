// "olss": filling object lists from the map, a party or a placement, walking them, the lock queue
// and the saved form.
#include "gamescript/ScriptVarOlss.h"

#include "gamescript/ScriptVarObject.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/geometry.h"
#include "map/MapLayers.h"
#include "objects/ops/GroupQueries.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "zaririvo_lib/ScriptThread.h"

#include <algorithm>
#include <bitset>
#include <optional>

using km::_OBJECT;

// Fills, merges, stores and thins out lists of object handles for scripts, and queues the script
// threads that want to use a list. Entries are handles, so an object is looked up again at each
// use and may be gone by then. create fills a whole-map selection straight from the grid cells;
// its other selections are gathered in a locked scratch list, filtered, and copied by CopyFrom.
// add refuses entries past kSlots and assign cuts them off. The lock only orders threads that ask
// for it: filling and reading do not consult it.
bool OlssLockQueue::tryLock(int32_t threadId)
{
    if (m_threads.empty()) {
        m_threads.push_back(threadId);
        return true;
    }
    // The holder may ask again without gaining a second entry, so a single unlock lets go.
    if (m_threads.front() == threadId)
        return true;
    // A waiting thread that keeps asking keeps its place. If 5 holds the lock and 7 asks twice,
    // the queue is 5, 7; once 5 unlocks, the next call by 7 returns true.
    if (std::find(m_threads.begin(), m_threads.end(), threadId) == m_threads.end())
        m_threads.push_back(threadId);
    return false;
}

bool OlssLockQueue::unlock(int32_t threadId)
{
    if (m_threads.empty() || m_threads.front() != threadId)
        return false;
    // The next thread in the queue becomes the holder at once, but learns of it only by calling
    // tryLock again.
    m_threads.erase(m_threads.begin());
    return true;
}

bool CScriptVarOLSS::add(const km::CObjHandle& handle)
{
    // save writes exactly kSlots slots, so a longer list could not be stored whole.
    if (size() >= kSlots)
        return false;
    m_entries.push_back(handle);
    return true;
}

bool CScriptVarOLSS::addObject(const _OBJECT* obj)
{
    km::CObjHandle handle;
    handle.set(obj);
    return add(handle);
}

_OBJECT* CScriptVarOLSS::liveObject(int32_t index) const
{
    // entry does not check its index, so the range test has to come first.
    return index >= 0 && index < size() ? entry(index).getLiveObject() : nullptr;
}

void CScriptVarOLSS::assign(const std::vector<km::CObjHandle>& handles)
{
    const size_t n = std::min(handles.size(), static_cast<size_t>(kSlots));
    m_entries.assign(handles.begin(), handles.begin() + static_cast<std::ptrdiff_t>(n));
}

// Sorting brings equal goids together, so one pass can keep the first of each run: goids 7, 3, 7
// become 3, 7, 7 and then 3, 7.
void CScriptVarOLSS::disambOpsids()
{
    // A list of one is left untouched, even when its entry no longer names an object.
    if (size() <= 1)
        return;
    auto goidOf = [](const km::CObjHandle& h) {
        const _OBJECT* obj = h.getObject();
        return obj ? obj->goid : 0;
    };
    // A strict order: equal goids compare as equal, so the sort never reads past the range.
    std::sort(m_entries.begin(), m_entries.end(),
              [&](const km::CObjHandle& a, const km::CObjHandle& b) { return goidOf(a) < goidOf(b); });
    km::CObjectSet set;
    int32_t lastGoid = -1;
    bool first = true;
    for (const km::CObjHandle& h : m_entries) {
        const _OBJECT* obj = h.getObject();
        // The first entry is taken without comparing; an object with goid -1 would otherwise match
        // the start value of lastGoid and be dropped.
        if (first) {
            first = false;
            if (obj)
                set.add(obj);
            lastGoid = obj ? obj->goid : -1;
            continue;
        }
        if (!obj || obj->goid == lastGoid)
            continue;
        set.add(obj);
        lastGoid = obj->goid;
    }
    m_entries.clear();
    for (const km::CObjHandle& h : set.members()) {
        km::CObjHandle kept = h;
        if (!kept.getObject())
            kept.sObjNr = -1;
        m_entries.push_back(kept);
    }
}

bool CScriptVarOLSS::save(km::_datastream& stream) const
{
    // The block has the same length whatever the count, which lets load find the count at a fixed
    // place behind it.
    std::vector<uint8_t> block(static_cast<size_t>(kSlots) * km::CObjHandle::kStoredSize);
    const km::CObjHandle none;
    for (int32_t i = 0; i < kSlots; ++i)
        (i < size() ? entry(i) : none)
            .write(block.data() + static_cast<size_t>(i) * km::CObjHandle::kStoredSize);
    stream.writeBlock(block.data(), static_cast<int32_t>(block.size()));
    stream.writeLong(size());
    return true;
}

bool CScriptVarOLSS::load(km::_datastream& stream)
{
    if (!stream.fits(static_cast<int32_t>(kSavedSize)))
        return false;
    const uint8_t* block = stream.getCursor();
    // The count is the last four bytes, lowest byte first: 2, 1, 0, 0 means 258. It is checked
    // before the slots are read, so a bad one leaves both the list and the stream position alone.
    const uint8_t* c = block + kSavedSize - 4;
    const auto count =
        static_cast<int32_t>(c[0] | (c[1] << 8) | (c[2] << 16) | (static_cast<uint32_t>(c[3]) << 24));
    if (count < 0 || count > kSlots)
        return false;
    std::vector<km::CObjHandle> read(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        km::CObjHandle& h = read[static_cast<size_t>(i)];
        const uint8_t* slot = block + static_cast<size_t>(i) * km::CObjHandle::kStoredSize;
        // A refused slot becomes an empty handle instead of being left out, so later entries keep
        // their index.
        if (!h.read(slot, km::CObjHandle::kStoredSize))
            h = km::CObjHandle{};
    }
    // The whole record is skipped, unused slots included, so that the next reader starts behind
    // it.
    stream.skip(static_cast<int32_t>(kSavedSize));
    m_entries = std::move(read);
    return true;
}

ScratchObjectList::ScratchObjectList() : m_list(km::GetNextFreeObjectPtrs())
{
    if (m_list)
        km::LockAndClearObjectPtrs(__LINE__, m_list, __FILE__);
}

ScratchObjectList::~ScratchObjectList()
{
    // Emptied while still locked, before the list can be handed out again.
    if (m_list) {
        m_list->clear();
        km::UnlockObjectPtrs(m_list);
    }
}

namespace {

// The running thread's id (0 outside a thread).
int32_t ThreadId()
{
    // Callers outside a thread share id 0 and so count as one and the same holder in the lock
    // queue.
    return g_pCurrentThread ? g_pCurrentThread->lId : 0;
}

void CopyFrom(CScriptVarOLSS& olss, km::CObjectList* list, bool skipInsideParent)
{
    for (km::CObjectList::Node* node = list->first(); node; node = node->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(node->pObj);
        if (skipInsideParent && (obj->goid & km::GOID_INSIDE_PARENT) != 0)
            continue;
        if (!olss.addObject(obj))
            break;
    }
}

// The objects of a placement (its group, or the object alone), active or with inactives.
void CollectPlacement(km::CObjectList* list, int32_t opsId, bool addInactives)
{
    // An opsid without an object leaves the list empty.
    _OBJECT* obj = km::gObjectUidMap.getObject(opsId);
    if (!obj)
        return;
    for (_OBJECT* member : km::GroupMembers(obj)) {
        const bool active = (member->lAttrs3 & km::ATTR3_INACTIVE) == 0;
        // Members with bDead set stay out even when inactive ones are wanted.
        if ((active || addInactives) && !member->bDead)
            list->insert(member);
    }
}

void KeepWithin(km::CObjectList* list, int32_t x, int32_t y, int32_t radius)
{
    // The centre is cut to a multiple of 16, toward zero: 1234 becomes 1232 and -20 becomes -16.
    // Distances are measured from there, not from the point given.
    const int32_t cx = x / 16 * 16;
    const int32_t cy = y / 16 * 16;
    // Removal waits until the walk is over, because the loop still needs each node's pNext.
    std::vector<_OBJECT*> far;
    for (km::CObjectList::Node* node = list->first(); node; node = node->pNext) {
        auto* obj = static_cast<_OBJECT*>(node->pObj);
        const auto dx = static_cast<int16_t>(static_cast<int32_t>(obj->fX) - cx);
        const auto dy = static_cast<int16_t>(static_cast<int32_t>(obj->fY) - cy);
        // An object at exactly the radius stays.
        if (km::GetVectorLengthShort(dx, dy) > static_cast<float>(radius))
            far.push_back(obj);
    }
    for (_OBJECT* obj : far)
        list->remove(obj);
}

} // namespace

// What the whole-map selections add: each object once, children inside their parent left out, up
// to the last slot. A list of 8,000 objects is filled straight from the grid cells, without a
// scratch list between them.
struct WholeMapFill
{
    CScriptVarOLSS* olss;
    std::bitset<km::kMainObjects> seen;

    static void visit(_OBJECT* obj, void* context)
    {
        auto& fill = *static_cast<WholeMapFill*>(context);
        // seen is indexed by sObjNr, and bitset::test throws for a number of kMainObjects or more,
        // so visited objects must come from the main pool.
        if ((obj->goid & km::GOID_INSIDE_PARENT) != 0 || fill.seen.test(static_cast<size_t>(obj->sObjNr)))
            return;
        fill.seen.set(static_cast<size_t>(obj->sObjNr));
        // The result is ignored: once the list is full the visit runs on and add refuses the rest.
        fill.olss->addObject(obj);
    }
};

void CScriptVarOLSS::create(int32_t code, bool circle, int32_t x, int32_t y, int32_t radius,
                            bool addInactives)
{
    clear();
    const bool party = code >= OLSS_PARTY1 && code <= OLSS_PARTY8;
    if (!circle && (code == OLSS_ALL || party)) {
        WholeMapFill fill{this, {}};
        // Code - 1 cut to 16 bits is the party: OLSS_PARTY1 - 1 is 0x80000001, which gives 1, and
        // OLSS_PARTY8 gives 8. -1 asks for the objects of all parties.
        km::VisitObjectsInRect(0, 0, km::gMapLayers.width, km::gMapLayers.height,
                               party ? static_cast<int16_t>(code - 1) : int16_t{-1}, WholeMapFill::visit,
                               &fill);
        return;
    }
    ScratchObjectList scratch;
    km::CObjectList* list = scratch.get();
    // With no scratch list free the result is an empty list, since the old entries are already
    // cleared.
    if (!list)
        return;
    if (code == OLSS_ALL) {
        km::CollectObjectsInRadius(list, x, y, radius);
        CopyFrom(*this, list, true);
    } else if (party) {
        km::CollectPartyObjectsInRadius(list, x, y, radius, static_cast<int16_t>(code - 1));
        CopyFrom(*this, list, true);
    } else {
        CollectPlacement(list, code, addInactives);
        if (circle)
            KeepWithin(list, x, y, radius);
        // Unlike the map and party selections, a placement keeps children inside their parent.
        CopyFrom(*this, list, false);
    }
}

namespace {

int32_t Clear(CScriptVarOLSS& olss)
{
    olss.clear();
    return 0;
}

int32_t Create(const GameScriptCall& call, CScriptVarOLSS& olss, int32_t code, std::optional<int32_t> a,
               std::optional<int32_t> b, std::optional<int32_t> c)
{
    // The argument count decides what a means: with four arguments a, b and c are x, y and radius,
    // otherwise a is the flag for inactive objects. The circle form therefore leaves inactive
    // members of a placement out.
    const bool circle = call.count() >= 4;
    olss.create(code, circle, a.value_or(0), b.value_or(0), c.value_or(0), !circle && a.value_or(0) != 0);
    return 0;
}

int32_t Size(CScriptVarOLSS& olss)
{
    return olss.size();
}

int32_t GetObject(CScriptVarOLSS& olss, int32_t index)
{
    return ScriptObjectValue(olss.liveObject(index));
}

int32_t Add(CScriptVarOLSS& olss, CScriptVarOLSS* other)
{
    if (other) {
        // A list added to itself adds its entries once.
        const int32_t n = other->size();
        // The condition does the adding and stops at the first refusal. When a list is added to
        // itself, entry refers into the vector being grown, which push_back allows.
        for (int32_t i = 0; i < n && olss.add(other->entry(i)); ++i) {
        }
    }
    return olss.size();
}

int32_t Lock(CScriptVarOLSS& olss)
{
    return olss.lockQueue.tryLock(ThreadId()) ? 1 : 0;
}

int32_t Unlock(CScriptVarOLSS& olss)
{
    return olss.lockQueue.unlock(ThreadId()) ? 1 : 0;
}

int32_t DisambOpsids(CScriptVarOLSS& olss)
{
    olss.disambOpsids();
    return 0;
}

} // namespace

// olss_create below accepts one, two or four arguments; the optional parameters of Create stand
// for those not given.
GAME_SCRIPT_FUNCTION(olss_clear, Clear, "()", "")
GAME_SCRIPT_FUNCTION(olss_create, Create,
                     "(OL-define [,lX, lY, lRadius]) | (opsid [,bAddInactives = false]) ", "value", "*,*",
                     "value,value,value,value")
GAME_SCRIPT_FUNCTION(olss_size, Size, "()", "")
GAME_SCRIPT_FUNCTION(olss_getObject, GetObject, "(index)", "*")
GAME_SCRIPT_FUNCTION(olss_add, Add, "(olss)", "olss&")
GAME_SCRIPT_FUNCTION(olss_lock, Lock, "()", "")
GAME_SCRIPT_FUNCTION(olss_unlock, Unlock, "()", "")
GAME_SCRIPT_FUNCTION(olss_disambOpsids, DisambOpsids, "()\t\t\t// make opsids unique", "")
