// Object state synchronisation: the snapshot and comparison around a process step, the setters
// that record their own messages on the host, and the client's requests for command-group state.
#pragma once
#include "objects/record/Object.h"

#include <cstdint>
#include <functional>

namespace km {

// Only these bits of the attribute words are compared and sent; a client keeps the others.
constexpr uint32_t kSyncedAttrs3Mask = 0x83c16320u;
constexpr uint32_t kSyncedAttrs4Mask = 0xe2080000u;
// The map cell flag that keeps an object's owner link.
constexpr uint32_t CELLFLAG_OWNER_MARK = 0x400000;

constexpr int32_t ATTR4_BUILT = 1 << 25;
constexpr int32_t ATTR4_BIT29 = 1 << 29;
constexpr int32_t CMDFLAG_FREEZE_INTERACTION = 1 << 15;
// Bit of lCmdFlags set while looped sounds are attached to the object.
constexpr int32_t CMDFLAG_LOOPSOUND = 1 << 10;
constexpr int16_t kLockPartyInput = -32768;

// The snapshot kinds: 1 and 3 open, 2 and 4 compare, 5 the full state.
enum SyncKind : int16_t
{
    SYNC_SNAPSHOT = 1,
    SYNC_COMPARE = 2,
    SYNC_SNAPSHOT_B = 3,
    SYNC_COMPARE_B = 4,
    SYNC_FULL = 5,
};

// Steps of higher folders the setters reach through a seam; an empty entry leaves that step out.
// Filled by InstallOrderMenu (units/OrderMenu.cpp), InstallSelection (control/Selection.cpp).
struct StateSyncHooks
{
    // The resource network list re-files the object (remove, then add, re-filing flag set).
    std::function<void(_OBJECT* obj)> refileInResNetwork;
    // Locks the object for a party (-32768: input lock).
    std::function<void(_OBJECT* obj, int16_t party)> SetObjectLock;
    // Rebuilds the order menu of the selection.
    std::function<void()> BuildOrderMenu;
};
StateSyncHooks& GetStateSyncHooks();

// kind 1/3 snapshot, 2/4 compare (counters 1-9 by the mask's bits 0-8), 5 the full state into the
// immediate package; any other kind does nothing.
void do_obj_syncState(int16_t kind, int32_t counterMask, _OBJECT* obj);
// Between a snapshot and its comparison (tests).
bool IsSyncSnapshotOpen();
// The snapshot record closes without a comparison (level end, tests).
void ResetSyncSnapshot();

// Setters that record their own messages on the host.
void do_obj_setBuilt(bool set, _OBJECT* obj);
void do_obj_setAttr4Bit29(bool set, _OBJECT* obj);
void do_obj_setGpe7State(bool set, _OBJECT* obj, int32_t value);
void do_obj_setGpe5State(bool set, _OBJECT* obj, int32_t value);
void do_obj_addGpe6(_OBJECT* obj, int32_t value);
void do_obj_setGpe4State(bool set, _OBJECT* obj, int32_t count);
void do_obj_setOperationalFlag(bool set, _OBJECT* obj);
void do_obj_updateActiveFlag(_OBJECT* obj);
void do_obj_freeze(bool frozen, _OBJECT* obj);
void do_obj_setActive(bool active, _OBJECT* obj, bool record);
void do_obj_setLockParty(int16_t party, _OBJECT* obj);
void do_obj_lockInput(bool lock, _OBJECT* obj);
void do_group_setFreezeInteraction(_OBJECT* obj, bool set);
void do_obj_setSiloState(int16_t value, _OBJECT* obj);
void do_obj_setActionMode(int16_t saved, _OBJECT* obj, int16_t mode, int32_t duration);
// The owner link goes (number -1) when the cell under the object lost the owner mark.
void do_obj_checkOwnerCell(_OBJECT* obj);
void do_obj_updateExitPoint(_OBJECT* obj);

// Client requests: on a client without execute only a request goes into the immediate package.
void do_obj_setGroundTarget(int16_t y, _OBJECT* obj, int16_t radius, int16_t x, bool execute);
void do_obj_setGroundLine(int16_t second, _OBJECT* obj, int16_t third, int16_t first, bool execute);
void do_obj_setPreferredTargetGroup(_OBJECT* obj, int16_t row, bool execute);
void do_obj_setPreferredTarget(_OBJECT* obj, _OBJECT* target, bool execute);

} // namespace km
