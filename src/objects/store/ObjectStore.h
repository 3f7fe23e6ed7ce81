// The object store: three pools of records, their lists, the identities of main objects, the goid
// map, creation and removal.
#pragma once
#include "objects/record/Object.h"
#include "services/PartyRecord.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace km {

class CObjectList;

// The main records take 20 MB. Built as a plain static array, each would be constructed when the
// program starts, and the menu and the tools would keep every page of them resident without ever
// creating an object: they lie in zeroed static storage instead, and the first InitObjectStore
// builds them in place. They are never destroyed: a record owns nothing its destructor would free.
union MainObjectRecords
{
    constexpr MainObjectRecords() : unbuilt(0) {}
    ~MainObjectRecords() {}
    unsigned char unbuilt;
    _OBJECT records[kMainObjects];
};
extern MainObjectRecords gMainObjectRecords;

// The records; an object's number is its index.
inline constexpr _OBJECT (&gObjectArray)[kMainObjects] = gMainObjectRecords.records;
extern _OBJECT gMarkerArray[kMarkerObjects];
extern _OBJECT gInterfaceArray[kInterfaceObjects];

// Free lists (pools) and live lists of the three arrays.
extern CObjectList* gObjectPool;
extern CObjectList* gMarkerPool;
extern CObjectList* gInterfacePool;
extern CObjectList* gObjectList;
extern CObjectList* gMarkerList;
extern CObjectList* gInterfaceList;
// Secondary lists of main objects.
extern CObjectList* gDrawList;
extern CObjectList* gPartyObjects;
extern CObjectList* gCVPList;  // processed every tick
extern CObjectList* gNCVPList; // processed in 32 slots

// Identity counters. 0 and 0xFFFFFFFF are never handed out as uids.
extern uint32_t gNextUid;
extern int32_t gNextGoid;
constexpr uint32_t kNoPendingUid = 0xFFFFFFFFu;
extern uint32_t gPendingUid; // kNoPendingUid: none
extern int32_t gPendingGoid; // -1: none
extern int16_t gNewObjectState;
extern int32_t gAnnounceNewObjects;
// Set around the creation of objects that only look (effects, a player's destination markers):
// their records draw from the drawing sequence, take uids from their own counter (from
// kCosmeticUidBase) and no goid, so the game's sequences stay the same whether or not a machine
// shows them; the host does not announce them.
extern bool gAllocCosmetic;
constexpr uint32_t kCosmeticUidBase = 0x80000000u;
extern uint32_t gNextCosmeticUid;
// A uid of the cosmetic counter (0xFFFFFFFF, a record without a uid, is none).
constexpr bool IsCosmeticUid(uint32_t uid)
{
    return uid >= kCosmeticUidBase && uid != 0xFFFFFFFFu;
}
// Set by the probe creator around its call: the object gets no unit filing.
extern bool gCreatingProbe;
constexpr uint32_t kUidAfterReset = 66000;

// The map from goid to the object that carries it.
class CObjectUidMap
{
public:
    // Later entries of a goid replace earlier ones.
    void set(int32_t goid, _OBJECT* obj);
    // The record, or null; an entry whose record no longer carries the goid is dropped.
    _OBJECT* getObject(int32_t goid);
    void remove(int32_t goid);
    void clear() { m_map.clear(); }
    size_t size() const { return m_map.size(); }

private:
    std::unordered_map<int32_t, _OBJECT*> m_map;
};
extern CObjectUidMap gObjectUidMap;

// Sets up the arrays and lists (InitObjectStore, objects/ObjectModel.h, runs it): every record
// free with its number, every list empty with its capacity; counters at their start values. Fills
// the general library's object seams and the map's shape-object slots.
void InitObjectPools();

// What the store calls of the object model above it. Filled by InitObjectStore
// (objects/ObjectModel.cpp); an empty entry is skipped.
struct ObjectStoreHooks
{
    // An object event (the ground tint's 503 and 504).
    std::function<void(_OBJECT* obj, int32_t event)> fireEvent;
    // A new object's visibility to its party.
    std::function<void(int16_t party, _OBJECT* obj)> updateVisibility;
    // FreeObject, in this order: the record stops being the event lines' object; a main object's
    // command list goes with the last member holding it; its collections and effect list go; its
    // pending route requests are dropped.
    std::function<void(_OBJECT* obj)> forgetEventObject;
    std::function<void(_OBJECT* obj)> freeCmdList;
    std::function<void(_OBJECT* obj)> freeCollectionsAndEffects;
    std::function<void(_OBJECT* obj)> forgetRouteRequests;
    // DeleteAllObjects: the weapon step's scratch first, the scheduled event lines last.
    std::function<void()> resetWeaponScratch;
    std::function<void()> clearScheduledEventLines;
};
ObjectStoreHooks& GetObjectStoreHooks();

// Stands for "the routine of the type" where CreateObject takes a routine; never called.
void UseTypeRoutine(_OBJECT*);
// Stands for "from the type" where CreateObject takes an offset or a footprint.
constexpr int32_t kFromType = -1;

_OBJECT* AllocObject(CObjectList* pool, int16_t party, int16_t typeRow, float x, float y,
                     ObjectRoutine process, ObjectRoutine draw, CObjectList* list);
_OBJECT* CreateObject(int16_t party, int16_t typeRow, float x, float y, ObjectRoutine process,
                      ObjectRoutine draw, int32_t offsetX, int32_t offsetY, int32_t footprint, CObjectList* list,
                      CObjectList* pool);
void FreeObject(int16_t number, CObjectList* list, CObjectList* pool);
// Frees the path point and segment arrays the record owns.
void ReleasePathArrays(_OBJECT* obj);
void DeleteDeadObjects(CObjectList* pool, CObjectList* list);
void DeleteAllObjects();

// The record of a number in the pool's array; null when the pool is unknown or the number lies
// outside it.
_OBJECT* ObjectOfPool(CObjectList* pool, int32_t number);
// The main record of a number read from a file, package or token; null outside 0-8191.
_OBJECT* MainObject(int32_t number);

int32_t GetObjectTypeInt(const _OBJECT* obj, int16_t column, int16_t index = 0);
float GetObjectTypeFloat(const _OBJECT* obj, int16_t column, int16_t index = 0);
int32_t GetOpsIndex(int32_t opsId);
struct OpsExtent
{
    int32_t extent = 0;
    int32_t half = 0;
};
OpsExtent GetObjectOpsExtent(const _OBJECT* obj);

// Script object values: a non-zero 31-bit token for a record of any pool, 0 for none. Bit 31
// stays free for the follow-leader flag. The token keeps 16 bits of the uid, so a reused
// record's old token resolves to null.
uint32_t ObjectToScriptToken(const _OBJECT* obj);
_OBJECT* ScriptTokenToObject(uint32_t token);
constexpr uint32_t kScriptTokenFollowLeader = 0x80000000u;

// Party power supply (message 45); the aimed-on links of column-532 types change it.
extern int16_t gPartyPowerSupply[kParties];
void AddPartyPowerSupply(int16_t party, int32_t amount);
// Used supply (or, with bound, the supply bound) of a party 0-8 grows by the amount; the host
// records 41 (42). An amount of 0 changes and records nothing.
void ChangePartySupply(int16_t party, int32_t amount, bool bound);
// The ground tint under the object: tint colours set, lAttrs4 bit 21 and event 503 when it was
// clear; without a tint bit 21 cleared and event 504.
void do_obj_updateGroundTint(_OBJECT* obj);

// Role of this machine in the running game (single player: neither).
bool ObjIsHost();
bool ObjIsClient();

} // namespace km
