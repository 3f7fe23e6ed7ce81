// Object operations that several subsystems share: fog reveal for a party, screen boxes, footprints,
// goid reassignment, build-list refunds, whole-object sends and blast hits.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"
#include "services/Price.h"

#include <cstdint>
#include <functional>

namespace km {

class _mrb;

// lNetFlags bit: the object's creation has been sent.
constexpr int32_t NETFLAG_CREATION_SENT = 1 << 29;

// The work of areas that are not built here (build lists, resource networks, damage and pushes). An
// empty entry skips that part of the operation.
// Filled by InstallCombat (units/CombatBinding.cpp), InstallBuildListRefund
// (units/ObjectStateOps.cpp).
struct StateOpsServices
{
    // Lowers the type's count in the factory's build list (the entry goes at 0).
    std::function<void(int16_t row, int32_t param, _OBJECT* factory)> subUnitFromBuildList;
    // Adds the price to the stock of a resource network.
    std::function<void(int16_t network, const CPrice& price)> addNetworkResources;
    std::function<void(int32_t amount, int16_t party)> do_party_addSupplyBound;
    // Hits the object; whether the hit was taken.
    std::function<bool(_OBJECT* obj, int32_t damage, float factor)> do_obj_hit;
    std::function<void(_OBJECT* obj, float dx, float dy, float strength)> do_obj_applyBlast;
};
StateOpsServices& GetStateOpsServices();
// Fills the build-list refund's entries (and the walkers' build-list count) with the game's own
// build lists, resource networks and party supply.
void InstallBuildListRefund();

// Reveals the object's sight circle in the party's fog when it sees for that party; 0 for a dead,
// deleted or inactive object, else 1.
int32_t IsObjectVisibleToParty(int16_t party, _OBJECT* obj);

// A screen box; a field holding the largest 32-bit integer marks it empty.
struct ObjectScreenBox
{
    static constexpr int32_t kEmpty = 2147483647;
    int32_t x1 = kEmpty;
    int32_t y1 = kEmpty;
    int32_t x2 = kEmpty;
    int32_t y2 = kEmpty;
};
// Widens the box to hold the object (an empty box becomes the object's box); 1.
int32_t GetObjectScreenBox(const _OBJECT* obj, ObjectScreenBox& box);

// Fills the object's footprint square, widened by the margin, with the value; 1.
int32_t MarkObjectFootprint(const _OBJECT* obj, _mrb& grid, uint32_t value, int32_t margin);

// Gives the object a goid (re-counting its sector references around the change), its command
// owner and its facing reduced into 0 ... 359; 1.
int32_t SetObjectGoid(_OBJECT* obj, int32_t goid, uint32_t owner, int32_t facing);

// A factory cancels one unit of a type: a client sends the request, single player and the host
// refund the price and the supply bound; 0 when the factory has no network or no such entry.
int32_t SubUnitFromBuildListAndRefund(_OBJECT* factory, int16_t row);

// Sends the whole object to the clients (a saved game loaded in a network game); after every
// tenth object the immediate package goes at once. 1.
int32_t SendFullObject(_OBJECT* obj);
// The count of objects sent (a new load starts again at 0).
void ResetFullObjectCount();

// Hits the object with an explosion at the map point (pixels); mode 1 needs a clear line from the
// point. 0 when the line is blocked, else 1 (also when the hit was not taken).
int32_t BlastHitObject(_OBJECT* obj, float damage, int32_t mode, int32_t x, int32_t y, float strength);

float fSqrt(float value);

// Fills the object model's visibility entry with IsObjectVisibleToParty.
void InstallObjectStateOps();
// The object model's line of fire over the map's cell flags (part of InstallObjectStateOps).
void InstallLineOfFire();

} // namespace km
