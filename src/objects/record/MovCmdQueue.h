// Timed movement commands and the one integration routine that host, clients and predictions share.
#pragma once
#include <cstdint>
#include <cstring>
#include <functional>

namespace km {

struct _OBJECT;

// Opcodes of the movement commands; the second numbers are the host's message forms of the same.
enum MovCmdOpcode : int16_t
{
    MOVCMD_SETSPEEDWANTED = 1,
    MOVCMD_SETDRIVEDIRECTIONWANTED = 2,
    MOVCMD_SETX = 4,
    MOVCMD_SETY = 5,
    MOVCMD_CHANGEDRIVEDIRECTION = 6,
    MOVCMD_ROUTESTEP = 7,
    MOVCMD_CHANGEDRIVEDIRECTION_MSG = 100,
    MOVCMD_SETDRIVEDIRECTIONWANTED_MSG = 101,
    MOVCMD_SETSPEEDWANTED_MSG = 102,
    // A client's form of the host's speed factor message: the factor of the status effects takes
    // effect at its place in the frame, like the wanted speed, not over time already gathered.
    MOVCMD_SETSPEEDFACTOR = 103,
};

// The fields movement reads and writes. Predictions run on this record alone, never on a copy of
// the object with its lists and owned buffers; the path points are only read.
struct ObjMotion
{
    float fX = 0.0f;
    float fY = 0.0f;
    int16_t sOffsetX = 0;
    int16_t sOffsetY = 0;
    float fSpeed = 0.0f;
    float fNormalSpeed = 0.0f;
    float fGpeBoost = 0.0f;
    float vDir[2] = {};
    int16_t ptWaypoint[2] = {};
    int16_t sDDir = 0;
    int16_t sDDWanted = 0;
    int16_t sDriveTurnTime = 0;
    int16_t sPathPoints = 0;
    int16_t sPathPointsStored = 0;
    const int16_t* aPathPoints = nullptr; // (x, y) pairs; the next point is index sPathPoints - 1
    int16_t sGroup = 0;
    int16_t sObjNr = -1;

    float anchorX() const { return fX + static_cast<float>(sOffsetX); }
    float anchorY() const { return fY + static_cast<float>(sOffsetY); }
};

ObjMotion LoadMotion(const _OBJECT* obj);
void StoreMotion(const ObjMotion& motion, _OBJECT* obj);
// The next path point (index sPathPoints - 1) becomes the waypoint; with jump the motion stands on
// it. vDir points toward it (zero, and wanted direction 0, for a zero distance). False when no
// point is left.
bool MotionNextPoint(ObjMotion& motion, bool jump);

// What the integration calls of the object model above the record. The route step is filled by
// InstallDefaultTick (units/DefaultTickBinding.cpp) and emptied by ResetObjectHooks; the arrival by
// InitObjectStore (objects/ObjectModel.cpp).
struct MotionHooks
{
    // The route step of opcode 7: on the live object (prediction null), or on a prediction's motion
    // record with the source object unchanged.
    std::function<void(_OBJECT* obj, ObjMotion* prediction)> routeStep;
    // A live object arrived or stopped (not in a prediction): its event.
    std::function<void(_OBJECT* obj)> arrived;
};
MotionHooks& GetMotionHooks();

// One command: the tick is relative to the start of the execution and kept in 32 bits, so a long
// prediction never wraps into earlier slots.
struct MovCmdEntry
{
    int32_t lTick = 0;
    int16_t sOpcode = 0;
    uint32_t value = 0; // a float for speeds and positions, an integer pattern otherwise

    static uint32_t FromFloat(float f)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    float asFloat() const
    {
        float f = 0.0f;
        std::memcpy(&f, &value, sizeof f);
        return f;
    }
};

// A tick-sorted queue over storage its owner supplies (8 entries in every object, 1024 in a
// prediction). Copying copies the entries into the copy's own storage.
class CMovCmdQueue
{
public:
    int16_t sCapacity;
    int16_t sCount = 0;

    // In front of the first entry with a later tick (behind those of the same tick); false, and
    // nothing changes, when the queue is full.
    bool insert(int32_t tick, int16_t opcode, uint32_t value);
    // Behind every entry, for a caller that adds in tick order (no tick below the last one's);
    // false, and nothing changes, when the queue is full.
    bool append(int32_t tick, int16_t opcode, uint32_t value)
    {
        if (sCount >= sCapacity)
            return false;
        m_entries[sCount++] = MovCmdEntry{tick, opcode, value};
        return true;
    }
    // The opcode with value 0 at first, first + period, ... below end; first is the distance from
    // start to the next multiple of the period (0 when start is one). A period of 0 or less
    // inserts nothing.
    static void insertRepeated(int32_t start, int32_t period, int32_t end, CMovCmdQueue& queue, int16_t opcode);
    // Runs the commands interleaved with the motion up to end; the queue is empty afterwards. On
    // a live object (not a prediction) an arrival or a stop fires event 300 and the host tells
    // the clients the wanted drive direction.
    static void executeUntil(_OBJECT* obj, CMovCmdQueue& queue, int32_t end, bool prediction);
    // The same on a motion record alone (predictions): no event, message or list is touched; the
    // route steps read the source object, which stays unchanged. Answers whether it arrived or
    // stopped.
    static bool executeUntil(ObjMotion& motion, const _OBJECT* source, CMovCmdQueue& queue, int32_t end);

    const MovCmdEntry& entry(int32_t i) const { return m_entries[i]; }
    void clear() { sCount = 0; }

protected:
    CMovCmdQueue(MovCmdEntry* storage, int16_t capacity) : sCapacity(capacity), m_entries(storage) {}
    CMovCmdQueue(const CMovCmdQueue&) = delete;
    CMovCmdQueue& operator=(const CMovCmdQueue& other)
    {
        sCount = other.sCount < sCapacity ? other.sCount : sCapacity;
        for (int32_t i = 0; i < sCount; ++i)
            m_entries[i] = other.m_entries[i];
        return *this;
    }

private:
    MovCmdEntry* m_entries;
};

template <int16_t N> class CMovCmdQueueN : public CMovCmdQueue
{
public:
    CMovCmdQueueN() : CMovCmdQueue(m_storage, N) {}
    CMovCmdQueueN(const CMovCmdQueueN& other) : CMovCmdQueue(m_storage, N) { CMovCmdQueue::operator=(other); }
    CMovCmdQueueN& operator=(const CMovCmdQueueN& other)
    {
        CMovCmdQueue::operator=(other);
        return *this;
    }

private:
    MovCmdEntry m_storage[N];
};

constexpr int16_t kObjectMovCmdCapacity = 8;
constexpr int16_t kPredictionMovCmdCapacity = 1024;
using CObjectMovCmdQueue = CMovCmdQueueN<kObjectMovCmdCapacity>;
using CPredictionMovCmdQueue = CMovCmdQueueN<kPredictionMovCmdCapacity>;

// Set while a queue runs as a prediction: the speed setter then fires nothing.
extern bool gMovPredictionRunning;

// Carries out one command on the motion values; false for the opcodes without an effect (7, 3,
// 8-99 and everything outside 1-102; the queue's run sets the speed factor of 103 itself). SETX
// and SETY ignore a difference of 10 or less but count as carried out.
bool ExecuteMovCmd(int16_t opcode, uint32_t value, float& x, float& y, int16_t& driveDir, int16_t& driveDirWanted,
                   float& speedWanted);

// Moves along vDir toward a point d away for at most dt seconds, accelerating or braking toward
// the wanted speed; the distance never exceeds d. Answers the time left when d was used up. A
// rate of 0 or less reaches the wanted speed at once.
float MoveWithSpeedChange(ObjMotion& motion, float& d, float dt, float wanted, float accel, float brake);

struct PredictedPos
{
    int32_t x = 0;
    int32_t y = 0;
    int16_t sDDir = 0;
    int16_t sPathPoints = 0; // path points still ahead at that place
};
// Where the object's anchor will be after the number of ticks, with route steps every 100 ticks
// of the game clock.
PredictedPos PredictPosition(const _OBJECT* obj, int32_t ticks);
// Where the object comes to rest.
PredictedPos PredictStopPosition(const _OBJECT* obj);

} // namespace km
