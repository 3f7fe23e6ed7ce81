// The route server: a queue of route requests, due in order of time, whose steps search routes
// over the cost and fill maps, hand them to objects, publish them, and keep others' planned paths
// as soft obstacles.
#pragma once
#include "control/RouteGrids.h"
#include "kmgen_lib/BezierPath.h"
#include "kmgen_lib/_cyclicCounter.h"
#include "kmgen_lib/geometry.h"
#include "map/Level.h"
#include "objects/effects/Effects.h"
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace km {

class CRegionMap;

// Opcodes (bits 11-15 of the opcode word; bits 0-10 are flags).
enum RouteCmd : uint16_t
{
    RA_CMD_BREAK = 0x0800,
    RA_CMD_IP_CLEAR = 0x1000,
    RA_CMD_IP_SETORIGIN = 0x1800,
    RA_CMD_IP_SETDESTINATION = 0x2000,
    RA_CMD_IP_PREPAREMAPS = 0x2800,
    RA_CMD_IP_FILLMAP = 0x3000,
    RA_CMD_IP_GETDESTINATION = 0x3800,
    RA_CMD_IP_FINDPATH = 0x4000,
    RA_CMD_IP_STRAIGHTENPATH = 0x4800,
    RA_CMD_IP_SMOOTHPATH = 0x5000,
    RA_CMD_IP_COPYPATH = 0x5800,
    RA_CMD_IP_COPYPATHTORECENT = 0x6000,
    RA_CMD_WAITFORSPEED0 = 0x6800,
    RA_CMD_SETFORMATIONWIDTH = 0x7000,
    RA_CMD_CLEARNAVPOINTS = 0x7800,
    RA_CMD_IP_SETORIGIN_OBJPOS = 0x8000,
    RA_CMD_SETERRORHANDLING = 0x8800,
    RA_CMD_STEPBEGIN = 0x9000,
    RA_CMD_IP_SETSECONDARYDEST = 0x9800,
    RA_CMD_IP_DELETELASTNPS = 0xA000,
    RA_CMD_IP_APPENDNP = 0xA800,
    RA_CMD_IP_KEEPPATHASOBSTACLE = 0xB000,
    RA_CMD_IP_SETRELDESTINATION = 0xB800,
};
constexpr uint16_t RA_OPCODE_MASK = 0xF800;
constexpr uint16_t RA_FLAGS_MASK = 0x07FF;

// Opcode flags.
constexpr uint16_t RA_FLAG_NO_RINGS = 0x001;
constexpr uint16_t RA_FLAG_FIRST_SEGMENT = 0x002;
constexpr uint16_t RA_FLAG_TRACE16 = 0x004;
constexpr uint16_t RA_FLAG_AIR = 0x008;
constexpr uint16_t RA_FLAG_AIR_LANDS = 0x010;
constexpr uint16_t RA_FLAG_AIR_STARTS = 0x020;
constexpr uint16_t RA_FLAG_OWN_GROUP_BLOCKS = 0x080;
constexpr uint16_t RA_FLAG_NO_RINGS2 = 0x100;
constexpr uint16_t RA_FLAG_NO_OBJECTS = 0x400;

// The due time of an immediate request (and run's immediate-only mode).
constexpr int32_t kRouteImmediate = INT32_MIN;

// Object bits the route code reads and writes.
constexpr int32_t CMDFLAG_AVOID_RECENT_PATH = 1 << 6;
constexpr int32_t CMDFLAG_PASS_THROUGH = 1 << 16;
constexpr int32_t ATTR3_NO_DESTINATION = 1 << 10;
constexpr int32_t ATTR4_NO_PATH_MESSAGES = (1 << 23) | (1 << 24);
constexpr uint32_t CMDGROUP_ROUTE_WAITING = 1u << 28;

struct CRouteRequest
{
    CObjHandle object;
    CObjHandle objectA; // door A of prepare maps
    CObjHandle objectB; // door B
    int32_t time = 0;   // ms until due; kRouteImmediate: never aged, before every timed one
    uint16_t opcode = 0;
    int32_t p1 = 0;
    int32_t p2 = 0;
};

// A cell of another object's planned path, dropped when its time runs out.
struct RouteTimedNode
{
    int16_t cellX = 0;
    int16_t cellY = 0;
    int32_t owner = 0; // goid
    int32_t timeLeft = 0;
    uint32_t seq = 0;  // order along the owner's path
};

// What the route server needs of subsystems above it. Empty entries are skipped.
// Filled by InstallLevelServices (app/LevelServices.cpp), InstallHeadlessMovement
// (app/HeadlessLevel.cpp), InstallRouteServer (control/RouteServer.cpp).
struct RouteServerHooks
{
    // Writes the value over the object's footprint cells.
    std::function<void(const _OBJECT* obj, _mrb& grid, uint32_t value)> markFootprint;
    // Runs a model control node of an object ("c_opendoor", "c_closedoor").
    std::function<void(_OBJECT* obj, const char* node)> runModelNode;
    // Spawns a built-in marker effect (AddOtao).
    std::function<void(int32_t typeWord, int32_t x, int32_t y, int16_t kind)> addOtao;
};
RouteServerHooks& GetRouteServerHooks();

// One global instance (GetRouteServer). Memory (memoryBytes): a fixed part (fixedBytes) of
// sizeof (CRouteServer) with its route points, the two work lists (240,000
// bytes), the corridor mask and list (7 bytes per region-map sector) and the smoothing scratch
// (3 x 24 bytes per route point smoothed at most), the growth passes' bit rows (3 bits per cell
// of the largest corridor box searched, kept until the server goes); plus at most 2 x 40 bytes per queued request
// at the queue's peak and 2 x 20 bytes per timed node at the node list's peak (storage grows by
// doubling and is kept until clear), nodes capped at kMaxTimedNodes (1024 per kept path). clear
// returns to the fixed part. The cost and fill maps are the level's: 2 x 2 bytes per map cell.
class CRouteServer
{
public:
    static constexpr int32_t kMaxRoutePoints = 1024;
    // Path points one NETMSG_ADDNAVPOINTS carries at most (the largest message a package holds).
    static constexpr int32_t kMaxNavPointsPerMessage = 2046;
    static constexpr int32_t kWorkListSize = 30000;
    static constexpr int32_t kRecentPathSize = 50;
    static constexpr int32_t kMaxTimedNodes = 65536;
    static constexpr int32_t kMaxNodesPerPath = 1024;
    static constexpr int32_t kPurgePeriod = 10000;
    static constexpr int32_t kImmediateFillBudget = 3000000;

    enum class FillResult { Finished, Unfinished, Failed };

    CRouteServer();
    virtual ~CRouteServer();
    CRouteServer(const CRouteServer&) = delete;
    CRouteServer& operator=(const CRouteServer&) = delete;

    // The queue.
    // Raises the object's pending count and queues the request after every queued one whose time
    // is not above its own.
    void addRequest(const CRouteRequest& request);
    // Queues without counting (the poster counted it).
    void insertRequest(const CRouteRequest& request);
    // The object's queued requests become immediate, keeping their order.
    void makeImmediate(const _OBJECT* obj);
    void queueRequest(_OBJECT* obj, int32_t time, uint16_t opcode);
    void queueRequestParams(_OBJECT* obj, int32_t time, uint16_t opcode, int32_t p1, int32_t p2);
    void queueRequestObjects(_OBJECT* obj, _OBJECT* a, _OBJECT* b, int32_t time, uint16_t opcode);
    void removeRequests(const _OBJECT* obj);
    void clear();
    // The frame step; kRouteImmediate runs the immediate requests only (run-all mode).
    void run(int32_t elapsed);
    // The object model's pending count of the number.
    int16_t pendingRequests(int16_t objNr) const;
    const std::vector<CRouteRequest>& queue() const { return m_queue; }

    // The search steps (the requester is the head request's object).
    bool computeRoute(_OBJECT* requester, _OBJECT* doorA, _OBJECT* doorB, uint16_t flags);
    bool buildCorridor();
    void buildAirCorridor();
    FillResult fillMap(int32_t budget);
    bool getDestination(_OBJECT* requester, int32_t step);
    bool findPath(uint16_t flags);
    void straightenPath(float tolerance);
    void smoothPath(const _OBJECT* requester);
    void appendNavPoint(int16_t dx, int16_t dy);
    void deleteLastNavPoints(int16_t n);
    // Handing the route over.
    void copyPath(_OBJECT* obj, uint16_t flags);
    void clearNavPoints(_OBJECT* obj);
    void keepPathAsObstacle(_OBJECT* obj, int32_t spacing);
    void purgeTimedNodes();
    void cancelSteps(int32_t n);
    // Marker effects at the object's path points (the debug panel).
    void MarkPathDebugEffects(const _OBJECT* obj) const;

    // The two global region maps (the level start sets them).
    void setRegionMaps(CRegionMap* small, CRegionMap* large);
    // The route points: index 0 is the final destination.
    int32_t routeCount() const { return m_routeCount; }
    const RoutePoint* routePoints() const { return m_route; }
    const std::vector<RouteTimedNode>& timedNodes() const { return m_nodes; }
    uint32_t nextNodeSeq() const { return m_nodeSeq; }
    // A saved game's planned-path cells (in time order) and the next sequence number.
    void restoreTimedNodes(std::vector<RouteTimedNode> nodes, uint32_t nextSeq);
    // A saved game's queue in its saved order; the objects' pending counts come back with the
    // objects, not from here.
    void restoreQueue(std::vector<CRouteRequest> queue);
    // Bytes held now (the level's grids not counted) and the fixed part alone.
    size_t memoryBytes() const;
    size_t fixedBytes() const;
    // The figure stated above for the peaks since the last clear.
    size_t statedBytes() const;
    // Cells the fill has processed since the last reset (figures).
    int64_t cellsFilled() const { return m_cellsFilled; }
    void resetCellsFilled() { m_cellsFilled = 0; }

    // The per-frame budget: off, every due request completes in its frame; on, an unfinished fill,
    // RA_CMD_BREAK or RA_CMD_WAITFORSPEED0 while the object moves ends the run, and the job goes on
    // in the next frame (run-all mode always completes).
    bool bFrameBudget = false;
    // Orders that need their route in the frame post their jobs immediate while this is on.
    bool bImmediateMode = false;
    // The map's cell strides as the level code last announced them.
    RouteStrides strides;
    int32_t lCellsPerMs = 150;

    // Fields of the search.
    uint16_t sSearchFlags = 0; // bit 0: the fill takes the fast list next
    CRegionMap* pCurrentRegionMap = nullptr;
    CRegionMap* pSmallRegionMap = nullptr;
    CRegionMap* pLargeRegionMap = nullptr;
    int16_t sOriginX = 0, sOriginY = 0;
    int16_t sDestX = 0, sDestY = 0;
    int16_t sSecondDestX = 0, sSecondDestY = 0;
    int16_t sErrorMode = 0, sErrorCount = 0;
    _cyclicCounter purgeCounter;
    int32_t lFormationWidth = 0;
    int16_t sRecentIndex = 0;
    RoutePoint recentPath[kRecentPathSize];
    float fFoundX = 0.0f, fFoundY = 0.0f;

    struct CorridorSector
    {
        int16_t sx = 0;
        int16_t sy = 0;
        uint8_t open = 0; // 1 above, 2 below, 4 left, 8 right not in the corridor
    };
    const std::vector<CorridorSector>& corridor() const { return m_corridor; }
    bool inCorridor(int32_t sx, int32_t sy) const;

private:
    bool executeHead(CRouteRequest& head, _OBJECT* obj, bool runAll, int32_t elapsed, int32_t& budgetLeft,
                     bool& stop);
    void failStep(_OBJECT* obj);
    // Removes the request and answers the index of the one after it.
    size_t removeAt(size_t index);
    void addCorridorBlock(int32_t sx, int32_t sy);
    void setOpenSides();
    void prepareCorridorMask();
    void sectorCells(int32_t sx, int32_t sy, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const;
    void refillCosts(const _OBJECT* requester, uint16_t flags);
    void markObjectObstacles(const _OBJECT* requester, uint16_t flags);
    void markRecentPath(const _OBJECT* requester);
    void buildWalls();
    void growObstacles(uint16_t value);
    void growObstacleRings(int32_t blockedPasses, int32_t ringPasses);
    bool loadGrowthBits();
    void growthPass(uint16_t value);
    void clearWallCosts(bool wide);
    void markPlannedPaths(const _OBJECT* requester);
    bool seedFill();
    bool tracePathDown(int32_t x, int32_t y);
    void openDoor(_OBJECT* door, _OBJECT* requester, bool open);
    void compactLists();

    std::vector<CRouteRequest> m_queue; // the queue is m_queue[m_head ...]
    size_t m_head = 0;                  // finished heads of the running run() before it
    bool m_running = false;
    RoutePoint m_route[kMaxRoutePoints];
    int16_t m_routeCount = 0;
    int32_t m_slowRead = 0, m_slowWrite = 0, m_fastRead = 0, m_fastWrite = 0;
    std::vector<int32_t> m_slowList;
    std::vector<int32_t> m_fastList;
    std::vector<uint8_t> m_corridorMask;
    int32_t m_maskX = 0, m_maskY = 0;
    std::vector<CorridorSector> m_corridor;
    std::vector<RouteTimedNode> m_nodes;
    std::vector<uint32_t> m_nodeOrder;
    uint32_t m_nodeSeq = 0;
    bool m_air = false;
    int32_t m_fillOriginX = 0, m_fillOriginY = 0;
    int64_t m_cellsFilled = 0;
    const _OBJECT* m_requester = nullptr;
    std::vector<SmoothPathRecord> m_smoothScratch;
    size_t m_peakRequests = 0;
    size_t m_peakNodes = 0;
    std::vector<_vec2> m_polyline;
    // The growth passes' bit rows over the corridor's box with a one-cell margin: cells not 0
    // (nor a pass's temporary mark), cells of corridor sectors, and one pass's new marks.
    struct GrowthBits
    {
        int32_t x0 = 0, y0 = 0, words = 0, rows = 0;
        std::vector<uint64_t> nonZero, corridor, marks, band;
    } m_growth;
};

// The trace's marker colour: route points of a trace write it x 31 into the cost map.
extern int16_t gRouteMarkerColour;

CRouteServer& GetRouteServer();

// Fills the object model's route-server entries, the frame's step and the level's strides with
// the global server.
void InstallRouteServer();
// The level start's route grids: new cost and fill maps of the map's cells, an empty server
// that searches the level's region maps.
void CreateLevelRouteGrids();

} // namespace km
