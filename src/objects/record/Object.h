// The game object record, the handle that names an object safely, and the small records it embeds.
#pragma once
#include "kmgen_lib/CLine2D.h"
#include "kmgen_lib/TrackedObject.h"
#include "kmgen_lib/_cyclicCounter.h"
#include "map/SectorGridId.h"
#include "objects/record/AnimCounter.h"
#include "objects/record/MovCmdQueue.h"

#include <cstddef>
#include <cstdint>

class GfxShapeList;

namespace km {

struct _OBJECT;
class CObjectList;
class CObjectSet;
struct CCmdGroup;
struct CCmdList;
struct CCmdNode;
struct CBuildList;
class C3DShapeGrid;
class CTileGroup;

// A behaviour routine of an object (process, draw, click, mouse enter and leave).
using ObjectRoutine = void (*)(_OBJECT*);

// Pool sizes: the object number is the index into the pool's array.
constexpr int32_t kMainObjects = 8192;
constexpr int32_t kMarkerObjects = 16;
constexpr int32_t kInterfaceObjects = 64;
constexpr int32_t kParties = 9; // 0 neutral, 1-8 players

// Names an object by number and unique id; resolves only while the record in that slot still
// carries the uid, so it survives the record being freed and reused. It resolves into the main
// array only. Copying is plain; it owns nothing.
class CObjHandle
{
public:
    int16_t sObjNr = -1; // -1: no object
    uint32_t uid = 0;    // 0 in a handle read from an old save game until fixUid

    // Stores number and uid of the record (number -1 for null); returns the uid.
    uint32_t set(const _OBJECT* obj);
    uint32_t assign(const _OBJECT* obj) { return set(obj); }
    // The number with that record's current uid; a number outside the main pool stores none.
    void setByNumber(int16_t number);
    void clear() { sObjNr = -1; }
    bool isSet() const { return sObjNr != -1; }
    // The record while it still carries the uid, dead or not; else null.
    _OBJECT* getObject() const;
    _OBJECT* resolve() const { return getObject(); }
    // As getObject, but null for a dead object.
    _OBJECT* getAliveObject() const;
    _OBJECT* getLiveObject() const { return getAliveObject(); }
    // Resolves, not dead and not marked for removal.
    bool isAlive() const;
    // After loading: a set handle with uid 0 takes the record's current uid.
    void fixUid();

    // The stored form (files, packages, script values): i16 number, two zero bytes, u32 uid.
    static constexpr size_t kStoredSize = 8;
    void write(uint8_t* out) const;
    // False, handle unchanged, when fewer than 8 bytes are there or the number lies outside the
    // main pool (and is not -1).
    bool read(const uint8_t* in, size_t available);
};

// A game property effect slot (five per object and per command group). Kinds 128-255 belong to
// the command group; callers that name them -128..-1 mean the same byte.
struct _OBJECT_EFFECT_SLOT
{
    int32_t lTime = 0;     // ms left; -1 unlimited
    int32_t lAccum = 0;    // ms gathered toward the next pulse
    int32_t lValue = 0;    // the effect's amount (percent for speed factors and damage)
    uint8_t bKind = 0;     // 0: empty
    uint8_t bSpare = 0;
    int16_t sInterval = 0; // ms between pulses; 0 or less: none
};
constexpr int kGpeSlots = 5;

// A frame-animation channel: current frame, step (+1 or -1), frame range, speed, mode (-1 =
// never used, 4 = still) and the ms gathered in the current frame.
struct _DOANIM
{
    int16_t frame = 0;
    int16_t step = 0;
    int16_t start = 0;
    int16_t end = 0;
    int16_t speed = 0;
    int16_t mode = 0;
    int32_t elapsed = 0;
};

// An object collection: the owned set, created with its first member, deleted when the object goes.
struct _OBJCOL
{
    CObjectSet* pSet = nullptr;
};

// Status effect counters and accumulators (the status effects keep them); handed to the graphics
// engine as it is while the object's sprites are drawn.
struct _OBJEFFECTSTATE
{
    int32_t lAccA = 0;    // 0x1: ms toward the next step of counter A
    int32_t lAccB = 0;    // 0x2
    int32_t lAccD = 0;    // 0x80: ms since assigned
    int32_t lAccFade = 0; // 0x20, 0x40
    int32_t lAccE = 0;    // 0x800000
    int32_t lSpare[3] = {};
    uint8_t bCounterA = 0;
    uint8_t bCounterB = 0;
    uint8_t bCounterC = 0;
    uint8_t bFade = 0;
    uint8_t bCounterE = 0;
    uint8_t bSpare[3] = {};
};
static_assert(sizeof(_OBJEFFECTSTATE) == 40);

// An effect object's own values (the effects spawner fills them; 0 kind: not an effect).
struct _OTAO
{
    int16_t sKind = 0;       // the kind AddOtao got
    uint16_t usColumn = 0;   // effect column of a data-driven effect: the key of the parent's list
    uint16_t usRecord = 0;
    uint32_t typeWord = 0;
    int16_t sSize = 0;
    int16_t sAttachMode = 0;
    int16_t sScale = 256;
    int16_t sRotation = 0;   // degrees
    int16_t sRotation2 = 0;
    uint32_t clrStart = 0xffffffffu;
    uint32_t clrEnd = 0xffffffffu;
    uint32_t clrMid = 0xffffffffu;
    float fColorMidPoint = 0.5f;
    uint8_t bColorFlag = 0;
    uint8_t bColorCount = 0;
    uint8_t bValueFlag = 0;
    uint8_t bValueCount = 0;
    float fValStart = 1.0f;
    float fValEnd = 1.0f;
    float fValMid = 1.0f;
    float fValMidPoint = 0.5f;
    int32_t lLifetime = 0; // ms; 0 or less lives until ended
    int32_t lAge = 0;
    int32_t lFrameMs = 0;
    int32_t lValue = 0;
    int32_t lOwnerValue = 0;
    float fSpeedX = 0.0f; // units per second
    float fSpeedY = 0.0f;
    float fSpeedZ = 0.0f;
    float fTimeScale = 1.0f;
    uint8_t bFxFlag = 0; // cast by an effect column: do_fx_isRunning and do_fx_stop find it
    uint8_t bEnd = 0;    // flagged to end at its next step
    uint8_t bSilent = 0;
    uint8_t bHidden = 0;
    void* pSprites = nullptr; // the sprite set drawn (CGfxSet); an explosion's frame list
    char* pText = nullptr;    // owned text of a rising text
    // What the effect routines run on: the frames of sparks, particles and effect types; the fade
    // clock of markers (timer 1), whose period is also the start delay of particles and effect
    // types; the built-in kinds' further parameters; the draw mode, duration, elapsed time, scale,
    // shape offset and shape list; the parent's position when last followed; the loop flag.
    CAnimCounter animCounter;
    _cyclicCounter timer1;
    int16_t sCounters[8] = {};
    int16_t sDrawMode = 0;
    int32_t lEffectDuration = 0;
    int32_t lTimeAcc = 0;
    float fScale = 1.0f;
    float fShapeOfs[3] = {};
    float fParentX = 0.0f;
    float fParentY = 0.0f;
    float fParentZ = 0.0f;
    uint8_t cLoop = 0;
    GfxShapeList* pShapes = nullptr;
};

// The owned data of a kind-2 type (buildings with a model); deleted with the object.
class CObjectKindData
{
public:
    virtual ~CObjectKindData() = default;
};

// An object's place in its command group.
struct CCmdGroupMembership
{
    int16_t sCmdState = 0;
    int16_t sFormationCol = 0;
    int16_t sFormationRow = 0;
    CObjectList* pCmdGroupList = nullptr; // the group's members
    CCmdList* pCmdList = nullptr;
    CCmdNode* pCurrentCmd = nullptr;
    int16_t sFormationDir = 0; // degrees
    CCmdGroup* pCmdGroup = nullptr;
};

constexpr int16_t kSectorNotFiled = -13;

// Bits of lAttrs3.
constexpr int32_t ATTR3_AIMPOS_LOCKED = 1 << 6;
constexpr int32_t ATTR3_INVISIBLEFORFOE = 1 << 9;
constexpr int32_t ATTR3_FROZEN = 1 << 13;
constexpr int32_t ATTR3_INACTIVE = 1 << 14;
constexpr int32_t ATTR3_OPENS_FOG = 1 << 16;
constexpr int32_t ATTR3_AIMING_ON_PLAYERSPARTY = 1 << 21;
constexpr int32_t ATTR3_IN_PARTY_SECTORS = 1 << 26;
constexpr int32_t ATTR3_IN_SHARED_SECTORS = 1 << 28;
constexpr int32_t ATTR3_IN_OBJECT_SECTORS = 1 << 29;
constexpr uint32_t ATTR3_OPERATIONAL = 1u << 31;
// Bits of lAttrs4.
constexpr int32_t ATTR4_PARTY_OBJECT = 1 << 16;
constexpr int32_t ATTR4_NO_SUPPLY = 1 << 18;
constexpr int32_t ATTR4_CLASS3_COL108 = 1 << 19;
constexpr int32_t ATTR4_GROUND_TINT = 1 << 21;
constexpr int32_t ATTR4_NO_EVENTS = 1 << 23; // with ATTR4_PROBE: no event fires
constexpr int32_t ATTR4_PROBE = 1 << 24;
constexpr int32_t ATTR4_GPE7 = 1 << 26;
constexpr int32_t ATTR4_GPE5 = 1 << 27;
constexpr int32_t ATTR4_GPE4 = 1 << 28;
// lNetFlags: announced to the clients.
constexpr int32_t NETFLAG_ANNOUNCED = 1 << 29;
// lFlags: idle, not a blocker.
constexpr int32_t FLAG_IDLE = 1 << 28;
// goid bit of a spawned child not yet out of its parent.
constexpr int32_t GOID_INSIDE_PARENT = 1 << 30;
// sState of an object that is not processed.
constexpr int16_t STATE_NOT_PROCESSED = 51;

// Timer slots (0-based) with their own names.
constexpr int kTimerHealPulse = 8;
constexpr int kTimerGroupStep = 9;
constexpr int kTimerBehaviour11 = 10; // not reset at creation
constexpr int kTimerLifetime = 11;

// The game object: units, buildings, shots, effects, placed level objects, markers and HUD
// elements. A plain record in one of three static arrays; everything that may outlive a tick
// names it by CObjHandle or goid. The fields the lists keep (sObjNr, sGroup, lAttrs3,
// pCmdOwner, pListChain) come from CTrackedObject. Never copied bytewise: a record is cleared by
// assigning a value-initialised _OBJECT.
struct _OBJECT : CTrackedObject
{
    int16_t sHostObjNr = 0; // number on the host; -1: a client's own object
    int16_t sParty = 0;
    int16_t sOrigParty = 0;
    int16_t sLockParty = 0; // -1 none
    int32_t goid = 0;       // -1 until CreateObject
    uint32_t uid = 0;       // 0xFFFFFFFF while free and in marker and interface objects
    int16_t sRandom = 0;
    uint32_t clrOverride = 0;
    int32_t lSightPhase = 0;
    int16_t sGroupIndex = 0;
    int16_t sFormationSlotKind = 0;
    int16_t sFormationSlot = 0;
    int16_t sPendingCmdSteps = 0;
    int16_t sCurrentWeapon = 0;
    int16_t sTopSpeed = 0;
    int16_t sOperatingMode = 0;
    int16_t sResNetworkNr = 0;
    int16_t sSightRange = 0;
    int16_t sOrigGroup = 0;
    int16_t sAimTurnTime = 0;
    int16_t sDriveTurnTime = 0;
    int16_t sBlockingObjNr = 0;
    int32_t rcScreen[4] = {}; // left, top, right, bottom of the last drawing
    int32_t lFlags = 0;
    int32_t lCmdFlags = 0;
    // Looped sounds attached to the object (bit 10 of lCmdFlags is set while above 0); the sound
    // manager keeps it and no stored form carries it.
    int16_t sLoopSoundCount = 0;
    int32_t lAttrs4 = 0;
    int32_t lNetFlags = 0;
    uint32_t clrTint[3] = {};
    int32_t lAcquireValue = 0;
    int32_t lRouteTicketTime = 0;
    int16_t lRouteTicketKind = 0;
    int16_t sSize = 0;
    int16_t sSize2 = 0;
    int16_t sOffsetX = 0;
    int16_t sOffsetY = 0;
    float fFogFade = 0.0f;
    float fAimHeightDiff = 0.0f;
    int16_t ptDestination[2] = {};
    int16_t ptDestinationWanted[2] = {}; // the destination the last route program was posted for
    int16_t ptWaypoint[2] = {};
    float afProbeDamage[20] = {}; // probe objects only
    int32_t lAccumTime = 0;       // game ms since the process routine last ran
    int16_t sFireSeq = 0;
    CObjHandle hTarget;
    CObjHandle hBuildTarget;
    CObjHandle hWork;
    CObjHandle hWorkNext;
    CObjHandle hStation;
    CObjHandle hParent;
    CObjHandle hOwner;
    float fSpeed = 0.0f;
    float fNormalSpeed = 0.0f;
    float fSpeedLimitAvoid = 0.0f;
    float fSpeedLimitRoute = 0.0f;
    float fProgress = 0.0f;
    int16_t sFireSlot = 0;
    int16_t sState = 0;
    int16_t sStateB = 0;
    int16_t sSyncedState = 0;
    float fWaitTime = 0.0f;
    int16_t sCnt[9] = {};
    int16_t sJobValue = 0;
    int16_t sActionMode = 0;
    int16_t sActionModeSaved = 0;
    int16_t sActionModePrev = 0;
    int32_t lActionModeDuration = 0;
    int32_t lActionModeElapsed = 0;
    int16_t sSiloState = 0;
    int32_t lTargetedByCount = 0;
    int32_t lSortScore = 0;
    // The world tick's waiting list: mark 1 puts the object first, else the order value sorts it.
    int32_t lRouteQueueMark = 0;
    int32_t lRouteQueueOrder = 0;
    char szCType[3] = {};
    _DOANIM anims[5];
    // Layers 0-2: the frame each shows; 3-5: the frame a building layer's tiles lie in the map with.
    int16_t sLayerFrame[6] = {};
    int16_t sBuildStage = 0;
    int16_t sChanState[3] = {};
    int16_t sChanByMove[3] = {};
    int16_t sChanDirMode[3] = {};
    int16_t sAnimWait = 0;
    float fChanX[3] = {};
    float fChanY[3] = {};
    float fChanZ[3] = {};
    // What the timer and effect steps of every tick touch, side by side: a tick over thousands of
    // objects then reads few cache lines of each record.
    CCmdGroupMembership cmdGroupMembership;
    float fGpeBoost = 0.0f;
    _OBJECT_EFFECT_SLOT aStatusEffects[5];
    _cyclicCounter timers[12];
    int32_t aEmitFlag[13] = {};
    _cyclicCounter aEmitCounter[13];
    float aEmitTrailCarry[12] = {};
    int32_t aPemFlag[6] = {};
    _cyclicCounter aPemCounter[6];
    float aPemTrailCarry[5] = {};
    int16_t sDmeCol = 0;
    int16_t sDmeRow = 0;
    _cyclicCounter dmeTimer;
    int16_t sAnimState = 0;
    int16_t sLoaded = 0;
    int16_t sLastTargetNr = 0;
    int32_t lEffectBits = 0;
    _OBJEFFECTSTATE effectState;
    _OTAO otao;
    int32_t lReloadTime = 0;
    int32_t lReloadTimeB = 0;
    int32_t lRandomPhase = 0;
    int32_t lGroupTimeOffset = 0;
    int32_t lAge = 0; // ms since the last shot; above 7999 counts as idle
    int32_t lGroupTime = 0;
    int16_t sHealLeft = 0;
    int16_t sHealStep = 0;
    int32_t lBuildTime = 0;
    CLine3D lnMove;
    CLine3D lnMoveIso;
    float fMoveRest = 0.0f;
    float fX = 0.0f;
    float fY = 0.0f;
    float vDir[2] = {};
    int16_t sSectorX[SECTOR_GRID_COUNT] = {}; // filing positions per grid; -13: not filed
    int16_t sSectorY[SECTOR_GRID_COUNT] = {};
    float fHeight = 0.0f;
    ObjectRoutine pfnProcess = nullptr;
    ObjectRoutine pfnDraw = nullptr;
    ObjectRoutine pfnClick = nullptr;
    ObjectRoutine pfnMouseEnter = nullptr;
    ObjectRoutine pfnMouseLeave = nullptr;
    int32_t bSelectable = 0;
    int32_t bSelected = 0;
    int32_t bHighlighted = 0;
    int32_t bDeleteMark = 0;
    int32_t bDead = 0;
    int32_t lLastHitTick = 0;
    int32_t lRegenTime = 0;
    uint8_t bVisibleTo[kParties] = {};
    int16_t sRevealedTo[kParties] = {};
    int16_t sAimedOnByPP = 0;
    int16_t sFootprintW = 0;
    int16_t sFootprintH = 0;
    int16_t sObjHeight = 0;
    int16_t sObjHeightWanted = 0;
    int16_t sHeightDrawOffset = 0; // added to the draw depth (high flyers, effects drawn on top)
    int32_t lHeightTime = 0;       // ms gathered toward the next height step
    float fCorrX = 0.0f;           // client: position correction still to apply
    float fCorrY = 0.0f;
    // Emerging from a producer: progress 0-255 and the ms gathered toward the next step.
    uint8_t bEmergeProgress = 0;
    int32_t lEmergeTime = 0;
    // The 1000 ms and 4000 ms cycle counters the entry step restarts.
    _cyclicCounter ccPeriodic1;
    _cyclicCounter ccPeriodic2;
    // A deployed building's wait for something to aim at before it closes.
    _cyclicCounter ccLinkedWait;
    // The build-list entry being produced: type row, parameter, extra value.
    int16_t sTypeParam = 0;
    int16_t sBuildParam = 0;
    int16_t sBuildExtra = 0;
    int32_t lStateTime = 0; // ms in the current state (start delay, self-destruction)
    int32_t lPlacedTime = 0; // game tick at which a building was placed on its site
    int32_t lAnimTime = 0;  // ms gathered toward the next animation frame
    int32_t lSmokeTime = 0; // ms gathered toward the next damage smoke puff
    // Frame animation: frame, mode (1 loop, 2 ping-pong, 3-4 stopped, 5 forth and back once),
    // frame range, ms per frame and step (+1 or -1).
    int16_t sAnimFrame = 0;
    int16_t sAnimMode = 0;
    int16_t sAnimFirst = 0;
    int16_t sAnimLast = 0;
    int16_t sAnimPeriod = 0;
    int16_t sAnimStep = 0;
    uint16_t usEnergy = 0;
    uint16_t sShownEnergy = 0;
    uint16_t usMaxEnergy = 0;
    int16_t sDDir = 0;
    int16_t sDDWanted = 0;
    int16_t sADir = 0;
    int16_t sADWanted = 0;
    int16_t sDDWantedHost = 0;
    // The map position in words of 16 units a cell (footprints) and the standing sight shift
    // along the drive direction (0, or the alternate mode's).
    int16_t sCellPosX = 0;
    int16_t sCellPosY = 0;
    int16_t sSightShift = 0;
    int16_t hExitPoint[2] = {};
    CObjHandle hExitLink;
    int16_t* aPathPoints = nullptr;
    float* aPathSegLengths = nullptr;
    int16_t* aPathSegFlags = nullptr; // per point; bits 0 and 1: slow down there
    int16_t sPathPointsStored = 0;
    int16_t sPathPoints = 0; // path points left to follow
    int16_t sPathWidth = 0;  // width in route cells; above 1: the large region map, grown obstacles
    CObjectKindData* pKindData = nullptr;
    C3DShapeGrid* pShape = nullptr; // a 3D shape object's shape, owned
    // A background object's tile group (not owned), its tile-set slot and the four values of its
    // placement.
    CTileGroup* pBgTileGroup = nullptr;
    int16_t sBgTileSet = -1;
    int16_t sBgValues[4] = {};
    // The opsid of the placement's parent while the level's objects are created; 0: none.
    int32_t lPendingParent = 0;
    float* pLeaderFactors = nullptr; // three factors of a group leader type
    CObjectSet* pResLinks = nullptr;
    void* pFxList = nullptr;
    _OBJCOL collections[3];
    // A push-circle object's circles: offsets from the object and radius, each / 32.
    int16_t sCircleCount = 0;
    int8_t aCircles[18][3] = {};
    CBuildList* pBuildList = nullptr;
    CObjectMovCmdQueue movQueue; // pending movement commands, emptied by every execution
    CObjHandle hAimedOn;
    int16_t sAimedOnGroup = 0;
    // The aim point (x, doubled y, height), the flight time to it, the chosen hit point (a shot
    // takes its launcher's) and the ms gathered toward the next aim turning step.
    float fAimX = 0.0f;
    float fAimY2 = 0.0f;
    float fAimHeight = 0.0f;
    float fAimTime = 0.0f;
    int16_t sObjNrCopy = 0;
    int32_t lAimTurnTimer = 0;
    // A shot's flight: start point (x, doubled y, height), direction (x, doubled y, z), the arc
    // coefficient, copies of the start height and of direction z, and the current height.
    float fShotStart[3] = {};
    float fShotDir[3] = {};
    float fShotArc = 0.0f;
    float fShotStartHeightCopy = 0.0f;
    float fShotDirZCopy = 0.0f;
    float fShotHeight = 0.0f;
    // The flight of shots and fragments: 3D position (x, doubled y, height) and velocity (or a
    // fragment's heading and slope), the flight line's start on the map, the distance flown,
    // speed, acceleration, gravity, bounce factor and spread, the turn distance, lifetime and
    // elapsed ms, the descending, landed and stop-at-ground flags, a unit's pending shot mark,
    // and a shot's hit counter, hit value and pierce mark.
    float fFlightPos[3] = {};
    float fFlightVel[3] = {};
    float fLineStart[2] = {};
    float fFlown = 0.0f;
    // A little missile's distance to its target point at launch (the phase of its trail) and the
    // distance it counts itself as flown.
    float fTargetDist = 0.0f;
    float fTravel = 0.0f;
    float fFlightSpeed = 0.0f;
    float fFlightAccel = 0.0f;
    float fGravity = 0.0f;
    float fBounce = 0.0f;
    float fTurnDistance = 0.0f;
    int32_t lLifeMs = 0;
    int32_t lElapsedMs = 0;
    int16_t sBounceSpread = 0;
    uint8_t bDescending = 0;
    uint8_t bLanded = 0;
    uint8_t bStopOnGround = 0;
    uint8_t bPendingShotMark = 0;
    int16_t sHitCount = 0;
    int16_t sHitValue = 0;
    int16_t sPierce = 0;
    // Private words of the weapon and damage steps.
    int16_t sMuzzleIndex = 0;
    int32_t lLoadTime = 0;
    int32_t lFurtherTime = 0;
    int32_t lDamageFlags = 0;
    int32_t lDamageRecord[10] = {};
    // The target scan (ms gathered, -1: scan at the next processing; scans so far), the type row
    // the player asked it to prefer, the salvo (index of the next shot, 0: none running; ms
    // gathered toward it; on a shot its index within the salvo), a shot's damage and, on a damaged
    // object, the map point of its last hit.
    int32_t lScanTime = 0;
    int32_t lScanCount = 0;
    int16_t sPrefTargetGroup = 0;
    int16_t sSalvoIndex = 0;
    int32_t lSalvoTime = 0;
    int16_t sDamage = 0;
    int16_t sHitX = 0;
    int16_t sHitY = 0;
    // Construction: the one-second counter, build points delivered and not yet used (100 a
    // builder a second), the part of lBuildTime already turned into energy stages and the state
    // the building returns to when it is finished.
    _cyclicCounter ccBuild;
    int16_t sBuildPoints = 0;
    int32_t lBuildApplied = 0;
    int16_t sReturnState = 0;
    // The rally point of produced units: mode (20 a map point), point and target (-1 none).
    int16_t sRallyMode = 0;
    int16_t sRallyX = 0;
    int16_t sRallyY = 0;
    int16_t sRallyTarget = -1;
    // A tile group fading out of the map: the group (not owned, never stored: a save keeps the
    // background group's slot and name), duration, placement value, box size, step clock and
    // steps done.
    CTileGroup* pModelNode = nullptr;
    // A tile animation's play mode (0 straight, 1 ping-pong, 2 door) and ms per frame; the same
    // group pointer names its tiles.
    int16_t sPlayMode = 0;
    uint16_t sPlaySpeed = 0;
    int32_t lFadeDuration = 0;
    int32_t lPlaceValue = 0;
    int16_t sBoxW = 0;
    int16_t sBoxH = 0;
    int32_t lEffectTime = 0;
    int16_t sSubState = 0;
};

} // namespace km
