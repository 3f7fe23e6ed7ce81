// The route server: the request queue and its run, the route search steps, and the hand-over of
// routes to objects, clients and later searches.
#include "control/RouteServer.h"

#include "control/Polyline.h"
#include "control/RegionMap.h"
#include "kmgen_lib/BezierPath.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/MapServices.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/geometry.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "objects/motion/ObjectPath.h"
#include "objects/store/ObjectRoutines.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/tick/BuildingModel.h"
#include "objects/commands/CmdProcess.h"
#include "objects/effects/Effects.h"
#include "objects/store/ObjectHooks.h"
#include "map/Level.h"
#include "map/MapHooks.h"
#include "map/MapLayers.h"
#include "services/FrameHooks.h"
#include "services/GameData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace km {

// tracePathDown writes this value times 31 into the cost cell of each point it records. At the
// default 0 such a cell reads as ROUTE_COST_FREE until refillCosts next covers its sector.
int16_t gRouteMarkerColour = 0;

// The memory figures the header states.
static_assert(sizeof(CRouteRequest) == 40);
static_assert(sizeof(RouteTimedNode) == 16);

namespace {

// Map positions become cells by integer division and cells become positions by multiplication,
// which yields the cell's low corner: 40 falls in cell 2, and cell 2 goes back to 32.
// AddPathOffsetRamp later restores the lost remainder of 8.
constexpr int32_t kCellUnits = 16;
constexpr uint32_t FLAG_IMPASSABLE = 0x80000000u;
// This is bit 17. refillCosts adds it to the blocking mask when the requester's type holds 0 in
// column 430, so such types are stopped by more cells than the others.
constexpr uint32_t FLAG_IMPASSABLE_430 = 0x20000u;
constexpr uint32_t FLAG_NO_DESTINATION = 1u << 25;
constexpr uint32_t FLAG_DESTINATION_OK = 1u << 26;
// It has to differ from the values a cost cell can hold for its own sake, here 0, 1, 500 and
// 0x800F, because growObstacles tells fresh marks from real costs by it.
constexpr uint16_t kGrowMark = 0xFFFE; // a growth pass's temporary mark
constexpr uint32_t kFreeUid = 0xFFFFFFFFu;  // the uid of a free object record

constexpr int16_t COL_STEP = 0;
constexpr int16_t COL_PATH_SLOWDOWN = 15;
constexpr int16_t COL_AIR_IGNORES_OBJECTS = 31;
constexpr int16_t COL_SMOOTHING = 372;
constexpr int16_t COL_IGNORES_BIT17 = 430;

// A null object reads as 0, so callers can't tell it from a type whose column holds 0.
int32_t TypeInt(const _OBJECT* obj, int16_t column, int16_t index = 0)
{
    return obj ? g_ItemDb.getInt(obj->sGroup, column, index) : 0;
}

float TypeFloat(const _OBJECT* obj, int16_t column, int16_t index)
{
    return obj ? g_ItemDb.getFloat(obj->sGroup, column, index) : 0.0f;
}

bool IsHost()
{
    const NetServices* s = GetNetServices();
    return s && s->isHost();
}

bool IsClient()
{
    const NetServices* s = GetNetServices();
    return s && s->isClient();
}

// The number alone is not enough, since a slot number can be reused by a new object; the uid tells
// the two apart. The handles are compared without being resolved, so this also works when the
// object is already gone.
bool SameObject(const CObjHandle& a, const CObjHandle& b)
{
    return a.sObjNr == b.sObjNr && a.uid == b.uid;
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// The type row of the first member of the object's group that is not a commander; else its own.
int16_t MainGroupRow(const _OBJECT* obj)
{
    const CObjectList* group = obj->cmdGroupMembership.pCmdGroupList;
    if (group)
        for (const CObjectList::Node* n = group->first(); n; n = n->pNext) {
            const auto* member = static_cast<const _OBJECT*>(n->pObj);
            if (member && g_ItemDb.getInt(member->sGroup, COL_GROUP_LEADER) == 0)
                return member->sGroup;
        }
    return obj->sGroup;
}

// Visits the cells of the line from (x0, y0) to (x1, y1), both ends included (Bresenham).
template <class F>
void WalkLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, F visit)
{
    // dy is kept negative, so err holds the sum of both error terms. From (0, 0) to (2, 1) dx is
    // 2, dy is -1 and err starts at 1; the first pass steps both axes to (1, 1), the second steps
    // x alone to (2, 1). Equal ends visit one cell and return.
    const int32_t dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int32_t dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    for (;;) {
        visit(x0, y0);
        if (x0 == x1 && y0 == y1)
            return;
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Four 16-bit cells read as one word: bit i of the answer tells whether cell i is not 0 (lane i
// holds cell i on a little-endian machine).
static_assert(std::endian::native == std::endian::little);
// The product repeats the 16-bit mark in all four lanes. XOR with four cells then leaves a lane of
// 0 just where a cell holds the mark, which HasZeroLane can find.
constexpr uint64_t kGrowMarkLanes = 0x0001000100010001ull * kGrowMark;
constexpr uint64_t NonZeroLanes(uint64_t four)
{
    constexpr uint64_t low = 0x7FFF7FFF7FFF7FFFull, high = 0x8000800080008000ull;
    // Adding 0x7FFF carries into a lane's top bit when one of its low 15 bits is set, and or-ing
    // the input covers a lane whose one set bit is the top bit. The largest sum is 0x7FFF + 0x7FFF
    // = 0xFFFE, so nothing spills into the next lane.
    const uint64_t top = (((four & low) + low) | four) & high; // the top bit of each lane not 0
    // Gathers the four top bits into bits 48-51 without carries between them.
    return ((top >> 15) * 0x0001000200040008ull) >> 48 & 0xF;
}
// Whether any of the four 16-bit lanes is 0 (exact: a borrow only runs on from a lane that is 0).
constexpr bool HasZeroLane(uint64_t four)
{
    // Subtracting 1 leaves the top bit set for a lane of 0 and also for lanes above 0x8000; the
    // factor ~four drops the latter. A lane of 0x8001 becomes 0x8000, but its own top bit was set,
    // so it does not count.
    return ((four - 0x0001000100010001ull) & ~four & 0x8000800080008000ull) != 0;
}
static_assert(HasZeroLane(0x1234000056789ABCull) && !HasZeroLane(0x0001800080000001ull) &&
              HasZeroLane(0x0001000000000000ull) && !HasZeroLane(0xFFFFFFFFFFFFFFFFull));
static_assert(NonZeroLanes(0x0000000100000000ull) == 4 && NonZeroLanes(0x8000000000020000ull) == 10 &&
              NonZeroLanes(0xFFFFFFFFFFFFFFFFull) == 15 && NonZeroLanes(0) == 0);

// The cast takes for granted that the grid has two bytes per cell. Nothing is tested here, whereas
// MapFlags does test the cell size of the map's flag layer.
uint16_t* Cells16(_mrb& grid)
{
    return reinterpret_cast<uint16_t*>(grid.getData());
}

// The level's cell flags as the route grids of w x h cells see them, with the row step of the
// strides the level announced. A server outside a level (no strides yet) steps by the grid's
// width; strides that do not describe this grid (a map changed without the level announcing it)
// are reported once and not followed, since a wrong row step would read other cells or past the
// grid.
struct MapFlagRows
{
    const uint32_t* flags = nullptr;
    int32_t row = 0; // cells from one row to the next

    explicit operator bool() const { return flags != nullptr; }
    // Neither accessor tests its range or the pointer. Callers test the view first and pass cells
    // inside the route grid, whose size MapFlags has compared with the layer's.
    uint32_t at(int32_t x, int32_t y) const { return flags[static_cast<size_t>(y) * row + x]; }
    const uint32_t* rowAt(int32_t y) const { return flags + static_cast<size_t>(y) * row; }
};

bool StridesDescribe(const RouteStrides& s, int32_t w, int32_t h)
{
    // Strides are bytes over four-byte cells. For a width of 100 the expected values are down 400,
    // up -400, downRight 404, twoDown 800 and downLeft2 392; a single difference rejects the whole
    // set.
    const int32_t down = 4 * w;
    return s.cells == w * h && s.down == down && s.up == -down && s.downRight == down + 4 && s.twoDown == 2 * down &&
           s.downLeft2 == down - 8;
}

MapFlagRows MapFlags(const RouteStrides& strides, int32_t w, int32_t h)
{
    _mrb* flags = GetMapCellFlagGrid();
    // An absent layer, or one of another size or cell width, gives an empty view. refillCosts then
    // treats the corridor as free of impassable cells, and getDestination takes a cell's flags as
    // 0.
    if (!flags || flags->getBytesPerCell() != 4 || !flags->getData() || flags->getWidth() != w ||
        flags->getHeight() != h)
        return {};
    MapFlagRows rows{reinterpret_cast<const uint32_t*>(flags->getData()), w};
    if (strides.cells == 0)
        return rows;
    if (StridesDescribe(strides, w, h)) {
        rows.row = strides.down / 4;
        return rows;
    }
    // Holds the last mismatch that was logged. The same strides stay silent on later calls, which
    // matters because this runs for each prepared search and each destination test, while
    // different bad strides are logged again.
    static RouteStrides reported;
    if (std::memcmp(&reported, &strides, sizeof strides) != 0) {
        reported = strides;
        MapLog("[E] route: the map's strides (%d cells, row %d bytes) do not describe its %d x %d cells; routes "
               "read the cells by the map's own width\n",
               strides.cells, strides.down, w, h);
    }
    return rows;
}

bool IsUnwritten(const RoutePoint& p)
{
    // The constructor fills recentPath with 0xFF bytes, and as a float that pattern is a NaN,
    // which compares unequal even to itself. The bits have to be compared instead.
    uint32_t bits = 0;
    std::memcpy(&bits, &p.x, sizeof bits);
    return bits == 0xFFFFFFFFu;
}

// A cell a route may end in: passable and not barred as a destination, or marked as one anyway.
bool IsDestinationCellFree(uint16_t cost, uint32_t mapFlag)
{
    if (cost != ROUTE_COST_BLOCKED && !(mapFlag & FLAG_NO_DESTINATION))
        return true;
    return (mapFlag & FLAG_DESTINATION_OK) != 0;
}

// Spreads the sub-cell offsets of origin and destination over the traced points: the first point
// (the destination's end) takes the destination's, the last the origin's, the others a share of each.
void AddPathOffsetRamp(RoutePoint* trace, int32_t n, int32_t originX, int32_t originY, int32_t destX, int32_t destY)
{
    if (n < 2)
        return;
    // Traced points lie on cell corners, so without this the route's ends would be off by up to 15
    // units. With origin x 37 (remainder 5), destination x 60 (remainder 12) and three points, the
    // added shares are 12, 8.5 and 5.
    const float ox = static_cast<float>(originX % kCellUnits), oy = static_cast<float>(originY % kCellUnits);
    const float dx = static_cast<float>(destX % kCellUnits), dy = static_cast<float>(destY % kCellUnits);
    for (int32_t i = 0; i < n; ++i) {
        trace[i].x += dx + static_cast<float>(i) * (ox - dx) / static_cast<float>(n - 1);
        trace[i].y += dy + static_cast<float>(i) * (oy - dy) / static_cast<float>(n - 1);
    }
}

// The segment records of a new route of n points: each segment's length (0 for the last), and for
// every four segments in a row that are short together the slow-down bit 1 (at most `tight`) or 2
// (at most `loose`); the first segment is marked 4 when asked.
void ComputePathSegmentFlags(const RoutePoint* route, int32_t n, float tight, float loose, bool markFirst,
                             float* lengths, int16_t* segFlags)
{
    // n must be at least 1, because the last length is written without a test; copyPath returns
    // earlier for an empty route. segFlags has to arrive zeroed, since bits are only or-ed in.
    for (int32_t i = 0; i + 1 < n; ++i)
        lengths[i] = std::hypot(route[i + 1].x - route[i].x, route[i + 1].y - route[i].y);
    lengths[n - 1] = 0.0f;
    // The window covers segments i - 4 to i - 1, so a route needs five points before a bit can be
    // set. Windows overlap and their bits add up: with tight 40, loose 80 and lengths 10, 10, 10,
    // 10, 40 the sums are 40 and 70, so segment 0 gets 1, segments 1 to 3 get 3 and segment 4 gets
    // 2.
    for (int32_t i = 4; i < n; ++i) {
        const float sum = lengths[i - 4] + lengths[i - 3] + lengths[i - 2] + lengths[i - 1];
        const int16_t bit = sum <= tight ? 1 : (sum <= loose ? 2 : 0);
        for (int32_t k = i - 4; k < i && bit; ++k)
            segFlags[k] = static_cast<int16_t>(segFlags[k] | bit);
    }
    if (markFirst)
        segFlags[0] = static_cast<int16_t>(segFlags[0] | 4);
}

} // namespace

RouteServerHooks& GetRouteServerHooks()
{
    // The hooks are built on the first call. Users test the single hook before calling it, so an
    // uninstalled one turns its action into nothing.
    static RouteServerHooks hooks;
    return hooks;
}

// ---- construction and the queue ----

CRouteServer::CRouteServer()
{
    purgeCounter.init(kPurgePeriod, true);
    // Bytes of 0xFF mark each point as unwritten for markRecentPath. Zeros would read as a real
    // point at the map corner and raise the cost there.
    std::memset(static_cast<void*>(recentPath), 0xFF, sizeof recentPath);
    // Both work lists get their full size once and are not grown later: fillMap writes through raw
    // pointers and compares its indices with kWorkListSize itself.
    m_slowList.assign(kWorkListSize, 0);
    m_fastList.assign(kWorkListSize, 0);
}

CRouteServer::~CRouteServer()
{
    clear();
}

void CRouteServer::addRequest(const CRouteRequest& request)
{
    // Counting is kept apart from inserting. Callers whose request is counted already, such as
    // makeImmediate and the installed queue hooks, go to insertRequest directly, or the count
    // would rise twice for one request.
    if (request.object.sObjNr >= 0)
        AddPendingRouteCount(request.object.sObjNr, 1);
    insertRequest(request);
}

void CRouteServer::insertRequest(const CRouteRequest& request)
{
    // New requests usually carry the latest time: search from the end.
    size_t at = m_queue.size();
    // The strict comparison puts a request behind those of equal time, which keeps the steps of a
    // job in the order they were posted. With times 5, 10, 10 a new 10 goes to the end and a new 7
    // to index 1. The search stops at m_head, so nothing lands among the heads a run has finished.
    // The insert can move the storage, so references into the queue do not survive it.
    while (at > m_head && m_queue[at - 1].time > request.time)
        --at;
    m_queue.insert(m_queue.begin() + static_cast<std::ptrdiff_t>(at), request);
    m_peakRequests = std::max(m_peakRequests, m_queue.size());
}

void CRouteServer::queueRequest(_OBJECT* obj, int32_t time, uint16_t opcode)
{
    queueRequestParams(obj, time, opcode, 0, 0);
}

void CRouteServer::queueRequestParams(_OBJECT* obj, int32_t time, uint16_t opcode, int32_t p1, int32_t p2)
{
    CRouteRequest r;
    r.object.set(obj);
    r.time = time;
    r.opcode = opcode;
    r.p1 = p1;
    r.p2 = p2;
    addRequest(r);
}

void CRouteServer::queueRequestObjects(_OBJECT* obj, _OBJECT* a, _OBJECT* b, int32_t time, uint16_t opcode)
{
    CRouteRequest r;
    r.object.set(obj);
    r.objectA.set(a);
    r.objectB.set(b);
    r.time = time;
    r.opcode = opcode;
    addRequest(r);
}

// Returns the index at which a scan has to go on. After an erase that is the same index, now
// holding the next request; after a finished head it is one further. Forward loops must therefore
// assign the result instead of counting up.
size_t CRouteServer::removeAt(size_t index)
{
    // A freed record's count went with it; a reused number's count is its new object's.
    const CObjHandle& who = m_queue[index].object;
    if (who.sObjNr >= 0 && who.getObject())
        AddPendingRouteCount(who.sObjNr, -1);
    if (index == m_head && m_running) {
        // The run drops its finished heads from the storage once, when it ends.
        return ++m_head;
    }
    m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(index));
    return index;
}

void CRouteServer::removeRequests(const _OBJECT* obj)
{
    if (!obj)
        return;
    // The scan runs backwards, so an erase shifts only requests it has already looked at.
    for (size_t i = m_queue.size(); i-- > m_head;) {
        const CRouteRequest& r = m_queue[i];
        // Immediate requests stay. run turns a whole job immediate when its first step starts, so
        // a job under way is not cut in the middle by this call.
        if (r.time != kRouteImmediate && r.object.getObject() == obj)
            removeAt(i);
    }
}

void CRouteServer::clear()
{
    // Swapping with an empty vector gives the storage back, which a plain clear would not. The
    // current route, recentPath, the work lists and the region map pointers are left as they are,
    // while the pending counts are cleared for all objects.
    std::vector<CRouteRequest>().swap(m_queue);
    m_head = 0;
    ClearPendingRouteCounts();
    std::vector<RouteTimedNode>().swap(m_nodes);
    std::vector<uint32_t>().swap(m_nodeOrder);
    m_peakRequests = m_peakNodes = 0;
}

void CRouteServer::restoreTimedNodes(std::vector<RouteTimedNode> nodes, uint32_t nextSeq)
{
    // The nodes are taken as they come. They must be in ascending order of timeLeft, because run
    // drops expired nodes from the front and keepPathAsObstacle merges new ones into a sorted
    // list.
    m_nodes = std::move(nodes);
    m_nodeSeq = nextSeq;
    m_peakNodes = std::max(m_peakNodes, m_nodes.size());
}

void CRouteServer::restoreQueue(std::vector<CRouteRequest> queue)
{
    // Neither order nor pending counts are set up here: the queue has to arrive sorted by time,
    // and the counts of its requests have to be restored separately.
    m_queue = std::move(queue);
    m_head = 0;
    m_peakRequests = std::max(m_peakRequests, m_queue.size());
}

int16_t CRouteServer::pendingRequests(int16_t objNr) const
{
    return GetPendingRouteCount(objNr);
}

void CRouteServer::makeImmediate(const _OBJECT* obj)
{
    if (!obj)
        return;
    // The requests are gathered first and inserted afterwards. Inserting during the scan would
    // place them in front of the index and shift the entries still to be looked at. Their mutual
    // order survives, they land behind immediate requests already waiting, and the pending count
    // stays untouched because neither step goes through addRequest or removeAt.
    std::vector<CRouteRequest> moved;
    for (size_t i = m_head; i < m_queue.size();) {
        if (m_queue[i].time != kRouteImmediate && m_queue[i].object.getObject() == obj) {
            moved.push_back(m_queue[i]);
            moved.back().time = kRouteImmediate;
            m_queue.erase(m_queue.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (const CRouteRequest& r : moved)
        insertRequest(r);
}

void CRouteServer::setRegionMaps(CRegionMap* small, CRegionMap* large)
{
    pSmallRegionMap = small;
    pLargeRegionMap = large;
}

size_t CRouteServer::fixedBytes() const
{
    return sizeof(CRouteServer) + 2 * sizeof(int32_t) * kWorkListSize + m_corridorMask.capacity() +
           m_corridor.capacity() * sizeof(CorridorSector) + m_smoothScratch.capacity() * sizeof(SmoothPathRecord) +
           (m_growth.nonZero.capacity() + m_growth.corridor.capacity() + m_growth.marks.capacity() +
            m_growth.band.capacity()) *
               sizeof(uint64_t);
}

size_t CRouteServer::statedBytes() const
{
    // Built from the peaks and not from the present capacities, so the figure does not shrink when
    // a vector is released between two queries. The factor of 2 leaves room for capacity that runs
    // ahead of size; memoryBytes gives what is held at the moment.
    return fixedBytes() + 2 * m_peakRequests * sizeof(CRouteRequest) +
           2 * std::min<size_t>(m_peakNodes, kMaxTimedNodes) * (sizeof(RouteTimedNode) + sizeof(uint32_t));
}

size_t CRouteServer::memoryBytes() const
{
    return fixedBytes() + m_queue.capacity() * sizeof(CRouteRequest) +
           m_nodes.capacity() * sizeof(RouteTimedNode) + m_nodeOrder.capacity() * sizeof(uint32_t);
}

// ---- the run ----

void CRouteServer::run(int32_t elapsed)
{
    // Two kinds of run share this code. A positive value is the elapsed milliseconds: times are
    // aged, and requests run once their time is 0 or less. kRouteImmediate ages nothing and works
    // through the immediate requests at the head. Zero and other negative values do nothing.
    if (elapsed == 0 || (elapsed < 0 && elapsed != kRouteImmediate))
        return;
    const bool runAll = elapsed == kRouteImmediate;
    if (!runAll) {
        if (purgeCounter.advance(elapsed) > 0)
            purgeTimedNodes();
        // The node list is sorted by time: the ones run out form its front.
        size_t expired = 0;
        // All nodes lose the same amount, so the order by time is unchanged, and the count of
        // expired nodes is also the length of the front part to erase.
        for (RouteTimedNode& n : m_nodes) {
            n.timeLeft -= elapsed;
            if (n.timeLeft <= 0)
                ++expired;
        }
        m_nodes.erase(m_nodes.begin(), m_nodes.begin() + static_cast<std::ptrdiff_t>(expired));
        // Immediate requests do not age, and an ordinary one stops at kRouteImmediate + 1. An
        // overdue request can therefore not drift into the immediate value, which has a meaning of
        // its own for removeRequests, makeImmediate and the immediate run.
        for (size_t i = m_head; i < m_queue.size(); ++i)
            if (CRouteRequest& r = m_queue[i]; r.time != kRouteImmediate)
                r.time = r.time - elapsed <= kRouteImmediate ? kRouteImmediate + 1 : r.time - elapsed;
    }
    // Requests whose object is gone, dead or marked for deletion leave before any work is done for
    // them. An object can still die during the loop below, which is why the main loop tests again.
    for (size_t i = m_queue.size(); i-- > m_head;) {
        const CRouteRequest& r = m_queue[i];
        const _OBJECT* obj = r.object.sObjNr == -1 ? nullptr : r.object.getObject();
        if (!obj || obj->bDead || obj->bDeleteMark)
            removeAt(i);
    }
    // The product is formed in 64 bits because a long frame times a high rate could pass 32 bits,
    // and is then capped at kImmediateFillBudget. The lower bound of 1 in the next line lets a
    // fill advance even when the rate is 0. All fills of one budgeted run share this amount.
    const int64_t frameCells = std::min<int64_t>(static_cast<int64_t>(lCellsPerMs) * elapsed, kImmediateFillBudget);
    int32_t budgetLeft = runAll ? kImmediateFillBudget : static_cast<int32_t>(std::max<int64_t>(frameCells, 1));
    bool stop = false;
    // Finished heads leave the storage together when the run ends (m_head counts them), not one
    // by one from the front of a queue that holds every unit's jobs.
    struct Running
    {
        CRouteServer& server;
        // The initialiser is evaluated before the constructor body sets m_running, so it still
        // sees the state the caller left. In a nested run it is false, and dropping the finished
        // heads is left to the outermost run. Being a destructor's job, the clean-up happens on
        // whichever way the loop ends.
        const bool outer = !server.m_running;
        explicit Running(CRouteServer& s) : server(s) { server.m_running = true; }
        ~Running()
        {
            if (!outer)
                return;
            server.m_running = false;
            server.m_queue.erase(server.m_queue.begin(),
                                 server.m_queue.begin() + static_cast<std::ptrdiff_t>(server.m_head));
            server.m_head = 0;
        }
    } running(*this);
    while (m_head < m_queue.size() && !stop) {
        CRouteRequest& head = m_queue[m_head];
        // The loop ends at the first request that is not due: an ordinary one in an immediate run,
        // one with time left otherwise.
        if ((runAll && head.time != kRouteImmediate) || head.time > 0)
            break;
        // A dead object is passed on as null. Steps that can't work without an object then fail or
        // do nothing, while the steps that only change search state still run.
        _OBJECT* obj = head.object.getObject();
        if (obj && (obj->bDead || obj->bDeleteMark))
            obj = nullptr;
        // When a job's first step starts, the object's other requests of the same time become
        // immediate too. They no longer age, and removeRequests leaves them alone, so a search
        // that takes several frames keeps all its later steps.
        if (head.time != kRouteImmediate) {
            const int32_t t = head.time;
            const CObjHandle who = head.object;
            for (size_t i = m_head; i < m_queue.size(); ++i)
                if (CRouteRequest& r = m_queue[i]; r.time == t && SameObject(r.object, who))
                    r.time = kRouteImmediate;
        }
        // The step works on a copy, because executing it can call object routines that post new
        // requests, and an insert may move the queue's storage under a reference. The copy is
        // taken after the loop above so that it carries the new time.
        CRouteRequest copy = m_queue[m_head];
        if (executeHead(copy, obj, runAll, elapsed, budgetLeft, stop))
            removeAt(m_head);
    }
}

// The head has not been removed yet when this is called, and it is gone afterwards; executeHead
// returns false after it so that run does not remove a second request.
void CRouteServer::failStep(_OBJECT* obj)
{
    if (obj)
        obj->lAttrs3 |= ATTR3_NO_DESTINATION;
    if (sErrorMode == 1 && sErrorCount > 0) {
        cancelSteps(sErrorCount);
        return;
    }
    // Any other handling would leave the failing step at the head for ever: drop it and the rest
    // of its step group.
    const CObjHandle who = m_queue[m_head].object;
    // With the object's steps prepare, fill, find, STEPBEGIN, prepare and a failure in the first,
    // the first three go and the marker stays as the start of the next group. Requests of other
    // objects in between are stepped over.
    for (size_t i = removeAt(m_head); i < m_queue.size();) {
        if (!SameObject(m_queue[i].object, who)) {
            ++i;
            continue;
        }
        if ((m_queue[i].opcode & RA_OPCODE_MASK) == RA_CMD_STEPBEGIN)
            break;
        i = removeAt(i);
    }
}

// Counts STEPBEGIN markers of the head's object and removes each one it counts. With steps a, b,
// STEPBEGIN, c and n = 1, a, b and the marker go and c stays, whereas the default path of failStep
// would leave the marker. An n of 0 or less removes nothing, and the scan may reach the end of the
// queue before n is used up.
void CRouteServer::cancelSteps(int32_t n)
{
    if (m_head >= m_queue.size())
        return;
    const CObjHandle who = m_queue[m_head].object;
    for (size_t i = m_head; i < m_queue.size();) {
        if (!SameObject(m_queue[i].object, who)) {
            ++i;
            continue;
        }
        if (n <= 0)
            break;
        if ((m_queue[i].opcode & RA_OPCODE_MASK) == RA_CMD_STEPBEGIN)
            --n;
        i = removeAt(i);
    }
}

// Executes the head; true when it is done and leaves the queue, false when it stays (an
// unfinished fill) or has been removed already (error handling).
bool CRouteServer::executeHead(CRouteRequest& head, _OBJECT* obj, bool runAll, int32_t elapsed, int32_t& budgetLeft,
                               bool& stop)
{
    // One word carries both the command and its modifiers. The flags mean something to a few
    // commands only, such as prepare, find and copy.
    const uint16_t op = head.opcode & RA_OPCODE_MASK;
    const uint16_t flags = head.opcode & RA_FLAGS_MASK;
    // Pausing is possible in a timed run with bFrameBudget set. In the other cases break steps are
    // passed over and fills are repeated until they finish.
    const bool budgeted = bFrameBudget && !runAll;
    switch (op) {
    case RA_CMD_BREAK:
        // The break step itself is done and leaves the queue, so the next run starts at the
        // request behind it.
        if (budgeted)
            stop = true;
        return true;
    case RA_CMD_IP_CLEAR:
        m_routeCount = 0;
        return true;
    case RA_CMD_IP_SETORIGIN:
        sOriginX = static_cast<int16_t>(head.p1);
        sOriginY = static_cast<int16_t>(head.p2);
        return true;
    case RA_CMD_IP_SETDESTINATION:
        sDestX = static_cast<int16_t>(head.p1);
        sDestY = static_cast<int16_t>(head.p2);
        return true;
    case RA_CMD_IP_PREPAREMAPS: {
        // An earlier search may have failed or been cancelled in the middle of its fill. Its list
        // positions and the flag for the list to read next must not reach the new search.
        m_slowRead = m_slowWrite = m_fastRead = m_fastWrite = 0;
        sSearchFlags = 0;
        _OBJECT* a = head.objectA.getAliveObject();
        _OBJECT* b = head.objectB.getAliveObject();
        // The two object handles name doors to open while the costs are read. getAliveObject may
        // give null for them, which openDoor accepts, but a null requester fails the step.
        if (!obj || !computeRoute(obj, a, b, flags)) {
            failStep(obj);
            return false;
        }
        return true;
    }
    case RA_CMD_IP_FILLMAP: {
        // An earlier fill in this run has used the frame's cells. The step stays at the head, so
        // the same search goes on next frame with its grids and lists untouched.
        if (budgeted && budgetLeft <= 0) {
            stop = true;
            return false;
        }
        const int64_t before = m_cellsFilled;
        // A timed run gives a call one frame's worth of cells, at least 1, and under the budget no
        // more than what earlier fills have left. An immediate run gives the full cap per call.
        int32_t budget = runAll ? kImmediateFillBudget
                                : static_cast<int32_t>(std::min<int64_t>(
                                      std::max<int64_t>(static_cast<int64_t>(lCellsPerMs) * elapsed, 1),
                                      kImmediateFillBudget));
        if (budgeted)
            budget = std::min(budget, budgetLeft);
        const FillResult result = fillMap(budget);
        // Charged by the cells really worked, so a fill that ends early leaves the rest of the
        // frame's budget to the next search.
        budgetLeft -= static_cast<int32_t>(m_cellsFilled - before);
        if (result == FillResult::Failed) {
            failStep(obj);
            return false;
        }
        // Unfinished work ends the run when a budget applies. Without one, stop stays false and
        // the loop in run calls this step again at once, with a new budget each time, until the
        // fill finishes or fails.
        if (result == FillResult::Unfinished) {
            if (budgeted)
                stop = true;
            return false; // stays at the head and runs again
        }
        return true;
    }
    case RA_CMD_IP_GETDESTINATION:
        if (!obj || !getDestination(obj, static_cast<int16_t>(head.p1))) {
            failStep(obj);
            return false;
        }
        return true;
    case RA_CMD_IP_FINDPATH:
        if (!findPath(flags)) {
            failStep(obj);
            return false;
        }
        return true;
    case RA_CMD_IP_STRAIGHTENPATH:
        straightenPath(static_cast<float>(static_cast<int16_t>(head.p1)));
        return true;
    case RA_CMD_IP_SMOOTHPATH:
        smoothPath(obj);
        return true;
    case RA_CMD_IP_COPYPATH:
        if (obj)
            copyPath(obj, flags);
        return true;
    case RA_CMD_IP_COPYPATHTORECENT:
        // recentPath is a ring: the points go in behind the last ones written, and the modulo
        // wraps them round onto the oldest. sRecentIndex is the slot the next point will take.
        for (int32_t i = 0; i < m_routeCount; ++i)
            recentPath[(sRecentIndex + i) % kRecentPathSize] = m_route[i];
        sRecentIndex = static_cast<int16_t>((sRecentIndex + m_routeCount) % kRecentPathSize);
        return true;
    case RA_CMD_WAITFORSPEED0:
        if (budgeted && obj && obj->fSpeed > 0.0f)
            stop = true;
        return true;
    case RA_CMD_SETFORMATIONWIDTH:
        lFormationWidth = head.p1;
        return true;
    case RA_CMD_CLEARNAVPOINTS:
        if (obj)
            clearNavPoints(obj);
        return true;
    case RA_CMD_IP_SETORIGIN_OBJPOS:
        if (obj) {
            // Points are stored destination first, so index 0 is where the present path ends. The
            // new route starts there and copyPath joins it to the points still to be driven.
            // Without a stored path the object's own position is the origin.
            if (obj->sPathPointsStored != 0 && obj->aPathPoints) {
                sOriginX = obj->aPathPoints[0];
                sOriginY = obj->aPathPoints[1];
            } else {
                sOriginX = static_cast<int16_t>(static_cast<int32_t>(obj->sOffsetX + obj->fX));
                sOriginY = static_cast<int16_t>(static_cast<int32_t>(obj->sOffsetY + obj->fY));
            }
        }
        return true;
    case RA_CMD_SETERRORHANDLING:
        sErrorMode = static_cast<int16_t>(head.p1);
        sErrorCount = static_cast<int16_t>(head.p2);
        return true;
    case RA_CMD_IP_SETSECONDARYDEST:
        sSecondDestX = static_cast<int16_t>(head.p1);
        sSecondDestY = static_cast<int16_t>(head.p2);
        return true;
    case RA_CMD_IP_DELETELASTNPS:
        deleteLastNavPoints(static_cast<int16_t>(head.p1));
        return true;
    case RA_CMD_IP_APPENDNP:
        appendNavPoint(static_cast<int16_t>(head.p1), static_cast<int16_t>(head.p2));
        return true;
    case RA_CMD_IP_KEEPPATHASOBSTACLE:
        if (obj)
            keepPathAsObstacle(obj, static_cast<int16_t>(head.p1));
        return true;
    case RA_CMD_IP_SETRELDESTINATION:
        // The offset counts from the current origin, so the origin has to be set by an earlier
        // step. findPath moves it to the end of the segment just found, which lets a chain of
        // relative destinations build up a route.
        sDestX = static_cast<int16_t>(sOriginX + static_cast<int16_t>(head.p1));
        sDestY = static_cast<int16_t>(sOriginY + static_cast<int16_t>(head.p2));
        return true;
    default:
        // Commands without a case are done at once and leave the queue. The STEPBEGIN marker takes
        // this way: it has no effect when executed and matters only to failStep and cancelSteps.
        return true;
    }
}

// ---- prepare maps ----

void CRouteServer::sectorCells(int32_t sx, int32_t sy, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) const
{
    const CBlockMaskGrid* cost = GetRouteCostMap();
    // With a sector side of 256 units a sector is 16 cells wide, so sector 2 covers cells 32 to
    // 47. On a grid 40 cells wide the end is cut to 39. A sector that begins beyond the grid comes
    // back with its start above its end, and loops over it do not run.
    const int32_t per = pCurrentRegionMap ? pCurrentRegionMap->sSectorSide / kCellUnits : 16;
    x1 = sx * per;
    y1 = sy * per;
    x2 = std::min(cost->getWidth() - 1, (sx + 1) * per - 1);
    y2 = std::min(cost->getHeight() - 1, (sy + 1) * per - 1);
}

bool CRouteServer::inCorridor(int32_t sx, int32_t sy) const
{
    // Sectors off the map count as outside. setOpenSides therefore marks the map edge as an open
    // side, and buildWalls closes it like any other corridor edge.
    return sx >= 0 && sy >= 0 && sx < m_maskX && sy < m_maskY &&
           m_corridorMask[static_cast<size_t>(sy * m_maskX + sx)] != 0;
}

void CRouteServer::prepareCorridorMask()
{
    const int32_t sx = pCurrentRegionMap->sSectorsX, sy = pCurrentRegionMap->sSectorsY;
    // The mask is reallocated when the region map has another size, as happens between the small
    // and the large map or after a level change. The list gets room for one entry per sector,
    // which is enough because addCorridorBlock enters each sector once.
    if (sx != m_maskX || sy != m_maskY) {
        m_maskX = sx;
        m_maskY = sy;
        m_corridorMask.assign(static_cast<size_t>(sx) * static_cast<size_t>(sy), 0);
        m_corridor.reserve(static_cast<size_t>(sx) * static_cast<size_t>(sy));
    } else {
        std::fill(m_corridorMask.begin(), m_corridorMask.end(), 0);
    }
    m_corridor.clear();
}

void CRouteServer::addCorridorBlock(int32_t sx, int32_t sy)
{
    for (int32_t i = 0; i < 9; ++i) {
        const _ipoint* o = GetSpiralOffset(i);
        const int32_t x = sx + o->x, y = sy + o->y;
        // The blocks of neighbouring links overlap, and the mask test keeps a sector from being
        // listed twice. A double entry would make the later passes go over the same cells again
        // and overrun the reserved room.
        if (x < 0 || y < 0 || x >= m_maskX || y >= m_maskY || inCorridor(x, y))
            continue;
        m_corridorMask[static_cast<size_t>(y * m_maskX + x)] = 1;
        m_corridor.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y), 0});
    }
}

void CRouteServer::setOpenSides()
{
    // Bit 1 stands for the side towards y - 1, 2 for y + 1, 4 for x - 1 and 8 for x + 1. This has
    // to run after the last block is added, since a later block can close a side that was open
    // before.
    for (CorridorSector& c : m_corridor) {
        c.open = 0;
        if (!inCorridor(c.sx, c.sy - 1))
            c.open |= 1;
        if (!inCorridor(c.sx, c.sy + 1))
            c.open |= 2;
        if (!inCorridor(c.sx - 1, c.sy))
            c.open |= 4;
        if (!inCorridor(c.sx + 1, c.sy))
            c.open |= 8;
    }
}

bool CRouteServer::buildCorridor()
{
    CRegionMap& map = *pCurrentRegionMap;
    // Origin and destination are first matched to region cells; the links between regions are then
    // flooded from the start link, and the sectors of the links on the way back become the
    // corridor. The cell search is confined to those sectors. A missing cell, portal or connection
    // returns false and with that fails the prepare step, before any cell has been filled.
    const auto from = FindNearestRegionCell(map, sOriginX, sOriginY);
    const auto to = FindNearestRegionCell(map, sDestX, sDestY);
    if (!from || !to)
        return false;
    CRegionLink* start = map.findPortal(from->sx, from->sy, from->region);
    if (!start)
        return false;
    CRegionLink* link = map.isReachable(start, to->sx, to->sy, to->region);
    if (!link)
        return false;
    // Walk back along the flood to the start link, a bounded number of links.
    for (int32_t guard = map.linkCount() + 1; link && guard > 0; --guard) {
        for (const CRegionLink::Endpoint& e : link->endpoints)
            if (e.sx != -1)
                addCorridorBlock(e.sx, e.sy);
        if (link->lFloodDistance == 0)
            break;
        CRegionLink* next = nullptr;
        for (_node* n : link->neighbours) {
            // Neighbours without the processed mark were not reached by this flood, so their
            // distance says nothing about it and they must not be chosen.
            if (n == link || !(n->flags & _node::kProcessed))
                continue;
            auto* other = static_cast<CRegionLink*>(n);
            // The neighbour with the smallest flood distance leads back towards the start, where
            // the distance is 0. Because of the <=, the last of several equal neighbours wins.
            if (!next || other->lFloodDistance <= next->lFloodDistance)
                next = other;
        }
        link = next;
    }
    setOpenSides();
    return true;
}

void CRouteServer::buildAirCorridor()
{
    const int32_t side = pCurrentRegionMap->sSectorSide;
    // Air routes ignore regions and take the sectors along the straight line, each with its block.
    // Positions off the map are clamped to the outer sectors so that the line stays inside the
    // mask.
    const int32_t sx0 = Clamp(sOriginX / side, 0, m_maskX - 1), sy0 = Clamp(sOriginY / side, 0, m_maskY - 1);
    const int32_t sx1 = Clamp(sDestX / side, 0, m_maskX - 1), sy1 = Clamp(sDestY / side, 0, m_maskY - 1);
    WalkLine(sx0, sy0, sx1, sy1, [this](int32_t x, int32_t y) { addCorridorBlock(x, y); });
    setOpenSides();
}

void CRouteServer::openDoor(_OBJECT* door, _OBJECT* requester, bool open)
{
    if (!door)
        return;
    int32_t answer = 0;
    // The type's own routine is asked first, with 2 to open and 3 to close. An answer other than 0
    // ends the matter; an answer of 0, or a type without a routine, goes on to the model node for
    // classes 4 and 5.
    if (RequestRoutine routine = GetTypeRequestRoutine(door->sGroup))
        answer = routine(door, requester, open ? 2 : 3, 0).asInt();
    const int32_t kind = g_ItemDb.getInt(door->sGroup, COL_CLASS);
    if (answer == 0 && (kind == 4 || kind == 5) && GetRouteServerHooks().runModelNode)
        GetRouteServerHooks().runModelNode(door, open ? "c_opendoor" : "c_closedoor");
}

void CRouteServer::refillCosts(const _OBJECT* requester, uint16_t flags)
{
    CBlockMaskGrid& costGrid = *GetRouteCostMap();
    uint16_t* cost = Cells16(costGrid);
    const int32_t w = costGrid.getWidth(), h = costGrid.getHeight();
    const MapFlagRows mapFlags = MapFlags(strides, w, h);
    // Every cell of the corridor is written anew, so the earlier search's walls, rings and path
    // marks vanish there. Cells outside the corridor keep their old values, and for that reason
    // later steps test inCorridor before they trust a cost.
    uint32_t mask = FLAG_IMPASSABLE;
    if (TypeInt(requester, COL_IGNORES_BIT17) == 0)
        mask |= FLAG_IMPASSABLE_430;
    for (const CorridorSector& c : m_corridor) {
        int32_t x1, y1, x2, y2;
        sectorCells(c.sx, c.sy, x1, y1, x2, y2);
        for (int32_t y = y1; y <= y2; ++y) {
            uint16_t* row = cost + static_cast<size_t>(y) * w;
            const uint32_t* f = mapFlags ? mapFlags.rowAt(y) : nullptr;
            for (int32_t x = x1; x <= x2; ++x)
                row[x] = (!m_air && f && (f[x] & mask)) ? ROUTE_COST_BLOCKED : ROUTE_COST_FREE;
        }
    }
    // In the air the first pass has freed the whole corridor. What remains is to put the ground's
    // impassable cells back around the take-off and landing places, for which the map's flags are
    // needed.
    if (!m_air || !mapFlags)
        return;
    // A box reaches 20 cells to each side, 41 by 41 cells in all, and is cut at the grid's edge.
    // It tests FLAG_IMPASSABLE alone, without bit 17, and may write cells outside the corridor.
    auto box = [&](int32_t cx, int32_t cy) {
        for (int32_t y = std::max(cy - 20, 0); y <= std::min(cy + 20, h - 1); ++y)
            for (int32_t x = std::max(cx - 20, 0); x <= std::min(cx + 20, w - 1); ++x)
                cost[static_cast<size_t>(y) * w + x] =
                    (mapFlags.at(x, y) & FLAG_IMPASSABLE) ? ROUTE_COST_BLOCKED : ROUTE_COST_FREE;
    };
    if (flags & RA_FLAG_AIR_STARTS)
        box(Clamp(sOriginX / kCellUnits, 2, w - 3), Clamp(sOriginY / kCellUnits, 2, h - 3));
    if (flags & RA_FLAG_AIR_LANDS)
        box(Clamp(sDestX / kCellUnits, 2, w - 3), Clamp(sDestY / kCellUnits, 2, h - 3));
}

void CRouteServer::markObjectObstacles(const _OBJECT* requester, uint16_t flags)
{
    // The type comes from the first group member that is not a leader, so a flying leader with
    // other properties does not decide for the group. An air route looks at objects when it lands
    // and that type does not ignore them.
    const bool airIgnores = g_ItemDb.getInt(MainGroupRow(requester), COL_AIR_IGNORES_OBJECTS) != 0;
    if (m_air && (!(flags & RA_FLAG_AIR_LANDS) || airIgnores))
        return;
    const auto& mark = GetRouteServerHooks().markFootprint;
    if (!mark || !gObjectList)
        return;
    const int32_t side = pCurrentRegionMap->sSectorSide;
    const CObjectList* group = requester->cmdGroupMembership.pCmdGroupList;
    // Members of the requester's own group are left out, because they move along with it and would
    // block its start. RA_FLAG_OWN_GROUP_BLOCKS turns them back into obstacles, and it also
    // cancels the pass-through exception in the next line.
    const bool skipGroup = !(flags & RA_FLAG_OWN_GROUP_BLOCKS) && group && group->lObjectCnt != 0;
    // The exception is mutual: both the requester and the other object must carry
    // CMDFLAG_PASS_THROUGH.
    const bool skipPassers = !(flags & RA_FLAG_OWN_GROUP_BLOCKS) && (requester->lCmdFlags & CMDFLAG_PASS_THROUGH);
    CBlockMaskGrid& cost = *GetRouteCostMap();
    for (const CObjectList::Node* n = gObjectList->first(); n; n = n->pNext) {
        const auto* obj = static_cast<const _OBJECT*>(n->pObj);
        if (!obj || obj == requester || obj->bDead || obj->bDeleteMark)
            continue;
        if (skipGroup && obj->cmdGroupMembership.pCmdGroupList == group)
            continue;
        if (skipPassers && (obj->lCmdFlags & CMDFLAG_PASS_THROUGH))
            continue;
        // In a corridor sector's rectangle widened by 512 map units.
        const float px = obj->sOffsetX + obj->fX, py = obj->sOffsetY + obj->fY;
        // floor is needed because a cast alone cuts towards zero: an object at x = -10 belongs to
        // sector -1, and would otherwise be put in sector 0.
        const int32_t cx = static_cast<int32_t>(std::floor(px / static_cast<float>(side)));
        const int32_t cy = static_cast<int32_t>(std::floor(py / static_cast<float>(side)));
        // An object outside the corridor can still have a footprint reaching into it, hence the
        // margin. With a side of 256 the reach is 512 / 256 + 1 = 3 sectors in each direction,
        // which covers each sector whose widened rectangle can hold the position; the exact test
        // follows in the loop.
        const int32_t reach = 512 / side + 1;
        bool near = false;
        for (int32_t sy = cy - reach; sy <= cy + reach && !near; ++sy)
            for (int32_t sx = cx - reach; sx <= cx + reach && !near; ++sx)
                near = inCorridor(sx, sy) && px >= sx * side - 512.0f && px < (sx + 1) * side + 512.0f &&
                       py >= sy * side - 512.0f && py < (sy + 1) * side + 512.0f;
        if (near)
            mark(obj, cost, ROUTE_COST_BLOCKED);
    }
}

void CRouteServer::markRecentPath(const _OBJECT* requester)
{
    if (lFormationWidth != 0 || !(requester->lCmdFlags & CMDFLAG_AVOID_RECENT_PATH))
        return;
    CBlockMaskGrid& grid = *GetRouteCostMap();
    uint16_t* cost = Cells16(grid);
    const int32_t w = grid.getWidth(), h = grid.getHeight();
    // Wider requesters mark the cells around each point as well, three by three, and narrow ones
    // the single cell.
    const int32_t r = requester->sPathWidth > 1 ? 1 : 0;
    // Or-ing bit 0 turns a free cell into ROUTE_COST_NEAR and leaves a blocked one as it is, since
    // 0x800F has that bit already. The growth passes that follow take any non-zero cell as a seed,
    // so the marks spread like obstacles.
    for (const RoutePoint& p : recentPath) {
        if (IsUnwritten(p))
            continue;
        const int32_t cx = static_cast<int32_t>(p.x) / kCellUnits, cy = static_cast<int32_t>(p.y) / kCellUnits;
        for (int32_t y = cy - r; y <= cy + r; ++y)
            for (int32_t x = cx - r; x <= cx + r; ++x)
                if (x >= 0 && y >= 0 && x < w && y < h)
                    cost[static_cast<size_t>(y) * w + x] |= 1;
    }
}

void CRouteServer::buildWalls()
{
    CBlockMaskGrid& grid = *GetRouteCostMap();
    uint16_t* cost = Cells16(grid);
    const int32_t w = grid.getWidth();
    // Walls two cells thick on the open sides keep the fill inside the corridor, because blocked
    // cells are not queued. At the map's edge they also put back the blocked frame that
    // refillCosts has overwritten, and fillMap relies on it: it reads the cells around its current
    // one without range tests.
    auto fill = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x)
                cost[static_cast<size_t>(y) * w + x] = ROUTE_COST_BLOCKED;
    };
    for (const CorridorSector& c : m_corridor) {
        if (!c.open)
            continue;
        int32_t x1, y1, x2, y2;
        sectorCells(c.sx, c.sy, x1, y1, x2, y2);
        // The min, and the max in the cases below, keep a wall inside its sector where the grid's
        // edge has left just one row or column of it.
        if (c.open & 1)
            fill(x1, y1, x2, std::min(y1 + 1, y2));
        if (c.open & 2)
            fill(x1, std::max(y2 - 1, y1), x2, y2);
        if (c.open & 4)
            fill(x1, y1, std::min(x1 + 1, x2), y2);
        if (c.open & 8)
            fill(std::max(x2 - 1, x1), y1, x2, y2);
    }
}

void CRouteServer::growObstacles(uint16_t value)
{
    CBlockMaskGrid& grid = *GetRouteCostMap();
    uint16_t* cost = Cells16(grid);
    const int32_t w = grid.getWidth(), h = grid.getHeight();
    for (const CorridorSector& c : m_corridor) {
        int32_t x1, y1, x2, y2;
        sectorCells(c.sx, c.sy, x1, y1, x2, y2);
        for (int32_t y = y1; y <= y2; ++y) {
            uint16_t* row = cost + static_cast<size_t>(y) * w;
            for (int32_t x = x1; x <= x2; ++x) {
                // Free cells alone can be marked, so a pass does not overwrite a cost that is
                // already there, and a ring of near cells can't soften an obstacle.
                if (row[x] != 0)
                    continue;
                bool touches = false;
                for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1) && !touches; ++ny) {
                    const uint16_t* nrow = cost + static_cast<size_t>(ny) * w;
                    // Cells marked in this same pass do not count as neighbours. Otherwise the
                    // growth would run on through the whole corridor in scan direction instead of
                    // adding one ring.
                    for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx)
                        if (nrow[nx] != 0 && nrow[nx] != kGrowMark) {
                            touches = true;
                            break;
                        }
                }
                if (touches)
                    row[x] = kGrowMark;
            }
        }
    }
    // The marks become the real value once all sectors are done, so that the next pass sees this
    // ring as a seed.
    for (const CorridorSector& c : m_corridor) {
        int32_t x1, y1, x2, y2;
        sectorCells(c.sx, c.sy, x1, y1, x2, y2);
        for (int32_t y = y1; y <= y2; ++y) {
            uint16_t* row = cost + static_cast<size_t>(y) * w;
            for (int32_t x = x1; x <= x2; ++x)
                if (row[x] == kGrowMark)
                    row[x] = value;
        }
    }
}

// The growth passes on bit rows, 64 cells a word: a pass marks the corridor cells of value 0 with
// a non-zero 8-neighbour as it stood before the pass, exactly as the cell-by-cell passes do.
void CRouteServer::growObstacleRings(int32_t blockedPasses, int32_t ringPasses)
{
    if (blockedPasses + ringPasses <= 0 || m_corridor.empty())
        return;
    if (!loadGrowthBits()) {
        // A cell holding the passes' own temporary mark: the plain passes know what it means.
        for (int32_t pass = 0; pass < blockedPasses; ++pass)
            growObstacles(ROUTE_COST_BLOCKED);
        for (int32_t pass = 0; pass < ringPasses; ++pass)
            growObstacles(ROUTE_COST_NEAR);
        return;
    }
    // The blocked passes come first, so the near rings start at the outer edge of the widened
    // obstacles. The passes share one set of bits: each updates it along with the cost cells, and
    // the grid need not be read again between them.
    for (int32_t pass = 0; pass < blockedPasses; ++pass)
        growthPass(ROUTE_COST_BLOCKED);
    for (int32_t pass = 0; pass < ringPasses; ++pass)
        growthPass(ROUTE_COST_NEAR);
}

bool CRouteServer::loadGrowthBits()
{
    const CBlockMaskGrid& grid = *GetRouteCostMap();
    const uint16_t* cost = Cells16(const_cast<CBlockMaskGrid&>(grid));
    const int32_t w = grid.getWidth(), h = grid.getHeight();
    int32_t bx0 = w, by0 = h, bx1 = -1, by1 = -1;
    for (const CorridorSector& c : m_corridor) {
        int32_t x1, y1, x2, y2;
        sectorCells(c.sx, c.sy, x1, y1, x2, y2);
        if (x1 > x2 || y1 > y2)
            continue;
        bx0 = std::min(bx0, x1), by0 = std::min(by0, y1), bx1 = std::max(bx1, x2), by1 = std::max(by1, y2);
    }
    GrowthBits& g = m_growth;
    // With no rows, growthPass returns at once. A corridor without a single cell on the grid thus
    // counts as loaded and leads to no work.
    g.rows = 0;
    if (bx1 < bx0 || by1 < by0)
        return true;
    // The box around the corridor gets one cell more on each side, as far as the grid allows,
    // because a corridor cell on the rim looks at neighbours out there.
    g.x0 = std::max(bx0 - 1, 0), g.y0 = std::max(by0 - 1, 0);
    const int32_t xEnd = std::min(bx1 + 1, w - 1), yEnd = std::min(by1 + 1, h - 1);
    // Rounded up to whole words: 130 columns need (130 + 63) / 64 = 3. Bit b of word k stands for
    // column x0 + 64 * k + b.
    g.words = (xEnd - g.x0 + 1 + 63) / 64;
    g.rows = yEnd - g.y0 + 1;
    const size_t n = static_cast<size_t>(g.words) * static_cast<size_t>(g.rows);
    g.nonZero.assign(n, 0);
    g.corridor.assign(n, 0);
    // Unlike the other two, marks needs no clearing, since growthPass writes each of its words
    // before it reads them.
    g.marks.resize(n);
    // Ors the bits of a span of at most 64 cells starting at x into a bit row.
    auto put = [&g](uint64_t* row, int32_t x, int32_t length, uint64_t bits) {
        const int32_t at = x - g.x0, shift = at & 63;
        row[at >> 6] |= bits << shift;
        // A span can cross a word border. Ten bits at shift 60 put four into the first word and
        // the other six, shifted right by 4, into the next. The test for shift 0 is needed because
        // a shift by 64 is undefined.
        if (shift != 0 && shift + length > 64)
            row[(at >> 6) + 1] |= bits >> (64 - shift);
    };
    bool marked = false;
    // A row's cells xa ... xb, four to a word read.
    auto loadSpan = [&](int32_t y, int32_t xa, int32_t xb) {
        uint64_t* row = &g.nonZero[static_cast<size_t>(y - g.y0) * g.words];
        const uint16_t* src = cost + static_cast<size_t>(y) * w;
        for (int32_t x = xa; x <= xb; x += 64) {
            const int32_t length = std::min(xb - x + 1, 64);
            uint64_t bits = 0;
            int32_t i = 0;
            for (; i + 4 <= length; i += 4) {
                uint64_t four;
                // The copy allows a read at an address that is not aligned to eight bytes. The
                // cells left over when the length is not a multiple of four are read one by one
                // below, so nothing beyond the span is touched.
                std::memcpy(&four, src + x + i, sizeof four);
                bits |= NonZeroLanes(four) << i;
                marked |= HasZeroLane(four ^ kGrowMarkLanes); // a lane holding the mark
            }
            for (; i < length; ++i) {
                const uint16_t v = src[x + i];
                bits |= uint64_t{v != 0} << i;
                marked |= v == kGrowMark;
            }
            put(row, x, length, bits);
        }
    };
    auto loadCell = [&](int32_t x, int32_t y) {
        const uint16_t v = cost[static_cast<size_t>(y) * w + x];
        g.nonZero[static_cast<size_t>(y - g.y0) * g.words + ((x - g.x0) >> 6)] |= uint64_t{v != 0} << ((x - g.x0) & 63);
        marked |= v == kGrowMark;
    };
    for (const CorridorSector& c : m_corridor) {
        int32_t x1, y1, x2, y2;
        sectorCells(c.sx, c.sy, x1, y1, x2, y2);
        if (x1 > x2 || y1 > y2)
            continue;
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; x += 64) {
                const int32_t length = std::min(x2 - x + 1, 64);
                // A full span gets its own case because shifting a 64-bit 1 by 64 is undefined.
                put(&g.corridor[static_cast<size_t>(y - g.y0) * g.words], x, length,
                    length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1);
            }
        // The cells a pass reads: the sector's own, and the ring around it where no corridor
        // sector lies beside it (a corridor neighbour loads its cells itself).
        for (int32_t y = y1; y <= y2; ++y)
            loadSpan(y, x1, x2);
        if ((c.open & 1) && y1 > 0)
            loadSpan(y1 - 1, x1, x2);
        if ((c.open & 2) && y2 + 1 < h)
            loadSpan(y2 + 1, x1, x2);
        if ((c.open & 4) && x1 > 0)
            for (int32_t y = y1; y <= y2; ++y)
                loadCell(x1 - 1, y);
        if ((c.open & 8) && x2 + 1 < w)
            for (int32_t y = y1; y <= y2; ++y)
                loadCell(x2 + 1, y);
        // The corners are loaded whatever the open sides say, since the diagonal sector can be
        // missing although both straight neighbours are in the corridor. Loading a cell twice does
        // no harm, as its bit is only or-ed in.
        for (const int32_t y : {y1 - 1, y2 + 1})
            for (const int32_t x : {x1 - 1, x2 + 1})
                if (x >= 0 && y >= 0 && x < w && y < h)
                    loadCell(x, y);
    }
    // False sends growObstacleRings to the cell-by-cell passes. Those do not count a cell holding
    // the mark as an obstacle and later overwrite it in the corridor, whereas a bit row could only
    // record it as non-zero.
    return !marked;
}

void CRouteServer::growthPass(uint16_t value)
{
    GrowthBits& g = m_growth;
    if (g.rows == 0)
        return;
    uint16_t* cost = Cells16(*GetRouteCostMap());
    const int32_t w = GetRouteCostMap()->getWidth();
    const int32_t words = g.words;
    // One row's vertical neighbourhood (the row and the rows above and below) with a zero word
    // on either side, so that the horizontal step needs no edge cases.
    std::vector<uint64_t>& band = g.band;
    band.assign(static_cast<size_t>(words) + 2, 0);
    for (int32_t y = 0; y < g.rows; ++y) {
        const uint64_t* corridor = &g.corridor[static_cast<size_t>(y) * words];
        uint64_t* marks = &g.marks[static_cast<size_t>(y) * words];
        const uint64_t* here = &g.nonZero[static_cast<size_t>(y) * words];
        const uint64_t* above = y > 0 ? here - words : nullptr;
        const uint64_t* below = y + 1 < g.rows ? here + words : nullptr;
        for (int32_t k = 0; k < words; ++k)
            band[static_cast<size_t>(k) + 1] = here[k] | (above ? above[k] : 0) | (below ? below[k] : 0);
        for (int32_t k = 0; k < words; ++k) {
            if (!corridor[k]) {
                marks[k] = 0;
                continue;
            }
            const uint64_t v = band[static_cast<size_t>(k) + 1];
            // Shifting the band by one either way brings each cell its left and right neighbours,
            // and the outer bits of the adjoining words fill the gaps at the word borders. With
            // bit 5 alone set, 0x20, touched becomes 0x70.
            const uint64_t touched = v | (v << 1) | (v >> 1) | (band[static_cast<size_t>(k)] >> 63) |
                                     (band[static_cast<size_t>(k) + 2] << 63);
            // Cells that already hold a cost and cells outside the corridor drop out. In the
            // example the obstacle's own row keeps 0x50, bits 4 and 6, while the free rows above
            // and below keep all of 0x70.
            marks[k] = touched & ~here[k] & corridor[k];
        }
    }
    // nonZero changes after the marks of all rows are complete. Updating it row by row would let a
    // row grow from marks of the same pass, giving more than one ring.
    for (int32_t y = 0; y < g.rows; ++y)
        for (int32_t k = 0; k < words; ++k) {
            const size_t i = static_cast<size_t>(y) * words + k;
            uint64_t m = g.marks[i];
            if (!m)
                continue;
            g.nonZero[i] |= m;
            uint16_t* row = cost + static_cast<size_t>(g.y0 + y) * w + g.x0 + 64 * k;
            // m &= m - 1 clears the lowest set bit, so the loop runs once for each marked cell and
            // not 64 times a word.
            for (; m; m &= m - 1)
                row[__builtin_ctzll(m)] = value;
        }
}

void CRouteServer::clearWallCosts(bool wide)
{
    CBlockMaskGrid& grid = *GetRouteCostMap();
    uint16_t* cost = Cells16(grid);
    const int32_t w = grid.getWidth();
    // The walls of the corridor have grown near rings too, though they need not stand for real
    // obstacles. With a sector starting at row 32 the wall fills 32 and 33 and the rings 34 to 36.
    // For a path width of 3 one more row, 34, is blocked and the rings reach 37, hence the sixth
    // cell.
    const int32_t last = wide ? 5 : 4; // bands from the third cell to the fifth (sixth)
    auto clear = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, const int32_t* box) {
        x1 = std::max(x1, box[0]), y1 = std::max(y1, box[1]), x2 = std::min(x2, box[2]), y2 = std::min(y2, box[3]);
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x) {
                uint16_t& v = cost[static_cast<size_t>(y) * w + x];
                // Only ROUTE_COST_NEAR is taken away, so blocked cells in the band stay blocked.
                if (v == ROUTE_COST_NEAR)
                    v = 0;
            }
    };
    for (const CorridorSector& c : m_corridor) {
        if (!c.open)
            continue;
        int32_t b[4];
        sectorCells(c.sx, c.sy, b[0], b[1], b[2], b[3]);
        if (c.open & 1)
            clear(b[0], b[1] + 2, b[2], b[1] + last, b);
        if (c.open & 2)
            clear(b[0], b[3] - last, b[2], b[3] - 2, b);
        if (c.open & 4)
            clear(b[0] + 2, b[1], b[0] + last, b[3], b);
        if (c.open & 8)
            clear(b[2] - last, b[1], b[2] - 2, b[3], b);
    }
}

void CRouteServer::markPlannedPaths(const _OBJECT* requester)
{
    if (m_nodes.size() < 2)
        return;
    CBlockMaskGrid& grid = *GetRouteCostMap();
    uint16_t* cost = Cells16(grid);
    const int32_t w = grid.getWidth(), h = grid.getHeight();
    // Lines join the consecutive nodes of one owner in path order.
    if (m_nodeOrder.capacity() < m_nodes.capacity())
        m_nodeOrder.reserve(m_nodes.capacity());
    m_nodeOrder.resize(m_nodes.size());
    for (uint32_t i = 0; i < m_nodeOrder.size(); ++i)
        m_nodeOrder[i] = i;
    // m_nodes is sorted by time and mixes the owners. Sorting indices by owner and then by seq
    // gives back each path's order without disturbing the list that run depends on.
    std::sort(m_nodeOrder.begin(), m_nodeOrder.end(), [this](uint32_t a, uint32_t b) {
        const RouteTimedNode &na = m_nodes[a], &nb = m_nodes[b];
        return na.owner != nb.owner ? na.owner < nb.owner : na.seq < nb.seq;
    });
    auto mark = [&](int32_t x, int32_t y) {
        for (int32_t cy = std::max(y - 1, 0); cy <= std::min(y + 1, h - 1); ++cy)
            for (int32_t cx = std::max(x - 1, 0); cx <= std::min(x + 1, w - 1); ++cx) {
                uint16_t& v = cost[static_cast<size_t>(cy) * w + cx];
                // Cells with a small cost rise to ROUTE_COST_PLANNED, while free cells stay 0 and
                // blocked ones stay blocked. A planned path is thus made expensive beside
                // obstacles and costs nothing extra in the open. A cell crossed twice is already
                // at 500 and is not changed again.
                if (v >= 1 && v <= 499)
                    v = ROUTE_COST_PLANNED;
            }
    };
    for (size_t i = 1; i < m_nodeOrder.size(); ++i) {
        const RouteTimedNode& a = m_nodes[m_nodeOrder[i - 1]];
        const RouteTimedNode& b = m_nodes[m_nodeOrder[i]];
        // A pair from two owners is no path segment, and the requester's own earlier plan must not
        // push its new route aside.
        if (a.owner != b.owner || b.owner == requester->goid)
            continue;
        const int32_t x0 = Clamp(a.cellX, 0, w - 1), y0 = Clamp(a.cellY, 0, h - 1);
        const int32_t x1 = Clamp(b.cellX, 0, w - 1), y1 = Clamp(b.cellY, 0, h - 1);
        WalkLine(x0, y0, x1, y1, mark);
    }
}

bool CRouteServer::seedFill()
{
    CBlockMaskGrid& grid = *GetRouteCostMap();
    const uint16_t* cost = Cells16(grid);
    const int32_t w = grid.getWidth(), h = grid.getHeight();
    const int32_t per = pCurrentRegionMap->sSectorSide / kCellUnits;
    const int32_t x = m_fillOriginX, y = m_fillOriginY;
    m_slowRead = m_slowWrite = 0;
    const int32_t limit = std::max(w, h);
    // The search for a start goes outward along the four axes. At distance 1 all passable
    // neighbours are queued and the origin stays where it is. Further out the first hit ends the
    // search, with the order y - d, y + d, x - d, x + d deciding between equals.
    for (int32_t d = 1; d <= limit; ++d) {
        const int32_t cand[4][2] = {{x, y - d}, {x, y + d}, {x - d, y}, {x + d, y}};
        const int32_t towards[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t cx = cand[i][0], cy = cand[i][1];
            if (cx < 0 || cy < 0 || cx >= w || cy >= h || cost[static_cast<size_t>(cy) * w + cx] == ROUTE_COST_BLOCKED)
                continue;
            // Cells outside the corridor hold an earlier search's values.
            if (!inCorridor(cx / per, cy / per))
                continue;
            // The index is raised before the write, so the first seed sits in slot 1 and slot 0
            // stays unused; computeRoute sets m_slowRead to 1 to match.
            m_slowList[static_cast<size_t>(++m_slowWrite)] = cy * w + cx;
            if (d >= 2) {
                // The fill's origin moves to the cell just before the hit. With the origin at (50,
                // 50) and the first passable cell at (50, 47), d is 3 and the new origin is (50,
                // 48). The seed then has a neighbour of value 1 to count from.
                m_fillOriginX = x + towards[i][0] * (d - 1);
                m_fillOriginY = y + towards[i][1] * (d - 1);
                return true;
            }
        }
        if (m_slowWrite > 0)
            return true;
    }
    return false;
}

bool CRouteServer::computeRoute(_OBJECT* requester, _OBJECT* doorA, _OBJECT* doorB, uint16_t flags)
{
    CBlockMaskGrid* costGrid = GetRouteCostMap();
    CRouteFillMap* fillGrid = GetRouteFillMap();
    if (!costGrid || !fillGrid || !requester)
        return false;
    const int32_t w = costGrid->getWidth(), h = costGrid->getHeight();
    m_requester = requester;
    m_air = (flags & RA_FLAG_AIR) != 0;
    // The clamp keeps the origin out of the two-cell frame: on a grid 100 cells wide x lies
    // between 2 and 97.
    m_fillOriginX = Clamp(sOriginX / kCellUnits, 2, w - 3);
    m_fillOriginY = Clamp(sOriginY / kCellUnits, 2, h - 3);
    // The region map has to fit the requester's width, since the corridor is laid through that
    // map's links. The choice stays in pCurrentRegionMap for the later steps of the search,
    // getDestination among them.
    pCurrentRegionMap = requester->sPathWidth > 1 ? pLargeRegionMap : pSmallRegionMap;
    if (!pCurrentRegionMap || pCurrentRegionMap->sSectorsX <= 0 || pCurrentRegionMap->sSectorSide < kCellUnits)
        return false;
    prepareCorridorMask();
    if (m_air)
        buildAirCorridor();
    else if (!buildCorridor())
        return false;
    uint16_t* fill = Cells16(*fillGrid);
    // Only the corridor is set to open, which saves clearing the whole level for each search.
    // Blocked cells in it keep ROUTE_FILL_OPEN to the end, and that value is how the destination
    // test and the trace recognise cells the fill did not reach.
    for (const CorridorSector& c : m_corridor) {
        int32_t x1, y1, x2, y2;
        sectorCells(c.sx, c.sy, x1, y1, x2, y2);
        for (int32_t y = y1; y <= y2; ++y)
            std::fill(fill + static_cast<size_t>(y) * w + x1, fill + static_cast<size_t>(y) * w + x2 + 1,
                      ROUTE_FILL_OPEN);
    }
    // The doors are opened before the costs are read and closed again after the last cost step, so
    // the map is read with them open. The returns above come before this point, so no way out
    // leaves a door open.
    openDoor(doorA, requester, true);
    openDoor(doorB, requester, true);
    refillCosts(requester, flags);
    if (!(flags & RA_FLAG_NO_OBJECTS))
        markObjectObstacles(requester, flags);
    // The order of the cost steps matters. Walls and recent points must be in place before the
    // growth, the wall rings can be cleared only after it, and the planned paths need those final
    // near cells, since they raise nothing else.
    markRecentPath(requester);
    buildWalls();
    // Half the path width is added to the obstacles so that the route can be searched for a single
    // cell: width 5 gives (5 - 1) / 2 = 2 blocked passes, widths 1 and 2 give none. Three near
    // rings follow unless a flag suppresses them.
    growObstacleRings(std::max((requester->sPathWidth - 1) / 2, 0),
                      (flags & (RA_FLAG_NO_RINGS | RA_FLAG_NO_RINGS2)) ? 0 : 3);
    clearWallCosts(requester->sPathWidth > 1);
    markPlannedPaths(requester);
    const bool seeded = seedFill();
    if (seeded) {
        // The origin holds 1 and is not queued itself. A free seed beside it becomes 1 + 2 = 3,
        // and the trace recognises the end of its way by the 1.
        fill[static_cast<size_t>(m_fillOriginY) * w + m_fillOriginX] = ROUTE_FILL_ORIGIN;
        m_slowRead = 1;
        m_fastRead = m_fastWrite = 0;
        sSearchFlags &= ~1;
    }
    openDoor(doorA, requester, false);
    openDoor(doorB, requester, false);
    return seeded;
}

// ---- fill ----

void CRouteServer::compactLists()
{
    auto compact = [](std::vector<int32_t>& list, int32_t& read, int32_t& write) {
        if (read == 0)
            return;
        // The entry at read is kept, because it may be the cell the fill has to resume with. With
        // read 5 and write 9 the five entries 5 to 9 move to 0 to 4, leaving read 0 and write 4.
        const int32_t n = write - read + 1;
        if (n > 0)
            std::memmove(list.data(), list.data() + read, static_cast<size_t>(n) * sizeof(int32_t));
        write = std::max(write - read, 0);
        read = 0;
    };
    compact(m_slowList, m_slowRead, m_slowWrite);
    compact(m_fastList, m_fastRead, m_fastWrite);
}

// Spreads distances from the origin with two queues instead of a sorted one. Cells of cost 0 wait
// in the fast list and go first, cells with a cost wait in the slow list until the fast one is
// empty. That order can give a cell too long a distance at first; it is queued again when a
// shorter way turns up. Positions are saved at the end, so a later call goes on where this one
// stopped.
CRouteServer::FillResult CRouteServer::fillMap(int32_t budget)
{
    CBlockMaskGrid* costGrid = GetRouteCostMap();
    CRouteFillMap* fillGrid = GetRouteFillMap();
    if (!costGrid || !fillGrid)
        return FillResult::Failed;
    const uint16_t* cost = Cells16(*costGrid);
    uint16_t* fill = Cells16(*fillGrid);
    const int32_t w = costGrid->getWidth();
    int32_t* slow = m_slowList.data();
    int32_t* fast = m_fastList.data();
    int32_t slowRead = m_slowRead, slowWrite = m_slowWrite, fastRead = m_fastRead, fastWrite = m_fastWrite;
    bool fastNext = (sSearchFlags & 1) != 0;
    // The state a finished fill leaves behind, or one without seeds: nothing is waiting in either
    // list.
    if (!fastNext && slowRead > slowWrite && fastRead >= fastWrite)
        return FillResult::Finished;
    FillResult result = FillResult::Unfinished;
    bool overflow = false, overflowSlow = false;
    const int32_t startBudget = budget;
    // The next cell is read in the branch that picks its list, so the loop runs ahead on the
    // branch's prediction instead of waiting for the choice.
    int32_t c = fastNext ? fast[fastRead] : slow[slowRead];
    for (;;) {
        const uint16_t* pc = cost + c;
        uint16_t* pf = fill + c;
        const uint16_t cN = pc[-w], cS = pc[w], cW = pc[-1], cE = pc[1];
        const uint32_t fN = pf[-w], fS = pf[w], fW = pf[-1], fE = pf[1];
        // The smallest of the eight candidates (the order they are weighed in cannot change it);
        // a diagonal counts only when both straight cells beside it are passable.
        uint32_t best = std::min(std::min(fN, fW), std::min(fE, fS)) + 2;
        if (cN != ROUTE_COST_BLOCKED) {
            if (cW != ROUTE_COST_BLOCKED)
                best = std::min<uint32_t>(best, pf[-w - 1] + 3u);
            if (cE != ROUTE_COST_BLOCKED)
                best = std::min<uint32_t>(best, pf[-w + 1] + 3u);
        }
        if (cS != ROUTE_COST_BLOCKED) {
            if (cW != ROUTE_COST_BLOCKED)
                best = std::min<uint32_t>(best, pf[w - 1] + 3u);
            if (cE != ROUTE_COST_BLOCKED)
                best = std::min<uint32_t>(best, pf[w + 1] + 3u);
        }
        // No neighbour has a distance, so the cell goes back to open. Left closed, as it has been
        // since it was queued, it could not be queued again.
        if (best >= ROUTE_FILL_LIMIT) {
            *pf = ROUTE_FILL_OPEN;
        } else {
            // The cell's own cost is added on entry: a best of 9 and a near cell give 10. The cap
            // keeps the value below ROUTE_FILL_LIMIT, so even a very long way is not mistaken for
            // an unreached cell.
            const uint32_t value = std::min<uint32_t>(best + *pc, ROUTE_FILL_MAX);
            *pf = static_cast<uint16_t>(value);
            // N, S, W, E; false when a list is full (the cell runs again in the next call). The
            // neighbours' values read above still hold: the four cells differ from c and from
            // each other, the grid being wider than one cell.
            auto push = [&](int32_t n, uint32_t nc, uint32_t nf) {
                // Closed means the cell is waiting in a list already, so it is not entered a
                // second time.
                if (nc == ROUTE_COST_BLOCKED || nf == ROUTE_FILL_CLOSED)
                    return true;
                bool toFast;
                if (nf == ROUTE_FILL_OPEN)
                    toFast = nc == 0;
                else if (value + 2 + nc < nf)
                    toFast = true;
                else
                    return true;
                // Separate branches keep both write indices in registers.
                if (toFast) {
                    if (fastWrite + 1 >= kWorkListSize)
                        return false;
                    fast[++fastWrite] = n;
                } else {
                    if (slowWrite + 1 >= kWorkListSize) {
                        overflowSlow = true;
                        return false;
                    }
                    slow[++slowWrite] = n;
                }
                // Closing the cell gives up its old distance; it is worked out anew from its
                // neighbours when its turn comes.
                fill[n] = ROUTE_FILL_CLOSED;
                return true;
            };
            // The first failed push stops the others. The current cell stays at its list's read
            // position and is repeated after compaction, when the neighbours already queued are
            // closed and are passed over.
            if (!push(c - w, cN, fN) || !push(c + w, cS, fS) || !push(c - 1, cW, fW) || !push(c + 1, cE, fE)) {
                overflow = true;
                break;
            }
        }
        if (fastRead < fastWrite) {
            // The index moves on before the budget is tested. When the budget runs out, the read
            // position therefore names a cell not yet worked on, and the next call starts with
            // exactly that one.
            c = fast[++fastRead];
            fastNext = true;
        } else if (slowRead < slowWrite) {
            c = slow[++slowRead];
            fastNext = false;
        } else {
            result = FillResult::Finished;
            // Both lists read to the end: nothing is left for a later call.
            slowRead = slowWrite + 1;
            fastRead = fastWrite;
            fastNext = false;
            break;
        }
        if (--budget <= 0)
            break;
    }
    // Every cell counted down the budget except the one that finished the fill (and the one a
    // full list stopped, which is not done).
    m_cellsFilled += static_cast<int64_t>(startBudget) - budget + (result == FillResult::Finished ? 1 : 0);
    // Compaction makes room only if entries before the read position have been used. With a
    // position of 0 the full list can't shrink, and the fill reports failure below.
    const bool couldShrink = overflowSlow ? slowRead > 0 : fastRead > 0;
    m_slowRead = slowRead, m_slowWrite = slowWrite, m_fastRead = fastRead, m_fastWrite = fastWrite;
    sSearchFlags = static_cast<uint16_t>(fastNext ? (sSearchFlags | 1) : (sSearchFlags & ~1));
    if (result == FillResult::Finished)
        return result;
    compactLists();
    // A list still full after compaction would stop every later call at the same cell.
    if (overflow && !couldShrink)
        return FillResult::Failed;
    return FillResult::Unfinished;
}

// ---- destination and path ----

bool CRouteServer::getDestination(_OBJECT* requester, int32_t step)
{
    CBlockMaskGrid* costGrid = GetRouteCostMap();
    CRouteFillMap* fillGrid = GetRouteFillMap();
    if (!costGrid || !fillGrid || !pCurrentRegionMap) {
        if (requester)
            requester->lAttrs3 |= ATTR3_NO_DESTINATION;
        return false;
    }
    const int32_t w = costGrid->getWidth(), h = costGrid->getHeight();
    const uint16_t* cost = Cells16(*costGrid);
    const uint16_t* fill = Cells16(*fillGrid);
    const MapFlagRows mapFlags = MapFlags(strides, w, h);
    const int32_t per = pCurrentRegionMap->sSectorSide / kCellUnits;
    // The search step comes from the request, or from the type's column when the request holds 0.
    int32_t k = step != 0 ? step : TypeInt(requester, COL_STEP);
    // A step of 0 would test the one cell 1250 times.
    k = std::max(k, 1);
    auto accepted = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h || !inCorridor(x / per, y / per))
            return false;
        const size_t i = static_cast<size_t>(y) * w + x;
        // This ties the step to a fill that has finished: an open cell was not reached from the
        // origin, and tracePathDown could find no way back from it.
        if (fill[i] == ROUTE_FILL_OPEN)
            return false;
        return IsDestinationCellFree(cost[i], mapFlags ? mapFlags.at(x, y) : 0);
    };
    int32_t x = Clamp(sDestX / kCellUnits, 2, w - 3), y = Clamp(sDestY / kCellUnits, 2, h - 3);
    // The legs form a square spiral round the wanted cell, with lengths 1, 1, 2, 2, then 3, 3, 4,
    // 4 and so on. From (50, 50) with k = 2 the tests go to (48, 50), (48, 52), (50, 52), (52,
    // 52), (52, 50) and (52, 48). The first accepted cell wins, so the result stays near the
    // wanted place; cells between the steps are not looked at.
    const int32_t dirs[4][2] = {{-k, 0}, {0, k}, {k, 0}, {0, -k}};
    for (int32_t turn = 0; turn < 25; ++turn)
        for (int32_t run = 0; run < 4; ++run) {
            const int32_t length = 2 * turn + 1 + (run >= 2 ? 1 : 0);
            for (int32_t s = 0; s < length; ++s) {
                if (accepted(x, y)) {
                    fFoundX = static_cast<float>(x * kCellUnits);
                    fFoundY = static_cast<float>(y * kCellUnits);
                    requester->lAttrs3 &= ~ATTR3_NO_DESTINATION;
                    return true;
                }
                x += dirs[run][0];
                y += dirs[run][1];
            }
        }
    requester->lAttrs3 |= ATTR3_NO_DESTINATION;
    return false;
}

// Walks from the found destination to the cell of value 1, each time taking the step with the
// steepest descent, and records a point where the direction changes. The points come out
// destination first, the order the whole route is kept in.
bool CRouteServer::tracePathDown(int32_t x, int32_t y)
{
    CBlockMaskGrid& costGrid = *GetRouteCostMap();
    CRouteFillMap& fillGrid = *GetRouteFillMap();
    const int32_t w = fillGrid.getWidth(), h = fillGrid.getHeight();
    const uint16_t* fill = Cells16(fillGrid);
    uint16_t* cost = Cells16(costGrid);
    // NW, N, NE, W, E, SW, S, SE, then the knight moves.
    static const int32_t kDir[16][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0},  {-1, 1}, {0, 1},  {1, 1},
                                        {-1, -2}, {1, -2}, {-2, -1}, {2, -1}, {-2, 1}, {2, 1},  {-1, 2}, {1, 2}};
    // Index of the opposite direction for each entry of kDir: 0 is (-1, -1) and its reverse 7 is
    // (1, 1). It keeps the walk from stepping straight back to the cell it came from.
    static const int32_t kReverse[16] = {7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8};
    static const int32_t kFour[4] = {1, 3, 4, 6};
    // Each direction as grid offsets: its target and the cells that must not be open for it (a
    // diagonal's two straight cells; the 2 x 3 box a knight move crosses, without the target and
    // the cell itself, which are tested apart).
    struct Step
    {
        int32_t target = 0;
        int32_t count = 0;
        int32_t beside[4] = {};
    } steps[16];
    for (int32_t d = 0; d < 16; ++d) {
        const int32_t dx = kDir[d][0], dy = kDir[d][1];
        Step& s = steps[d];
        s.target = dy * w + dx;
        if (d < 8) {
            if (dx != 0 && dy != 0) {
                s.beside[s.count++] = dx;
                s.beside[s.count++] = dy * w;
            }
            continue;
        }
        for (int32_t by = std::min(0, dy); by <= std::max(0, dy); ++by)
            for (int32_t bx = std::min(0, dx); bx <= std::max(0, dx); ++bx)
                if ((bx != 0 || by != 0) && (bx != dx || by != dy))
                    s.beside[s.count++] = by * w + bx;
    }
    const int32_t neighbours = fillGrid.sTraceNeighbours;
    const int32_t count = neighbours == 4 ? 4 : (neighbours == 16 ? 16 : 8);
    auto record = [&](int32_t cx, int32_t cy) {
        if (fillGrid.sTraceCount >= CRouteFillMap::kMaxTrace - 1)
            return false;
        fillGrid.trace[fillGrid.sTraceCount++] = {static_cast<float>(cx * kCellUnits), static_cast<float>(cy * kCellUnits)};
        // Leaves a mark in the cost map, so the cost map is no longer a pure record of costs after
        // a trace. The next refillCosts replaces it inside its corridor.
        cost[static_cast<size_t>(cy) * w + cx] = static_cast<uint16_t>(gRouteMarkerColour * 31);
        return true;
    };
    int32_t previous = -1;
    // The walk may cross cells of equal or higher value, so a bound on the steps ends one that
    // circles without meeting the origin.
    for (int64_t guard = 4LL * w * h + 16; guard > 0; --guard) {
        // Knight moves read up to two cells away, so a cell in the two outer rows or columns would
        // lead to reads beyond the grid.
        if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2)
            return false;
        const uint16_t* p = fill + static_cast<size_t>(y) * w + x;
        const int32_t v = *p;
        if (v == ROUTE_FILL_ORIGIN)
            return record(x, y);
        // A knight move's box holds the cell itself.
        const bool selfOpen = v == ROUTE_FILL_OPEN;
        float best = ROUTE_FILL_LIMIT;
        int32_t choice = -1;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t d = neighbours == 4 ? kFour[k] : k;
            if (previous >= 0 && d == kReverse[previous])
                continue;
            const Step& s = steps[d];
            const int32_t nv = p[s.target];
            if (nv == ROUTE_FILL_OPEN || (d >= 8 && selfOpen))
                continue;
            bool clear = true;
            for (int32_t i = 0; i < s.count; ++i)
                clear = clear && p[s.beside[i]] != ROUTE_FILL_OPEN;
            if (!clear)
                continue;
            // The change in value is divided by about the length of the step, so long steps don't
            // win by length alone. From 10, a straight step to 8 scores -2, a diagonal to 7 about
            // -2.14 and a knight move to 5 about -2.27, and the lowest score is taken. Equal
            // scores go to the earlier direction in kDir.
            const float score = d >= 8 ? static_cast<float>(nv - v) / 2.2f
                                       : (s.count != 0 ? static_cast<float>(nv - v) / 1.4f : static_cast<float>(nv - v));
            if (score < best) {
                best = score;
                choice = d;
            }
        }
        if (choice < 0) {
            if (previous < 0)
                return false;
            // With no usable neighbour the walk keeps its last direction for one more cell; at the
            // first cell there is none to keep and the trace fails.
            choice = previous;
        } else if (choice != previous) {
            // The point is recorded before the step, at the cell where the new direction begins.
            // The first cell is recorded as well, because previous starts at -1 and differs from
            // each choice.
            if (!record(x, y))
                return false;
        }
        previous = choice;
        x += kDir[choice][0];
        y += kDir[choice][1];
    }
    return false;
}

bool CRouteServer::findPath(uint16_t flags)
{
    CRouteFillMap* fillGrid = GetRouteFillMap();
    if (!fillGrid || !GetRouteCostMap())
        return false;
    fillGrid->sTraceNeighbours = (flags & RA_FLAG_TRACE16) ? 16 : 8;
    fillGrid->sTraceCount = 0;
    if (!tracePathDown(static_cast<int32_t>(fFoundX) / kCellUnits, static_cast<int32_t>(fFoundY) / kCellUnits))
        return false;
    const int32_t n = fillGrid->sTraceCount;
    // A segment that would pass the route's points fails; the route keeps its points.
    if (n == 0 || m_routeCount + n > kMaxRoutePoints)
        return false;
    AddPathOffsetRamp(fillGrid->trace, n, sOriginX, sOriginY, sDestX, sDestY);
    // A route can be built from several segments, and each new one leads further away from the
    // start. As the route is stored destination first, the older points move back and the new
    // segment goes in front: B, A followed by a search from B to C becomes C, ..., B, B, A.
    std::memmove(m_route + n, m_route, static_cast<size_t>(m_routeCount) * sizeof(RoutePoint));
    std::memcpy(m_route, fillGrid->trace, static_cast<size_t>(n) * sizeof(RoutePoint));
    m_routeCount = static_cast<int16_t>(m_routeCount + n);
    // The end just reached becomes the origin of the next search, so a chain of destinations needs
    // no further origin step.
    sOriginX = static_cast<int16_t>(static_cast<int32_t>(m_route[0].x));
    sOriginY = static_cast<int16_t>(static_cast<int32_t>(m_route[0].y));
    return true;
}

void CRouteServer::straightenPath(float tolerance)
{
    RoutePoint kept[kMaxRoutePoints];
    for (bool changed = true; changed;) {
        int32_t n = 0;
        for (int32_t i = 0; i < m_routeCount; ++i) {
            const RoutePoint& p = m_route[i];
            if (n >= 2) {
                const _vec2 last{kept[n - 1].x, kept[n - 1].y};
                const _vec2 before{kept[n - 2].x, kept[n - 2].y};
                // A point is dropped when it lies within the tolerance between the point before it
                // and the new one. At least two kept points are needed, so the first point stays,
                // and the last one is added after the test, so both ends of the route survive.
                if (IsPointNearRay2D(last, before, _vec2{p.x, p.y}, tolerance))
                    --n;
            }
            kept[n++] = p;
        }
        // Dropping a point gives its neighbours new partners, so the pass is repeated until one
        // removes nothing. Each repeat follows the loss of at least one point, which bounds the
        // loop.
        changed = n != m_routeCount;
        std::memcpy(m_route, kept, static_cast<size_t>(n) * sizeof(RoutePoint));
        m_routeCount = static_cast<int16_t>(n);
    }
}

void CRouteServer::smoothPath(const _OBJECT* requester)
{
    const int32_t n = m_routeCount;
    if (n < 2)
        return;
    SetBezierParams(TypeFloat(requester, COL_SMOOTHING, 1), TypeFloat(requester, COL_SMOOTHING, 2));
    SmoothPathRecord in[kMaxRoutePoints];
    for (int32_t i = 0; i < n; ++i) {
        in[i] = SmoothPathRecord{};
        in[i].x = m_route[i].x;
        in[i].y = m_route[i].y;
    }
    m_smoothScratch.resize(static_cast<size_t>(SmoothPathRecordCount(n)));
    int32_t records = 0;
    // On failure the route is left unsmoothed, and the step still counts as done.
    if (!SmoothPathBezier(in, n, m_smoothScratch.data(), static_cast<int32_t>(m_smoothScratch.size()), records))
        return;
    RoutePoint out[kMaxRoutePoints];
    int32_t count = 0;
    float prevX = 0.0f, prevY = 0.0f;
    int32_t prevDir = -1;
    // Each curve uses four records and shares its last one with the next, hence the step of 3 and
    // the test of s + 3.
    for (int32_t s = 0; s + 3 < records; s += 3) {
        const SmoothPathRecord* r = &m_smoothScratch[static_cast<size_t>(s)];
        const float p0[2] = {r[0].x, r[0].y}, p1[2] = {r[1].x, r[1].y};
        const float p2[2] = {r[2].x, r[2].y}, p3[2] = {r[3].x, r[3].y};
        SetBezierCurve(p0, p1, p2, p3);
        for (int32_t j = 0; j < 19; ++j) {
            float sample[2] = {0.0f, 0.0f};
            // The 19 samples run from 0.05 to 0.95, so the curve's two end records are not
            // evaluated themselves.
            BezierEval(sample, static_cast<float>(j + 1) / 20.0f);
            const int32_t dir = VectorToDir32(sample[0] - prevX, sample[1] - prevY);
            // A sample is kept when the direction from the sample before it, rounded to one of 32,
            // has changed. Straight stretches therefore cost few points, while bends keep many.
            if (dir != prevDir) {
                // A smoothed route that would not fit leaves the route as it was.
                if (count >= kMaxRoutePoints)
                    return;
                out[count++] = {sample[0], sample[1]};
            }
            prevDir = dir;
            prevX = sample[0];
            prevY = sample[1];
        }
    }
    // Close points at the destination end are thinned: while the second lies within 10 units of
    // the first, the second goes and the first stays.
    while (count >= 2 && std::hypot(out[1].x - out[0].x, out[1].y - out[0].y) <= 10.0f) {
        std::memmove(out + 1, out + 2, static_cast<size_t>(count - 2) * sizeof(RoutePoint));
        --count;
    }
    std::memcpy(m_route, out, static_cast<size_t>(count) * sizeof(RoutePoint));
    m_routeCount = static_cast<int16_t>(count);
}

void CRouteServer::appendNavPoint(int16_t dx, int16_t dy)
{
    if (m_routeCount == 0 || m_routeCount >= kMaxRoutePoints)
        return;
    std::memmove(m_route + 1, m_route, static_cast<size_t>(m_routeCount) * sizeof(RoutePoint));
    // The new point becomes the destination end, at an offset from the old one: (320, 160) with an
    // offset of (32, 0) puts (352, 160) in front. An empty route has nothing to count from and is
    // left empty, and a full one gets no further point.
    m_route[0] = {m_route[1].x + dx, m_route[1].y + dy};
    ++m_routeCount;
}

void CRouteServer::deleteLastNavPoints(int16_t n)
{
    if (n <= 0)
        return;
    if (n < m_routeCount) {
        // The last points of the way are the first of the array, so deleting n of them moves the
        // rest forward.
        std::memmove(m_route, m_route + n, static_cast<size_t>(m_routeCount - n) * sizeof(RoutePoint));
        m_routeCount = static_cast<int16_t>(m_routeCount - n);
    } else {
        m_routeCount = 0;
    }
}

// ---- hand-over ----

static_assert(6 + 8 * CRouteServer::kMaxNavPointsPerMessage <= kLargestMessage &&
              6 + 8 * (CRouteServer::kMaxNavPointsPerMessage + 1) > kLargestMessage);

void CRouteServer::copyPath(_OBJECT* obj, uint16_t flags)
{
    const int32_t n = m_routeCount;
    if (n == 0 || !obj)
        return;
    const bool segments = !IsClient();
    // The points still to be driven are the first e of the stored ones, because a path is driven
    // from the high index down to 0. The clamp covers a count out of step with the array and an
    // object without one.
    const int32_t e = std::clamp<int32_t>(obj->sPathPoints, 0, obj->aPathPoints ? obj->sPathPointsStored : 0);
    // The cap is the largest value of the 16-bit counters that receive it. Twelve new points and
    // five kept ones give 17, with the new route at 0 to 11 and the kept points at 12 to 16.
    const int32_t total = std::min(n + e, 32767);
    auto* points = new int16_t[static_cast<size_t>(2 * total)];
    // The parentheses zero the array. On a client no lengths are worked out for the new points, so
    // they stay 0.
    auto* lengths = new float[static_cast<size_t>(total)]();
    int16_t* segFlags = segments ? new int16_t[static_cast<size_t>(total)]() : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        points[2 * i] = static_cast<int16_t>(static_cast<int32_t>(m_route[i].x));
        points[2 * i + 1] = static_cast<int16_t>(static_cast<int32_t>(m_route[i].y));
    }
    for (int32_t i = 0; i + n < total; ++i) {
        points[2 * (n + i)] = obj->aPathPoints[2 * i];
        points[2 * (n + i) + 1] = obj->aPathPoints[2 * i + 1];
        lengths[n + i] = obj->aPathSegLengths ? obj->aPathSegLengths[i] : 0.0f;
        if (segFlags && obj->aPathSegFlags)
            segFlags[n + i] = obj->aPathSegFlags[i];
    }
    if (segments) {
        ComputePathSegmentFlags(m_route, n, TypeFloat(obj, COL_PATH_SLOWDOWN, 3), TypeFloat(obj, COL_PATH_SLOWDOWN, 2),
                                (flags & RA_FLAG_FIRST_SEGMENT) != 0, lengths, segFlags);
        // ComputePathSegmentFlags knows the new route alone and sets its last length to 0. With
        // kept points behind it, that segment joins the two parts and needs its real length.
        if (total > n)
            lengths[n - 1] = std::hypot(static_cast<float>(points[2 * n] - points[2 * (n - 1)]),
                                        static_cast<float>(points[2 * n + 1] - points[2 * (n - 1) + 1]));
    }
    // The old arrays can be released only now, since the kept points were read from them. The
    // object owns the new arrays from here on.
    ReleasePathArrays(obj);
    obj->aPathPoints = points;
    obj->aPathSegLengths = lengths;
    obj->aPathSegFlags = segFlags;
    obj->sPathPointsStored = static_cast<int16_t>(total);
    obj->sPathPoints = static_cast<int16_t>(total);
    obj->ptDestination[0] = static_cast<int16_t>(static_cast<int32_t>(fFoundX));
    obj->ptDestination[1] = static_cast<int16_t>(static_cast<int32_t>(fFoundY));
    do_path_nextPoint(obj, false);
    obj->lAttrs3 &= ~ATTR3_SPEED_HELD;
    if (IsHost() && !(obj->lAttrs4 & ATTR4_NO_PATH_MESSAGES)) {
        // Clients replace their path with the points they get: the points still to drive before
        // the new route go with it, or a client's path would lack them. A path longer than one
        // message holds sends its end (the route and the kept points nearest to it), so a client
        // still reaches the same destination along the same route.
        const int32_t sent = std::min(total, kMaxNavPointsPerMessage);
        // Each point as two floats.
        std::vector<uint8_t> navPoints(static_cast<size_t>(sent) * NetMsg<NETMSG_ADDNAVPOINTS>::pointsUnit);
        for (int32_t i = 0; i < sent; ++i) {
            uint8_t* at = navPoints.data() + static_cast<size_t>(i) * NetMsg<NETMSG_ADDNAVPOINTS>::pointsUnit;
            // New points go out with their fractions straight from the route; kept ones exist as
            // whole numbers only.
            bytes::putF32(at, i < n ? m_route[i].x : static_cast<float>(points[2 * i]));
            bytes::putF32(at + 4, i < n ? m_route[i].y : static_cast<float>(points[2 * i + 1]));
        }
        net_post(NetMsg<NETMSG_ADDNAVPOINTS>{.objNr = obj->sObjNr, .points = navPoints});
        // Posted after the points, since the remaining length refers to the path they describe.
        net_post(NetMsg<NETMSG_SETPATHPOS>{.objNr = obj->sObjNr, .remaining = do_path_getRemainingLength(obj)});
    }
    if (CCmdGroup* group = obj->cmdGroupMembership.pCmdGroup)
        group->lAttrs &= ~CMDGROUP_ROUTE_WAITING;
}

void CRouteServer::clearNavPoints(_OBJECT* obj)
{
    do_path_free(obj, true);
}

void CRouteServer::keepPathAsObstacle(_OBJECT* obj, int32_t spacing)
{
    if (!obj || m_routeCount < 2)
        return;
    const int32_t owner = obj->goid;
    // An object has one plan at a time, so its older nodes go first. remove_if keeps the others in
    // order, which the merge below needs. A route of fewer than two points returns above and
    // leaves the older plan standing.
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                                 [owner](const RouteTimedNode& n) { return n.owner == owner; }),
                  m_nodes.end());
    // Without a speed the object plans nothing in time.
    const float v = static_cast<float>(GetGroupTopSpeed(obj));
    if (v <= 0.0f)
        return;
    // A spacing below one cell would put several nodes into the same cell, and a spacing of 0
    // would divide by zero below.
    const float s = static_cast<float>(std::max(spacing, kCellUnits));
    std::vector<_vec2>& line = m_polyline;
    line.clear();
    // Reversed, so that distances count from the origin and the nodes come in the order the object
    // will pass them.
    for (int32_t i = m_routeCount - 1; i >= 0; --i)
        line.push_back({m_route[i].x, m_route[i].y});
    const float length = GetPolylineLength(line);
    const size_t first = m_nodes.size();
    // A line of 100 units with a spacing of 32 gives four nodes, at 0, 32, 64 and 96. Both the
    // limit per path and the limit for all paths can cut it short.
    for (int32_t i = 0; i < kMaxNodesPerPath && static_cast<float>(i) < length / s; ++i) {
        if (m_nodes.size() >= static_cast<size_t>(kMaxTimedNodes))
            break;
        _vec2 p;
        GetPolylinePointAtDistance(line, p, static_cast<float>(i) * s);
        RouteTimedNode node;
        node.cellX = static_cast<int16_t>(static_cast<int32_t>(p.x) / kCellUnits);
        node.cellY = static_cast<int16_t>(static_cast<int32_t>(p.y) / kCellUnits);
        node.owner = owner;
        // The time to reach the node in milliseconds, plus ten seconds. At a speed of 48 units per
        // second a node 96 units along gets 2000 + 10000 = 12000, and run removes it once that
        // time is used up.
        node.timeLeft = static_cast<int32_t>(static_cast<float>(i) * s / v * 1000.0f + 10000.0f);
        node.seq = m_nodeSeq++;
        m_nodes.push_back(node);
    }
    m_peakNodes = std::max(m_peakNodes, m_nodes.size());
    auto byTime = [](const RouteTimedNode& a, const RouteTimedNode& b) { return a.timeLeft < b.timeLeft; };
    // The new nodes have rising times and the old ones were sorted, so a merge is enough to keep
    // the order on which run's removal from the front depends.
    std::inplace_merge(m_nodes.begin(), m_nodes.begin() + static_cast<std::ptrdiff_t>(first), m_nodes.end(), byTime);
}

void CRouteServer::purgeTimedNodes()
{
    // Nodes of an object that no longer exists would otherwise go on raising costs until their
    // time runs out.
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(),
                                 [](const RouteTimedNode& n) {
                                     // A freed record keeps its goid until the slot is reused.
                                     const _OBJECT* o = gObjectUidMap.getObject(n.owner);
                                     return !o || o->uid == kFreeUid;
                                 }),
                  m_nodes.end());
}

void CRouteServer::MarkPathDebugEffects(const _OBJECT* obj) const
{
    const auto& add = GetRouteServerHooks().addOtao;
    if (!obj || !add || !obj->aPathPoints)
        return;
    for (int32_t i = 0; i < obj->sPathPointsStored; ++i) {
        const int32_t x = obj->aPathPoints[2 * i], y = obj->aPathPoints[2 * i + 1];
        const int16_t f = obj->aPathSegFlags ? obj->aPathSegFlags[i] : 0;
        // The bits are those ComputePathSegmentFlags sets. A segment can carry several of them, so
        // each is tested by itself and one point can get more than one effect.
        if (f & 1)
            add(7, x, y, OTAO_FRAME);
        if (f & 2)
            add(261, x, y, OTAO_FRAME);
        if (f & 4)
            add(266, x, y, OTAO_FRAME);
        if (obj->aPathSegLengths && obj->aPathSegLengths[i] == 0.0f)
            add(522, x, y, OTAO_RECT);
    }
}

CRouteServer& GetRouteServer()
{
    static CRouteServer server;
    return server;
}

void CreateLevelRouteGrids()
{
    CreateRouteGrids(gMapLayers.cellsX, gMapLayers.cellsY);
    CRouteServer& server = GetRouteServer();
    // Waiting requests and timed nodes refer to the old level's objects and cells, so they go
    // together with the old grids.
    server.clear();
    server.setRegionMaps(&GetSmallRegionMap(), &GetLargeRegionMap());
}

void InstallRouteServer()
{
    SectorGridHooks& sectors = GetObjectHooks().sectors;
    // The poster has raised the pending count of each request already.
    auto take = [](const ObjRouteRequest& in) {
        CRouteRequest r;
        r.object.sObjNr = in.sObjNr;
        r.object.uid = in.uid;
        r.objectA = in.hObjA;
        r.objectB = in.hObjB;
        r.time = in.lTime;
        r.opcode = in.usOpcode;
        r.p1 = in.lParam1;
        r.p2 = in.lParam2;
        GetRouteServer().insertRequest(r);
    };
    sectors.queueRequest = take;
    sectors.queueRequestObjects = take;
    // This hook and queueAtOnce below do the same: the requests the object has waiting become
    // immediate and keep their order.
    sectors.queueEarlierRequests = [](_OBJECT* obj) { GetRouteServer().makeImmediate(obj); };
    sectors.immediateMode = [] { return GetRouteServer().bImmediateMode; };
    sectors.queueAtOnce = [](_OBJECT* obj) { GetRouteServer().makeImmediate(obj); };
    sectors.removeRequests = [](_OBJECT* obj) { GetRouteServer().removeRequests(obj); };
    GetFrameHooks().units.runRouteServer = [](int32_t ms) { GetRouteServer().run(ms); };
    // The strides are merely stored here. MapFlags compares them with the grid's size at each use,
    // so they may arrive before or after the grids are created.
    GetLevelHooks().setRouteStrides = [](const RouteStrides& strides) { GetRouteServer().strides = strides; };
    RouteServerHooks& route = GetRouteServerHooks();
    route.runModelNode = [](_OBJECT* door, const char* node) { do_ctrl_runNode(door, node); };
    route.addOtao = [](int32_t typeWord, int32_t x, int32_t y, int16_t kind) {
        AddOtao(static_cast<uint32_t>(typeWord), x, y, kind);
    };
    GetRouteServer().setRegionMaps(&GetSmallRegionMap(), &GetLargeRegionMap());
}

} // namespace km
