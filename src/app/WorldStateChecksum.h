// The state checksum by which saves, replays and peers show that they agree, and its trace file.
#pragma once
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectType.h"

#include <cstdint>
#include <functional>

// The synchronised bits of the two attribute words (the rest is each side's own).
using km::kSyncedAttrs3Mask;
using km::kSyncedAttrs4Mask;

// The resource amounts of a party (the program gives its networks' totals, which clients hold
// through message 182); empty, the checksum covers the supply values only.
// Filled by InitApplication (app/AppMain.cpp).
struct StateChecksumHooks
{
    std::function<km::CPrice(int16_t party)> partyResources;
};
StateChecksumHooks& GetStateChecksumHooks();

// CRC-32 over the objects host and clients both hold (a client's own objects, the map object and
// objects without a host number are left out), in uid order: uid, type row, party, energy, maximum
// energy, operating mode, weapon, the synchronised attribute bits, the dead flag, the kinds and
// values of the effect slots, the members of the three collections and the lock party; each
// object's command list (nodes in order, without the marks of nodes that ran) and stored path
// points; the triggers made (not whether they fired) and the sub-missions; then each party's supply values and resource amounts;
// the build lists (types and counts) and the collision raster. It covers what the host's
// messages carry, so a client agrees with the host on it; positions are not part of it.
uint32_t WorldStateChecksum();
// The full form that a replay must reproduce bit for bit: the checksum above combined with every
// object's (a client's own too) uid, position, height and direction vector as exact float bits, its
// drawn and aimed directions, timers, the clocks of its effect slots, aim point and flight time,
// aimed-on object, reload times and time since the last shot; what each machine works
// out itself (shown energy, speed caps, braking, blocker (by uid), the action modes, the animation
// channels, command state and index, route requests owed, path points left, build list
// parameters); then the triggers' fired flags and waiters, the event lines waiting for their
// delay and the notifications still shown.
// Peers differ here by design (each moves its units itself).
uint32_t WorldStateFullChecksum();
// The number of objects the checksum covers.
int32_t WorldStateObjectCount();

// With KM_STATE_TRACE naming a file, appends "tick %d objects %d crc %08x full %08x" for this world tick (a
// client gives the host tick of its last executed package) and, at the first traced tick (of the
// program and of each level start) and the first of every 2048 game ticks after it, one
// "pos <uid> <x> <y> party <party> type <row> oid <number>" line per object (the object number is
// this machine's own). Nothing without the variable.
void TraceWorldState();
// A client traces each host tick once, when the first package of a later tick is about to run
// (the host may send one tick in several packages), while its level runs.
void InstallClientStateTrace();
// A client's game frame ends: a tick whose position lines are due takes them now, while the
// client's clock stands at it. A host in a session writes its position lines at the first tick of
// each period that sends its clients a package, which they trace too; an object processed in
// slices is shown where the time it gathered brings it.
void NoteClientFrameEnd();
// The same trace's "<what> tick %d objects %d crc %08x" for a moment outside the ticks (a save
// written, a save loaded), so two runs can be compared there.
void TraceWorldStateAt(const char* what);
// Closes the trace and reads the variable again (tests).
void ResetStateTrace();
