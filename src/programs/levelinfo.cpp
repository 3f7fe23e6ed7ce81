// levelinfo: loads a level of an installation headless, as the level start does, and prints what it
// holds; with --ticks it also creates the level's objects as the level start does (groups, formation slots,
// resource amounts) and runs the world tick over them, with the
// objects' process routines (the type's or its class default), event lines, timers and effects, and
// prints each object's state (--fire raises an event on each in the first tick, --seed seeds the
// game's random generator); --goto X,Y sends every unit there at its top speed and prints where each
// stands, its drive direction, whether it arrived and how long it braked for another; --order go X,Y
// does the same through command groups; --role host records every message as a host and prints
// them per id (the world, and so the checksum, stays the one of single player); --attack makes
// parties 1 and 2 hostile and every object visible, so that the armed objects scan, aim and fire in
// the world tick, and prints the targets, shots and misses of each shooter, the deaths per party and
// each effect of an effect type row that appeared (the types' frames load as at the game's start);
// --group gathers the units of party 1 into one command group, queues two orders and prints the
// shared list, each member's current node and its formation slot; --order X,Y gathers the units of
// party 1 into one command group per type and gives each the game's move order there (legs along
// the route, the formation's arrival point) with the route server running, and prints the lists,
// the leg ends and where each unit stands at the end; --move X,Y gives each unit of party 1 on
// its own the route job of a move there and prints where each starts and ends; --work runs the route server and move orders
// for the units' own work (harvesters, builders) and prints every 10 s what each party holds and
// what each harvester does, and each change of a harvester's action mode; --build TYPE,X,Y [--builders K] gives the first party that can build
// the type a build order for its builders (all, or K of them) after the first second and prints
// the placement, the payment, the builders' work and the construction to the finished building;
// --train TYPE selects the first training building of the type of a player's party after the first second,
// clicks its order menu's first unit button through the HUD click step and prints the buttons, the
// payment, the queue and every unit of the button's type that appears later; --transport orders,
// after the first second, up to four slaves of the first Cult hub's party into the hub and up to four
// troopers of the first transporter's party into the transporter, releases the slaves once the hub
// has paid out twice (by the "release all" button of the hub's order menu), orders the loaded
// transporter off with an unload order behind the move, and prints the counts, the hub's menu, level
// and payouts and every unit set down with its point and time; --base, after the first
// second, gathers party 1's artillery into one group and orders it into its alternate mode, buys party
// 1 a silo rocket, and prints each switch state, change of the artillery's draw set, silo state and
// change in the troopers that carry the supply effect; once the group stands deployed and a silo is
// loaded it gives the group a ground target beside it, and prints the aim locks, the charge, the
// silo's shot and where its rocket lands; 12 s after the start, once the silo fired, it orders the
// group back into the normal mode and prints each gun's anim states and frames on the way back
// (with --aim the ground target comes from the player's attack click on a party-2 unit set there); --cult, after the first second, has party 1's cultists convert the nearest party-2 group, arms party
// 1's wall mines and kills the spawn freak two seconds after it bred its most spawns, and prints the party
// changes, the blasts with the energies around them and the spawns' counts and deaths; --props makes the
// three races enemies, after the first second sets a trooper of party 1 down beside the first pod and kills
// the pod, and prints each pod that bleeds and bursts with the units around it, and each building a snare
// catches or lets go; --shields prints
// every second of game time each live unit's and building's energy, whether its shield is up
// (filed in the shot-blocker grid), how many hits its shield absorbed and how many it took; --wall,
// after the first second, stands party 2's troopers south and party 1's north of party 1's wall, in
// reach of each other, and prints per party and target type how many shots ended on the wall, on
// their target or elsewhere, and the hits the wall took.
#include "control/GroupOrders.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "app/WorldStateChecksum.h"
#include "control/MoveOrders.h"
#include "control/PartyRelations.h"
#include "control/RegionMap.h"
#include "control/RouteGrids.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "gfx/GameResources.h"
#include "gfx/ResPtrList.h"
#include "objects/data/GameDataLoading.h"
#include "objects/tick/WorldTick.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/_exception.h"
#include "map/3DShapeGrid.h"
#include "map/FogOfWarMap.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "map/MinTiles.h"
#include "map/TileActionData.h"
#include "map/TileGroups.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/effects/AnimStates.h"
#include "objects/commands/CmdProcess.h"
#include "objects/tick/DefaultTick.h"
#include "objects/effects/Effects.h"
#include "objects/events/EventLines.h"
#include "objects/commands/Formation.h"
#include "objects/store/GameEvents.h"
#include "objects/events/ObjectGpe.h"
#include "objects/store/ObjectHooks.h"
#include "objects/motion/ObjectPath.h"
#include "objects/commands/PathStop.h"
#include "objects/store/ObjectSet.h"
#include "objects/tick/ObjectProcess.h"
#include "objects/PlacedObjects.h"
#include "kmgen_lib/geometry.h"
#include "objects/ops/GroupFormation.h"
#include "services/Log.h"
#include "objects/store/ObjectStore.h"
#include "objects/events/ObjectTimers.h"
#include "kmgen_lib/NetServices.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/combat/TargetChoice.h"
#include "objects/ops/ResNetwork.h"
#include "objects/combat/WeaponFire.h"
#include "objects/combat/Aiming.h"
#include "kmgen_lib/ProjectRand.h"
#include "net/NetMsgCatalogue.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "programs/ToolMain.h"
#include "app/HeadlessLevel.h"
#include "services/NetMsgTypes.h"
#include "units/BuildingComplex.h"
#include "units/CultHub.h"
#include "units/LittleMissile.h"
#include "units/ObjectHit.h"
#include "units/TileAnimation.h"
#include "units/ClassDefaults.h"
#include "units/ComplexModels.h"
#include "units/PlacementCells.h"
#include "units/DefaultTickBinding.h"
#include "units/HandlerTable.h"
#include "units/AltModeSwitch.h"
#include "units/HumanBuildings.h"
#include "units/CultExplosives.h"
#include "units/CultSpawns.h"
#include "units/CultUnits.h"
#include "units/PropRoutines.h"
#include "units/HumanUnits.h"
#include "units/Harvesting.h"
#include "units/NameTables.h"
#include "units/ObjectEvents.h"
#include "units/ObjectStateOps.h"
#include "units/OrderClicks.h"
#include "units/OrderMenu.h"
#include "units/Transporters.h"
#include "control/ClickHandlers.h"
#include "control/Selection.h"
#include "kmgen_lib/SharedHelpers.h"
#include "objects/store/BuildList.h"
#include "objects/ops/ObjectOps.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/ops/SquadActions.h"
#include "objects/ops/StateSync.h"
#include "services/LocalParty.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace km;

namespace {

// Log lines of the level code go to standard error, so standard output is the summary alone.
struct StderrHooks : MapHooks
{
    void logLine(const char* text) override { std::fputs(text, stderr); }
};

void StderrRaise(const _string& text, bool)
{
    std::fprintf(stderr, "[E] %s\n", text.getText());
}

int Fail(const char* format, const std::string& what)
{
    std::fprintf(stderr, "levelinfo: ");
    std::fprintf(stderr, format, what.c_str());
    std::fputc('\n', stderr);
    return 1;
}

// --role host: the run records its messages as a host does, into a sink that keeps the bytes, so
// they can be counted by id at the end. The world is the same as without the role.
class HostMessageSink : public NetServices
{
public:
    bool isNetworkGame() const override { return true; }
    void writeShort(int16_t v) override { put(static_cast<uint16_t>(v), 2); }
    void writeLong(int32_t v) override { put(static_cast<uint32_t>(v), 4); }
    void writeByte(uint8_t v) override { put(v, 1); }
    void writeFloat(float v) override
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        put(bits, 4);
    }
    void writeImmShort(int16_t) override { ++immediateValues; }
    void writeImmLong(int32_t) override { ++immediateValues; }
    void sendQueued() override { ++packages; }
    void writeSetBuildGrid(int32_t x, int32_t y, int16_t placement) override
    {
        NetMsgByteSink sink;
        NetMsg<NETMSG_SETBUILDGRID>{.x = x, .y = y, .placement = placement}.write(sink);
        bytes.insert(bytes.end(), sink.out.begin(), sink.out.end());
    }
    bool isPlayerActive(int32_t) const override { return false; }
    bool isHost() const override { return true; }

    std::vector<uint8_t> bytes;
    int32_t packages = 0;
    int32_t immediateValues = 0;

private:
    void put(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
};
HostMessageSink s_hostSink;
bool s_host = false;

void PrintHostMessages()
{
    std::map<int16_t, int32_t> counts;
    size_t at = 0;
    int32_t total = 0;
    while (at + 2 <= s_hostSink.bytes.size()) {
        const auto id = static_cast<int16_t>(s_hostSink.bytes[at] | s_hostSink.bytes[at + 1] << 8);
        const int32_t size = net_getMsgSizeChecked(&s_hostSink.bytes[at], s_hostSink.bytes.size() - at);
        if (size < 0 || !NetMsgFind(id)) {
            std::printf("messages: unreadable from byte %zu (id %d)\n", at, id);
            return;
        }
        ++counts[id];
        ++total;
        at += 2 + static_cast<size_t>(size);
    }
    std::printf("messages: %d in %zu bytes, %d package sends\n", total, s_hostSink.bytes.size(), s_hostSink.packages);
    for (const auto& [id, count] : counts) {
        const char* name = NetMsgFind(id)->name;
        std::printf("  %d %s: %d\n", id, name ? name : "-", count);
    }
}

// The counting probe routines: calls by object number, split by the list the object is on.
int32_t s_calls[kMainObjects] = {};
int64_t s_everyTickCalls = 0;
int64_t s_slicedCalls = 0;

// The entry events fired on objects: start, construction start, on and off a ground tint.
constexpr int32_t kEntryEvents[] = {299, 360, 503, 504};
int64_t s_entryEvents[std::size(kEntryEvents)] = {};

// Per party: shots fired (event 303 on the shooter) and hits taken (event 339).
constexpr int32_t kEventFired = 303;
constexpr int32_t kEventHit = 339;
constexpr int32_t kEventDestroyed = 557;
int64_t s_shotsFired[kParties] = {};
int64_t s_hitsTaken[kParties] = {};
int32_t s_deaths[kParties] = {};
void CountShot(const _OBJECT* shooter);

void NoteBuildEvent(const _OBJECT* obj, int32_t event);
void NoteWallEvent(const _OBJECT* obj, int32_t event);

// --shields: hits absorbed by shields (event 494) and hits taken (339), by object number.
bool s_shields = false;
constexpr int32_t kEventAbsorbed = 494;
std::map<int16_t, int32_t> s_absorbed;
std::map<int16_t, int32_t> s_hits;

void NotePropEvent(const _OBJECT* obj, int32_t event);

void CountEntryEvent(const _OBJECT* obj, int32_t event)
{
    NoteBuildEvent(obj, event);
    NotePropEvent(obj, event);
    NoteWallEvent(obj, event);
    if (s_shields && obj && event == kEventAbsorbed)
        ++s_absorbed[obj->sObjNr];
    if (s_shields && obj && event == kEventHit)
        ++s_hits[obj->sObjNr];
    for (size_t i = 0; i < std::size(kEntryEvents); ++i)
        if (kEntryEvents[i] == event)
            ++s_entryEvents[i];
    if (!obj || obj->sParty < 0 || obj->sParty >= kParties)
        return;
    if (event == kEventFired) {
        ++s_shotsFired[obj->sParty];
        CountShot(obj);
    } else if (event == kEventDestroyed) {
        ++s_deaths[obj->sParty];
    }
    else if (event == kEventHit)
        ++s_hitsTaken[obj->sParty];
}

// What the fight did to each party that has live objects: objects, shots, hits and their energy.
void PrintParties()
{
    int32_t live[kParties] = {};
    int64_t energy[kParties] = {};
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (obj->bDead || obj->bDeleteMark || obj->sParty < 0 || obj->sParty >= kParties ||
            g_ItemDb.getInt(obj->sGroup, 98) == 2)
            continue;
        ++live[obj->sParty];
        energy[obj->sParty] += obj->usEnergy;
    }
    for (int32_t p = 0; p < kParties; ++p)
        if (live[p] > 0 || s_shotsFired[p] > 0 || s_hitsTaken[p] > 0)
            std::printf("party %d: live objects %d, shots fired %lld, hits taken %lld, energy %lld, deaths %d\n", p,
                        live[p], static_cast<long long>(s_shotsFired[p]), static_cast<long long>(s_hitsTaken[p]),
                        static_cast<long long>(energy[p]), s_deaths[p]);
}

// The process routine the game binds to the object: the one its type names, else its class default.
ObjectRoutine BoundProcessRoutine(const _OBJECT* obj)
{
    const int16_t row = obj->sGroup;
    if (ObjectRoutine named = GetObjectRoutineOfHandler(g_ItemDb.getInt(row, 111)))
        return named;
    return GetClassDefaultProcessRoutine(g_ItemDb.getInt(row, 98), g_ItemDb.getInt(row, 115));
}

// Counts and runs the object's process routine. Every routine the types and classes bind keeps the
// object's timers and effects itself; an object without one gets them advanced here with its own
// elapsed time, so its timers still fire.
void CountingProcess(_OBJECT* obj)
{
    const ObjectRoutine routine = BoundProcessRoutine(obj);
    if (routine) {
        routine(obj);
    } else {
        do_timer_update(obj, g_lFrameTicks);
        UpdateObjectGpe(obj, g_lFrameTicks);
    }
    ++s_calls[obj->sObjNr];
    if (gCVPList->contains(obj))
        ++s_everyTickCalls;
    else
        ++s_slicedCalls;
}

void PrintSlots()
{
    std::printf("tile sets: %d\n", gTileSetCount);
    for (int32_t k = 0; k < gTileSetCount; ++k) {
        int32_t tiles = 0;
        for (const auto& t : gTiles[k].tiles)
            tiles += t ? 1 : 0;
        std::printf("  slot %d: %s tiles %d min-tiles %d first %d groups %zu\n", k, gTileSetNames[k].c_str(), tiles,
                    gMinTiles[k].count, gTileSetFirstNumbers[k], gTileGroupLists[k].groups.size());
    }
}

void PrintLayers()
{
    std::map<int32_t, int32_t> heights;
    for (int32_t r = 0; r < gMapLayers.tilesY; ++r)
        for (int32_t c = 0; c < gMapLayers.tilesX; ++c)
            ++heights[gMapLayers.countLayersAt(c, r)];
    std::printf("layers: %zu\n", gMapLayers.layers.size());
    for (const auto& [height, cells] : heights)
        std::printf("  cells with %d layers: %d\n", height, cells);
}

void PrintPlacements()
{
    std::map<int32_t, std::map<int32_t, int32_t>> byParty;
    for (int32_t i = 0; i < gOpsTable.sCount; ++i)
        ++byParty[gOpsTable.records[i].sParty][gOpsTable.records[i].sGroup];
    std::printf("placements: %d\n", gOpsTable.sCount);
    for (const auto& [party, groups] : byParty)
        for (const auto& [group, count] : groups) {
            const char* name = group >= 0 ? g_ItemDb.getRowName(static_cast<int16_t>(group)) : nullptr;
            std::printf("  party %d group %d (%s): %d\n", party, group, name && *name ? name : "-", count);
        }
}

// The routines the game binds to each placed type: named in the type's row or its class default.
void PrintRoutines()
{
    std::map<int32_t, bool> groups;
    for (int32_t i = 0; i < gOpsTable.sCount; ++i)
        if (gOpsTable.records[i].sGroup >= 0)
            groups[gOpsTable.records[i].sGroup] = true;
    std::printf("routines:\n");
    for (const auto& [group, unused] : groups) {
        const auto row = static_cast<int16_t>(group);
        const char* name = g_ItemDb.getRowName(row);
        std::printf("  group %d (%s): %s\n", group, name && *name ? name : "-",
                    DescribeTypeRoutines(row).c_str());
    }
}

void PrintShapesAndObjects()
{
    std::vector<const C3DShapeGrid*> shapes;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (obj->pShape)
            shapes.push_back(obj->pShape);
    }
    std::printf("shapes: %zu\n", shapes.size());
    for (const C3DShapeGrid* s : shapes)
        std::printf("  at %d, %d order %d texture %d control vertices %zu\n", s->sX, s->sY, s->sOrder, s->sTexture,
                    s->cvs.size());
    std::printf("objects: gObjectList %d, gCVPList %d, gNCVPList %d, gPartyObjects %d\n", gObjectList->lObjectCnt,
                gCVPList->lObjectCnt, gNCVPList->lObjectCnt, gPartyObjects->lObjectCnt);
}

// The level's objects as the level start makes them; every object then runs the counting probe.
void PrintLogLine(const char* text)
{
    std::printf("log: %s", text);
}

int32_t CreateLevelObjects()
{
    // What the creation logs (remaps, repairs, realignments) is shown with the objects.
    const int16_t mode = g_sLogMode;
    g_sLogMode = LOG_MODE_CONSOLE;
    log_setConsoleWriter(PrintLogLine);
    CreatePlacedObjects();
    log_setConsoleWriter(nullptr);
    g_sLogMode = mode;
    int32_t placed = 0;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        obj->pfnProcess = CountingProcess;
        placed += obj->sGroup != GROUP_3DSHAPE ? 1 : 0;
    }
    return placed;
}

// Each placed object: goid, its group's size and leader goid, group index, formation slot and energy.
void PrintPlacedObjects()
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj->sGroup == GROUP_3DSHAPE)
            continue;
        const CCmdGroupMembership& m = obj->cmdGroupMembership;
        const CObjectList* group = m.pCmdGroupList;
        const _OBJECT* leader = group && group->first() ? static_cast<const _OBJECT*>(group->first()->pObj) : obj;
        std::printf("  placed goid %d type %d at %d,%d group %d of %d index %d slot %d,%d energy %u\n", obj->goid,
                    obj->sGroup, ClampedInt(obj->fX), ClampedInt(obj->fY), leader->goid, group ? group->lObjectCnt : 1,
                    obj->sGroupIndex, m.sFormationCol, m.sFormationRow, static_cast<unsigned>(obj->usEnergy));
    }
}

// After the ticks: each group of two or more with its leader's goid and whether it settled.
void PrintPlacedGroups()
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const _OBJECT* obj = static_cast<_OBJECT*>(n->pObj);
        const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
        if (!group || group->lObjectCnt < 2 || group->first()->pObj != obj)
            continue;
        const CCmdGroup* g = obj->cmdGroupMembership.pCmdGroup;
        std::printf("  group goid %d members %d settled %s\n", obj->goid, group->lObjectCnt,
                    g && (g->lAttrs & CMDGROUP_SETTLED) ? "yes" : "no");
    }
}

void FireOnAll(int32_t event)
{
    std::vector<_OBJECT*> objects;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
        objects.push_back(static_cast<_OBJECT*>(n->pObj));
    for (_OBJECT* obj : objects)
        do_event_fire(obj, event, false);
}

int32_t RunningTimers()
{
    int32_t running = 0;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext)
        for (int32_t i = 0; i < kObjectTimers; ++i)
            running += do_timer_isRunning(static_cast<const _OBJECT*>(n->pObj), i) ? 1 : 0;
    return running;
}

// The units sent somewhere with --goto (class 3).
struct GotoOrder
{
    bool on = false;
    int16_t x = 0;
    int16_t y = 0;
};
GotoOrder s_goto;

bool IsUnit(const _OBJECT* obj)
{
    return g_ItemDb.getInt(obj->sGroup, 98) == 3;
}

void SendUnits()
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!IsUnit(obj))
            continue;
        do_path_setSinglePoint(obj, s_goto.x, s_goto.y);
        do_obj_setSpeed(obj, static_cast<float>(obj->sTopSpeed));
    }
}

// Ticks in which each unit braked for another.
int32_t s_brakingTicks[kMainObjects] = {};

void CountBraking()
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (obj->lAttrs3 & ATTR3_BRAKING_FOR_OTHER)
            ++s_brakingTicks[obj->sObjNr];
    }
}

std::string Braking(const _OBJECT* obj)
{
    const int32_t ticks = s_brakingTicks[obj->sObjNr];
    return ticks > 0 ? " braking in " + std::to_string(ticks) + " ticks" : "";
}

void PrintUnits()
{
    std::printf("goto: %d, %d\n", s_goto.x, s_goto.y);
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (!IsUnit(obj))
            continue;
        const float x = obj->fX + obj->sOffsetX, y = obj->fY + obj->sOffsetY;
        const float distance = std::hypot(x - s_goto.x, y - s_goto.y);
        const bool arrived = obj->sPathPoints == 0 && obj->fSpeed == 0.0f && distance <= 0.5f;
        std::printf("  unit %d goid %d at %.2f, %.2f direction %d %s (%.2f from the point)%s\n", obj->sObjNr,
                    obj->goid, x, y, obj->sDDir, arrived ? "arrived" : "on its way", distance, Braking(obj).c_str());
    }
}

// --order go X,Y: each party's units form one command group with a GROUPCMD_GO node.
struct GroupOrder
{
    bool on = false;
    int16_t x = 0;
    int16_t y = 0;
};
GroupOrder s_order;
// Route programs posted per object number: the destination of their 0x2000 request, whether the
// program is complete (its copy request and the closing break came) and how many requests it has.
struct PostedProgram
{
    int32_t x = 0;
    int32_t y = 0;
    bool copyPosted = false;
    bool complete = false;
    int32_t requests = 0;
};
std::map<int16_t, PostedProgram> s_programs;
int32_t s_answeredPrograms = 0;
int32_t s_frame40 = 0;
int32_t s_frame40Periods = 0;

void RecordRouteRequest(const ObjRouteRequest& r)
{
    PostedProgram& p = s_programs[r.sObjNr];
    if (p.complete)
        p = PostedProgram{};
    ++p.requests;
    const uint16_t opcode = r.usOpcode & 0xF800;
    if (opcode == ROUTE_SETDESTINATION)
        p.x = r.lParam1, p.y = r.lParam2;
    else if (opcode == ROUTE_COPYPATH)
        p.copyPosted = true;
    else if (opcode == ROUTE_BREAK && p.copyPosted)
        p.complete = true;
}

// No route server exists yet: each complete program is answered with a one-point path to its
// destination, and its requests count as done.
void AnswerRoutePrograms()
{
    for (auto it = s_programs.begin(); it != s_programs.end();) {
        _OBJECT* obj = it->first >= 0 && it->first < kMainObjects ? &gObjectArray[it->first] : nullptr;
        if (!it->second.complete || !obj) {
            ++it;
            continue;
        }
        AddPendingRouteCount(it->first, -it->second.requests);
        do_path_setSinglePoint(obj, static_cast<int16_t>(it->second.x), static_cast<int16_t>(it->second.y));
        do_obj_setSpeed(obj, static_cast<float>(obj->sTopSpeed));
        ++s_answeredPrograms;
        it = s_programs.erase(it);
    }
}

void InstallOrderRouting()
{
    SectorGridHooks& sectors = GetObjectHooks().sectors;
    sectors.queueRequest = RecordRouteRequest;
    sectors.queueRequestObjects = RecordRouteRequest;
    sectors.removeRequests = [](_OBJECT* obj) {
        auto it = s_programs.find(obj->sObjNr);
        if (it == s_programs.end())
            return;
        AddPendingRouteCount(obj->sObjNr, -it->second.requests);
        s_programs.erase(it);
    };
    GetWorldTickServices().frameCounterPeriods = [] { return s_frame40Periods; };
}

void GiveOrders()
{
    std::map<int16_t, _OBJECT*> leaders;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!IsUnit(obj))
            continue;
        auto [it, first] = leaders.emplace(obj->sParty, obj);
        if (!first)
            AppendCmdGroup(obj, it->second, true, false, false);
    }
    for (const auto& [party, leader] : leaders) {
        CCmdNode* go = CGroupCmdUtils::addPosCmd(GROUPCMD_GO, static_cast<int32_t>(leader->fX),
                                                 static_cast<int32_t>(leader->fY), leader, CMDNODE_MAIN);
        go->lDestX = s_order.x;
        go->lDestY = s_order.y;
        CGroupCmdUtils::commitCmd(leader);
    }
}

void PrintGroups()
{
    std::printf("order: go %d, %d\n", s_order.x, s_order.y);
    std::printf("route server: none; %d route programs answered with a one-point path to their destination\n",
                s_answeredPrograms);
    std::map<int16_t, std::vector<const _OBJECT*>> parties;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (IsUnit(obj))
            parties[obj->sParty].push_back(obj);
    }
    for (const auto& [party, members] : parties) {
        const _OBJECT* first = members.front();
        const CCmdNode* current = first->cmdGroupMembership.pCurrentCmd;
        const char* name = current ? GroupCmdName(current->sCmd) : nullptr;
        int32_t arrived = 0;
        std::string numbers;
        for (const _OBJECT* m : members) {
            const float x = m->fX + m->sOffsetX, y = m->fY + m->sOffsetY;
            // A member of a formation arrives at its own slot of the point.
            int32_t tx = s_order.x, ty = s_order.y;
            const CCmdGroup* g = m->cmdGroupMembership.pCmdGroup;
            const auto& slot = GetObjectHooks().cmds.do_group_getFormationTarget;
            if (m->cmdGroupMembership.pCmdGroupList && g && g->lFormation != 0 && slot)
                slot(const_cast<_OBJECT*>(m), s_order.x, s_order.y, tx, ty);
            if (m->sPathPoints == 0 && std::hypot(x - tx, y - ty) <= 0.5f)
                ++arrived;
            numbers += " " + std::to_string(m->sObjNr);
        }
        std::printf("  group of party %d goid %d members %zu (%s ) current %s arrived %d\n", party, first->goid,
                    members.size(), numbers.c_str(), name ? name : "none", arrived);
        for (const _OBJECT* m : members)
            if (s_brakingTicks[m->sObjNr] > 0)
                std::printf("    unit %d%s\n", m->sObjNr, Braking(m).c_str());
    }
}

// --group: the units of party 1 gathered into one command group with two queued orders (a
// formation three abreast facing east, then a wait of a second).
bool s_group = false;
_OBJECT* s_groupLeader = nullptr;

void GatherGroup()
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!IsUnit(obj) || obj->sParty != 1)
            continue;
        if (!s_groupLeader)
            s_groupLeader = obj;
        else
            AppendCmdGroup(obj, s_groupLeader, true, false, false);
    }
    if (!s_groupLeader)
        return;
    GetOrCreateCmdGroup(s_groupLeader, &s_groupLeader->cmdGroupMembership);
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_SETFORMATION, s_groupLeader,
                                 CMDNODE_MAIN | CMDNODE_ORDERSTART | CMDNODE_LASTING);
    CGroupCmdUtils::setCmdParams(3, 90, kCmdParamNone, kCmdParamNone);
    CGroupCmdUtils::commitCmd(s_groupLeader);
    CGroupCmdUtils::addSimpleCmd(GROUPCMD_WAIT, s_groupLeader, CMDNODE_MAIN | CMDNODE_ORDERSTART | CMDNODE_LASTING);
    CGroupCmdUtils::setCmdParams(1000, kCmdParamNone, kCmdParamNone, kCmdParamNone);
    CGroupCmdUtils::commitCmd(s_groupLeader);
}

void PrintGroup()
{
    if (!s_groupLeader) {
        std::printf("group: no unit of party 1\n");
        return;
    }
    const CCmdGroupMembership& m = s_groupLeader->cmdGroupMembership;
    CCmdGroup* g = m.pCmdGroup;
    const int32_t units = m.pCmdGroupList ? m.pCmdGroupList->lObjectCnt : 1;
    std::printf("group: party 1 members %d formation kind %d width %d direction %d\n", units,
                CCmdGroup::getAttr120(g), CCmdGroup::getAttr132(g), CCmdGroup::getDirection(g));
    const CCmdList* list = m.pCmdList;
    int32_t index = 0;
    for (const CCmdNode* n = list ? list->pFirst : nullptr; n; n = n->pNext, ++index) {
        const char* name = GroupCmdNames().getName(n->sCmd);
        std::printf("  node %d %s flags 0x%x at %s\n", index, name ? name : std::to_string(n->sCmd).c_str(),
                    n->lCmdFlags, CGroupCmdUtils::getMemberLabel(s_groupLeader, n));
    }
    CFormation f;
    f.sKind = CCmdGroup::getAttr120(g);
    f.setWidth(CCmdGroup::getAttr132(g));
    f.sUnits = static_cast<int16_t>(units);
    f.bLed = CCmdGroup::getAttribs(g) & CMDGROUP_LEADER ? 1 : 0;
    f.sLeaderRows = static_cast<int16_t>(GetObjectTypeInt(s_groupLeader, COL_LEADER_ROWS));
    int16_t i = 0;
    ForEachCmdMember(s_groupLeader, [&](_OBJECT* member) {
        const CCmdNode* current = member->cmdGroupMembership.pCurrentCmd;
        const char* name = current ? GroupCmdNames().getName(current->sCmd) : nullptr;
        CFormation::sf_getSlot(&f, i++);
        std::printf("  member %d current %d %s slot %d,%d part %d%s\n", member->sObjNr,
                    IndexOfCommand(list, current), name ? name : "none", f.sSlotX, f.sSlotY, f.sPartCode,
                    member->cmdGroupMembership.pCmdList == list ? "" : " (another list)");
    });
}

// --order X,Y: one group per type of party 1's units, each ordered through the move orders.
struct MoveOrder
{
    bool on = false;
    int16_t x = 0;
    int16_t y = 0;
};
MoveOrder s_moveOrder;
std::vector<_OBJECT*> s_movedGroups;

// The game's routing: the route server over the level's grids and the move orders.
bool s_routing = false;

void InstallRouting()
{
    if (s_routing)
        return;
    s_routing = true;
    InstallHeadlessMovement(&s_frame40Periods);
}

void GiveMoveOrders()
{
    InstallRouting();
    std::map<int16_t, _OBJECT*> leaders;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!IsUnit(obj) || obj->sParty != 1)
            continue;
        auto [it, first] = leaders.emplace(obj->sGroup, obj);
        if (!first)
            AppendCmdGroup(obj, it->second, true, false, false);
    }
    std::printf("move order: %d, %d\n", s_moveOrder.x, s_moveOrder.y);
    for (const auto& [row, leader] : leaders) {
        // A group gathered anew has no width yet: the order gives it its type's default.
        CCmdGroup::setAttr132(GetOrCreateCmdGroup(leader, &leader->cmdGroupMembership), 0);
        CGroupOrders::addNewDestination(leader, 0, s_moveOrder.x, s_moveOrder.y, -1);
        s_movedGroups.push_back(leader);
        const CCmdGroupMembership& m = leader->cmdGroupMembership;
        const CCmdGroup* g = m.pCmdGroup;
        std::printf("  group type %d %s members %d width %d direction %d\n", row, g_ItemDb.getRowName(row),
                    m.pCmdGroupList ? m.pCmdGroupList->lObjectCnt : 1, CCmdGroup::getAttr132(g),
                    CCmdGroup::getDirection(g));
        int32_t index = 0;
        for (const CCmdNode* node = m.pCmdList ? m.pCmdList->pFirst : nullptr; node; node = node->pNext, ++index) {
            const char* name = GroupCmdNames().getName(node->sCmd);
            std::printf("    node %d %s flags 0x%x params %d,%d,%d,%d at %d,%d to %d,%d\n", index,
                        name ? name : std::to_string(node->sCmd).c_str(), node->lCmdFlags, node->sParamA,
                        node->sParamB, node->sParamC, node->sParamD, node->lParamX, node->lParamY, node->lDestX,
                        node->lDestY);
        }
        for (const CCmdNode* node = m.pCmdList ? m.pCmdList->pFirst : nullptr; node; node = node->pNext)
            if (node->sCmd == GROUPCMD_GO)
                std::printf("    leg end %d, %d options 0x%x\n", node->lDestX, node->lDestY,
                            static_cast<uint16_t>(node->sParamB));
    }
}

void PrintMovedGroups()
{
    std::printf("move order: %d, %d\n", s_moveOrder.x, s_moveOrder.y);
    for (_OBJECT* leader : s_movedGroups) {
        const CCmdGroupMembership& m = leader->cmdGroupMembership;
        const CCmdNode* current = m.pCurrentCmd;
        const char* name = current ? GroupCmdNames().getName(current->sCmd) : nullptr;
        std::printf("  group type %d members %d width %d direction %d current %s\n", leader->sGroup,
                    m.pCmdGroupList ? m.pCmdGroupList->lObjectCnt : 1, CCmdGroup::getAttr132(m.pCmdGroup),
                    CCmdGroup::getDirection(m.pCmdGroup), name ? name : "none");
        ForEachCmdMember(leader, [](_OBJECT* unit) {
            const float x = unit->fX + unit->sOffsetX, y = unit->fY + unit->sOffsetY;
            const int32_t cx = static_cast<int32_t>(x) / 16, cy = static_cast<int32_t>(y) / 16;
            const bool blocked = cx >= 0 && cy >= 0 && cx < gMapLayers.cellsX && cy < gMapLayers.cellsY &&
                                 (gMapLayers.fineGrid.cell_get(cx, cy) & 0x80000000u);
            std::printf("    unit %d type %d at %.1f, %.1f%s (%.1f from the goal)\n", unit->sObjNr, unit->sGroup, x, y,
                        blocked ? " on a blocked cell" : "", std::hypot(x - s_moveOrder.x, y - s_moveOrder.y));
        });
    }
}

// --move X,Y: each unit of party 1 on its own gets the route job of a move there.
MoveOrder s_unitMove;

void RouteUnits()
{
    InstallRouting();
    std::printf("move: %d, %d\n", s_unitMove.x, s_unitMove.y);
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!IsUnit(obj) || obj->sParty != 1)
            continue;
        do_move_toDestination(obj, s_unitMove.x, s_unitMove.y, 0, 1, MOVE_STOP_FIRST);
        const float x = obj->fX + obj->sOffsetX, y = obj->fY + obj->sOffsetY;
        std::printf("  unit %d type %d %s from %.1f, %.1f\n", obj->sObjNr, obj->sGroup, g_ItemDb.getRowName(obj->sGroup),
                    x, y);
    }
}

void PrintRoutedUnits()
{
    std::printf("moved: %d, %d\n", s_unitMove.x, s_unitMove.y);
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (!IsUnit(obj) || obj->sParty != 1)
            continue;
        const float x = obj->fX + obj->sOffsetX, y = obj->fY + obj->sOffsetY;
        const bool still = obj->sPathPoints == 0 && obj->fSpeed == 0.0f;
        const int32_t cx = static_cast<int32_t>(x) / 16, cy = static_cast<int32_t>(y) / 16;
        const bool blocked = cx >= 0 && cy >= 0 && cx < gMapLayers.cellsX && cy < gMapLayers.cellsY &&
                             (gMapLayers.fineGrid.cell_get(cx, cy) & 0x80000000u);
        std::printf("  unit %d type %d %s at %.1f, %.1f %s%s (%.1f from the point)\n", obj->sObjNr, obj->sGroup,
                    g_ItemDb.getRowName(obj->sGroup), x, y, still ? "standing" : "on its way",
                    blocked ? " on a blocked cell" : "", std::hypot(x - s_unitMove.x, y - s_unitMove.y));
    }
}

// --work: every 10 s of game time what each party holds and what each harvester does.
bool s_work = false;
constexpr int32_t kWorkReportTicks = 625;

void PrintWork(int32_t tick)
{
    std::printf("work at %d s:", tick * 16 / 1000);
    for (int16_t party = 1; party <= 3; ++party) {
        const CPrice total = gResNetworks.getPartyTotal(party);
        std::printf(" party %d (%.0f,%.0f,%.0f,%.0f)", party, total.amounts[0], total.amounts[1], total.amounts[2],
                    total.amounts[3]);
    }
    std::printf("\n");
    for (int16_t party = 1; party <= 3; ++party) {
        const CResNetwork* main = gResNetworks.get(g_Parties[party].sResNetwork);
        std::printf("  party %d main network %d capacity %d\n", party, g_Parties[party].sResNetwork,
                    main ? main->getCapacity() : 0);
    }
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (g_ItemDb.getInt(obj->sGroup, COL_HARVEST) != 0)
        {
            const CCmdNode* current = obj->cmdGroupMembership.pCurrentCmd;
            const char* name = current ? GroupCmdNames().getName(current->sCmd) : nullptr;
            const char* state = CmdNames().getName(obj->sState);
            std::printf("  harvester %d party %d mode %d load %d,%d,%d,%d at %d, %d %s node %d %s\n", obj->sObjNr,
                        obj->sParty, obj->sActionMode, obj->sCnt[2], obj->sCnt[3], obj->sCnt[4], obj->sCnt[5],
                        static_cast<int>(obj->fX), static_cast<int>(obj->fY), state ? state : "-",
                        IndexOfCommand(obj->cmdGroupMembership.pCmdList, current), name ? name : "none");
        }
        else if (g_ItemDb.getCell(obj->sGroup, COL_RESOURCE_KIND))
            std::printf("  resource %d type %d energy %d\n", obj->sObjNr, obj->sGroup, obj->usEnergy);
    }
}

// --work: a line whenever a harvester's action mode changes, so short phases show too.
std::map<int16_t, int16_t> s_harvesterModes;

void NoteHarvesterModes(int32_t tick)
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (obj->bDead || g_ItemDb.getInt(obj->sGroup, COL_HARVEST) == 0)
            continue;
        const auto [at, added] = s_harvesterModes.try_emplace(obj->sObjNr, obj->sActionMode);
        if (!added && at->second == obj->sActionMode)
            continue;
        at->second = obj->sActionMode;
        std::printf("harvester %d party %d mode %d at %d ms\n", obj->sObjNr, obj->sParty, obj->sActionMode,
                    tick * 16);
    }
}

// The route asked for with --route: from one map point to another.
struct RouteOrder
{
    bool on = false;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};
RouteOrder s_route;

// Routes a unit of the first unit type (class 3) from the first point to the second through the
// route server, as a move's job does, and prints the route in driving order.
int PrintRoute()
{
    int16_t row = -1;
    for (int16_t r = 1; r < g_ItemDb.getRowCount() && row < 0; ++r)
        if (g_ItemDb.getInt(r, 98) == 3)
            row = r;
    if (row < 0)
        return Fail("--route needs a unit type (class 3) in the item data base%s", "");
    CreateLevelRouteGrids();
    GetRouteServerHooks().markFootprint = [](const _OBJECT* obj, _mrb& grid, uint32_t value) {
        MarkObjectFootprint(obj, grid, value, 0);
    };
    _OBJECT* unit = CreateObject(1, row, static_cast<float>(s_route.x1), static_cast<float>(s_route.y1), nullptr,
                                 nullptr, kFromType, kFromType, kFromType, gObjectList, gObjectPool);
    if (!unit)
        return Fail("no object for the route%s", "");
    unit->fX = static_cast<float>(s_route.x1 - unit->sOffsetX);
    unit->fY = static_cast<float>(s_route.y1 - unit->sOffsetY);
    CRouteServer& server = GetRouteServer();
    server.resetCellsFilled();
    const int16_t tolerance = static_cast<int16_t>(g_ItemDb.getFloat(row, 372, 0));
    auto q = [&](uint16_t op, int32_t a = 0, int32_t b = 0) { server.queueRequestParams(unit, kRouteImmediate, op, a, b); };
    const double start = GetTimeMs();
    q(RA_CMD_STEPBEGIN);
    q(RA_CMD_IP_SETORIGIN_OBJPOS);
    q(RA_CMD_SETERRORHANDLING, 1, 1);
    q(RA_CMD_SETFORMATIONWIDTH);
    q(RA_CMD_IP_CLEAR);
    q(RA_CMD_IP_SETDESTINATION, s_route.x2, s_route.y2);
    q(RA_CMD_IP_PREPAREMAPS);
    q(RA_CMD_IP_FILLMAP);
    q(RA_CMD_IP_GETDESTINATION);
    q(RA_CMD_IP_FINDPATH | RA_FLAG_TRACE16);
    q(RA_CMD_IP_STRAIGHTENPATH, tolerance);
    q(RA_CMD_IP_COPYPATH);
    server.run(kRouteImmediate);
    const double ms = GetTimeMs() - start;
    std::printf("route: %d, %d to %d, %d: ", s_route.x1, s_route.y1, s_route.x2, s_route.y2);
    if (unit->lAttrs3 & ATTR3_NO_DESTINATION || unit->sPathPointsStored == 0) {
        std::printf("none, %lld cells filled, %.3f ms\n", static_cast<long long>(server.cellsFilled()), ms);
    } else {
        std::printf("%d points, %lld cells filled, %.3f ms\n", unit->sPathPointsStored,
                    static_cast<long long>(server.cellsFilled()), ms);
        // The segments walked in one-unit steps from where the unit stands: impassable cells met.
        int32_t blocked = 0;
        float px = static_cast<float>(s_route.x1), py = static_cast<float>(s_route.y1);
        for (int32_t i = unit->sPathPointsStored - 1; i >= 0; --i) {
            const int32_t x = unit->aPathPoints[2 * i], y = unit->aPathPoints[2 * i + 1];
            std::printf("  point %d, %d (cell %d, %d)\n", x, y, x / 16, y / 16);
            const float length = std::hypot(x - px, y - py);
            int32_t lastCell = -1;
            for (float t = 0.0f; t <= length; t += 1.0f) {
                const float f = length > 0.0f ? t / length : 0.0f;
                const int32_t cx = static_cast<int32_t>(px + (x - px) * f) / 16;
                const int32_t cy = static_cast<int32_t>(py + (y - py) * f) / 16;
                const int32_t cell = cy * gMapLayers.cellsX + cx;
                if (cell != lastCell && (gMapLayers.fineGrid.cell_get(cx, cy) & 0x80000000u))
                    ++blocked;
                lastCell = cell;
            }
            px = static_cast<float>(x);
            py = static_cast<float>(y);
        }
        std::printf("route walk: %d impassable cells met\n", blocked);
    }
    FreeObject(unit->sObjNr, gObjectList, gObjectPool);
    server.clear();
    DestroyRouteGrids();
    return 0;
}

// --attack: what each armed object aimed at and fired, by object number.
struct ShooterFigures
{
    std::set<int32_t> aimed; // every goid it aimed at
    int32_t aimedGoid = -1;  // its last aim
    int32_t shots = 0;
    int32_t misses = 0;
};
bool s_attack = false;
std::map<int16_t, ShooterFigures> s_shooters;

// --attack: each building once it stands, and the min-tile its picture shows in its middle cell.
struct WatchedBuilding
{
    uint32_t uid = 0;
    int16_t row = 0;
    int16_t party = 0;
    int32_t x = 0, y = 0;
    uint16_t picture = kNoMinTile;
};
std::map<int16_t, WatchedBuilding> s_buildings;
// --attack: the sounds the buildings' event lines start (a death line's collapse among them).
std::vector<std::string> s_buildingSounds;

void WatchBuildingSounds()
{
    auto& start = GetObjectHooks().later.do_sound_start;
    start = [play = start](_OBJECT* obj, int16_t column) {
        const int32_t cls = obj ? g_ItemDb.getInt(obj->sGroup, 98) : 0;
        if (cls == 4 || cls == 5) {
            char line[160];
            std::snprintf(line, sizeof line, "  sound: building %d row %d plays its column %d (first sound row %d) at %d ms\n",
                          obj->sObjNr, obj->sGroup, column, g_ItemDb.getInt(obj->sGroup, column, 2), g_lGameTick);
            s_buildingSounds.push_back(line);
        }
        if (play)
            play(obj, column);
    };
}

// --attack: each effect of an effect type row (not a built-in kind) as first seen, by uid.
struct WatchedEffect
{
    int16_t row = 0;
    int32_t x = 0, y = 0;
    int32_t ms = 0;
};
std::map<uint32_t, WatchedEffect> s_effects;

void WatchEffect(const _OBJECT* obj)
{
    if (!IsEffectObject(obj) || obj->otao.sKind <= 0 || s_effects.contains(obj->uid))
        return;
    s_effects[obj->uid] = {obj->otao.sKind, static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY), g_lGameTick};
}

void WatchBuilding(const _OBJECT* obj)
{
    const int32_t cls = g_ItemDb.getInt(obj->sGroup, 98);
    if ((cls != 4 && cls != 5) || obj->bDead || obj->sState != 2 || s_buildings.contains(obj->sObjNr))
        return;
    WatchedBuilding w{obj->uid, obj->sGroup, obj->sParty, static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY)};
    int16_t top[3] = {-1, -1, -1};
    gMapLayers.getTopMinTile(w.x / 32, w.y / 32, top);
    if (top[0] >= 1)
        w.picture = gMapLayers.getMinTileAt(top[0] - 1, w.x / 32, w.y / 32);
    s_buildings[obj->sObjNr] = w;
}

// Each watched building: standing with its energy or destroyed, and whether its picture is still
// in the map; then each party's supply.
void PrintWatchedBuildings()
{
    for (const auto& [number, w] : s_buildings) {
        const _OBJECT& obj = gObjectArray[number];
        const bool standing = obj.uid == w.uid && !obj.bDead && !obj.bDeleteMark;
        const bool shown = w.picture != kNoMinTile && gMapLayers.hasMinTileAt(w.picture, w.x / 32, w.y / 32);
        std::printf("  building %d row %d party %d at %d,%d: %s, picture %s\n", number, w.row, w.party, w.x, w.y,
                    standing ? ("standing energy " + std::to_string(obj.usEnergy)).c_str() : "destroyed",
                    shown ? "shown" : "gone");
    }
    for (int32_t p = 1; p < kParties; ++p)
        if (g_Parties[p].sSupplyUsed != 0 || g_Parties[p].sSupplyReserved != 0)
            std::printf("  party %d supply used %d reserved %d\n", p, g_Parties[p].sSupplyUsed,
                        g_Parties[p].sSupplyReserved);
}

// --attack: each little missile as last seen in flight: the distance to its target point taken at
// launch, what it flew by its own count, and how far from its aim point it was then.
struct WatchedMissile
{
    float targetDist = 0.0f, travel = 0.0f, offAim = 0.0f;
    int16_t number = 0;
};
std::map<uint32_t, WatchedMissile> s_missiles;

void WatchMissile(const _OBJECT* obj)
{
    if (obj->pfnProcess != &ProcessLittleMissile || obj->sState != 3)
        return;
    WatchedMissile& m = s_missiles[obj->uid];
    m.number = obj->sObjNr;
    m.targetDist = obj->fTargetDist;
    m.travel = obj->fTravel;
    const float dx = obj->fAimX - (obj->fX + static_cast<float>(obj->sOffsetX));
    const float dy = obj->fAimY2 / 2.0f - (obj->fY + static_cast<float>(obj->sOffsetY));
    m.offAim = std::sqrt(dx * dx + dy * dy);
}

void PrepareAttack()
{
    // The effect types' frames, which the game loads at its start: without them a cast of such a
    // type makes no effect.
    if (s_attack) {
        InstallGameResourceLists();
        LoadTypeGfxSections();
    }
    InstallPartyRelations();
    InstallLineOfFire();
    gPartyRelations.set(1, 2, 0);
    std::printf("attack: parties 1 and 2 hostile, every object visible to every party\n");
}

// The armed objects scan, aim and fire in the world tick's weapon step; this only keeps every
// object visible and notes what each aims at.
void AttackStep()
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        for (uint8_t& seen : obj->bVisibleTo)
            seen = 1;
        WatchBuilding(obj);
        WatchMissile(obj);
        WatchEffect(obj);
        if (obj->sCurrentWeapon == 0 || obj->bDead || g_ItemDb.getInt(obj->sGroup, 98) == 2)
            continue;
        if (const _OBJECT* aimed = obj->hAimedOn.getAliveObject()) {
            ShooterFigures& f = s_shooters[obj->sObjNr];
            f.aimed.insert(aimed->goid);
            f.aimedGoid = aimed->goid;
        }
    }
}

// A shot fired (event 303 on the shooter, the shot just made): a shot without a target missed.
void CountShot(const _OBJECT* shooter)
{
    if (!s_attack || !shooter)
        return;
    ShooterFigures& f = s_shooters[shooter->sObjNr];
    ++f.shots;
    const CObjectList::Node* last = gObjectList->last();
    const auto* shot = last ? static_cast<const _OBJECT*>(last->pObj) : nullptr;
    if (shot && shot->hParent.getObject() == shooter && !shot->hTarget.isSet())
        ++f.misses;
}

void PrintAttack()
{
    int32_t shots = 0, misses = 0;
    for (const auto& [number, f] : s_shooters) {
        const _OBJECT& obj = gObjectArray[number];
        std::printf("  shooter %d goid %d party %d targets %d aimed at goid %d shots %d misses %d\n", number, obj.goid,
                    obj.sParty, static_cast<int32_t>(f.aimed.size()), f.aimedGoid, f.shots, f.misses);
        shots += f.shots;
        misses += f.misses;
    }
    std::printf("attack: shots %d misses %d\n", shots, misses);
    for (const auto& [uid, m] : s_missiles) {
        const _OBJECT& obj = gObjectArray[m.number];
        const bool flying = obj.uid == uid && !obj.bDeleteMark;
        std::printf("  missile uid %u: target distance %.0f, travel %.0f, %.0f from its aim point, %s\n", uid,
                    static_cast<double>(m.targetDist), static_cast<double>(m.travel), static_cast<double>(m.offAim),
                    flying ? "flying" : "ended");
    }
    PrintWatchedBuildings();
    for (const auto& [uid, e] : s_effects)
        std::printf("  effect row %d at %d,%d after %d ms\n", e.row, e.x, e.y, e.ms);
    for (const std::string& line : s_buildingSounds)
        std::printf("%s", line.c_str());
}

// --raid TYPE,PARTY,COUNT,X,Y: a squad of fighters put down at a point before the first tick, in
// rows of four 32 apart, fighting whatever they find there (as --attack, which it implies).
struct RaidOrder
{
    bool on = false;
    std::string type;
    int32_t party = 0, count = 0, x = 0, y = 0;
};
RaidOrder s_raid;

int16_t TypeRowOf(const std::string& text);

bool PlaceRaid()
{
    const int16_t row = TypeRowOf(s_raid.type);
    if (row < 0 || g_ItemDb.getInt(row, 98) != 3) {
        std::printf("raid: no unit type '%s'\n", s_raid.type.c_str());
        return false;
    }
    int32_t placed = 0;
    for (int32_t i = 0; i < s_raid.count; ++i) {
        const float x = static_cast<float>(s_raid.x + 32 * (i % 4)), y = static_cast<float>(s_raid.y + 32 * (i / 4));
        if (CreateObject(static_cast<int16_t>(s_raid.party), row, x, y, UseTypeRoutine, UseTypeRoutine, kFromType,
                         kFromType, kFromType, gObjectList, gObjectPool))
            ++placed;
    }
    std::printf("raid: %d of row %d for party %d at %d,%d\n", placed, row, s_raid.party, s_raid.x, s_raid.y);
    return placed == s_raid.count;
}

// Each tick: the world tick, then the scheduled event lines and the notifications' expiry, as the
// game frame runs them.
// Each party's resource networks as the network log records them.
void PrintResNetworks()
{
    int32_t used = 0;
    for (const auto& n : gResNetworks.networks)
        used += n ? 1 : 0;
    std::printf("resource networks: %d\n", used);
    for (size_t i = 0; i < gResNetworks.networks.size(); ++i)
        std::printf("%s", FormatNwRecord(static_cast<int32_t>(i)).c_str());
}

// --build: a building ordered at a map point from the units that can build it: the party of the
// first unit whose build list holds the type gives its builders (up to K of them) one command
// group and the game's build order; the builders walk to the site and their work finishes the
// building. Prints the placement test, the members made, the builders and the construction.
struct BuildOrder
{
    bool on = false;
    std::string type;
    int32_t x = 0;
    int32_t y = 0;
    int32_t builders = -1; // -1: every builder of the party
    int16_t row = -1;
    std::string levelId;
    bool pending = false; // placement passed, order not given yet
    CObjHandle building;
    std::vector<CObjHandle> workers;
    std::vector<int16_t> workerStates;
    int32_t elapsed = 0;
    int32_t lastProgress = -1;
};
BuildOrder s_build;
constexpr int32_t kBuildOrderDelayMs = 1000;
constexpr int32_t kBuilderReportMs = 5000;

int16_t TypeRowOf(const std::string& text)
{
    char* end = nullptr;
    const long number = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && end && *end == '\0')
        return number >= 0 && number < g_ItemDb.getRowCount() ? static_cast<int16_t>(number) : int16_t(-1);
    const int index = ObjectTypeNames().findName(text.c_str(), true);
    return index < 0 ? int16_t(-1) : static_cast<int16_t>(ObjectTypeNames().getValue(text.c_str(), true));
}

// The units that can build the row, all of the first such unit's party, at most K of them.
std::vector<_OBJECT*> FindBuilders(int16_t row, int32_t most)
{
    std::vector<_OBJECT*> found;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!IsUnit(obj) || obj->bDead || !do_unit_canBuildRow(obj, row))
            continue;
        if (!found.empty() && obj->sParty != found.front()->sParty)
            continue;
        if (most >= 0 && static_cast<int32_t>(found.size()) >= most)
            break;
        found.push_back(obj);
    }
    return found;
}

void PrintBuilder(const _OBJECT* unit, const _OBJECT* building)
{
    const char* state = CmdNames().getName(unit->sState);
    const float d = building ? std::hypot(unit->fX - building->fX, unit->fY - building->fY) : 0.0f;
    const CCmdNode* current = unit->cmdGroupMembership.pCurrentCmd;
    const char* node = current ? GroupCmdNames().getName(current->sCmd) : nullptr;
    std::printf("builder %d at %d ms: state %s at %d,%d, %.0f from the site, node %d %s, work timer %s\n",
                unit->sObjNr, s_build.elapsed, state ? state : std::to_string(unit->sState).c_str(),
                static_cast<int32_t>(unit->fX), static_cast<int32_t>(unit->fY), d,
                IndexOfCommand(unit->cmdGroupMembership.pCmdList, current), node ? node : "none",
                do_timer_isRunning(unit, 2) ? "on" : "off");
}

// The placement test before the first tick; the order itself follows once the placed buildings
// have joined their networks.
bool StartBuildOrder(const std::string& levelId)
{
    const int16_t row = TypeRowOf(s_build.type);
    if (row < 0) {
        std::printf("build: no type '%s'\n", s_build.type.c_str());
        return false;
    }
    s_build.row = row;
    s_build.levelId = levelId;
    const char* name = ObjectTypeNames().getName(row);
    const _ipoint snapped = GetComplexSnapPos(row, s_build.x, s_build.y);
    std::printf("build: %s (row %d) at %d,%d snapped to %d,%d, diamond size %d\n", name ? name : "?", row, s_build.x,
                s_build.y, snapped.x, snapped.y, GetComplexDiamondSize(row));
    const bool fits = CheckComplexPlacement(row, s_build.x, s_build.y);
    std::printf("placement: %s\n", fits ? "fits" : "refused");
    s_build.pending = fits;
    return true;
}

// The order to the builders with the game's build sequence; the party pays when it is given.
// The middle of the footprint cells the placement preview marks for the order's point.
void PrintPlacementFootprint(int16_t row, int32_t x, int32_t y)
{
    int64_t sumX = 0, sumY = 0, cells = 0;
    ForEachPlacementCell(row, x, y, [&](const PlacementCell& cell) {
        if (!cell.inFootprint)
            return;
        sumX += cell.x;
        sumY += cell.y;
        ++cells;
    });
    std::printf("preview: footprint %lld cells around %lld,%lld\n", static_cast<long long>(cells),
                static_cast<long long>(cells ? sumX / cells : 0), static_cast<long long>(cells ? sumY / cells : 0));
}

void GiveBuildOrder()
{
    s_build.pending = false;
    // The level script's set-up gives the parties their start resources; the order pays from them.
    const std::string levelId = s_build.levelId;
    if (!GetLevelHooks().currentLevel)
        GetLevelHooks().currentLevel = [levelId] { return levelId; };
    LoadLevelPartyResources();
    const char* name = ObjectTypeNames().getName(s_build.row);
    const std::vector<_OBJECT*> builders = FindBuilders(s_build.row, s_build.builders);
    if (builders.empty()) {
        std::printf("build: no unit can build %s\n", name ? name : "?");
        return;
    }
    InstallRouting();
    _OBJECT* leader = builders.front();
    std::string numbers;
    for (_OBJECT* unit : builders) {
        if (unit != leader)
            AppendCmdGroup(unit, leader, true, false, false);
        numbers += " " + std::to_string(unit->sObjNr);
        s_build.workers.emplace_back();
        s_build.workers.back().set(unit);
        s_build.workerStates.push_back(-1);
    }
    const CPrice before = gResNetworks.getPartyTotal(leader->sParty);
    std::printf("builders at %d ms: %zu units of party %d (%s ), its stock %.0f,%.0f,%.0f,%.0f\n", s_build.elapsed,
                builders.size(), leader->sParty, numbers.c_str(), before.amounts[0], before.amounts[1],
                before.amounts[2], before.amounts[3]);
    PrintPlacementFootprint(s_build.row, s_build.x, s_build.y);
    _OBJECT* building = CGroupOrders::addBuildBuilding(leader, 0, s_build.row, s_build.x, s_build.y, false);
    if (!building) {
        std::printf("build order: refused (site, way or the party's means)\n");
        return;
    }
    const CPrice after = gResNetworks.getPartyTotal(leader->sParty);
    const std::vector<_OBJECT*> members = ComplexBuildObjects();
    std::printf("build order: paid %.0f,%.0f,%.0f,%.0f\n", before.amounts[0] - after.amounts[0],
                before.amounts[1] - after.amounts[1], before.amounts[2] - after.amounts[2],
                before.amounts[3] - after.amounts[3]);
    std::printf("members: %zu\n", members.size());
    for (const _OBJECT* m : members)
        std::printf("  member %d type %d at %d,%d state %d parent %d code '%s'\n", m->sObjNr, m->sGroup,
                    static_cast<int32_t>(m->fX), static_cast<int32_t>(m->fY), m->sState, m->hParent.sObjNr, m->szCType);
    s_build.building.set(building);
}

// The shade of the top-most min-tile in the building's middle cell: how its picture is drawn (the
// construction shade from 96 while it is a site); -1 when nothing lies there.
int32_t PictureShade(const _OBJECT* building)
{
    const auto column = static_cast<int32_t>(building->fX) / 32, row = static_cast<int32_t>(building->fY) / 32;
    int16_t top[3] = {-1, -1, -1};
    gMapLayers.getTopMinTile(column, row, top);
    uint8_t shade = 0;
    if (top[0] < 1 || gMapLayers.getMinTileAt(top[0] - 1, column, row, &shade) == kNoMinTile)
        return -1;
    return shade;
}

// After a world tick: the order after the first second, then a line for each builder whose state
// changed and for each step of progress.
void BuildOrderStep()
{
    s_build.elapsed += g_lFrameTicks;
    if (s_build.pending && s_build.elapsed >= kBuildOrderDelayMs)
        GiveBuildOrder();
    _OBJECT* building = s_build.building.getObject();
    if (!building || building->bDead)
        return;
    for (size_t i = 0; i < s_build.workers.size(); ++i)
        if (const _OBJECT* unit = s_build.workers[i].getAliveObject();
            unit && (unit->sState != s_build.workerStates[i] || s_build.elapsed % kBuilderReportMs < 16)) {
            s_build.workerStates[i] = unit->sState;
            PrintBuilder(unit, building);
        }
    if (building->lBuildTime != s_build.lastProgress) {
        s_build.lastProgress = building->lBuildTime;
        std::printf("construction: %d ms progress %d ms energy %u/%u state %d picture shade %d\n", s_build.elapsed,
                    building->lBuildTime, building->usEnergy, building->usMaxEnergy, building->sState,
                    PictureShade(building));
    }
}

// --transport: slaves into a Cult hub and out again, troopers into a transporter, off and out again.
struct TransportDemo
{
    bool on = false;
    bool ordered = false;
    int32_t elapsed = 0;
    CObjHandle hub;
    CObjHandle transporter;
    std::vector<CObjHandle> units; // the slaves, then the troopers
    std::map<uint32_t, bool> inside;
    int32_t slaves = 0;
    int32_t troopers = 0;
    int32_t hubInside = 0;
    int32_t carried = 0;
    int32_t payouts = 0;
    float stock = -1.0f;
    bool released = false;
    int32_t driveAt = -1;
    bool unloading = false;
    int32_t setDown = 0;
};
TransportDemo s_transport;
constexpr int16_t kCultSlaveRow = 687;
constexpr int16_t kTrooperRow = 13;
constexpr int32_t kTransportDrive = 384;
constexpr int32_t kPayoutsBeforeRelease = 2;

// Up to four units of the row and party in one command group; the first comes back.
_OBJECT* GatherFour(int16_t row, int16_t party, int32_t& count)
{
    _OBJECT* lead = nullptr;
    count = 0;
    for (CObjectList::Node* n = gObjectList->first(); n && count < 4; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj->sGroup != row || obj->sParty != party || obj->bDead)
            continue;
        if (lead)
            AppendCmdGroup(obj, lead, true, false, false);
        else
            lead = obj;
        s_transport.units.emplace_back();
        s_transport.units.back().set(obj);
        ++count;
    }
    return lead;
}

void GiveTransportOrders()
{
    s_transport.ordered = true;
    _OBJECT *hub = nullptr, *transporter = nullptr;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!hub && obj->sGroup == GROUP_CU_HUB)
            hub = obj;
        if (!transporter && GetTypeEventRoutine(obj->sGroup) == &evtHuTransporter)
            transporter = obj;
    }
    InstallRouting();
    if (hub) {
        s_transport.hub.set(hub);
        _OBJECT* lead = GatherFour(kCultSlaveRow, hub->sParty, s_transport.slaves);
        std::printf("transport: %d slaves ordered into hub %d at %d,%d at %d ms\n", s_transport.slaves, hub->sObjNr,
                    static_cast<int32_t>(hub->fX), static_cast<int32_t>(hub->fY), s_transport.elapsed);
        if (lead)
            CGroupOrders::addEnterHub(lead, hub, 0);
        s_transport.stock = gResNetworks.getPartyTotal(hub->sParty).getMax();
    }
    if (transporter) {
        s_transport.transporter.set(transporter);
        _OBJECT* lead = GatherFour(kTrooperRow, transporter->sParty, s_transport.troopers);
        std::printf("transport: %d troopers ordered into transporter %d at %d,%d at %d ms\n", s_transport.troopers,
                    transporter->sObjNr, static_cast<int32_t>(transporter->fX), static_cast<int32_t>(transporter->fY),
                    s_transport.elapsed);
        if (lead)
            CGroupOrders::addEnterTransporter(lead, transporter, 0);
    }
    for (const CObjHandle& h : s_transport.units)
        s_transport.inside[h.uid] = false;
}

bool ClickHubRelease(_OBJECT* hub);

void HubStep(_OBJECT* hub)
{
    const int32_t inside = do_col_getCount(kHubInsideCol, hub);
    if (inside != s_transport.hubInside) {
        s_transport.hubInside = inside;
        std::printf("hub: %d inside, %d reserved, %d released at %d ms\n", inside,
                    do_col_getCount(kHubReservedCol, hub), do_col_getCount(kHubReleasedCol, hub), s_transport.elapsed);
    }
    const float stock = gResNetworks.getPartyTotal(hub->sParty).getMax();
    if (stock != s_transport.stock) {
        s_transport.stock = stock;
        ++s_transport.payouts;
        const _OBJECT* resource = hub->hParent.getObject();
        std::printf("hub pays: level %d, party %d stock %.0f, resource energy %d at %d ms\n", hub->sSubState,
                    hub->sParty, stock, resource ? resource->usEnergy : -1, s_transport.elapsed);
    }
    if (!s_transport.released && s_transport.slaves > 0 && inside == s_transport.slaves &&
        s_transport.payouts >= kPayoutsBeforeRelease) {
        s_transport.released = true;
        if (ClickHubRelease(hub))
            std::printf("hub: release all at %d ms\n", s_transport.elapsed);
    }
}

void TransporterStep(_OBJECT* t)
{
    const int32_t carried = do_col_getCount(kCarriedCol, t);
    if (carried != s_transport.carried) {
        s_transport.carried = carried;
        std::printf("transporter: %d carried, %d reserved at %d,%d at %d ms\n", carried,
                    do_col_getCount(kReservedCol, t), static_cast<int32_t>(t->fX), static_cast<int32_t>(t->fY),
                    s_transport.elapsed);
    }
    if (s_transport.driveAt < 0 && s_transport.troopers > 0 && carried == s_transport.troopers) {
        s_transport.driveAt = s_transport.elapsed;
        const int32_t x = std::min(static_cast<int32_t>(t->fX) + kTransportDrive, gMapLayers.width - 64);
        // The unload order follows the move in the list, as a script gives it.
        CGroupOrders::addNewDestination(t, 0, x, static_cast<int32_t>(t->fY), -1);
        CGroupOrders::addUnload(t);
        std::printf("transporter: drives to %d,%d at %d ms\n", x, static_cast<int32_t>(t->fY), s_transport.elapsed);
    }
    if (s_transport.driveAt >= 0 && !s_transport.unloading && do_timer_isRunning(t, 0)) {
        s_transport.unloading = true;
        std::printf("transporter: unloads at %d,%d heading %d at %d ms\n", static_cast<int32_t>(t->fX),
                    static_cast<int32_t>(t->fY), t->sDDir, s_transport.elapsed);
    }
}

void TransportStep()
{
    s_transport.elapsed += g_lFrameTicks;
    if (!s_transport.ordered && s_transport.elapsed >= kBuildOrderDelayMs)
        GiveTransportOrders();
    if (_OBJECT* hub = s_transport.hub.getAliveObject())
        HubStep(hub);
    if (_OBJECT* t = s_transport.transporter.getAliveObject())
        TransporterStep(t);
    for (const CObjHandle& h : s_transport.units) {
        const _OBJECT* u = h.getAliveObject();
        if (!u)
            continue;
        const bool in = (u->lAttrs3 & ATTR3_INACTIVE) != 0;
        bool& was = s_transport.inside[h.uid];
        if (in == was)
            continue;
        was = in;
        if (in) {
            std::printf("in: object %d at %d ms\n", u->sObjNr, s_transport.elapsed);
        } else {
            ++s_transport.setDown;
            std::printf("set down: object %d row %d at %d,%d at %d ms\n", u->sObjNr, u->sGroup,
                        static_cast<int32_t>(u->fX), static_cast<int32_t>(u->fY), s_transport.elapsed);
        }
    }
}

void PrintTransport()
{
    const _OBJECT* hub = s_transport.hub.getObject();
    const _OBJECT* t = s_transport.transporter.getObject();
    std::printf("transport summary: hub inside %d level %d, transporter carried %d, set down %d\n",
                hub ? do_col_getCount(kHubInsideCol, hub) : -1, hub ? hub->sSubState : -1,
                t ? do_col_getCount(kCarriedCol, t) : -1, s_transport.setDown);
    for (const CObjHandle& h : s_transport.units)
        if (const _OBJECT* u = h.getAliveObject())
            std::printf("  unit %d row %d at %d,%d %s\n", u->sObjNr, u->sGroup, static_cast<int32_t>(u->fX),
                        static_cast<int32_t>(u->fY), (u->lAttrs3 & ATTR3_INACTIVE) ? "inside" : "outside");
}

// --base: the Human base at work: the artillery's switch, the silo rocket and the supply.
struct BaseDemo
{
    bool on = false;
    bool ordered = false;
    bool targeted = false;
    bool orderedBack = false;
    int32_t elapsed = 0;
    std::vector<CObjHandle> artillery;
    std::map<uint32_t, std::pair<int16_t, int16_t>> backLooks; // by uid: anim state and frame last printed
    std::map<uint32_t, int32_t> switchStates;
    std::map<uint32_t, int16_t> modes;
    std::map<uint32_t, int16_t> siloStates;
    std::map<uint32_t, bool> locked;
    std::map<uint32_t, int32_t> looks;
    int32_t supplied = -1;
    int32_t troopers = 0;
    int32_t fired = 0;
    CObjHandle rocket;
    float rocketX = 0, rocketY = 0;
};
BaseDemo s_base;
// --aim (with --base): the ground target comes from the player's attack click.
bool s_aimByClick = false;
void AimByClick(_OBJECT* lead, int16_t x, int16_t y);
// A silo's fire order: the shot at once (bit 30) and bit 18 beside it.
constexpr int32_t kSiloFireOrder = (1 << 30) | (1 << 18);
constexpr int16_t kSuppliedTrooperRow = ROW_SUPPLIED_TROOPER_A;
constexpr int32_t kBaseTargetDistance = 320;
constexpr int32_t kBaseOrderBackMs = 12000;
// The ground order's circle: as wide as the level scripts give it.
constexpr int16_t kBaseTargetRadius = 64;

std::vector<_OBJECT*> PartyObjects(int16_t party, const std::function<bool(const _OBJECT*)>& wanted)
{
    std::vector<_OBJECT*> out;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj->sParty == party && !obj->bDead && wanted(obj))
            out.push_back(obj);
    }
    return out;
}

void GiveBaseOrders()
{
    s_base.ordered = true;
    const std::string levelId = s_build.levelId;
    if (!GetLevelHooks().currentLevel)
        GetLevelHooks().currentLevel = [levelId] { return levelId; };
    LoadLevelPartyResources();
    InstallRouting();
    _OBJECT* lead = nullptr;
    for (_OBJECT* gun : PartyObjects(1, [](const _OBJECT* o) { return GetTypeEventRoutine(o->sGroup) == &evtHuArtillery; })) {
        if (lead)
            AppendCmdGroup(gun, lead, true, false, false);
        else
            lead = gun;
        s_base.artillery.emplace_back();
        s_base.artillery.back().set(gun);
    }
    // A switch starts and takes its first step in one tick: its start is printed as it happens.
    auto& start = GetDefaultTickHooks().AI_startWaiting;
    start = [next = start](_OBJECT* obj, int32_t kind) {
        if (next)
            next(obj, kind);
        std::printf("switch: object %d state %d mode %d at %d ms\n", obj->sObjNr, GetAltModeState(obj),
                    obj->sOperatingMode, s_base.elapsed);
    };
    if (lead)
        CGroupOrders::addSwitchAltMode(lead, 1);
    std::printf("base: %zu artillery ordered into the alternate mode at %d ms\n", s_base.artillery.size(),
                s_base.elapsed);
    const CPrice before = gResNetworks.getPartyTotal(1);
    const bool allowed = CanBuySiloRocket(1);
    do_party_buySiloRocket(1);
    const CPrice after = gResNetworks.getPartyTotal(1);
    std::printf("base: rocket %s, paid %.0f,%.0f,%.0f,%.0f at %d ms\n", allowed ? "bought" : "not for sale",
                before.amounts[0] - after.amounts[0], before.amounts[1] - after.amounts[1],
                before.amounts[2] - after.amounts[2], before.amounts[3] - after.amounts[3], s_base.elapsed);
}

// Once the group stands deployed and a rocket waits, its leader gets a ground target to aim at.
void TargetWhenReady()
{
    if (s_base.targeted || s_base.artillery.empty() || !do_party_findLoadedSilo(1))
        return;
    _OBJECT* lead = nullptr;
    for (const CObjHandle& h : s_base.artillery) {
        _OBJECT* gun = h.getAliveObject();
        if (!gun || gun->sOperatingMode != 1 || GetAltModeState(gun) != AMS_IDLE)
            return;
        if (!lead)
            lead = gun;
    }
    s_base.targeted = true;
    const int16_t x = static_cast<int16_t>(std::min<int32_t>(static_cast<int32_t>(lead->fX) + kBaseTargetDistance,
                                                             gMapLayers.width - 64));
    const int16_t y = static_cast<int16_t>(lead->fY);
    if (s_aimByClick) {
        AimByClick(lead, x, y);
        return;
    }
    for (const CObjHandle& h : s_base.artillery)
        if (_OBJECT* gun = h.getAliveObject())
            do_obj_setGroundTarget(y, gun, kBaseTargetRadius, x, true);
    std::printf("base: ground target %d,%d at %d ms\n", x, y, s_base.elapsed);
}

// The rocket a silo launched: printed when it leaves and where it was last when it is gone.
void TrackSiloRocket()
{
    if (const _OBJECT* rocket = s_base.rocket.getAliveObject()) {
        s_base.rocketX = rocket->fX;
        s_base.rocketY = rocket->fY;
        return;
    }
    if (s_base.rocket.isSet()) {
        std::printf("shot: rocket lands at %.0f,%.0f at %d ms\n", s_base.rocketX, s_base.rocketY,
                    s_base.elapsed);
        s_base.rocket.clear();
        return;
    }
    for (_OBJECT* shot : PartyObjects(1, [](const _OBJECT* o) {
             const _OBJECT* parent = o->hParent.getObject();
             return parent && parent->sGroup == kSiloGroup && o->sGroup == parent->sCurrentWeapon;
         })) {
        s_base.rocket.set(shot);
        s_base.rocketX = shot->fX;
        s_base.rocketY = shot->fY;
        std::printf("shot: rocket object %d leaves silo at %.0f,%.0f at %d ms\n", shot->sObjNr, shot->fX,
                    shot->fY, s_base.elapsed);
    }
}

// 12 s after the start, once the silo fired, the group is ordered back into the normal mode; from
// then every change of a gun's anim state or frame is printed with its draw set.
void OrderBackWhenFired()
{
    if (!s_base.orderedBack && s_base.fired > 0 && s_base.elapsed >= kBaseOrderBackMs && !s_base.artillery.empty())
        if (_OBJECT* lead = s_base.artillery.front().getAliveObject()) {
            s_base.orderedBack = true;
            CGroupOrders::addSwitchAltMode(lead, 0);
            std::printf("base: artillery ordered back into the normal mode at %d ms\n", s_base.elapsed);
        }
    if (!s_base.orderedBack)
        return;
    for (const CObjHandle& h : s_base.artillery) {
        const _OBJECT* gun = h.getAliveObject();
        if (!gun)
            continue;
        const std::pair<int16_t, int16_t> look{gun->sAnimState, gun->sLayerFrame[0]};
        auto seen = s_base.backLooks.find(gun->uid);
        if (seen != s_base.backLooks.end() && seen->second == look)
            continue;
        s_base.backLooks[gun->uid] = look;
        std::printf("back: object %d anim state %d draw set %d frame %d mode %d at %d ms\n", gun->sObjNr,
                    gun->sAnimState, do_anim_getDrawSet(gun), gun->sLayerFrame[0], gun->sOperatingMode,
                    s_base.elapsed);
    }
}

void BaseStep()
{
    s_base.elapsed += g_lFrameTicks;
    if (!s_base.ordered && s_base.elapsed >= kBuildOrderDelayMs)
        GiveBaseOrders();
    for (const CObjHandle& h : s_base.artillery) {
        const _OBJECT* gun = h.getAliveObject();
        if (!gun)
            continue;
        const int32_t state = GetAltModeState(gun);
        auto known = s_base.switchStates.find(gun->uid);
        if (known == s_base.switchStates.end() || known->second != state || s_base.modes[gun->uid] != gun->sOperatingMode) {
            s_base.switchStates[gun->uid] = state;
            s_base.modes[gun->uid] = gun->sOperatingMode;
            std::printf("switch: object %d state %d mode %d at %d ms\n", gun->sObjNr, state, gun->sOperatingMode,
                        s_base.elapsed);
        }
        // The draw set its anim state picks: the deployment draws from another set than the rolling gun.
        const int32_t look = do_anim_getDrawSet(gun);
        auto seen = s_base.looks.find(gun->uid);
        if (seen == s_base.looks.end() || seen->second != look) {
            s_base.looks[gun->uid] = look;
            std::printf("look: object %d draw set %d anim state %d at %d ms\n", gun->sObjNr, look, gun->sAnimState,
                        s_base.elapsed);
        }
        const bool locked = (gun->lAttrs3 & ATTR3_AIMPOS_LOCKED) != 0;
        if (locked != s_base.locked[gun->uid]) {
            s_base.locked[gun->uid] = locked;
            std::printf("aim: object %d %s, charge %d at %d ms\n", gun->sObjNr, locked ? "locked" : "free",
                        gun->sCnt[0], s_base.elapsed);
        }
    }
    for (_OBJECT* silo : PartyObjects(1, [](const _OBJECT* o) { return o->sGroup == kSiloGroup; })) {
        int16_t& was = s_base.siloStates[silo->uid];
        if (was == silo->sSiloState)
            continue;
        if (was == kSiloLoaded && silo->sSiloState == kSiloIdle) {
            ++s_base.fired;
            std::printf("fire: silo object %d at %.0f,%.0f, ordered %d at %d ms\n", silo->sObjNr, silo->fAimX,
                        silo->fAimY2 / 2.0f, (silo->lCmdFlags & kSiloFireOrder) == kSiloFireOrder ? 1 : 0,
                        s_base.elapsed);
        }
        was = silo->sSiloState;
        std::printf("silo: object %d state %d progress %.2f at %d ms\n", silo->sObjNr, silo->sSiloState,
                    silo->fProgress, s_base.elapsed);
    }
    TrackSiloRocket();
    const std::vector<_OBJECT*> troopers =
        PartyObjects(1, [](const _OBJECT* o) { return o->sGroup == kSuppliedTrooperRow; });
    const auto supplied = static_cast<int32_t>(
        std::count_if(troopers.begin(), troopers.end(), [](const _OBJECT* o) { return (o->lAttrs4 & ATTR4_GPE7) != 0; }));
    if (supplied != s_base.supplied) {
        s_base.supplied = supplied;
        s_base.troopers = static_cast<int32_t>(troopers.size());
        std::printf("supplied: %d of %zu troopers at %d ms\n", supplied, troopers.size(), s_base.elapsed);
    }
    if (s_base.ordered)
        TargetWhenReady();
    OrderBackWhenFired();
}

void PrintBase()
{
    int32_t deployed = 0;
    for (const CObjHandle& h : s_base.artillery)
        if (const _OBJECT* gun = h.getAliveObject())
            deployed += gun->sOperatingMode == 1 && GetAltModeState(gun) == AMS_IDLE ? 1 : 0;
    std::printf("base summary: %d of %zu artillery deployed, rockets fired %d, %d of %d troopers supplied\n",
                deployed, s_base.artillery.size(), s_base.fired, s_base.supplied, s_base.troopers);
    for (const CObjHandle& h : s_base.artillery)
        if (const _OBJECT* gun = h.getAliveObject())
            std::printf("base look: object %d draw set %d frame %d\n", gun->sObjNr, do_anim_getDrawSet(gun),
                        gun->sLayerFrame[0]);
}

// --wall: party 1's wall between two fronts. After the first second party 2's troopers stand on its
// south side and party 1's on its north side, in reach of each other; each shot is noted with the
// type row of the object it was fired at, and where it ended: on the wall, on that object, on
// something else, or nowhere (it flew out of range).
struct WallDemo
{
    bool on = false;
    bool staged = false;
    int32_t elapsed = 0;
    CObjHandle wall;
    std::map<uint32_t, int16_t> aimedRow; // by shot uid: the type row of its target when first seen
    // By shooting party and target row: shots, ended on the wall, on their target, elsewhere.
    std::map<std::pair<int16_t, int16_t>, std::array<int32_t, 4>> ends;
    int32_t wallHits = 0;
};
WallDemo s_wall;
constexpr int16_t kWallRow = 852;
constexpr int16_t kWallHumanTrooperRow = 13;
constexpr int16_t kWallAiTrooperRow = 328;
// How far from the wall's middle the two fronts stand, and how far apart their troopers stand.
constexpr int32_t kWallFrontDistance = 90;
constexpr int32_t kWallTrooperSpacing = 40;

void StageWallFronts()
{
    s_wall.staged = true;
    const std::vector<_OBJECT*> walls = PartyObjects(1, [](const _OBJECT* o) { return o->sGroup == kWallRow; });
    if (walls.empty()) {
        std::printf("wall: party 1 has no wall\n");
        return;
    }
    _OBJECT* wall = walls.front();
    s_wall.wall.set(wall);
    const auto wx = static_cast<int32_t>(do_obj_getX(wall)), wy = static_cast<int32_t>(do_obj_getY(wall));
    std::printf("wall: object %d at %d,%d, %s the shot-blocker grid\n", wall->sObjNr, wx, wy,
                (wall->lAttrs3 & ATTR3_IN_SHARED_SECTORS) ? "in" : "not in");
    const auto line = [&](int16_t party, int16_t row, int32_t y) {
        std::vector<_OBJECT*> units = PartyObjects(party, [row](const _OBJECT* o) { return o->sGroup == row; });
        const auto count = static_cast<int32_t>(units.size());
        for (int32_t i = 0; i < count; ++i) {
            _OBJECT* u = units[static_cast<size_t>(i)];
            do_group_stop(u, false, true, 0);
            const int32_t x = wx + (2 * i - (count - 1)) * kWallTrooperSpacing / 2;
            do_obj_setPosition(u, x, y);
            std::printf("wall: party %d object %d row %d stands at %d,%d\n", party, u->sObjNr, row, x, y);
        }
    };
    line(2, kWallAiTrooperRow, wy + kWallFrontDistance);
    line(1, kWallHumanTrooperRow, wy - kWallFrontDistance);
}

void WallStep()
{
    s_wall.elapsed += g_lFrameTicks;
    if (!s_wall.staged && s_wall.elapsed >= kBuildOrderDelayMs)
        StageWallFronts();
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (g_ItemDb.getInt(obj->sGroup, 98) != 2 || obj->bDeleteMark || s_wall.aimedRow.contains(obj->uid))
            continue;
        const _OBJECT* target = obj->hTarget.getObject();
        s_wall.aimedRow[obj->uid] = target ? target->sGroup : int16_t{0};
        ++s_wall.ends[{obj->sParty, target ? target->sGroup : int16_t{0}}][0];
    }
}

// Impacts on shots (events 322-325) say where each ended; hits taken (339) on the wall count apart.
void NoteWallEvent(const _OBJECT* obj, int32_t event)
{
    if (!s_wall.on || !obj)
        return;
    if (event == kEventHit && s_wall.wall.getObject() == obj)
        ++s_wall.wallHits;
    if (event < EVENT_IMPACT || event > EVENT_IMPACT_ALT_TAKEN || g_ItemDb.getInt(obj->sGroup, 98) != 2)
        return;
    const auto aimed = s_wall.aimedRow.find(obj->uid);
    if (aimed == s_wall.aimedRow.end())
        return;
    // A hit that did damage raises one of the "taken" impacts; a shot that reached the ground keeps
    // its target but raises the plain one.
    const _OBJECT* on = obj->hTarget.getObject();
    const bool damaged = event == EVENT_IMPACT_TAKEN || event == EVENT_IMPACT_ALT_TAKEN;
    const int32_t slot = !on                                   ? 3
                         : on == s_wall.wall.getObject()       ? 1
                         : damaged && on->sGroup == aimed->second ? 2
                                                                : 3;
    ++s_wall.ends[{obj->sParty, aimed->second}][static_cast<size_t>(slot)];
}

void PrintWall()
{
    for (const auto& [key, counts] : s_wall.ends)
        std::printf("wall shots: party %d at row %d fired %d, on the wall %d, on their target %d, elsewhere %d\n",
                    key.first, key.second, counts[0], counts[1], counts[2], counts[3]);
    const _OBJECT* wall = s_wall.wall.getObject();
    std::printf("wall summary: hits taken %d, energy %d, %s\n", s_wall.wallHits, wall ? wall->usEnergy : 0,
                wall && !wall->bDead ? "standing" : "gone");
}

// --train: the player's part in training a unit, as the program's selection and HUD click step do it.
struct TrainOrder
{
    bool on = false;
    std::string type;
    bool pending = true;
    int32_t elapsed = 0;
    CObjHandle factory;
    int16_t unitRow = 0;
    std::set<uint32_t> known;
    std::map<uint32_t, int16_t> states;
};
TrainOrder s_train;

class SelectionOfTheList : public SelectionServices
{
public:
    CTrackedObject* getSelected(int32_t position) override { return GetSelectionList()->getAt(position); }
    const CItemDb* getItemDb() override { return &g_ItemDb; }
};
SelectionOfTheList s_selectionServices;

void PrintMenu()
{
    for (CObjectList::Node* n = gInterfaceList->first(); n; n = n->pNext) {
        const auto* b = static_cast<const _OBJECT*>(n->pObj);
        if (IsOrderMenuButton(b))
            std::printf("menu: position %d code %d value %d selectable %d\n", b->sCnt[kMenuPosition],
                        b->sCnt[kMenuCode], b->sCnt[kMenuValue], b->bSelectable);
    }
}

// The player aims the deployed group: an armed unit of party 2 stands at (x, y), the group's lead is
// selected and the player's attack click on that unit is given. Prints the ground target the group
// then holds.
void AimByClick(_OBJECT* lead, int16_t x, int16_t y)
{
    const std::vector<_OBJECT*> foes =
        PartyObjects(2, [](const _OBJECT* o) { return g_ItemDb.getInt(o->sGroup, 108) != 0 && IsUnit(o); });
    if (foes.empty()) {
        std::printf("aim: party 2 has no armed unit to aim at\n");
        return;
    }
    _OBJECT* foe = foes.front();
    do_group_stop(foe, false, true, 0);
    do_obj_setPosition(foe, x, y);
    InstallPartyRelations();
    gPartyRelations.set(1, 2, 0);
    InstallOrderClicks();
    g_sLocalStartParty = lead->sParty;
    SetSelectionServices(&s_selectionServices);
    SelectObject(lead);
    // The map view's choice needs the shell's party table, which this tool does not load: the
    // attack click's routine is called as the choice gives it for a hostile unit in reach.
    if (const ClickRoutine attack = GetClickRoutine(CLICK_ATTACK))
        attack(foe, x, y, 0);
    const std::array<int16_t, 3> target = CCmdGroup::getPtA(lead->cmdGroupMembership.pCmdGroup);
    std::printf("aim: attack click on object %d row %d at %d,%d at %d ms\n", foe->sObjNr, foe->sGroup, x, y,
                s_base.elapsed);
    std::printf("base: ground target %d,%d radius %d at %d ms\n", target[0], target[1], target[2], s_base.elapsed);
}

// The hub's "release all" as its player gives it: the hub selected, the button of its order menu
// clicked through the HUD click step where the menu's draw step lays it out.
bool ClickHubRelease(_OBJECT* hub)
{
    g_sLocalStartParty = hub->sParty;
    SetSelectionServices(&s_selectionServices);
    GetSelectionHooks().buildOrderMenu = [](_OBJECT*) { GetStateSyncHooks().BuildOrderMenu(); };
    SelectObject(hub);
    UpdateOrderMenuAvailability();
    PrintMenu();
    _OBJECT* button = nullptr;
    for (CObjectList::Node* n = gInterfaceList->first(); n; n = n->pNext) {
        auto* b = static_cast<_OBJECT*>(n->pObj);
        if (!IsOrderMenuButton(b))
            continue;
        b->fX = 2.0f;
        b->fY = static_cast<float>(b->sCnt[kMenuPosition] * (b->sSize2 + 3));
        if (b->sCnt[kMenuValue] == kHubReleaseAll)
            button = b;
    }
    if (!button) {
        std::printf("hub: its menu holds no release-all button\n");
        return false;
    }
    _OBJECT* clicked = FindClickableObjectAt(static_cast<int32_t>(button->fX) + button->sSize / 2,
                                             static_cast<int32_t>(button->fY) + button->sSize2 / 2, 0, 0);
    if (clicked != button || !clicked->pfnClick) {
        std::printf("hub: nothing clickable under its release-all button\n");
        return false;
    }
    clicked->pfnClick(clicked);
    return true;
}

void ClickTrainButton()
{
    s_train.pending = false;
    // The level script's set-up gives the parties their start resources; the unit is paid from them.
    const std::string levelId = s_build.levelId;
    if (!GetLevelHooks().currentLevel)
        GetLevelHooks().currentLevel = [levelId] { return levelId; };
    LoadLevelPartyResources();
    const int16_t row = TypeRowOf(s_train.type);
    _OBJECT* factory = nullptr;
    for (CObjectList::Node* n = gObjectList->first(); n && !factory; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (obj->sGroup == row && obj->sParty >= 1 && !obj->bDead)
            factory = obj;
    }
    if (!factory) {
        std::printf("train: no building '%s' of a player's party\n", s_train.type.c_str());
        return;
    }
    s_train.factory.set(factory);
    g_sLocalStartParty = factory->sParty;
    SetSelectionServices(&s_selectionServices);
    GetSelectionHooks().buildOrderMenu = [](_OBJECT*) { GetStateSyncHooks().BuildOrderMenu(); };
    SelectObject(factory);
    UpdateOrderMenuAvailability();
    PrintMenu();
    _OBJECT* button = nullptr;
    for (CObjectList::Node* n = gInterfaceList->first(); n && !button; n = n->pNext) {
        auto* b = static_cast<_OBJECT*>(n->pObj);
        if (IsOrderMenuButton(b) && b->pfnClick == &OrderItemBuildUnit)
            button = b;
    }
    if (!button) {
        std::printf("train: the menu holds no unit button\n");
        return;
    }
    // The HUD click step: the clickable object under the pointer, then its click routine.
    _OBJECT* clicked = FindClickableObjectAt(static_cast<int32_t>(button->fX) + button->sSize / 2,
                                             static_cast<int32_t>(button->fY) + button->sSize2 / 2, 0, 0);
    if (!clicked || !clicked->pfnClick) {
        std::printf("train: nothing clickable under the button\n");
        return;
    }
    s_train.unitRow = clicked->sCnt[kMenuValue];
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (obj->sGroup == s_train.unitRow)
            s_train.known.insert(obj->uid);
    }
    const CPrice before = gResNetworks.getPartyTotal(factory->sParty);
    clicked->pfnClick(clicked);
    const CPrice after = gResNetworks.getPartyTotal(factory->sParty);
    std::printf("train: clicked at %d ms, pressed %d, queued %d, paid %.0f,%.0f,%.0f,%.0f\n", s_train.elapsed,
                clicked->bSelected, CountInBuildList(factory, s_train.unitRow), before.amounts[0] - after.amounts[0],
                before.amounts[1] - after.amounts[1], before.amounts[2] - after.amounts[2],
                before.amounts[3] - after.amounts[3]);
}

void TrainOrderStep()
{
    s_train.elapsed += g_lFrameTicks;
    if (s_train.pending && s_train.elapsed >= kBuildOrderDelayMs)
        ClickTrainButton();
    const _OBJECT* factory = s_train.factory.getObject();
    if (!factory || s_train.unitRow == 0)
        return;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (obj->sGroup != s_train.unitRow || s_train.known.count(obj->uid))
            continue;
        // A unit in training stands inside the building until it comes out, selectable.
        const char* state = CmdNames().getName(obj->sState);
        if (s_train.states[obj->uid] != obj->sState) {
            s_train.states[obj->uid] = obj->sState;
            std::printf("training: object %d state %s at %d ms\n", obj->sObjNr,
                        state ? state : std::to_string(obj->sState).c_str(), s_train.elapsed);
        }
        if (!obj->bSelectable)
            continue;
        s_train.known.insert(obj->uid);
        std::printf("trained: object %d of party %d at %d,%d, %.0f from the building, at %d ms\n", obj->sObjNr,
                    obj->sParty, static_cast<int32_t>(obj->fX), static_cast<int32_t>(obj->fY),
                    std::hypot(obj->fX - factory->fX, obj->fY - factory->fY), s_train.elapsed);
    }
}

void NoteBuildEvent(const _OBJECT* obj, int32_t event)
{
    if (obj && obj == s_build.building.getObject() && (event == 307 || event == 361 || event == 360))
        std::printf("event %d at %d ms\n", event, s_build.elapsed);
}
// --cult: after the first second the party-1 cultists (as a squad in conversion mode) lock their
// aim on the nearest party-2 group, every party-1 wall mine is armed through its special action,
// and the spawn freak breeds; two seconds after it holds its most spawns it is killed. Prints each
// party change, each mine's blast and the energies around it, the freak's spawn counts and when its
// last spawn died.
struct CultDemo
{
    bool on = false;
    bool prepared = false;
    int32_t elapsed = 0;
    std::map<int16_t, int16_t> parties; // by object number
    std::vector<CObjHandle> mines;
    struct Mine
    {
        int16_t fuse = 0;
        float x = 0.0f, y = 0.0f;
    };
    std::map<int16_t, Mine> seen;
    std::set<int16_t> blown;
    CObjHandle freak;
    int32_t spawns = -1;
    int32_t fullAt = -1;
    int32_t killedAt = -1;
    std::vector<CObjHandle> orphans;
    int32_t lastDeathAt = -1;
};
CultDemo s_cult;
constexpr int32_t kCultStartMs = 1000;
constexpr int32_t kFreakKillDelayMs = 2000;
constexpr float kCultTargetGroupReach = 400.0f;

bool HasEventRoutine(const _OBJECT* obj, EventRoutine routine)
{
    return GetTypeEventRoutine(obj->sGroup) == routine;
}

void StartCultConversion()
{
    std::vector<_OBJECT*> cultists =
        PartyObjects(1, [](const _OBJECT* o) { return HasEventRoutine(o, &evtCuCultist); });
    if (cultists.empty())
        return;
    _OBJECT* lead = cultists.front();
    for (size_t i = 1; i < cultists.size(); ++i)
        AppendCmdGroup(cultists[i], lead, true, false, false);
    auto distance = [](const _OBJECT* a, const _OBJECT* b) {
        return std::hypot(a->fX - b->fX, a->fY - b->fY);
    };
    _OBJECT* target = nullptr;
    for (_OBJECT* o : PartyObjects(2, [](const _OBJECT* o) { return IsUnit(o); }))
        if (!target || distance(o, lead) < distance(target, lead))
            target = o;
    if (!target)
        return;
    int32_t members = 1;
    auto kin = [target](const _OBJECT* o) { return o->sGroup == target->sGroup && o != target; };
    for (_OBJECT* o : PartyObjects(2, kin))
        if (distance(o, target) <= kCultTargetGroupReach) {
            AppendCmdGroup(o, target, true, false, false);
            ++members;
        }
    // In conversion mode the squad's acting cultist paces the conversion once its aim is locked.
    _OBJECT* acting = lead;
    for (_OBJECT* c : cultists) {
        c->sOperatingMode = 1;
        SetAimedOnObject(target, c);
        if (do_obj_isFirstSquadObject(c))
            acting = c;
    }
    acting->lAttrs3 |= 1 << 6;
    do_event_fire(acting, EVENT_AIM_LOCKED, false);
    std::printf("cult: %zu cultists of party 1 aim at object %d, a group of %d of party 2, at %d ms\n",
                cultists.size(), target->sObjNr, members, s_cult.elapsed);
}

void PrepareCult()
{
    s_cult.prepared = true;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        s_cult.parties[obj->sObjNr] = obj->sParty;
    }
    StartCultConversion();
    auto isMine = [](const _OBJECT* o) { return HasEventRoutine(o, &evtCuWallmine); };
    for (_OBJECT* mine : PartyObjects(1, isMine)) {
        do_obj_callRequest(mine, nullptr, REQ_ACTION_DO, 0);
        s_cult.mines.emplace_back().set(mine);
        std::printf("cult: wall mine %d armed with fuse %d at %d ms\n", mine->sObjNr, mine->sCnt[kFuseSlot],
                    s_cult.elapsed);
    }
    for (CObjectList::Node* n = gObjectList->first(); n && !s_cult.freak.getObject(); n = n->pNext)
        if (auto* obj = static_cast<_OBJECT*>(n->pObj); HasEventRoutine(obj, &evtCuSpawnfreak))
            s_cult.freak.set(obj);
}

void PrintEnergiesAround(float x, float y)
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        const float d = std::hypot(obj->fX - x, obj->fY - y);
        if (IsUnit(obj) && !obj->bDead && d > 0.0f && d <= 400.0f)
            std::printf("cult:   object %d of party %d at %.0f: energy %d of %d\n", obj->sObjNr, obj->sParty,
                        d, obj->usEnergy, obj->usMaxEnergy);
    }
}

void FreakStep()
{
    _OBJECT* freak = s_cult.freak.getObject();
    if (freak && s_cult.killedAt < 0) {
        const int32_t spawns = do_col_getCount(0, freak);
        if (spawns != s_cult.spawns) {
            s_cult.spawns = spawns;
            std::printf("cult: freak %d has %d spawns at %d ms\n", freak->sObjNr, spawns, s_cult.elapsed);
        }
        if (s_cult.fullAt < 0 && spawns > 0 && spawns >= g_ItemDb.getInt(freak->sGroup, 346, 0))
            s_cult.fullAt = s_cult.elapsed;
        if (s_cult.fullAt >= 0 && s_cult.elapsed >= s_cult.fullAt + kFreakKillDelayMs) {
            if (const CObjectSet* set = do_col_getList(0, freak))
                s_cult.orphans = set->members();
            s_cult.killedAt = s_cult.elapsed;
            std::printf("cult: freak %d killed with %d spawns at %d ms\n", freak->sObjNr, spawns,
                        s_cult.elapsed);
            do_obj_kill(freak, false);
        }
    }
    if (s_cult.killedAt < 0 || s_cult.lastDeathAt >= 0)
        return;
    int32_t alive = 0;
    for (const CObjHandle& h : s_cult.orphans)
        alive += h.getAliveObject() != nullptr;
    if (alive == 0) {
        s_cult.lastDeathAt = s_cult.elapsed;
        std::printf("cult: all %zu spawns dead %d ms after the freak\n", s_cult.orphans.size(),
                    s_cult.elapsed - s_cult.killedAt);
    }
}

void CultStep()
{
    s_cult.elapsed += g_lFrameTicks;
    if (!s_cult.prepared) {
        if (s_cult.elapsed >= kCultStartMs)
            PrepareCult();
        return;
    }
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        auto it = s_cult.parties.find(obj->sObjNr);
        if (it != s_cult.parties.end() && it->second != obj->sParty) {
            std::printf("cult: object %d goes from party %d to party %d at %d ms\n", obj->sObjNr, it->second,
                        obj->sParty, s_cult.elapsed);
            it->second = obj->sParty;
        }
    }
    // A mine that blew up may be gone within the tick: its last fuse and point are kept.
    for (const CObjHandle& h : s_cult.mines) {
        if (s_cult.blown.count(h.sObjNr))
            continue;
        CultDemo::Mine& seen = s_cult.seen[h.sObjNr];
        const _OBJECT* mine = h.getObject();
        if (mine && !mine->bDead && mine->usEnergy > 0) {
            seen = {mine->sCnt[kFuseSlot], mine->fX, mine->fY};
            continue;
        }
        s_cult.blown.insert(h.sObjNr);
        // The tick that sets it off takes the fuse down once more within the world tick.
        std::printf("cult: wall mine %d blew up at %d ms after %d fuse ticks\n", h.sObjNr, s_cult.elapsed,
                    kWallMineFuse - seen.fuse + 1);
        PrintEnergiesAround(seen.x, seen.y);
    }
    FreakStep();
}

void PrintCult()
{
    int32_t live[kParties] = {};
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (IsUnit(obj) && !obj->bDead && !obj->bDeleteMark && obj->sParty >= 0 && obj->sParty < kParties)
            ++live[obj->sParty];
    }
    std::printf("cult: live units by party:");
    for (int32_t p = 0; p < kParties; ++p)
        if (live[p] > 0)
            std::printf(" %d:%d", p, live[p]);
    std::printf("\n");
}

// --props: the level's pods and snares at work. After the first second one of party 1's troopers is
// set down beside the first pod and the pod is killed; every pod's fall below its bleeding threshold
// and its burst are printed with the units around it, and the trooper's energy as the blasts hit it;
// a building a snare catches is printed with its network before and after, each catch (event 450)
// and the once-only steps (event 448), and when it is let go.
struct PropsDemo
{
    bool on = false;
    int32_t elapsed = 0;
    bool podKilled = false;
    std::map<int16_t, uint16_t> podEnergy; // by object number, while alive
    std::set<int16_t> weakened;
    std::map<int16_t, int16_t> snareState;
    std::map<int16_t, bool> snared;       // buildings by object number
    std::map<int16_t, int16_t> networkOf; // the network a building was in before its catch
    std::map<int16_t, int32_t> catches, firstCatches;
    CObjHandle foe;
    int32_t foeEnergy = -1;
};
PropsDemo s_props;
constexpr int32_t kPropsStartMs = 1000;
constexpr int32_t kPropsFoeOffset = 100;
constexpr int32_t kEventSnaredEveryCycle = 450, kEventSnaredOnce = 448;

void PreparePropsParties()
{
    // The level makes the three races each other's enemies, as the game does.
    InstallPartyRelations();
    InstallLineOfFire();
    for (int16_t a = 1; a <= 3; ++a)
        for (int16_t b = static_cast<int16_t>(a + 1); b <= 3; ++b)
            gPartyRelations.set(a, b, 0);
    std::printf("props: parties 1, 2 and 3 hostile to each other\n");
}

void NotePropEvent(const _OBJECT* obj, int32_t event)
{
    if (!s_props.on || !obj)
        return;
    if (event == kEventSnaredEveryCycle)
        ++s_props.catches[obj->sObjNr];
    else if (event == kEventSnaredOnce)
        ++s_props.firstCatches[obj->sObjNr];
}

void PrintUnitsAround(float x, float y, float reach)
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        const float d = std::hypot(obj->fX - x, obj->fY - y);
        if (IsUnit(obj) && !obj->bDead && !obj->bDeleteMark && d > 0.0f && d <= reach)
            std::printf("props:   object %d row %d of party %d at %.0f: energy %d of %d\n", obj->sObjNr,
                        obj->sGroup, obj->sParty, d, obj->usEnergy, obj->usMaxEnergy);
    }
}

void PodsStep()
{
    if (!s_props.podKilled && s_props.elapsed >= kPropsStartMs) {
        s_props.podKilled = true;
        _OBJECT* pod = nullptr;
        for (CObjectList::Node* n = gObjectList->first(); n && !pod; n = n->pNext)
            if (auto* obj = static_cast<_OBJECT*>(n->pObj); HasEventRoutine(obj, &evtPropPod) && !obj->bDead)
                pod = obj;
        std::vector<_OBJECT*> troopers = PartyObjects(1, [](const _OBJECT* o) { return o->sGroup == 13; });
        if (pod && !troopers.empty()) {
            // A foe within the blast: one of the Humans' troopers, set down beside the pods.
            do_obj_setPosition(troopers.front(), static_cast<int32_t>(pod->fX) - kPropsFoeOffset,
                               static_cast<int32_t>(pod->fY));
            std::printf("props: trooper %d of party %d set down %d west of pod %d at %d ms\n",
                        troopers.front()->sObjNr, troopers.front()->sParty, kPropsFoeOffset, pod->sObjNr,
                        s_props.elapsed);
            s_props.foe.set(troopers.front());
            s_props.foeEnergy = troopers.front()->usEnergy;
        }
        if (pod) {
            std::printf("props: pod %d of party %d killed at %d ms\n", pod->sObjNr, pod->sParty,
                        s_props.elapsed);
            do_obj_kill(pod, false);
        }
    }
    std::set<int16_t> alive;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (!HasEventRoutine(obj, &evtPropPod) || obj->bDead || obj->bDeleteMark || obj->usEnergy == 0)
            continue;
        alive.insert(obj->sObjNr);
        s_props.podEnergy[obj->sObjNr] = obj->usEnergy;
        if (obj->usEnergy <= g_ItemDb.getInt(obj->sGroup, 348, 0) &&
            s_props.weakened.insert(obj->sObjNr).second)
            std::printf("props: pod %d bleeds from %d energy at %d ms\n", obj->sObjNr, obj->usEnergy,
                        s_props.elapsed);
    }
    for (auto it = s_props.podEnergy.begin(); it != s_props.podEnergy.end();) {
        if (alive.count(it->first)) {
            ++it;
            continue;
        }
        const _OBJECT& pod = gObjectArray[it->first];
        std::printf("props: pod %d burst at %d ms\n", it->first, s_props.elapsed);
        PrintUnitsAround(pod.fX, pod.fY, static_cast<float>(g_ItemDb.getInt(pod.sGroup, 346, 0)));
        it = s_props.podEnergy.erase(it);
    }
}

// The trooper set down beside the pods: each change of its energy, and its death.
void FoeStep()
{
    if (s_props.foeEnergy <= 0)
        return;
    const _OBJECT* foe = s_props.foe.getObject();
    const int32_t energy = foe && !foe->bDead && !foe->bDeleteMark ? foe->usEnergy : 0;
    if (energy == s_props.foeEnergy)
        return;
    s_props.foeEnergy = energy;
    std::printf("props: trooper %d energy %d at %d ms%s\n", s_props.foe.sObjNr, energy, s_props.elapsed,
                energy == 0 ? ", dead" : "");
}

void SnaresStep()
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (HasEventRoutine(obj, &evtPropSnare)) {
            int16_t& state = s_props.snareState[obj->sObjNr];
            if (obj->sCnt[kSnareStateSlot] != state) {
                state = obj->sCnt[kSnareStateSlot];
                std::printf("props: snare %d %s at %d ms\n", obj->sObjNr, state ? "holds" : "lets go",
                            s_props.elapsed);
            }
            continue;
        }
        if (g_ItemDb.getInt(obj->sGroup, 98) != 4 || obj->bDead)
            continue;
        const bool now = (obj->lAttrs4 & ATTR4_NO_NETWORK) != 0;
        bool& was = s_props.snared[obj->sObjNr];
        if (!now)
            s_props.networkOf[obj->sObjNr] = obj->sResNetworkNr;
        if (now == was)
            continue;
        was = now;
        std::printf("props: building %d row %d of party %d %s at %d ms: network %d, before %d\n", obj->sObjNr,
                    obj->sGroup, obj->sParty, now ? "snared" : "free again", s_props.elapsed,
                    obj->sResNetworkNr, s_props.networkOf[obj->sObjNr]);
    }
}

void PropsStep()
{
    s_props.elapsed += g_lFrameTicks;
    PodsStep();
    FoeStep();
    SnaresStep();
}

void PrintProps()
{
    for (const auto& [building, count] : s_props.catches)
        std::printf("props: building %d caught %d times, marked %d times, network %d\n", building, count,
                    s_props.firstCatches[building], gObjectArray[building].sResNetworkNr);
    int32_t pods = 0;
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        pods += HasEventRoutine(obj, &evtPropPod) && !obj->bDead && !obj->bDeleteMark;
    }
    std::printf("props: pods left %d\n", pods);
}

// Every live unit and building with its energy, shield, absorbed hits and hits taken.
void PrintShields(int32_t second)
{
    std::printf("second %d:", second);
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        const int32_t cls = g_ItemDb.getInt(obj->sGroup, 98);
        if (obj->bDead || obj->bDeleteMark || (cls != 1 && cls != 3 && cls != 4))
            continue;
        const auto absorbed = s_absorbed.find(obj->sObjNr);
        const auto hits = s_hits.find(obj->sObjNr);
        std::printf(" [%d row %d energy %d shield %s absorbed %d hits %d]", obj->sObjNr, obj->sGroup, obj->usEnergy,
                    (obj->lAttrs3 & ATTR3_IN_SHARED_SECTORS) ? "up" : "down",
                    absorbed == s_absorbed.end() ? 0 : absorbed->second, hits == s_hits.end() ? 0 : hits->second);
    }
    std::printf("\n");
}

// Each door of animated tiles: its frame whenever it changed, with the time.
std::map<uint32_t, int16_t> s_doorFrames;

void WatchDoors(int32_t t)
{
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        // The process routines of placed objects are wrapped for counting.
        if (BoundProcessRoutine(obj) != &ProcessTileAnimation || obj->sPlayMode != 2 || !obj->pModelNode)
            continue;
        const int16_t frame = obj->anims[0].frame;
        const auto seen = s_doorFrames.find(obj->uid);
        if (seen != s_doorFrames.end() && seen->second == frame)
            continue;
        s_doorFrames[obj->uid] = frame;
        std::printf("door goid %d frame %d at %d ms\n", obj->goid, frame, (t + 1) * 16);
    }
}

void RunTicks(int32_t ticks, int32_t fireEvent)
{
    for (int32_t t = 0; t < ticks; ++t) {
        g_lPrevGameTick = g_lGameTick;
        g_lGameTick += 16;
        g_lFrameTicks = 16;
        if (t == 0 && fireEvent >= 0)
            FireOnAll(fireEvent);
        s_frame40 += 16;
        s_frame40Periods = s_frame40 / 40;
        s_frame40 %= 40;
        if (s_order.on)
            AnswerRoutePrograms();
        if (s_routing)
            GetRouteServer().run(g_lFrameTicks);
        if (s_work && t % kWorkReportTicks == 0)
            PrintWork(t);
        WorldTick();
        if (s_work)
            NoteHarvesterModes(t + 1);
        if (s_build.on)
            BuildOrderStep();
        if (s_train.on)
            TrainOrderStep();
        if (s_transport.on)
            TransportStep();
        if (s_base.on)
            BaseStep();
        if (s_wall.on)
            WallStep();
        if (s_cult.on)
            CultStep();
        if (s_props.on)
            PropsStep();
        CountBraking();
        WatchDoors(t);
        if (s_attack || s_wall.on)
            AttackStep();
        g_lFrameTicks = 16;
        do_event_runScheduled(g_lFrameTicks);
        gGameEvents.expire();
        if (s_shields && (t + 1) * 16 / 1000 != t * 16 / 1000)
            PrintShields((t + 1) * 16 / 1000);
    }
    std::printf("ticks: %d of 16 ms\n", ticks);
    std::printf("effect objects: spawned %lld ended %lld\n", static_cast<long long>(GetEffectCounts().spawned),
                static_cast<long long>(GetEffectCounts().ended));
    std::printf("event lines scheduled: %zu, timers running: %d, game events: %d\n", gScheduledEventLines.size(),
                RunningTimers(), GameEventCount());
    std::printf("state: objects %d crc %08x\n", WorldStateObjectCount(), WorldStateChecksum());
    PrintParties();
    PrintResNetworks();
    std::printf("process calls: gCVPList %lld, gNCVPList %lld\n", static_cast<long long>(s_everyTickCalls),
                static_cast<long long>(s_slicedCalls));
    std::printf("entry events fired:");
    for (size_t i = 0; i < std::size(kEntryEvents); ++i)
        std::printf(" %d x%lld", kEntryEvents[i], static_cast<long long>(s_entryEvents[i]));
    std::printf("\n");
    for (CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        const char* state = CmdNames().getName(obj->sState);
        std::printf("  object %d goid %d uid %u %s calls %d state %s%s\n", obj->sObjNr, obj->goid, obj->uid,
                    gCVPList->contains(obj) ? "gCVPList" : gNCVPList->contains(obj) ? "gNCVPList" : "-",
                    s_calls[obj->sObjNr], state ? state : std::to_string(obj->sState).c_str(),
                    obj->bSelectable ? " selectable" : "");
    }
}

// What the sector grids hold after the ticks: members of the object sets, references of the
// counted cells.
void PrintFiledObjects()
{
    std::printf("filed:");
    for (const SectorGridLayout& layout : kSectorGridLayouts) {
        int32_t filed = 0;
        for (int16_t i = 0; i < layout.instances; ++i)
            for (const auto& cell : GetSectorGrid(layout.id, i).cells) {
                if (const auto* set = dynamic_cast<const CSectorObjectSet*>(cell.get()))
                    filed += set->getCount();
                else if (const auto* counted = dynamic_cast<const CSectorCell*>(cell.get()))
                    for (const CSectorCell::Entry& e : counted->entries())
                        filed += e.count;
            }
        std::printf(" %s %d", layout.saveName, filed);
    }
    std::printf("\n");
}

// What the command line asks for beyond the switches kept in the s_ records.
struct Options
{
    int32_t ticks = -1;
    int32_t fireEvent = -1;
    uint32_t seed = 1;
    bool usage = false;
};

// Reads the options after the folder and the level id into `options` and the s_ records; 0, or the
// exit code of a wrong value.
int ReadOptions(int argc, char** argv, Options& options)
{
    options.usage = argc < 3;
    for (int i = 3; !options.usage && i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--work") {
            s_work = true;
            continue;
        }
        if (option == "--attack") {
            s_attack = true;
            continue;
        }
        if (option == "--group") {
            s_group = true;
            continue;
        }
        if (option == "--transport") {
            s_transport.on = true;
            continue;
        }
        if (option == "--base") {
            s_base.on = true;
            continue;
        }
        if (option == "--cult") {
            s_cult.on = true;
            continue;
        }
        if (option == "--shields") {
            s_shields = true;
            continue;
        }
        if (option == "--props") {
            s_props.on = true;
            continue;
        }
        if (option == "--wall") {
            s_wall.on = true;
            continue;
        }
        if (option == "--aim") {
            s_aimByClick = true;
            continue;
        }
        if (i + 1 >= argc) {
            options.usage = true;
            break;
        }
        const std::string value = argv[++i];
        char* end = nullptr;
        const long number = std::strtol(value.c_str(), &end, 10);
        const bool isNumber = !value.empty() && end && *end == '\0';
        if (option == "--ticks") {
            if (!isNumber || number < 0 || number > 1000000)
                return Fail("--ticks wants a number from 0 to 1000000, not '%s'", value);
            options.ticks = static_cast<int32_t>(number);
        } else if (option == "--fire") {
            if (!isNumber || number < 0 || number > 32767)
                return Fail("--fire wants an event column from 0 to 32767, not '%s'", value);
            options.fireEvent = static_cast<int32_t>(number);
        } else if (option == "--goto") {
            int gx = -1, gy = -1, used = 0;
            if (std::sscanf(value.c_str(), "%d,%d%n", &gx, &gy, &used) != 2 || used != static_cast<int>(value.size()) ||
                gx < 0 || gy < 0 || gx > 32767 || gy > 32767)
                return Fail("--goto wants a map point X,Y from 0,0 to 32767,32767, not '%s'", value);
            s_goto = {true, static_cast<int16_t>(gx), static_cast<int16_t>(gy)};
        } else if (option == "--order") {
            int gx = -1, gy = -1, used = 0;
            const bool go = value == "go";
            const std::string point = go ? (i + 1 < argc ? argv[i + 1] : "") : value;
            if (std::sscanf(point.c_str(), "%d,%d%n", &gx, &gy, &used) != 2 || used != static_cast<int>(point.size()) ||
                gx < 0 || gy < 0 || gx > 32767 || gy > 32767)
                return Fail("--order wants 'go X,Y' or 'X,Y' with a map point from 0,0 to 32767,32767, not '%s'",
                            go ? value + " " + point : value);
            if (go) {
                s_order = {true, static_cast<int16_t>(gx), static_cast<int16_t>(gy)};
                ++i;
            } else {
                s_moveOrder = {true, static_cast<int16_t>(gx), static_cast<int16_t>(gy)};
            }
        } else if (option == "--move") {
            int gx = -1, gy = -1, used = 0;
            if (std::sscanf(value.c_str(), "%d,%d%n", &gx, &gy, &used) != 2 || used != static_cast<int>(value.size()) ||
                gx < 0 || gy < 0 || gx > 32767 || gy > 32767)
                return Fail("--move wants a map point X,Y from 0,0 to 32767,32767, not '%s'", value);
            s_unitMove = {true, static_cast<int16_t>(gx), static_cast<int16_t>(gy)};
        } else if (option == "--route") {
            int x1 = -1, y1 = -1, x2 = -1, y2 = -1, used = 0;
            if (std::sscanf(value.c_str(), "%d,%d,%d,%d%n", &x1, &y1, &x2, &y2, &used) != 4 ||
                used != static_cast<int>(value.size()) || std::min({x1, y1, x2, y2}) < 0 ||
                std::max({x1, y1, x2, y2}) > 32767)
                return Fail("--route wants two map points X1,Y1,X2,Y2 from 0 to 32767, not '%s'", value);
            s_route = {true, x1, y1, x2, y2};
        } else if (option == "--build") {
            const size_t comma = value.find(',');
            int bx = -1, by = -1, used = 0;
            if (comma == std::string::npos || comma == 0 ||
                std::sscanf(value.c_str() + comma + 1, "%d,%d%n", &bx, &by, &used) != 2 ||
                used != static_cast<int>(value.size() - comma - 1) || bx < 0 || by < 0 || bx > 32767 || by > 32767)
                return Fail("--build wants TYPE,X,Y with a type name or row and a map point up to 32767, not '%s'",
                            value);
            s_build.on = true;
            s_build.type = value.substr(0, comma);
            s_build.x = bx;
            s_build.y = by;
        } else if (option == "--raid") {
            char type[64] = {};
            int party = -1, count = 0, rx = -1, ry = -1, used = 0;
            if (std::sscanf(value.c_str(), "%63[^,],%d,%d,%d,%d%n", type, &party, &count, &rx, &ry, &used) != 5 ||
                used != static_cast<int>(value.size()) || party < 1 || party > 7 || count < 1 || count > 64 ||
                rx < 0 || ry < 0 || rx > 32767 || ry > 32767)
                return Fail("--raid wants TYPE,PARTY,COUNT,X,Y with a party 1-7, 1-64 units and a map point, not '%s'",
                            value);
            s_raid = {true, type, party, count, rx, ry};
            s_attack = true;
        } else if (option == "--train") {
            if (value.empty())
                return Fail("--train wants a type name or row%s", "");
            s_train.on = true;
            s_train.type = value;
        } else if (option == "--builders") {
            if (!isNumber || number < 1 || number > 32)
                return Fail("--builders wants a number from 1 to 32, not '%s'", value);
            s_build.builders = static_cast<int32_t>(number);
        } else if (option == "--role") {
            if (value != "host" && value != "single")
                return Fail("--role wants 'host' or 'single', not '%s'", value);
            s_host = value == "host";
        } else if (option == "--seed") {
            if (!isNumber || number < 0 || number > 0xFFFFFFFFL)
                return Fail("--seed wants a number from 0 to 4294967295, not '%s'", value);
            options.seed = static_cast<uint32_t>(number);
        } else {
            options.usage = true;
        }
    }
    return 0;
}

// The options that act on the running level come with --ticks; 0, or the exit code of one without.
int CheckTickOptions(const Options& options)
{
    if (options.ticks >= 0)
        return 0;
    const std::pair<bool, const char*> needTicks[] = {
        {s_goto.on, "--goto"},           {s_order.on || s_moveOrder.on, "--order"},
        {s_unitMove.on, "--move"},       {s_work, "--work"},
        {s_raid.on, "--raid"},           {s_attack, "--attack"},
        {s_shields, "--shields"},        {s_group, "--group"},
        {s_build.on, "--build"},         {s_train.on, "--train"},
        {s_transport.on, "--transport"}, {s_base.on, "--base"},
        {s_cult.on, "--cult"},           {s_props.on, "--props"},
        {s_wall.on, "--wall"},
    };
    for (const auto& [given, option] : needTicks)
        if (given)
            return Fail("%s needs --ticks", option);
    return 0;
}

// Runs the level for the ticks with the asked orders and prints what came of them; 0, or 1 when an
// order could not be given.
int RunLevel(const Options& options, const std::string& id)
{
    if (s_host)
        SetNetServices(&s_hostSink);
    const int32_t created = CreateLevelObjects();
    std::printf("placed objects: %d\n", created);
    PrintPlacedObjects();
    if (s_goto.on)
        SendUnits();
    if (s_order.on) {
        InstallOrderRouting();
        GiveOrders();
    }
    if (s_work)
        InstallRouting();
    if (s_moveOrder.on)
        GiveMoveOrders();
    if (s_unitMove.on)
        RouteUnits();
    if (s_attack || s_cult.on || s_wall.on)
        PrepareAttack();
    if (s_props.on)
        PreparePropsParties();
    if (s_attack)
        WatchBuildingSounds();
    if (s_raid.on && !PlaceRaid())
        return 1;
    if (s_group) {
        InstallOrderRouting();
        GatherGroup();
    }
    if (s_build.on && !StartBuildOrder(id))
        return 1;
    s_build.levelId = id;
    gEventFireWatcher = CountEntryEvent;
    RunTicks(options.ticks, options.fireEvent);
    gEventFireWatcher = nullptr;
    if (s_host) {
        SetNetServices(nullptr);
        PrintHostMessages();
    }
    PrintPlacedGroups();
    if (s_goto.on)
        PrintUnits();
    if (s_order.on)
        PrintGroups();
    if (s_moveOrder.on)
        PrintMovedGroups();
    if (s_unitMove.on)
        PrintRoutedUnits();
    if (s_attack)
        PrintAttack();
    if (s_group)
        PrintGroup();
    if (s_transport.on)
        PrintTransport();
    if (s_base.on)
        PrintBase();
    if (s_cult.on)
        PrintCult();
    if (s_props.on)
        PrintProps();
    if (s_wall.on)
        PrintWall();
    PrintFiledObjects();
    return 0;
}

} // namespace

static int ProgramMain(int argc, char** argv)
{
    Options options;
    if (const int failed = ReadOptions(argc, argv, options))
        return failed;
    if (options.usage) {
        std::fprintf(stderr, "usage: levelinfo <install folder> <level id> [--ticks N] [--fire EVENT] [--seed N] [--goto X,Y] [--order go X,Y | --order X,Y] [--move X,Y] [--route X1,Y1,X2,Y2] [--role host|single] [--attack] [--raid TYPE,PARTY,COUNT,X,Y] [--group] [--build TYPE,X,Y [--builders K]] [--train TYPE] [--work] [--transport] [--base] [--cult] [--props] [--shields] [--wall] [--aim]\n");
        return 2;
    }
    if (const int failed = CheckTickOptions(options))
        return failed;
    ProjectSeedRand(options.seed);
    const std::string folder = argv[1];
    const std::string id = argv[2];
    if (!platform::GetFileStatus(folder, true).isFolder || !platform::SetCurrentFolder(folder))
        return Fail("no installation folder '%s'", folder);

    static StderrHooks hooks;
    SetMapHooks(&hooks);
    _exception::setErrorHook(StderrRaise);
    platform::SetMessageBoxCallback([](const platform::BoxRequest& box) {
        std::fprintf(stderr, "[box] %s: %s\n", box.caption.c_str(), box.text.c_str());
        return platform::BoxAnswer::Ok;
    });

    HeadlessLevel level;
    std::string error;
    if (!LoadHeadlessLevel(folder, id, CountingProcess, level, error))
        return Fail("%s", error);
    const std::array<PrepathingFigures, 2>& regionMaps = level.regionMaps;

    std::printf("level: %s \"%s\" (number %d of %d)\n", level.id.c_str(), level.name.c_str(), level.index,
                level.count);
    std::printf("map: %d x %d pixels, %d x %d tiles\n", gMapLayers.width, gMapLayers.height, gMapLayers.tilesX,
                gMapLayers.tilesY);
    PrintSlots();
    PrintLayers();
    PrintPlacements();
    PrintRoutines();
    const CSectorGrid& shared = GetSectorGrid(SECTORS_SHARED);
    std::printf("sector grids: %d x %d cells of 256\n", shared.lColumns, shared.lRows);
    for (size_t k = 0; k < regionMaps.size(); ++k)
        std::printf("region map %d: sectors %d, regions %d, links %d, %.1f ms\n", k == 0 ? 1 : 3, regionMaps[k].sectors,
                    regionMaps[k].regions, regionMaps[k].links, regionMaps[k].ms);
    PrintShapesAndObjects();
    if (s_route.on && PrintRoute() != 0)
        return 1;
    if (options.ticks >= 0 && RunLevel(options, id) != 0)
        return 1;
    if (s_routing) {
        GetRouteServer().clear();
        DestroyRouteGrids();
    }
    UnloadHeadlessLevel();
    if (s_attack) {
        // The effect types' meshes and their textures.
        ResetGameDataLoading();
        gResGfx.clear();
    }
    return 0;
}

int main(int argc, char** argv)
{
    return RunToolMain("levelinfo", [&] { return ProgramMain(argc, argv); });
}
