// The unit types a producing object has queued, with a count per entry; queueing reserves supply,
// freeing the object refunds what was still queued.
#include "objects/store/BuildList.h"

#include "kmgen_lib/NetServices.h"
#include "net/NetMessages.h"
#include "objects/record/Object.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"

#include <algorithm>

namespace km {

namespace {

// Groups queued units into entries keyed by type row and parameter, packed from index 0 so that
// the first row of 0 ends the list. AddUnit2BuildList allocates the list for the first unit;
// SubUnitFromBuildList closes the gap of an emptied entry and deletes the list once no counts
// remain, so a null pBuildList means an empty queue. GetNextBuildListEntry only reads the front
// entry, and taking it off is left to SubUnitFromBuildList. The object owns the list through a raw
// pointer, which is reset to null after each delete.
constexpr int16_t COL_SUPPLY_FACTOR = 27;

// The bound is tested before the row, since a full list has no 0 row to stop at and gives 16.
int32_t UsedEntries(const CBuildList& list)
{
    int32_t n = 0;
    while (n < kBuildListEntries && list.asTypeRows[n] != 0)
        ++n;
    return n;
}

template <int16_t Id>
void RecordBuildList(const _OBJECT* obj, int16_t row)
{
    if (ObjIsHost())
        net_post(NetMsg<Id>{.objNr = obj->sObjNr, .row = row});
}

// Row 0 is refused too: stored in an entry it would end the list there and hide the entries behind
// it.
bool IsTypeRow(int16_t row)
{
    return row > 0 && row < g_ItemDb.getRowCount();
}

} // namespace

int32_t FindInBuildList(const _OBJECT* obj, int16_t row, int32_t param)
{
    if (!obj || !obj->pBuildList)
        return -1;
    const CBuildList& list = *obj->pBuildList;
    const int32_t used = UsedEntries(list);
    for (int32_t i = 0; i < used; ++i)
        if (list.asTypeRows[i] == row && list.alParams[i] == param)
            return i;
    return -1;
}

bool AddUnit2BuildList(int32_t param, _OBJECT* obj, int16_t row, int16_t extra)
{
    if (!obj || !IsTypeRow(row))
        return false;
    int32_t at = FindInBuildList(obj, row, param);
    if (at < 0) {
        at = obj->pBuildList ? UsedEntries(*obj->pBuildList) : 0;
        // An existing entry can still grow when all 16 are in use; only a new combination of row
        // and parameter is turned away.
        if (at >= kBuildListEntries)
            return false;
    } else if (obj->pBuildList->asCounts[at] >= 32767) {
        return false;
    }
    // Recorded only after every refusal above, so a rejected request sends nothing.
    RecordBuildList<NETMSG_ADDUNIT2BUILDLIST>(obj, row);
    if (!obj->pBuildList)
        obj->pBuildList = new CBuildList{};
    CBuildList& list = *obj->pBuildList;
    if (list.asTypeRows[at] == 0)
        list.asCounts[at] = 0;
    list.asTypeRows[at] = row;
    list.alParams[at] = param;
    // Also overwritten when the entry already existed, so the last queued extra value holds for
    // all units of the entry.
    list.asExtras[at] = extra;
    ++list.asCounts[at];
    // Multiplied in 64 bits so that two large table values cannot overflow before the clamp; 5
    // times 3 reserves 15, while 70000 times 2 is cut to 65535.
    const int64_t supply = static_cast<int64_t>(g_ItemDb.getInt(row, COL_SUPPLY)) * g_ItemDb.getInt(row, COL_SUPPLY_FACTOR);
    if (supply != 0)
        ChangePartySupply(obj->sParty, static_cast<int32_t>(std::clamp<int64_t>(supply, -65535, 65535)), true);
    return true;
}

void SubUnitFromBuildList(int16_t row, int32_t param, _OBJECT* obj)
{
    const int32_t at = FindInBuildList(obj, row, param);
    if (at < 0)
        return;
    RecordBuildList<NETMSG_SUBUNITFROMBUILDLIST>(obj, row);
    CBuildList& list = *obj->pBuildList;
    if (list.asCounts[at] > 0)
        --list.asCounts[at];
    if (list.asCounts[at] <= 0) {
        // Moves the later entries down one place in all four arrays to keep them packed and in
        // queue order: rows 5, 7, 9 without the 7 become 5, 9, 0.
        for (int32_t i = at; i + 1 < kBuildListEntries; ++i) {
            list.asTypeRows[i] = list.asTypeRows[i + 1];
            list.asCounts[i] = list.asCounts[i + 1];
            list.alParams[i] = list.alParams[i + 1];
            list.asExtras[i] = list.asExtras[i + 1];
        }
        list.asTypeRows[kBuildListEntries - 1] = 0;
        list.asCounts[kBuildListEntries - 1] = 0;
        list.alParams[kBuildListEntries - 1] = 0;
        list.asExtras[kBuildListEntries - 1] = 0;
    }
    const int32_t used = UsedEntries(list);
    for (int32_t i = 0; i < used; ++i)
        if (list.asCounts[i] > 0)
            return;
    delete obj->pBuildList;
    obj->pBuildList = nullptr;
}

// Adds up all entries of the row whatever their parameter: counts of 2 and 3 under two parameters
// give 5.
int32_t CountInBuildList(const _OBJECT* obj, int16_t row)
{
    if (!obj || !obj->pBuildList)
        return 0;
    const CBuildList& list = *obj->pBuildList;
    const int32_t used = UsedEntries(list);
    int32_t count = 0;
    for (int32_t i = 0; i < used; ++i)
        if (list.asTypeRows[i] == row)
            count += list.asCounts[i];
    return count;
}

// Leaves both outputs untouched when it returns 0, so the row has to be tested before they are
// read.
int16_t GetNextBuildListEntry(int16_t* extra, const _OBJECT* obj, int32_t* param)
{
    if (!obj || !obj->pBuildList)
        return 0;
    const CBuildList& list = *obj->pBuildList;
    const int32_t used = UsedEntries(list);
    for (int32_t i = 0; i < used; ++i)
        if (list.asCounts[i] > 0) {
            if (extra)
                *extra = list.asExtras[i];
            if (param)
                *param = list.alParams[i];
            return list.asTypeRows[i];
        }
    return 0;
}

// Leaves the counts as they are, so a second call on the same list would pay again; FreeBuildList
// deletes the list right after.
void RefundBuildList(_OBJECT* obj)
{
    if (!obj || !obj->pBuildList)
        return;
    auto& addResources = GetObjectHooks().resnet.addResources;
    if (!addResources)
        return;
    const CBuildList& list = *obj->pBuildList;
    const int32_t used = UsedEntries(list);
    for (int32_t i = 0; i < used; ++i) {
        if (list.asCounts[i] <= 0)
            continue;
        CPrice refund = GetTypeCost(list.asTypeRows[i]).multiply(static_cast<float>(list.asCounts[i]));
        addResources(obj->sParty, refund);
    }
}

void FreeBuildList(_OBJECT* obj)
{
    if (!obj || !obj->pBuildList)
        return;
    // The refund reads the entries and so must come before the delete. Without a resource hook
    // nothing is paid, but the list is still freed.
    RefundBuildList(obj);
    delete obj->pBuildList;
    obj->pBuildList = nullptr;
}

} // namespace km
