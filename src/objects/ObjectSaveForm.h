// Stored forms of the object model's save-game blocks: the object record, its path, build list,
// leader factors, command group, object lists and object sets, each one field table.
#pragma once
#include "objects/record/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

struct CBuildList;
struct CCmdGroup;

// The kind of a block in "[chunks]".
enum SaveBlockKind : int16_t
{
    SAVEBLOCK_OBJECT = 0,
    SAVEBLOCK_PATH_POINTS = 1,
    SAVEBLOCK_PATH_SEGMENTS = 2,
    SAVEBLOCK_BUILD_LIST = 3,
    SAVEBLOCK_CMD_LIST = 5,
    SAVEBLOCK_CMD_NODE = 6,
    SAVEBLOCK_CMD_TEXT = 7,
    SAVEBLOCK_OBJECT_LIST = 8,
    SAVEBLOCK_LIST_NODE = 9,
    SAVEBLOCK_LEADER_FACTORS = 11,
    SAVEBLOCK_CMD_GROUP = 12,
    SAVEBLOCK_WAIT_LIST = 32,
    SAVEBLOCK_COLLECTION1 = 33,
    SAVEBLOCK_COLLECTION2 = 34,
    SAVEBLOCK_COLLECTION3 = 35,
    SAVEBLOCK_EFFECT_LIST = 37,
};

// The pointer slots of a stored object record: the key of the block each names, 0 for none.
struct ObjectBlockKeys
{
    uint32_t pathPoints = 0;
    uint32_t pathSegments = 0;
    uint32_t buildList = 0;
    uint32_t leaderFactors = 0;
    uint32_t collections[3] = {};
    uint32_t waitList = 0;
    uint32_t effectList = 0;
    uint32_t cmdList = 0;
    uint32_t currentCmd = 0;
    uint32_t memberList = 0;
    uint32_t cmdGroup = 0;
};

// Process, draw, click, mouse-enter and mouse-leave routines as handler-table slots (0 none,
// 0xffff a routine no slot holds).
constexpr int kObjectRoutineSlots = 5;
struct ObjectRoutineSlots
{
    uint16_t slot[kObjectRoutineSlots] = {};
};

// The object record: its own fields in their order, then the pointer slots as keys and the
// routine slots. In-memory fields (the list chain, the movement queue, which every execution
// empties, and the owned shape and kind data) are not stored; a read leaves them as they were.
// The effect list travels as its own block like the collections.
extern const size_t kStoredObjectSize;
// The record's earlier stored forms, without the fields that came later; they still load. The
// first ends before the later fields, the second before the animation channels' frames and the
// deployed building's wait.
extern const size_t kStoredObjectFirstSize;
extern const size_t kStoredObjectSecondSize;
// Where the keys begin inside the stored record.
extern const size_t kStoredObjectKeysOffset;
void WriteStoredObject(const _OBJECT& obj, const ObjectBlockKeys& keys, const ObjectRoutineSlots& routines,
                       std::vector<uint8_t>& out);
// False, nothing changed, when fewer than kStoredObjectFirstSize bytes are there; a record of an
// earlier form leaves the fields it lacks as they were.
bool ReadStoredObject(const uint8_t* in, size_t size, _OBJECT& obj, ObjectBlockKeys& keys,
                      ObjectRoutineSlots& routines);

// Path points (kind 1): x and y as 32-bit values; segment data (kind 2): the segment length and
// the point's flags. Eight bytes a point each.
constexpr size_t kStoredPathPointSize = 8;
void WriteStoredPathPoints(const _OBJECT& obj, std::vector<uint8_t>& out);
void WriteStoredPathSegments(const _OBJECT& obj, std::vector<uint8_t>& out);
// The arrays of a loaded object from its two blocks (count points each; segment data may be
// missing); the old arrays are not freed (a loaded record owns none yet).
void ReadStoredPath(_OBJECT& obj, int16_t count, const uint8_t* points, const uint8_t* segments);

// The build list (kind 3): rows and counts, then the 96-byte tail of extras and parameters.
constexpr size_t kStoredBuildListSize = 160;
void WriteStoredBuildList(const CBuildList& list, std::vector<uint8_t>& out);
bool ReadStoredBuildList(const uint8_t* in, size_t size, CBuildList& list);

// The three factors of a group leader (kind 11).
constexpr size_t kStoredLeaderFactorsSize = 12;
void WriteStoredLeaderFactors(const float* factors, std::vector<uint8_t>& out);
void ReadStoredLeaderFactors(const uint8_t* in, float* factors);

// The command group record (kind 12): its first form, and the whole record with the facing,
// formation kind, attack marks, ground target and line and the preferred target behind it. A
// record of the first form leaves those as they were.
extern const size_t kStoredCmdGroupFirstSize;
extern const size_t kStoredCmdGroupSize;
void WriteStoredCmdGroup(const CCmdGroup& group, std::vector<uint8_t>& out);
bool ReadStoredCmdGroup(const uint8_t* in, size_t size, CCmdGroup& group);

// An object list (kind 8): flags, capacity, object count and the keys of its first and last
// node; a node (kind 9): the keys of the next newer and the next older node and the object
// number (-1 none).
struct StoredObjectList
{
    int32_t flags = 0;
    int32_t capacity = 0;
    int32_t count = 0;
    uint32_t firstNode = 0;
    uint32_t lastNode = 0;
};
struct StoredListNode
{
    uint32_t next = 0;
    uint32_t prev = 0;
    int32_t objNr = -1;
};
extern const size_t kStoredObjectListSize;
constexpr size_t kStoredListNodeSize = 12;
void WriteStoredObjectList(const StoredObjectList& list, std::vector<uint8_t>& out);
bool ReadStoredObjectList(const uint8_t* in, size_t size, StoredObjectList& list);
void WriteStoredListNode(const StoredListNode& node, std::vector<uint8_t>& out);
bool ReadStoredListNode(const uint8_t* in, size_t size, StoredListNode& node);

// An object set (kinds 32 to 35 and 37): one 16-bit object number per member, -1 for a member
// whose object is gone.
void WriteStoredObjectSet(const std::vector<CObjHandle>& members, std::vector<uint8_t>& out);

} // namespace km
