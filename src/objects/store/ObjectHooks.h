// What the object store needs of subsystems built later: object types and behaviours, unit control
// (sector grids, route server), the fog of war, and the higher rooms of the objects. Each entry is empty
// until its owner fills it; an empty entry means "that subsystem is not there", never a pretence.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/CmdHooks.h"
#include "objects/store/GroupHooks.h"
#include "objects/store/ObjectRoutines.h"
#include "services/Price.h"
#include "services/SeamCheck.h"

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class CFogOfWarMap;

namespace km {

class CObjectSet;
class CSectorObjectSet;

// Called with each cell's object set by the area walk of a sector grid.
using SectorCellVisitor = void (*)(const CSectorObjectSet& cell, void* context);

// A point of a type's 3D point set, in tenths of map units.
struct TypePoint
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The line of fire over the route cells (16 map units) between two ends: code 1 when the line is
// free, the terrain height difference along it and the trace's three running sums.
struct TileTraceResult
{
    uint8_t code = 0;
    int32_t heightDiff = 0;
    int32_t zeroSum = 0;
    int32_t lastSum = 0;
    int32_t highestSum = 0;
};

// Object types and behaviours: routines by handler number, class defaults, the handler table
// of save games, type names, complex geometry, fog opening and the order menu.
struct ObjectTypeHooks
{
    // The routine a data base handler number stands for; null for 0 or an unknown number.
    std::function<ObjectRoutine(int32_t handlerNumber)> routineOfHandler;
    // The same for the routines of columns 326, 362 and 114.
    std::function<EventRoutine(int32_t handlerNumber)> eventRoutineOfHandler;
    std::function<RequestRoutine(int32_t handlerNumber)> requestRoutineOfHandler;
    std::function<OrderItemRoutine(int32_t handlerNumber)> orderItemRoutineOfHandler;
    // Default routines by class (column 98) and kind (column 115); null: none.
    std::function<ObjectRoutine(int32_t cls, int32_t kind)> defaultProcessRoutine;
    std::function<ObjectRoutine(int32_t cls)> defaultDrawRoutine;
    // Save games: routine to handler-table slot (0 for null, 0xffff when no slot holds it) and
    // back (null for a reserved or unknown slot).
    std::function<uint16_t(ObjectRoutine)> getObjectHandlerIndex;
    std::function<ObjectRoutine(int32_t slot)> routineOfIndex;
    // Type row to its name (null when none).
    std::function<const char*(int16_t row)> typeName;
    // The number of a "fn:" handler name in the handler name table; 0 when the table lacks it.
    std::function<int32_t(const char* name)> handlerNumberOfName;
    // Offset of a type inside its building complex; false when it has none.
    std::function<bool(int16_t row, int32_t& x, int32_t& y)> getComplexSnapOffset;
    std::function<int32_t(int16_t row)> getComplexDiamondSize;
    // Opens the party's fog around the object; 1, or 0 when skipped.
    std::function<int32_t(int16_t party, _OBJECT* obj)> isObjectVisibleToParty;
    std::function<void()> clearOrderMenu;
    // The points of a type's point set ("HitPts", "ShotPivot", ...); empty when it has none.
    std::function<std::span<const TypePoint>(int16_t row, const char* key)> pointSet;
    // Aiming and firing: the tile line trace between two route cells (an end that may lie on a
    // solid cell: a building's), the muzzle distance of the object's "ShotDps" set, the fire
    // position of its current frame for a direction (tenths of map units; false without frame
    // data) and the type's step to its next fire position.
    std::function<TileTraceResult(int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool startMayBeSolid,
                                  bool endMayBeSolid)>
        traceTileLine;
    std::function<float(const _OBJECT* obj)> getMuzzleDistance;
    std::function<bool(const _OBJECT* obj, int16_t direction, TypePoint& out)> getObjectFrameBox;
    std::function<void(_OBJECT* obj)> nextFirePosition;
};

// One request of a route program: the object (number and uid), its due time, the opcode word
// (opcode in bits 11-15, flags in bits 0-10), two parameters and two related objects.
struct ObjRouteRequest
{
    int16_t sObjNr = -1;
    uint32_t uid = 0;
    int32_t lTime = 0;
    uint16_t usOpcode = 0;
    int32_t lParam1 = 0;
    int32_t lParam2 = 0;
    CObjHandle hObjA;
    CObjHandle hObjB;
};

// Unit control: the sector grids by id (the party grid takes the party) and the route server.
struct SectorGridHooks
{
    std::function<void(SectorGridId grid, int16_t party, _OBJECT* obj)> addObject;
    std::function<void(SectorGridId grid, int16_t party, _OBJECT* obj)> removeObject;
    std::function<void(SectorGridId grid, int16_t party, _OBJECT* obj)> moveObject;
    // Counted grids (osectors, osectors_lp).
    std::function<void(SectorGridId grid, _OBJECT* obj)> addObjectRef;
    std::function<int32_t(SectorGridId grid, _OBJECT* obj)> releaseObjectRef;
    std::function<void(SectorGridId grid, _OBJECT* obj)> moveObjectRef;
    // The command-group grid through a group's last position.
    std::function<void(_OBJECT* obj)> addGroupRef;
    std::function<void(_OBJECT* obj)> releaseGroupRef;
    std::function<void(SectorGridId grid, int16_t party)> clearCells;
    std::function<void(SectorGridId grid)> resetCounters;
    // Whether the grids are switched on (created for the level).
    std::function<bool()> gridsOn;
    // Hands the object sets of the grid's cells that meet the rectangle of map units (edges
    // included, clipped to the grid) to the visitor; false, visiting nothing, when the grids are
    // switched off.
    std::function<bool(SectorGridId grid, int16_t party, int32_t left, int32_t top, int32_t right, int32_t bottom,
                       SectorCellVisitor visit, void* context)>
        forEachCellInRect;
    // Route server. The poster raises the object's pending count (GetPendingRouteCount) by one
    // per request; the route server lowers it for each request it executes, purges or removes.
    // Queues the request after every queued one whose time is not above its own.
    std::function<void(const ObjRouteRequest& request)> queueRequest;
    // The same for a request that names its two related objects (the doors of map preparation).
    std::function<void(const ObjRouteRequest& request)> queueRequestObjects;
    // Keeps the object's earlier queued requests ahead of the program being posted.
    std::function<void(_OBJECT* obj)> queueEarlierRequests;
    // The route server's immediate mode, and making the object's queued requests immediate.
    std::function<bool()> immediateMode;
    std::function<void(_OBJECT* obj)> queueAtOnce;
    // Drops the object's queued requests except immediate ones.
    std::function<void(_OBJECT* obj)> removeRequests;
};

// The fog of war maps of the parties.
struct FogHooks
{
    std::function<bool(CFogOfWarMap* fog, int32_t x, int32_t y)> isExplored;
    std::function<bool(CFogOfWarMap* fog, int32_t x, int32_t y)> isCovered;
    // The party takes part in the running game.
    std::function<bool(int16_t party)> isPartyInPlay;
};

// Later object routines that creation, freeing, event lines and effects call.
struct ObjectLaterHooks
{
    std::function<void(_OBJECT* obj, bool on)> do_obj_setOperationalFlag;
    // Anim states: sets the state of the column (wait: the state waits for the current one's
    // end); re-evaluates the anim channels (initial pass).
    std::function<void(_OBJECT* obj, int16_t column, bool wait)> do_animstate_set;
    std::function<void(_OBJECT* obj)> do_animchannels_init;
    // Effects of an effect column (flagged: the object is a building or one of its parts).
    std::function<void(_OBJECT* obj, int16_t column, bool flagged)> do_fx_start;
    std::function<void(_OBJECT* obj, int16_t column)> do_fx_stop;
    std::function<bool(_OBJECT* obj, int16_t column)> do_fx_isRunning;
    // Sounds of a type's sound-list column at the object.
    std::function<void(_OBJECT* obj, int16_t column)> do_sound_start;
    std::function<void(_OBJECT* obj, int16_t column)> do_sound_stop;
    std::function<bool(_OBJECT* obj, int16_t column)> do_sound_isPlaying;
    // Emitters and particle emitters: the slot of a column in the type (-1: not one), then the
    // routines on that slot.
    std::function<int32_t(int16_t row, int16_t column)> GetEmitterSlot;
    std::function<void(_OBJECT* obj, int32_t slot, int32_t param)> do_emit_start;
    std::function<void(_OBJECT* obj, int32_t slot)> do_emit_stop;
    std::function<bool(_OBJECT* obj, int32_t slot)> do_emit_isRunning;
    std::function<void(_OBJECT* obj, int32_t slot, int16_t count)> do_emit_strobe;
    std::function<int32_t(int16_t row, int16_t column)> GetPemSlot;
    std::function<void(_OBJECT* obj, int32_t slot, int32_t param)> do_pem_start;
    std::function<void(_OBJECT* obj, int32_t slot)> do_pem_stop;
    std::function<bool(_OBJECT* obj, int32_t slot)> do_pem_isRunning;
    // Draw-mode effects (send: the host tells the clients).
    std::function<void(_OBJECT* obj, int16_t column, bool send)> do_dme_set;
    std::function<void(_OBJECT* obj)> do_dme_reset;
    // Tile-group anim states and the type's "c_killbaseground" control node.
    std::function<void(_OBJECT* obj, int16_t column)> do_tg_animStateStop;
    std::function<void(_OBJECT* obj, int16_t column, int32_t param)> do_tg_animStateStart;
    std::function<void(_OBJECT* obj)> do_ctrl_killBaseGround;
    // Damage and state setters the effects' ends and pulses use.
    std::function<void(_OBJECT* obj, float damage)> do_obj_hit;
    std::function<float(_OBJECT* obj)> do_obj_getKindFactor;
    // Firing: the new shot's initialisation, a probe counting an attacker, and the effect marker
    // (AddOtao) at a map point.
    std::function<void(_OBJECT* shot)> do_unit_acquireTargets;
    std::function<void(_OBJECT* probe, _OBJECT* attacker)> do_stat_addTargetDamage;
    std::function<void(int32_t kind, int32_t x, int32_t y, int32_t value)> AddOtao;
    std::function<void(_OBJECT* obj, bool set)> do_obj_setAttr4Bit29;
    std::function<void(_OBJECT* obj, bool set)> do_obj_setBuilt;
    // Lets go of a locked aim position (an object that starts moving).
    std::function<void(_OBJECT* obj)> do_obj_unlockAimPosition;
    std::function<bool(_OBJECT* obj)> do_group_isLeader;
    std::function<void(_OBJECT* obj, bool lock)> do_obj_lockInput;
    std::function<void(int16_t party, _OBJECT* obj, bool record)> do_obj_setParty;
    // The ground tint colour under the object; false when there is none.
    std::function<bool(_OBJECT* obj, uint32_t& colour)> do_obj_getGroundTint;
    std::function<void(_OBJECT* obj)> removeFromResNetwork;
    std::function<void()> clearResNetworks;
    std::function<void(_OBJECT* obj)> detachSounds;
    // A client's freed object: the host's number no longer maps to it (gClientObjNrs of the
    // network's package execution).
    std::function<void(int16_t hostObjNr)> forgetClientObject;
    // The shell's selection list and its other permanent object list (null: none).
    std::function<CObjectList*()> selectionList;
    std::function<CObjectList*()> permanentList;
    // The placement table of the level objects: count, and the opsid and value word of entry i.
    std::function<int32_t()> opsCount;
    std::function<int32_t(int32_t index)> opsId;
    std::function<int32_t(int32_t index)> opsValue;
    // The index of an opsid without a walk; empty: GetOpsIndex walks opsId.
    std::function<int32_t(int32_t opsId)> opsIndex;
};

// The game view in map units: top-left corner, size and the zoom of the mini-map transform.
struct ObjectViewRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    float zoom = 1.0f;
};

// The application shell and unit control as the utility routines reach them.
struct ObjectShellHooks
{
    std::function<ObjectViewRect()> getView;
    std::function<void(int32_t x, int32_t y)> setViewOrigin;
    // Scrolls the view so that the map point is at the screen centre, clamped to the map.
    std::function<void(int32_t x, int32_t y, int32_t mapWidth, int32_t mapHeight)> CenterView;
    // A click on the object: (object, 0, 2) selects it as a click would.
    std::function<void(_OBJECT* obj, int32_t param, int32_t flags)> HandleObjectClick;
    // The pause panel's flag and whether a script holds the game clock.
    std::function<void(bool shown)> setPausePanel;
    std::function<bool()> clockHeldByScript;
    // The connected area of a 16-unit cell in the pass grid (large: the grid of big types);
    // -1 for a blocked cell.
    std::function<int32_t(int32_t cellX, int32_t cellY, bool large)> passGridArea;
    // The kind of the map block at a point; -1 when no block is there.
    std::function<int32_t(int32_t x, int32_t y)> mapBlockKind;
    // A player's numbered object set (the host's selection of that player); null when none.
    std::function<const CObjectSet*(int32_t number)> playerObjectSet;
};

// The parties' resource networks (CResNetworkList); an empty entry: the party has no network.
struct ResNetworkHooks
{
    // Fills the party's main network up to its capacity, the excess staying in the amounts; false
    // without a main network.
    std::function<bool(int16_t party, CPrice& amounts)> addResources;
    // Pays the cost from the party's networks; false when they hold too little.
    std::function<bool(int16_t party, const CPrice& cost)> payCost;
    // The member buildings of a network.
    std::function<std::vector<_OBJECT*>(int16_t network)> members;
    // Moves an amount into (or out of) the reserve of one kind; false when nothing was done.
    std::function<bool(int16_t party, int32_t kind, int32_t amount)> changeReserve;
};

// Filled by InstallDrawModeEffects (objects/effects/DrawModeEffects.cpp), InstallCommandRoutines
// (objects/commands/CmdProcess.cpp), InstallObjectUtilities (objects/ops/ObjectUtilities.cpp),
// InstallEffectActions (objects/effects/EffectActions.cpp), InstallResNetworks (objects/ops/ResNetwork.cpp),
// ConnectSelection (app/GameMouse.cpp), ConnectFrameHooksToSubsystems (app/FrameHooksConnect.cpp),
// InstallCombatGroupQueries (units/CombatBinding.cpp), InstallFireControl
// (units/CombatBinding.cpp), InstallDefaultTick (units/DefaultTickBinding.cpp),
// InstallWorldReceivers (units/WorldReceivers.cpp), InstallComplexModels (units/ComplexModels.cpp),
// InstallBuildingComplexes (units/BuildingComplex.cpp), InstallLineOfFire
// (units/ObjectStateOps.cpp), InstallObjectStateOps (units/ObjectStateOps.cpp),
// InstallSmallRoutines (units/DamageSmoke.cpp), InstallGhostBuildings (units/GhostBuilding.cpp),
// InstallRegionMaps (control/RegionMap.cpp), InstallMoveOrders (control/MoveOrders.cpp),
// InstallSelection (control/Selection.cpp), InstallSelectionGroups (control/SelectionGroups.cpp).
struct ObjectHooks
{
    ObjectTypeHooks types;
    SectorGridHooks sectors;
    FogHooks fog;
    ObjectLaterHooks later;
    ObjectShellHooks shell;
    ResNetworkHooks resnet;
    ObjectCmdHooks cmds;
    ObjectGroupHooks groups;
};

// Emptied, with the hooks of the rooms above, by ResetObjectHooks (objects/ObjectModel.h).
ObjectHooks& GetObjectHooks();
// Every slot of ObjectHooks by name ("ObjectHooks.types.routeStep"), for the seam check of a
// running game.
SeamCheck CheckObjectHooks();

} // namespace km
