// The object store: pools, identities, the goid map, creation and removal of objects.
#include "objects/store/ObjectStore.h"

#include "net/NetMessages.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ObjRefListener.h"
#include "kmgen_lib/ProjectRand.h"
#include "map/3DShapeGrid.h"
#include "objects/store/BuildList.h"
#include "objects/store/GameEvents.h"
#include "objects/store/LevelShapeObjects.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectScratch.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectType.h"
#include "services/GameData.h"
#include "services/NetMsgIds.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace km {

// Keeps objects in three arrays of records and moves a record between a pool of free ones and a
// live list instead of allocating it. InitObjectPools has to run first; CreateObject then gets a
// record from AllocObject, fills in goid and type values and enters it in the sector grids.
// Removal is delayed: an object carries bDeleteMark until DeleteDeadObjects passes it to
// FreeObject, which undoes those entries and returns the record. Cosmetic objects have their own
// uids, random draws and end of the pool, so they do not disturb the game's sequences. Hooks are
// tested before each call, so empty ones are skipped.
constinit MainObjectRecords gMainObjectRecords;

namespace {
// Set once the main records are constructed in place, so that a later InitObjectPools does not
// construct over records that may still own memory.
bool s_mainRecordsBuilt = false;
} // namespace

_OBJECT gMarkerArray[kMarkerObjects];
_OBJECT gInterfaceArray[kInterfaceObjects];

CObjectList* gObjectPool = nullptr;
CObjectList* gMarkerPool = nullptr;
CObjectList* gInterfacePool = nullptr;
CObjectList* gObjectList = nullptr;
CObjectList* gMarkerList = nullptr;
CObjectList* gInterfaceList = nullptr;
CObjectList* gDrawList = nullptr;
CObjectList* gPartyObjects = nullptr;
CObjectList* gCVPList = nullptr;
CObjectList* gNCVPList = nullptr;

uint32_t gNextUid = 1;
int32_t gNextGoid = 1;
// While set, the next main object that is not cosmetic gets this uid. AllocObject does not reset
// it, so whoever sets it has to put kNoPendingUid back before another object is made.
uint32_t gPendingUid = kNoPendingUid;
// The same for the goid, with -1 for none; CreateObject reads it and leaves it set.
int32_t gPendingGoid = -1;
int16_t gNewObjectState = 1;
int32_t gAnnounceNewObjects = 0;
bool gCreatingProbe = false;
bool gAllocCosmetic = false;
uint32_t gNextCosmeticUid = kCosmeticUidBase;
CObjectUidMap gObjectUidMap;
int16_t gPartyPowerSupply[kParties] = {};

namespace {

// Carried by free records, and also by live marker and interface objects, which have no uid of
// their own. It therefore proves a record free only in the main array.
constexpr uint32_t kFreeUid = 0xFFFFFFFFu;
constexpr int32_t kDefaultOpsExtent = 1280;

// Ties a pool to its live list and records. The lists are held by the address of their global
// pointers because InitObjectPools makes new lists, and the table stays right without being
// rebuilt.
struct PoolInfo
{
    CObjectList** pool;
    CObjectList** live;
    _OBJECT* records;
    int32_t count;
    int32_t tokenPool; // 1-3 in script tokens
};

const PoolInfo kPools[] = {
    {&gObjectPool, &gObjectList, gObjectArray, kMainObjects, 1},
    {&gMarkerPool, &gMarkerList, gMarkerArray, kMarkerObjects, 2},
    {&gInterfacePool, &gInterfaceList, gInterfaceArray, kInterfaceObjects, 3},
};

const PoolInfo* InfoOfPool(const CObjectList* pool)
{
    // The null test matters before InitObjectPools, when the pool globals are null too and a null
    // argument would match the first entry.
    for (const PoolInfo& info : kPools)
        if (pool && *info.pool == pool)
            return &info;
    return nullptr;
}

const PoolInfo* InfoOfRecord(const _OBJECT* obj)
{
    for (const PoolInfo& info : kPools)
        if (obj >= info.records && obj < info.records + info.count)
            return &info;
    return nullptr;
}

int16_t ClampToI16(float value)
{
    // NaN is the one value unequal to itself. It would pass through clamp unchanged, and
    // converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    return static_cast<int16_t>(std::clamp(value, -32768.0f, 32767.0f));
}

int16_t ClampToI16(int32_t value)
{
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

int32_t Count(const CObjectList* list)
{
    return list ? list->lObjectCnt : 0;
}

// The next uid of the counter; 0 and 0xFFFFFFFF are skipped.
// Cosmetic objects count in the top half of the uids, apart from the game's counter.
uint32_t TakeNextCosmeticUid()
{
    // On reaching 0xFFFFFFFF, the mark of a free record, the count starts again at the base. The
    // first test catches a counter that lies below the cosmetic range.
    if (gNextCosmeticUid < kCosmeticUidBase || gNextCosmeticUid == kFreeUid)
        gNextCosmeticUid = kCosmeticUidBase;
    return gNextCosmeticUid++;
}

uint32_t TakeNextUid()
{
    // From 0xFFFFFFFF the loop steps over 0 to 1, returns 1 and leaves 2 for the next object.
    while (gNextUid == 0 || gNextUid == kFreeUid)
        ++gNextUid;
    return gNextUid++;
}

template <int16_t Id>
void WriteSupply(int16_t party, int16_t value)
{
    // Only the host sends; on other machines the callers change just their local total.
    if (ObjIsHost())
        net_post(NetMsg<Id>{.party = party, .value = value});
}

} // namespace

void ChangePartySupply(int16_t party, int32_t amount, bool bound)
{
    if (!IsValidParty(party) || amount == 0)
        return;
    PartyRecord& record = g_Parties[party];
    int16_t& value = bound ? record.sSupplyReserved : record.sSupplyUsed;
    // The sum is formed in 32 bits and then cut to the field's range, so 32760 plus 20 gives 32767
    // instead of wrapping negative. The message below carries this new total, not the change.
    value = ClampToI16(value + amount);
    if (bound)
        WriteSupply<NETMSG_SETPARTYSUPPLYBOUND>(party, value);
    else
        WriteSupply<NETMSG_SETPARTYSUPPLY>(party, value);
}

namespace {

void SectorAdd(SectorGridId grid, int16_t party, _OBJECT* obj)
{
    if (auto& f = GetObjectHooks().sectors.addObject)
        f(grid, party, obj);
}

void SectorRemove(SectorGridId grid, int16_t party, _OBJECT* obj)
{
    if (auto& f = GetObjectHooks().sectors.removeObject)
        f(grid, party, obj);
}

void FireEvent(_OBJECT* obj, int32_t event)
{
    if (const auto& fire = GetObjectStoreHooks().fireEvent)
        fire(obj, event);
}

// Runs a step of the rooms above when it is filled.
template <class Slot, class... Args> void Call(const Slot& slot, Args... args)
{
    if (slot)
        slot(args...);
}

} // namespace

void do_obj_updateGroundTint(_OBJECT* obj)
{
    auto& tint = GetObjectHooks().later.do_obj_getGroundTint;
    uint32_t colour = 0;
    const bool has = tint && tint(obj, colour);
    if (has) {
        // Events 503 and 504 mark gaining and losing the tint, so they fire only when the
        // attribute changes. The colours are written on each call, since the tint may change while
        // the attribute stays.
        if (!(obj->lAttrs4 & ATTR4_GROUND_TINT)) {
            obj->lAttrs4 |= ATTR4_GROUND_TINT;
            FireEvent(obj, 503);
        }
        // The top byte of the hook's colour is dropped: 0xFF336699 gives 0x00336699 in entries 0
        // and 2 and 0x80336699 in entry 1.
        obj->clrTint[0] = colour & 0x00FFFFFFu;
        obj->clrTint[1] = (colour & 0x00FFFFFFu) | 0x80000000u;
        obj->clrTint[2] = colour & 0x00FFFFFFu;
    } else if (obj->lAttrs4 & ATTR4_GROUND_TINT) {
        obj->lAttrs4 &= ~ATTR4_GROUND_TINT;
        FireEvent(obj, 504);
    }
}

namespace {

// Takes a record out of every list and frees what it owns, so that it can be cleared.
void DropRecordsOf(const PoolInfo& info)
{
    CObjectList* live = *info.live;
    // Live objects go through FreeObject, which needs the old lists and pools. It unlinks the
    // object, so the loop takes the first node anew each time.
    if (live && *info.pool)
        while (live->first())
            FreeObject(static_cast<_OBJECT*>(live->first()->pObj)->sObjNr, live, *info.pool);
    // What is left are links of records that were not live. Removing a record from the list at the
    // head of its chain brings up the next link.
    for (int32_t i = 0; i < info.count; ++i)
        while (info.records[i].pListChain)
            info.records[i].pListChain->pList->remove(&info.records[i]);
}

void MakeList(CObjectList*& list, int32_t capacity, int32_t flags = 0)
{
    if (list)
        list->destroy();
    list = CObjectList::create(capacity, flags);
}

} // namespace

ObjectStoreHooks& GetObjectStoreHooks()
{
    // Built on first use, so code that fills hooks during start-up does not depend on the order in
    // which files are initialised.
    static ObjectStoreHooks hooks;
    return hooks;
}

bool ObjIsHost()
{
    // Without net services both this and ObjIsClient answer false, which is the third case
    // DeleteDeadObjects handles.
    const NetServices* s = GetNetServices();
    return s && s->isHost();
}

bool ObjIsClient()
{
    const NetServices* s = GetNetServices();
    return s && s->isClient();
}

_OBJECT* ObjectOfPool(CObjectList* pool, int32_t number)
{
    const PoolInfo* info = InfoOfPool(pool);
    if (!info || number < 0 || number >= info->count)
        return nullptr;
    return &info->records[number];
}

_OBJECT* MainObject(int32_t number)
{
    return number >= 0 && number < kMainObjects ? &gObjectArray[number] : nullptr;
}

void AddPartyPowerSupply(int16_t party, int32_t amount)
{
    if (!IsValidParty(party) || amount == 0)
        return;
    gPartyPowerSupply[party] = ClampToI16(gPartyPowerSupply[party] + amount);
    WriteSupply<NETMSG_SETPARTYPOWERSUPPLY>(party, gPartyPowerSupply[party]);
}

void CObjectUidMap::set(int32_t goid, _OBJECT* obj)
{
    m_map[goid] = obj;
}

_OBJECT* CObjectUidMap::getObject(int32_t goid)
{
    auto it = m_map.find(goid);
    if (it == m_map.end())
        return nullptr;
    // FreeObject does not take an object out of the map, so an entry can outlive it. If goid 30
    // leads to a record that now has goid 41, the entry is erased here and the answer is null. The
    // pointer stays readable because records are never deallocated.
    if (it->second->goid != goid) {
        m_map.erase(it);
        return nullptr;
    }
    return it->second;
}

void CObjectUidMap::remove(int32_t goid)
{
    m_map.erase(goid);
}

void InitObjectPools()
{
    // The level file's shapes become objects of this store.
    ConnectLevelShapeObjects();
    if (!s_mainRecordsBuilt) {
        for (_OBJECT& record : gObjectArray)
            new (&record) _OBJECT();
        s_mainRecordsBuilt = true;
    }
    // All pools are emptied before any list is remade: FreeObject works with the old lists, and
    // the clearing below would lose the memory that records still own.
    for (const PoolInfo& info : kPools)
        DropRecordsOf(info);
    ReleaseScratchObjectLists();
    ResetCmdGroups();
    for (const PoolInfo& info : kPools) {
        MakeList(*info.pool, info.count, CObjectList::Untracked);
        MakeList(*info.live, info.count);
        // Records go in from number 0 upwards and AllocObject takes game objects from the end, so
        // the first one gets the highest number. DeleteAllObjects restores this same order.
        for (int32_t i = 0; i < info.count; ++i) {
            info.records[i] = _OBJECT{};
            info.records[i].sObjNr = static_cast<int16_t>(i);
            info.records[i].uid = kFreeUid;
            (*info.pool)->insert(&info.records[i]);
        }
    }
    MakeList(gDrawList, kMainObjects);
    MakeList(gPartyObjects, kMainObjects);
    MakeList(gCVPList, kMainObjects);
    MakeList(gNCVPList, kMainObjects);
    gObjectUidMap.clear();
    gNextUid = 1;
    gNextCosmeticUid = kCosmeticUidBase;
    gNextGoid = 1;
    gPendingUid = kNoPendingUid;
    gPendingGoid = -1;
    gNewObjectState = 1;
    gAnnounceNewObjects = 0;
    gCreatingProbe = false;
    std::fill(std::begin(gPartyPowerSupply), std::end(gPartyPowerSupply), int16_t(0));
    // Hands over a function instead of the pointer, so the list is looked up at each use and a
    // remade gObjectList is found.
    CObjRefListener::setMainObjectList([] { return gObjectList; });
    SetObjectCallbackItemDb(&g_ItemDb);
}

// Serves only as an address to compare with: CreateObject replaces it by the type's own routine.
// AllocObject makes no such exchange and would store this empty function.
void UseTypeRoutine(_OBJECT*) {}

// Takes a free record and gives it its number, uid, position and list entries; apart from the top
// speed, the type's values are left to CreateObject. Each failure is raised and answered with null
// before any list has changed.
_OBJECT* AllocObject(CObjectList* pool, int16_t party, int16_t typeRow, float x, float y, ObjectRoutine process,
                     ObjectRoutine draw, CObjectList* list)
{
    const PoolInfo* info = InfoOfPool(pool);
    if (!info || !list) {
        _exception::raise(_string("AllocObject: no such object pool or list"));
        return nullptr;
    }
    if (!IsValidParty(party)) {
        _string text;
        text.format("AllocObject: party %d out of range", party);
        _exception::raise(text);
        return nullptr;
    }
    if (!pool->last()) {
        _string text;
        text.format("object count exceeded: Party: %d, Total: %d, CVP: %d, NCVP: %d", Count(gPartyObjects),
                    Count(gObjectList), Count(gCVPList), Count(gNCVPList));
        _exception::raise(text);
        return nullptr;
    }
    // The switch counts for the main list only; markers and interface objects made while it is on
    // are treated as usual.
    const bool cosmetic = gAllocCosmetic && list == gObjectList;
    // Game objects take the newest free record, cosmetic ones the oldest, and a cosmetic one goes
    // back to the front when freed (FreeObject): the game's records are handed out in the same
    // order whether or not a machine makes cosmetic objects, so a replay numbers its objects as the
    // game it recorded did.
    _OBJECT* obj = static_cast<_OBJECT*>((cosmetic ? pool->first() : pool->last())->pObj);
    pool->remove(obj);
    const int16_t number = obj->sObjNr;
    // The head of the record's list links has to survive the reset, or lists that still hold the
    // record could no longer be found from it.
    CObjectListLink* chain = obj->pListChain;
    *obj = _OBJECT{};
    obj->pListChain = chain;
    std::fill(std::begin(obj->sLayerFrame), std::end(obj->sLayerFrame), int16_t(-1));
    obj->sObjNr = number;
    obj->sHostObjNr = number;
    // HUD objects exist on one machine only: the game's sequence must not depend on them.
    const bool localOnly = cosmetic || list == gInterfaceList;
    obj->sRandom = static_cast<int16_t>(localOnly ? DrawRand() : ProjectRand());

    list->insert(obj);
    const bool mainObject = list == gObjectList;
    if (mainObject) {
        gDrawList->insert(obj);
        // Each main object starts in gCVPList; nothing is entered in gNCVPList here.
        gCVPList->insert(obj);
        if (cosmetic) {
            obj->uid = TakeNextCosmeticUid();
        } else if (gPendingUid == kNoPendingUid || gPendingUid == 0) {
            obj->uid = TakeNextUid();
        } else {
            obj->uid = gPendingUid;
            // Keeps the counter ahead of a given uid: with gNextUid 10, a pending 25 moves it to
            // 26 and a pending 4 to 11. It moves on in either case.
            gNextUid = std::max(gNextUid + 1, gPendingUid + 1);
        }
    } else {
        obj->uid = kFreeUid;
    }
    obj->hAimedOn.clear();
    obj->hTarget.clear();
    obj->hBuildTarget.clear();
    obj->hOwner.clear();

    if (ObjIsHost() && mainObject) {
        obj->sHostObjNr = obj->sObjNr;
        if (gAnnounceNewObjects && !cosmetic) {
            net_post(NetMsg<NETMSG_ADDOBJECT>{
                .objNr = obj->sObjNr,
                .uid = obj->uid,
                .typeRow = typeRow,
                .party = party,
                .x = ClampToI16(x),
                .y = ClampToI16(y),
                .state = gNewObjectState});
            // DeleteDeadObjects posts a deletion only for objects with this flag, so other
            // machines are not told to delete what was never announced to them.
            obj->lNetFlags |= NETFLAG_ANNOUNCED;
        }
    }
    // A client does not know the host's number for a new object. While it stays -1,
    // DeleteDeadObjects may free the object on the client by itself.
    if (ObjIsClient())
        obj->sHostObjNr = -1;
    // Only main objects: the party list is indexed by main object numbers.
    if (mainObject && (party != 0 || g_ItemDb.getInt(typeRow, COL_PARTY_OBJECT) != 0)) {
        gPartyObjects->insert(obj);
        obj->lAttrs4 |= ATTR4_PARTY_OBJECT;
    }
    obj->pfnProcess = process;
    obj->pfnDraw = draw;
    obj->fX = x;
    obj->fY = y;
    obj->sParty = party;
    obj->sGroup = typeRow;
    obj->sState = gNewObjectState;
    obj->sLockParty = -1;
    obj->sResNetworkNr = -1;
    obj->goid = -1;
    obj->sTopSpeed = static_cast<int16_t>(g_ItemDb.getInt(typeRow, COL_TOP_SPEED));
    return obj;
}

_OBJECT* CreateObject(int16_t party, int16_t typeRow, float x, float y, ObjectRoutine process, ObjectRoutine draw,
                      int32_t offsetX, int32_t offsetY, int32_t footprint, CObjectList* list, CObjectList* pool)
{
    // Has to happen before AllocObject, which stores both routines in the record.
    if (process == UseTypeRoutine)
        process = GetTypeProcessRoutine(typeRow);
    if (draw == UseTypeRoutine)
        draw = GetTypeDrawRoutine(typeRow);
    _OBJECT* obj = AllocObject(pool, party, typeRow, x, y, process, draw, list);
    if (!obj)
        return nullptr;
    const CItemDb& db = g_ItemDb;
    if (!g_Parties[party].bInUse)
        party_enableFow(party, true);

    // A cosmetic object has no goid: the game's goids go on as on a machine that makes none.
    if (IsCosmeticUid(obj->uid)) {
        obj->goid = -1;
    } else {
        // A pending goid is used without moving gNextGoid, unlike a pending uid, which does move
        // its counter.
        obj->goid = gPendingGoid != -1 ? gPendingGoid : gNextGoid++;
        if (!obj->bDead)
            gObjectUidMap.set(obj->goid, obj);
    }

    obj->lSightPhase = static_cast<int32_t>(obj->uid);
    obj->sOrigParty = party;
    obj->sOffsetX = ClampToI16(offsetX == kFromType ? db.getInt(typeRow, COL_OFFSET, 0) : offsetX);
    obj->sOffsetY = ClampToI16(offsetY == kFromType ? db.getInt(typeRow, COL_OFFSET, 1) : offsetY);
    // Waypoint and destination both start at the object's own place with its offset added: x 100
    // and offset 16 give 116.
    const int16_t px = ClampToI16(x + obj->sOffsetX);
    const int16_t py = ClampToI16(y + obj->sOffsetY);
    obj->ptWaypoint[0] = obj->ptDestination[0] = px;
    obj->ptWaypoint[1] = obj->ptDestination[1] = py;
    // A cosmetic object's phases come from the drawing sequence, as its record's random value does.
    const auto phaseDraw = IsCosmeticUid(obj->uid) ? DrawRand : ProjectRand;
    // Each draw moves its sequence on: one for sRandom in AllocObject, then these two in this
    // order. Adding, dropping or swapping a draw changes the values that later objects get, and
    // with them a replay.
    obj->lRandomPhase = phaseDraw() % 5000;
    obj->lGroupTimeOffset = phaseDraw() % 500;
    obj->sFootprintW = obj->sFootprintH =
        ClampToI16(footprint == kFromType ? db.getInt(typeRow, COL_FOOTPRINT) : footprint);
    obj->lAge = 150000;
    obj->lLastHitTick = -5000000;
    obj->sDDir = obj->sDDWanted = obj->sADir = obj->sADWanted = obj->sDDWantedHost = 28;
    obj->cmdGroupMembership.sFormationCol = obj->cmdGroupMembership.sFormationRow = -1;

    const int32_t cls = db.getInt(typeRow, COL_CLASS);
    const int32_t kind = db.getInt(typeRow, COL_KIND);
    obj->sDriveTurnTime = ClampToI16(db.getInt(typeRow, COL_DRIVE_TURN));
    obj->sAimTurnTime = ClampToI16(db.getInt(typeRow, COL_AIM_TURN));
    obj->sOrigGroup = typeRow;
    obj->sSize = ClampToI16(db.getInt(typeRow, COL_SIZE));
    obj->sSize2 = ClampToI16(db.getInt(typeRow, COL_SIZE2));
    obj->sObjHeight = obj->sObjHeightWanted = ClampToI16(db.getInt(typeRow, COL_HEIGHT));
    std::fill(std::begin(obj->rcScreen), std::end(obj->rcScreen), INT32_MAX);
    obj->fSpeed = 0.0f;
    obj->lFlags = cls == 3 ? FLAG_IDLE : 0;
    obj->lCmdFlags = static_cast<int32_t>(GetTypeObjectFlags(typeRow));
    obj->lAttrs3 = 128;
    if (db.getInt(typeRow, COL_FLAG_108) != 0 && cls == 3)
        obj->lAttrs4 |= ATTR4_CLASS3_COL108;
    // The fields are unsigned 16-bit, so a type value of 70000 is held at 65535, where a plain
    // cast would leave 4464. Class 1 has no energy.
    const int32_t energy = cls == 1 ? 0 : std::clamp(do_type_getMaxEnergy(typeRow), 0, 65535);
    obj->usMaxEnergy = obj->usEnergy = static_cast<uint16_t>(energy);
    obj->sCurrentWeapon = ClampToI16(db.getInt(typeRow, COL_WEAPON));
    obj->sResNetworkNr = -1;
    for (_DOANIM& anim : obj->anims)
        anim.mode = -1;
    for (int i = 0; i < 12; ++i)
        if (i != kTimerBehaviour11)
            obj->timers[i] = _cyclicCounter{};
    for (_cyclicCounter& c : obj->aEmitCounter)
        c = _cyclicCounter{};
    for (_cyclicCounter& c : obj->aPemCounter)
        c = _cyclicCounter{};

    const bool building = kind == 2;
    // Class decides what is a unit, kind what is a building, so an object can be both. Class 3
    // with kind 9 and a probe of class 3 are not units, and unless their kind is 2 they enter none
    // of the grids below.
    const bool unit =
        (cls == 1 || cls == 3 || cls == 4 || cls == 5) && !gCreatingProbe && !(kind >= 8 && kind <= 10);

    // Party 0 and objects with ATTR4_NO_SUPPLY take no supply. FreeObject tests the same two
    // conditions before it gives the amount back.
    if (party != 0 && !(obj->lAttrs4 & ATTR4_NO_SUPPLY))
        ChangePartySupply(party, db.getInt(typeRow, COL_SUPPLY), false);

    std::fill(std::begin(obj->sSectorX), std::end(obj->sSectorX), kSectorNotFiled);
    std::fill(std::begin(obj->sSectorY), std::end(obj->sSectorY), kSectorNotFiled);
    if (building || unit) {
        SectorAdd(SECTORS_PARTY, party, obj);
        // The attribute records the entry, so that FreeObject leaves exactly the grids the object
        // is in. The same holds for ATTR3_IN_OBJECT_SECTORS below.
        obj->lAttrs3 |= ATTR3_IN_PARTY_SECTORS;
        if (unit) {
            if (auto& f = GetObjectHooks().sectors.addObjectRef)
                f(SECTORS_OBJECTS, obj);
            obj->lAttrs3 |= ATTR3_IN_OBJECT_SECTORS;
        }
        // No attribute records this entry; FreeObject reads the type's column again to decide.
        if (db.getInt(typeRow, COL_TYPE_SECTORS) != 0)
            SectorAdd(SECTORS_TYPE, party, obj);
    }
    // The record owns this array of three, and FreeObject releases it with delete[].
    if (db.getInt(typeRow, COL_GROUP_LEADER) != 0)
        obj->pLeaderFactors = new float[3]{1.25f, 1.25f, 1.25f};
    Call(GetObjectStoreHooks().updateVisibility, obj->sParty, obj);
    obj->fFogFade = 0.0f;
    obj->fGpeBoost = 1.0f;
    // May fire event 503 with the object, so it runs once identity, lists and sectors are all in
    // place.
    do_obj_updateGroundTint(obj);
    return obj;
}

void FreeObject(int16_t number, CObjectList* list, CObjectList* pool)
{
    _OBJECT* obj = ObjectOfPool(pool, number);
    if (!obj || !list)
        return;
    const bool mainObject = pool == gObjectPool;
    // Runs ahead of the live-list test, so a client drops the host number even for a record that
    // is no longer in the list.
    if (mainObject && ObjIsClient() && obj->sHostObjNr >= 0 && obj->sHostObjNr < kMainObjects &&
        GetObjectHooks().later.forgetClientObject)
        GetObjectHooks().later.forgetClientObject(obj->sHostObjNr);
    // A record that is not live is left alone, so a second call cannot put it into the pool twice.
    if (!list->contains(obj))
        return;
    const ObjectStoreHooks& steps = GetObjectStoreHooks();
    Call(steps.forgetEventObject, obj);
    ObjectHooks& hooks = GetObjectHooks();
    if (mainObject) {
        const CItemDb& db = g_ItemDb;
        const int16_t row = obj->sGroup;
        // The grids are left first, while sParty and sGroup still hold the values the object was
        // filed under.
        if (obj->lAttrs3 & ATTR3_IN_PARTY_SECTORS)
            SectorRemove(SECTORS_PARTY, obj->sParty, obj);
        if (obj->lAttrs4 & ATTR4_PROBE)
            SectorRemove(SECTORS_PROBES, obj->sParty, obj);
        if ((obj->lAttrs3 & ATTR3_IN_OBJECT_SECTORS) && hooks.sectors.releaseObjectRef)
            hooks.sectors.releaseObjectRef(SECTORS_OBJECTS, obj);
        if (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS)
            SectorRemove(SECTORS_SHARED, obj->sParty, obj);
        // Besides the types CreateObject files here, an object of class 1 in operating mode 1 is
        // taken out as well.
        if (db.getInt(row, COL_TYPE_SECTORS) != 0 || (db.getInt(row, COL_CLASS) == 1 && obj->sOperatingMode == 1))
            SectorRemove(SECTORS_TYPE, obj->sParty, obj);
        // Clients leave the supply alone, since the host posts the totals. A dead object gives
        // nothing back here, and the goid's GOID_INSIDE_PARENT bit decides whether the amount
        // leaves the reserved or the used supply.
        if (!ObjIsClient() && obj->sParty != 0) {
            if (!obj->bDead && !(obj->lAttrs4 & ATTR4_NO_SUPPLY))
                ChangePartySupply(obj->sParty, -db.getInt(row, COL_SUPPLY), (obj->goid & GOID_INSIDE_PARENT) != 0);
            if (hooks.later.do_obj_setOperationalFlag)
                hooks.later.do_obj_setOperationalFlag(obj, false);
        }
        if (db.getInt(row, COL_KIND) == 2) {
            delete obj->pKindData;
            obj->pKindData = nullptr;
        }
        CCmdGroupMembership& group = obj->cmdGroupMembership;
        // With the leader gone, the group loses its leader flag; this has to happen before the
        // membership is wiped below.
        if (db.getInt(row, COL_GROUP_LEADER) != 0) {
            if (group.pCmdGroup)
                group.pCmdGroup->lAttrs &= ~CMDGROUP_LEADER;
        }
        delete[] obj->pLeaderFactors;
        obj->pLeaderFactors = nullptr;
        // The list goes with the last member that holds it.
        if (group.pCmdList && (!group.pCmdGroupList || group.pCmdGroupList->lObjectCnt <= 1))
            Call(steps.freeCmdList, obj);
        if ((obj->lCmdFlags & (1 << 10)) && hooks.later.detachSounds)
            hooks.later.detachSounds(obj);
        group = CCmdGroupMembership{};
    }
    // Every list of the chain, and the live list itself (untracked or not).
    while (obj->pListChain)
        obj->pListChain->pList->remove(obj);
    list->remove(obj);
    if (mainObject) {
        CObjectList* selection = hooks.later.selectionList ? hooks.later.selectionList() : nullptr;
        // Checked only after the object has left its lists: an empty selection then means that it
        // was the last one selected, and the order menu has nothing left to show.
        if (obj->bSelected && selection && selection->lObjectCnt == 0 && hooks.types.clearOrderMenu)
            hooks.types.clearOrderMenu();
        FreeBuildList(obj);
        // Needs sParty and sGroup as they were while aiming, since the power returned is worked
        // out from them.
        ClearAimedOnObject(obj);
        Call(steps.freeCollectionsAndEffects, obj);
        if (obj->sResNetworkNr != -1 && hooks.later.removeFromResNetwork)
            hooks.later.removeFromResNetwork(obj);
        delete obj->pResLinks;
        obj->pResLinks = nullptr;
    }
    delete obj->pShape;
    obj->pShape = nullptr;
    ReleasePathArrays(obj);
    if (mainObject)
        Call(steps.forgetRouteRequests, obj);
    obj->movQueue.clear();
    pool->insert(obj);
    // Has to come before the uid is overwritten below, because the uid is what tells a cosmetic
    // object.
    if (mainObject && IsCosmeticUid(obj->uid))
        pool->moveAfter(pool->nodeOf(obj), nullptr);
    // From here on handles and script tokens to the old object no longer resolve. The other fields
    // keep their values until AllocObject resets the record.
    obj->uid = kFreeUid;
}

void ReleasePathArrays(_OBJECT* obj)
{
    delete[] obj->aPathPoints;
    delete[] obj->aPathSegLengths;
    delete[] obj->aPathSegFlags;
    // Pointers and counts are cleared together, so a repeated call deletes nothing and no count
    // refers to a missing array.
    obj->aPathPoints = nullptr;
    obj->aPathSegLengths = nullptr;
    obj->aPathSegFlags = nullptr;
    obj->sPathPointsStored = 0;
    obj->sPathPoints = 0;
}

// Goes by bDeleteMark, not bDead: a dead object without the mark stays in the list.
void DeleteDeadObjects(CObjectList* pool, CObjectList* list)
{
    if (!pool || !list)
        return;
    const bool host = ObjIsHost();
    const bool client = ObjIsClient();
    for (CObjectList::Node* node = list->first(); node;) {
        _OBJECT* obj = static_cast<_OBJECT*>(node->pObj);
        // The next node is read first, because FreeObject takes the current one out of the list.
        node = node->pNext;
        if (!obj->bDeleteMark)
            continue;
        if (host) {
            if (obj->lNetFlags & NETFLAG_ANNOUNCED) {
                net_post(NetMsg<NETMSG_DELETEOBJECT>{.objNr = obj->sObjNr});
            }
            FreeObject(obj->sObjNr, list, pool);
        } else if (client) {
            // A client frees only objects without a host number. Marked objects that have one stay
            // in the list here.
            if (obj->sHostObjNr == -1)
                FreeObject(obj->sObjNr, list, pool);
        } else {
            FreeObject(obj->sObjNr, list, pool);
        }
    }
}

void DeleteAllObjects()
{
    ObjectHooks& hooks = GetObjectHooks();
    gObjectUidMap.clear();
    Call(GetObjectStoreHooks().resetWeaponScratch);
    // Grids and counters are emptied as a whole before the objects are freed one by one further
    // down.
    if (hooks.sectors.clearCells) {
        hooks.sectors.clearCells(SECTORS_SHARED, 0);
        for (int16_t party = 0; party < kParties; ++party)
            hooks.sectors.clearCells(SECTORS_PARTY, party);
        hooks.sectors.clearCells(SECTORS_TYPE, 0);
    }
    if (hooks.sectors.resetCounters) {
        hooks.sectors.resetCounters(SECTORS_OBJECTS);
        hooks.sectors.resetCounters(SECTORS_LASTPOS);
    }
    CObjectList* permanent[] = {gPartyObjects, gDrawList,
                                hooks.later.selectionList ? hooks.later.selectionList() : nullptr,
                                hooks.later.permanentList ? hooks.later.permanentList() : nullptr};
    for (CObjectList* list : permanent) {
        if (!list)
            continue;
        list->flags &= ~CObjectList::Locked;
        LockAndClearObjectPtrs(__LINE__, list, "ObjectStore.cpp");
    }
    // Both counters restart at kUidAfterReset, not at 1 as in InitObjectPools.
    gNextUid = kUidAfterReset;
    gNextCosmeticUid = kCosmeticUidBase;
    gNextGoid = static_cast<int32_t>(kUidAfterReset);
    if (hooks.later.clearResNetworks)
        hooks.later.clearResNetworks();
    // The networks are already gone as a whole, so each object's number is reset; otherwise
    // FreeObject would try to take it out of one.
    for (CObjectList::Node* node = gObjectList ? gObjectList->first() : nullptr; node; node = node->pNext)
        static_cast<_OBJECT*>(node->pObj)->sResNetworkNr = -1;
    while (gObjectList && gObjectList->first())
        FreeObject(static_cast<_OBJECT*>(gObjectList->first()->pObj)->sObjNr, gObjectList, gObjectPool);
    // The free records back in the order of a fresh store: a level numbers its objects alike
    // whatever the menu or an earlier game made and freed before it.
    if (gObjectPool) {
        CObjectList::Node* previous = nullptr;
        for (_OBJECT& record : gObjectArray)
            if (CObjectList::Node* node = gObjectPool->nodeOf(&record)) {
                // A null previous puts record 0 at the front and each later one goes behind the
                // one before, so the highest number is again the first that a game object gets.
                gObjectPool->moveAfter(node, previous);
                previous = node;
            }
    }
    // Follows the freeing loop, which has emptied the group membership of each object.
    FreeReleasedCmdGroups();
    // Uids, goids and the game tick restart: what names the old objects must not reach new ones.
    Call(GetObjectStoreHooks().clearScheduledEventLines);
    gGameEvents.clear();
}

int32_t GetObjectTypeInt(const _OBJECT* obj, int16_t column, int16_t index)
{
    // The row is sGroup, the object's present type, not the sOrigGroup kept from its creation. A
    // null object gives 0.
    return obj ? g_ItemDb.getInt(obj->sGroup, column, index) : 0;
}

float GetObjectTypeFloat(const _OBJECT* obj, int16_t column, int16_t index)
{
    return obj ? g_ItemDb.getFloat(obj->sGroup, column, index) : 0.0f;
}

int32_t GetOpsIndex(int32_t opsId)
{
    const ObjectLaterHooks& later = GetObjectHooks().later;
    // A filled opsIndex hook answers alone. Otherwise the ids are searched in order and the first
    // match counts; -1 means no match or missing hooks.
    if (later.opsIndex)
        return later.opsIndex(opsId);
    if (!later.opsCount || !later.opsId)
        return -1;
    const int32_t n = later.opsCount();
    for (int32_t i = 0; i < n; ++i)
        if (later.opsId(i) == opsId)
            return i;
    return -1;
}

OpsExtent GetObjectOpsExtent(const _OBJECT* obj)
{
    OpsExtent result{kDefaultOpsExtent, kDefaultOpsExtent / 2};
    if (!obj || GetObjectTypeInt(obj, COL_KIND) != 4)
        return result;
    // For kind 4 the goid serves as the ops id. Other kinds, an unknown id or a missing hook keep
    // the default extent of 1280 with half 640.
    const int32_t index = GetOpsIndex(obj->goid);
    const ObjectLaterHooks& later = GetObjectHooks().later;
    if (index < 0 || !later.opsValue)
        return result;
    result.extent = later.opsValue(index);
    result.half = result.extent / 2;
    return result;
}

uint32_t ObjectToScriptToken(const _OBJECT* obj)
{
    const PoolInfo* info = InfoOfRecord(obj);
    if (!info)
        return 0;
    const uint32_t number = static_cast<uint32_t>(obj - info->records);
    // Bits 0 to 12 hold the number, 13 and 14 the pool, 15 to 30 the low half of the uid. Main
    // object 5 with uid 18 gives 5 + 8192 + 589824 = 598021. Pools count from 1, so 0 is left to
    // mean no object.
    return number | (static_cast<uint32_t>(info->tokenPool) << 13) | ((obj->uid & 0xFFFFu) << 15);
}

_OBJECT* ScriptTokenToObject(uint32_t token)
{
    // The flag is not part of the identity and has to go before the uid bits are compared.
    token &= ~kScriptTokenFollowLeader;
    const uint32_t pool = (token >> 13) & 3u;
    const int32_t number = static_cast<int32_t>(token & 0x1FFFu);
    for (const PoolInfo& info : kPools) {
        if (static_cast<uint32_t>(info.tokenPool) != pool || number >= info.count)
            continue;
        _OBJECT* obj = &info.records[number];
        if ((obj->uid & 0xFFFFu) != (token >> 15))
            return nullptr;
        // Only a live record answers: a main record while it carries a uid, the others while
        // they are in their live list.
        if (pool == 1)
            return obj->uid != kFreeUid ? obj : nullptr;
        // Objects of these pools all carry the free uid, so the comparison above tells nothing
        // about them and only the live list does. A token therefore answers for whichever object
        // uses the record now.
        return *info.live && (*info.live)->contains(obj) ? obj : nullptr;
    }
    return nullptr;
}

} // namespace km
