// Save-game object blocks: registering an object's blocks, writing them, checking and reading
// them back, and the two passes that link them again.
#include "app/SaveGameObjects.h"

#include "app/MainLoop.h"
#include "app/SaveRegistry.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/ObjectList.h"
#include "objects/store/BuildList.h"
#include "objects/commands/CmdList.h"
#include "objects/store/ObjectHooks.h"
#include "objects/ObjectSaveForm.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/SaveGameStream.h"
#include "units/HandlerTable.h"
#include "units/AiRaceUnits.h"
#include "units/CultSpawns.h"
#include "units/HumanUnits.h"
#include "units/PropRoutines.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace km;

namespace {

// IsSavedObject refuses an object whose sGroup is this row, so no record is written for it; a list
// or set that still names its number comes back without it.
constexpr int16_t kUnsavedTypeRow = 72;
// Route cells a path may be wide; the route search grows its obstacles once per two.
constexpr int16_t kMaxPathWidth = 64;
// The flags WriteSaveBlock keeps of a list. The load does not take them over as they stand: a
// member list is given FreeWhenEmpty whatever was stored, and a command node's list takes over
// just the Untracked bit (see listOf in FixSaveBlocks).
constexpr int32_t kListFlagsKept = CObjectList::FreeWhenEmpty | CObjectList::Untracked;

bool IsShellObjectNumber(int16_t number)
{
    return std::find(std::begin(g_sShellObjects), std::end(g_sShellObjects), number) != std::end(g_sShellObjects);
}

// -1 stands for no object and passes, so a number accepted here must still be tested for >= 0
// before it indexes gObjectArray or ParsedChunk::loaded, as FillObjectSet and RebuildObjectList
// do.
bool IsObjectNumberOrNone(int32_t number)
{
    return number >= -1 && number < kMainObjects;
}

// ---- handler slots ----------------------------------------------------------------------------

uint16_t SlotOfRoutine(ObjectRoutine routine)
{
    // Slot 0 means the object has no such routine, which is a valid state. kNoHandlerSlot means
    // there is a routine but no slot for it; IsSavedObject turns that into a refusal for the
    // process and draw routines.
    if (!routine)
        return 0;
    const auto& index = GetObjectHooks().types.getObjectHandlerIndex;
    return index ? index(routine) : kNoHandlerSlot;
}

// False for a slot that names no routine of this build.
bool RoutineOfSlot(uint16_t slot, ObjectRoutine& routine)
{
    routine = nullptr;
    // Both values read as a null routine and count as success. A click or mouse routine that had
    // no slot at saving, which IsSavedObject does not test, therefore loads as none and does not
    // make the file damaged.
    if (slot == 0 || slot == kNoHandlerSlot)
        return true;
    // The range is tested before the hook sees the number, since the slot comes straight from the
    // file.
    if (slot >= kObjectHandlerSlots)
        return false;
    const auto& of = GetObjectHooks().types.routineOfIndex;
    routine = of ? of(slot) : nullptr;
    return routine != nullptr;
}

// The position in this table is the position in ObjectRoutineSlots: WriteSaveBlock stores slot i
// from field i and PlaceObject puts it back there. Changing the order would give the objects of
// existing saves their routines crosswise.
ObjectRoutine _OBJECT::*const kRoutineFields[kObjectRoutineSlots] = {
    &_OBJECT::pfnProcess, &_OBJECT::pfnDraw, &_OBJECT::pfnClick, &_OBJECT::pfnMouseEnter, &_OBJECT::pfnMouseLeave};

// ---- command lists and nodes --------------------------------------------------------------

// The pointer slots of a stored node, which the node's own table writes as 0: object list, two
// texts, next and previous node. Here they carry keys.
struct NodeSlots
{
    size_t at[5] = {};
};

// Looks the offsets up by field name in the node's own record table, so writer and reader follow
// that table when its layout moves. The names must match the table's: one that is not found leaves
// its offset at 0, and its key would land at the start of the record.
const NodeSlots& CmdNodeSlots()
{
    static const NodeSlots slots = [] {
        NodeSlots s;
        // The index here is the index into ParsedBlock::links for a node and into the links array
        // of WriteSaveBlock: 0 object list, 1 and 2 texts, 3 next, 4 previous. CheckLinks and
        // FixSaveBlocks use these numbers directly.
        const char* names[5] = {"pCmdObjects", "pszText1", "pszText2", "pNext", "pPrev"};
        kCmdNodeRecord.forEachField([&](const char* name, size_t offset, size_t) {
            for (int i = 0; i < 5; ++i)
                if (std::strcmp(name, names[i]) == 0)
                    s.at[i] = offset;
        });
        return s;
    }();
    return slots;
}

// Three 4-byte keys: first node at 0, last node at 4, last order at 8.
constexpr size_t kStoredCmdListSize = 12;
// Counted without the closing zero: a text of 255 characters fills a block of 256 bytes and
// passes, one of 256 characters is refused.
constexpr size_t kMaxCmdText = 255;

// Declared ahead because registering is recursive: a node registers its object list, a member list
// registers its objects, and an object registers its command nodes.
void RegisterObjectList(CObjectList* list, CSaveRegistry& registry, bool withMembers);

// When the registry does not take the node, its texts and its object list are left alone too, so a
// node reached from several pointers adds its parts once.
void RegisterCmdNode(CCmdNode* node, CSaveRegistry& registry)
{
    if (!registry.add(static_cast<int32_t>(kCmdNodeStoredSize), node, SAVEBLOCK_CMD_NODE))
        return;
    // The size takes in the closing zero, so "abc" is a block of 4 bytes. The load looks for that
    // zero inside the block and refuses a text without it.
    for (const char* text : {node->pszText1, node->pszText2})
        if (text)
            registry.add(static_cast<int32_t>(std::strlen(text) + 1), text, SAVEBLOCK_CMD_TEXT);
    if (node->pCmdObjects)
        RegisterObjectList(node->pCmdObjects, registry, false);
}

// Every node of the chain the node lies in, forward and back.
void RegisterCmdChain(CCmdNode* node, CSaveRegistry& registry)
{
    // The walk goes on over nodes that are registered already, so it depends on the chain ending
    // in null in both directions. The second loop starts at the previous node because the first
    // has dealt with the node itself.
    for (CCmdNode* n = node; n; n = n->pNext)
        RegisterCmdNode(n, registry);
    for (CCmdNode* n = node ? node->pPrev : nullptr; n; n = n->pPrev)
        RegisterCmdNode(n, registry);
}

// An empty or missing set gets no block. The others take 2 bytes for each member, the object's
// number: 5 members make 10 bytes.
void RegisterSet(CSaveRegistry& registry, const CObjectSet* set, int16_t kind)
{
    if (set && set->size() > 0)
        registry.add(set->size() * 2, set, kind);
}

// ---- reading ----------------------------------------------------------------------------------

// A block as read from the file, before anything is applied.
struct ParsedBlock
{
    int16_t kind = 0;
    // The name other blocks use for this one in their links. It must be nonzero, as 0 means no
    // link, and belong to one block of the chunk.
    uint32_t key = 0;
    uint32_t size = 0;
    // Points into the data given to ParseObjectBlocks, not at a copy. That vector has to stay
    // alive and unchanged until FixSaveBlocks is done, because path points and texts are read
    // through this pointer while linking.
    const uint8_t* body = nullptr;
    bool skipped = false; // a kind nothing here reads: it links as none
    // Set for object blocks: a scratch copy that is checked here and copied into its slot of
    // gObjectArray by PlaceObject. Until then the running game does not see it.
    std::unique_ptr<_OBJECT> obj;
    ObjectBlockKeys keys;
    ObjectRoutineSlots routines;
    StoredObjectList list;
    StoredListNode node;
    // Owned here until MakeBlock releases it to the registry entry. If the chunk is dropped before
    // that, as after a mere check, the node goes with it.
    std::unique_ptr<CCmdNode> cmdNode; // kind 6
    uint32_t links[5] = {};            // kinds 5 and 6: the keys of their pointer slots
};

// The parsed blocks in file order with an index by key. Parsing and CheckLinks fill and test it
// without placing anything; MakeBlock and FixSaveBlocks then work from it.
struct ParsedChunk
{
    std::vector<ParsedBlock> blocks;
    // Holds positions, not pointers, because the blocks vector grows while it is filled and moves
    // its elements.
    std::unordered_map<uint32_t, size_t> byKey;
    // Decides which numbers in sets and lists may be turned into objects. A skipped effect does
    // not set its entry, so whatever names it leaves it out.
    std::vector<bool> loaded = std::vector<bool>(kMainObjects, false); // object numbers with a record

    const ParsedBlock* find(uint32_t key) const
    {
        const auto it = byKey.find(key);
        return it == byKey.end() ? nullptr : &blocks[it->second];
    }
};

// Returns false in every case, so that a check can be written as "condition || Damaged(...)" and
// hand back the verdict and the reason in one expression. A message longer than 159 characters is
// cut.
bool Damaged(std::string& reason, const ParsedBlock& b, const char* what)
{
    char text[160];
    std::snprintf(text, sizeof text, "object block %u of kind %d in \"[chunks]\": %s", b.key, b.kind, what);
    reason = text;
    return false;
}

// Null means the record is sound; otherwise the text is the reason for Damaged. It looks at the
// scratch record alone, and what other blocks must agree with, such as the size of the path
// blocks, is left to CheckLinks.
const char* CheckObjectRecord(const _OBJECT& obj, const ObjectRoutineSlots& routines)
{
    if (obj.sObjNr < 0 || obj.sObjNr >= kMainObjects)
        return "the object number lies outside the main objects";
    if (!IsValidParty(obj.sParty) || !IsValidParty(obj.sOrigParty))
        return "a party lies outside 0-8";
    // Rows past the data base exist (the push circles'); the data base answers 0 for them.
    if (obj.sGroup < 0)
        return "the type row is negative";
    // sPathPoints may be anything from 0 to sPathPointsStored: 12 points with 10 stored are
    // refused, 0 with 10 stored pass. The stored count is the one that sizes the path blocks.
    if (obj.sPathPointsStored < 0 || obj.sPathPoints < 0 || obj.sPathPoints > obj.sPathPointsStored)
        return "the path counts do not fit";
    if (obj.sCircleCount < 0 || obj.sCircleCount > 18)
        return "the push circle count lies outside 0-18";
    if (obj.sPathWidth < 0 || obj.sPathWidth > kMaxPathWidth)
        return "the path width lies outside 0-64";
    // Gathered from frame times, which are never negative: the object's routine would run with a
    // negative frame time.
    if (obj.lAccumTime < 0)
        return "the time gathered for the object's routine is negative";
    const CObjHandle* handles[] = {&obj.hTarget, &obj.hBuildTarget, &obj.hWork,   &obj.hWorkNext, &obj.hStation,
                                   &obj.hParent, &obj.hOwner,       &obj.hExitLink, &obj.hAimedOn};
    for (const CObjHandle* h : handles)
        if (!IsObjectNumberOrNone(h->sObjNr))
            return "a handle names an object number outside the main objects";
    if (!IsObjectNumberOrNone(obj.sBlockingObjNr) || !IsObjectNumberOrNone(obj.sLastTargetNr))
        return "an object number lies outside the main objects";
    // The routines found here are thrown away; this is the check that lets PlaceObject resolve the
    // same slots later without looking at the answer.
    for (uint16_t slot : routines.slot) {
        ObjectRoutine routine = nullptr;
        if (!RoutineOfSlot(slot, routine))
            return "a routine slot holds no routine of the handler table";
    }
    return nullptr;
}

// The block at the reader: header and body, the body parsed as far as its kind is read here.
bool ReadSaveBlock(SaveReader& in, ParsedBlock& b, ParsedChunk& chunk, std::string& reason)
{
    // The header is 10 bytes: kind (2), key (4), size (4). The size is compared with what is left
    // before the body pointer is taken, so the body lies wholly inside the data.
    uint16_t kind = 0;
    if (!in.u16(kind) || !in.u32(b.key) || !in.u32(b.size) || b.size > in.left()) {
        reason = "an object block of \"[chunks]\" is cut short";
        return false;
    }
    b.kind = static_cast<int16_t>(kind);
    b.body = in.cursor();
    // The reader moves on by the stated size before the body is looked at. The next header is
    // found even behind a kind that is not read here or a record in one of its shorter forms.
    in.skip(b.size);
    // LinkedKind takes key 0 for no link, so a block with that key could not be named by anything.
    if (b.key == 0)
        return Damaged(reason, b, "key 0");
    switch (b.kind) {
    case SAVEBLOCK_OBJECT: {
        // Three record sizes are accepted, while RegisterSaveObject uses kStoredObjectSize alone.
        // The size goes on to ReadStoredObject, which needs it to know how far the record reaches.
        if (b.size != kStoredObjectSize && b.size != kStoredObjectSecondSize &&
            b.size != kStoredObjectFirstSize)
            return Damaged(reason, b, "the record's size differs");
        b.obj = std::make_unique<_OBJECT>();
        ReadStoredObject(b.body, b.size, *b.obj, b.keys, b.routines);
        if (const char* what = CheckObjectRecord(*b.obj, b.routines))
            return Damaged(reason, b, what);
        // Older saves hold the effects in flight, which came back as counted objects of no party:
        // a load leaves them out, as a save now does, and what named them links as none.
        if (IsCosmeticUid(b.obj->uid)) {
            // Left before the number is marked as loaded: a real record may use the same object
            // number, and two effects with one number are no damage.
            b.skipped = true;
            return true;
        }
        // A record goes into the slot of its own number, so a second one would overwrite the first
        // after that was already put into the object lists.
        if (chunk.loaded[static_cast<size_t>(b.obj->sObjNr)])
            return Damaged(reason, b, "a second record of one object number");
        chunk.loaded[static_cast<size_t>(b.obj->sObjNr)] = true;
        return true;
    }
    case SAVEBLOCK_PATH_POINTS:
    case SAVEBLOCK_PATH_SEGMENTS:
        // Whether the size also fits the object's point count can be told only when the owner is
        // known, so CheckLinks does that part.
        return b.size % kStoredPathPointSize == 0 || Damaged(reason, b, "the size is no whole number of points");
    case SAVEBLOCK_BUILD_LIST:
        return b.size == kStoredBuildListSize || Damaged(reason, b, "the size differs");
    case SAVEBLOCK_CMD_LIST:
        if (b.size != kStoredCmdListSize)
            return Damaged(reason, b, "the size differs");
        for (int i = 0; i < 3; ++i)
            b.links[i] = bytes::get<uint32_t>(b.body + 4 * i);
        return true;
    case SAVEBLOCK_CMD_NODE:
        if (b.size != kCmdNodeStoredSize)
            return Damaged(reason, b, "the size differs");
        // The node's plain fields are read into a scratch node, while the keys in its five pointer
        // slots are read apart into links. FixSaveBlocks turns them into pointers when all blocks
        // have an address.
        b.cmdNode.reset(ReadCmdNode(b.body, b.size));
        for (int i = 0; i < 5; ++i)
            b.links[i] = bytes::get<uint32_t>(b.body + CmdNodeSlots().at[i]);
        return true;
    case SAVEBLOCK_CMD_TEXT: {
        // The body is later passed on as a C string, so the zero must lie inside the block. An
        // empty block holds none and is refused as well.
        const void* end = std::memchr(b.body, 0, b.size);
        if (!end || static_cast<size_t>(static_cast<const uint8_t*>(end) - b.body) > kMaxCmdText)
            return Damaged(reason, b, "the text has no end within 255 characters");
        return true;
    }
    case SAVEBLOCK_OBJECT_LIST:
        if (!ReadStoredObjectList(b.body, b.size, b.list) || b.size != kStoredObjectListSize)
            return Damaged(reason, b, "the size differs");
        if (b.list.capacity <= 0 || b.list.capacity > kMainObjects)
            return Damaged(reason, b, "the list's capacity lies outside 1-8192");
        return true;
    case SAVEBLOCK_LIST_NODE:
        if (!ReadStoredListNode(b.body, b.size, b.node) || b.size != kStoredListNodeSize)
            return Damaged(reason, b, "the size differs");
        // -1 is accepted because WriteSaveBlock stores it for a node that has no object;
        // RebuildObjectList passes over such a node.
        return IsObjectNumberOrNone(b.node.objNr) || Damaged(reason, b, "the node names no main object");
    case SAVEBLOCK_LEADER_FACTORS:
        return b.size == kStoredLeaderFactorsSize || Damaged(reason, b, "the size differs");
    case SAVEBLOCK_CMD_GROUP: {
        // Parsed into a local group just to check its handles. MakeBlock reads the same body again
        // into a group of the game.
        CCmdGroup group;
        if ((b.size != kStoredCmdGroupSize && b.size != kStoredCmdGroupFirstSize) ||
            !ReadStoredCmdGroup(b.body, b.size, group))
            return Damaged(reason, b, "the size differs");
        return (IsObjectNumberOrNone(group.hMain.sObjNr) &&
                IsObjectNumberOrNone(group.hPreferredTarget.sObjNr)) ||
               Damaged(reason, b, "the group names an object outside the main objects");
    }
    case SAVEBLOCK_WAIT_LIST:
    case SAVEBLOCK_COLLECTION1:
    case SAVEBLOCK_COLLECTION2:
    case SAVEBLOCK_COLLECTION3:
    case SAVEBLOCK_EFFECT_LIST:
        if (b.size % 2 != 0)
            return Damaged(reason, b, "the size is no whole number of members");
        // The members are 2-byte object numbers one after the other, so i runs over byte offsets:
        // member 3 lies at offset 6.
        for (uint32_t i = 0; i < b.size; i += 2)
            if (!IsObjectNumberOrNone(bytes::get<int16_t>(b.body + i)))
                return Damaged(reason, b, "a member lies outside the main objects");
        return true;
    default:
        // A kind that is not known here is no damage: the block stays in the chunk so its key is
        // found, ApplyObjectBlocks makes nothing from it, and links to it come out as none.
        b.skipped = true;
        return true;
    }
}

// The kind a key links to: -1 unknown (links as none), -2 a skipped block (none as well).
int32_t LinkedKind(const ParsedChunk& chunk, uint32_t key)
{
    // Callers test for ">= 0" to ask whether a link leads to a block that will really be made.
    // Comparing with one kind, as the chain walks do, ends a walk at an unknown or skipped block
    // too.
    const ParsedBlock* b = key ? chunk.find(key) : nullptr;
    if (!b)
        return -1;
    return b->skipped ? -2 : b->kind;
}

// Tests what no single block can show: that links lead to the right kinds, that ownership is not
// doubled and that chains end. The order counts, since the walks over command nodes follow links
// whose kinds the first loops have already accepted.
bool CheckLinks(const ParsedChunk& chunk, std::string& reason)
{
    // Keys of the blocks that belong to one object: paths, build list, leader factors and the
    // sets. The insert fails on the second object that names the same key.
    std::unordered_set<uint32_t> owned;
    for (const ParsedBlock& b : chunk.blocks) {
        if (b.kind != SAVEBLOCK_OBJECT)
            continue;
        const ObjectBlockKeys& k = b.keys;
        const std::pair<uint32_t, int16_t> links[] = {
            {k.pathPoints, SAVEBLOCK_PATH_POINTS},   {k.pathSegments, SAVEBLOCK_PATH_SEGMENTS},
            {k.buildList, SAVEBLOCK_BUILD_LIST},     {k.leaderFactors, SAVEBLOCK_LEADER_FACTORS},
            {k.collections[0], SAVEBLOCK_COLLECTION1}, {k.collections[1], SAVEBLOCK_COLLECTION2},
            {k.collections[2], SAVEBLOCK_COLLECTION3}, {k.waitList, SAVEBLOCK_WAIT_LIST},
            {k.effectList, SAVEBLOCK_EFFECT_LIST},   {k.cmdList, SAVEBLOCK_CMD_LIST},
            {k.currentCmd, SAVEBLOCK_CMD_NODE},      {k.memberList, SAVEBLOCK_OBJECT_LIST},
            {k.cmdGroup, SAVEBLOCK_CMD_GROUP}};
        for (const auto& [key, kind] : links) {
            const int32_t linked = LinkedKind(chunk, key);
            if (linked >= 0 && linked != kind)
                return Damaged(reason, b, "a link names a block of another kind");
            // What an object owns is freed with it: two owners would free it twice.
            const bool shared = kind == SAVEBLOCK_CMD_LIST || kind == SAVEBLOCK_CMD_NODE ||
                                kind == SAVEBLOCK_OBJECT_LIST || kind == SAVEBLOCK_CMD_GROUP;
            if (linked >= 0 && !shared && !owned.insert(key).second)
                return Damaged(reason, b, "a block it owns is named by another object too");
        }
        // ReadStoredPath gets the point count and bare pointers but no block size, so the sizes
        // must match exactly: with 10 stored points each path block has to hold 10 *
        // kStoredPathPointSize bytes. A missing path block passes.
        const uint32_t pathBytes = static_cast<uint32_t>(b.obj->sPathPointsStored) * kStoredPathPointSize;
        for (uint32_t key : {k.pathPoints, k.pathSegments})
            if (LinkedKind(chunk, key) >= 0 && chunk.find(key)->size != pathBytes)
                return Damaged(reason, b, "the path blocks do not hold the record's points");
    }
    // Command lists and nodes name nodes, texts and a node's own object list, each of its kind; a
    // node's list is its own, so no member list and no other node names it.
    std::unordered_set<uint32_t> memberLists;
    // Gathered before the nodes are looked at, because an object block may stand behind the node
    // block that names the same list.
    for (const ParsedBlock& b : chunk.blocks)
        if (b.kind == SAVEBLOCK_OBJECT && LinkedKind(chunk, b.keys.memberList) >= 0)
            memberLists.insert(b.keys.memberList);
    std::unordered_set<uint32_t> nodeLists;
    for (const ParsedBlock& b : chunk.blocks) {
        if (b.kind != SAVEBLOCK_CMD_LIST && b.kind != SAVEBLOCK_CMD_NODE)
            continue;
        // A command list has three links, all to nodes; the last two places just give both tables
        // the same length and are not read for a list.
        const int16_t nodeKinds[5] = {SAVEBLOCK_CMD_NODE, SAVEBLOCK_CMD_NODE, SAVEBLOCK_CMD_NODE, SAVEBLOCK_CMD_NODE,
                                      SAVEBLOCK_CMD_NODE};
        const int16_t slotKinds[5] = {SAVEBLOCK_OBJECT_LIST, SAVEBLOCK_CMD_TEXT, SAVEBLOCK_CMD_TEXT, SAVEBLOCK_CMD_NODE,
                                      SAVEBLOCK_CMD_NODE};
        const int16_t* kinds = b.kind == SAVEBLOCK_CMD_LIST ? nodeKinds : slotKinds;
        for (int i = 0; i < (b.kind == SAVEBLOCK_CMD_LIST ? 3 : 5); ++i) {
            const int32_t linked = LinkedKind(chunk, b.links[i]);
            if (linked >= 0 && linked != kinds[i])
                return Damaged(reason, b, "a link names a block of another kind");
        }
        if (b.kind == SAVEBLOCK_CMD_NODE && LinkedKind(chunk, b.links[0]) >= 0 &&
            (memberLists.count(b.links[0]) || !nodeLists.insert(b.links[0]).second))
            return Damaged(reason, b, "a node's object list is named twice");
    }
    // Node chains end: no walk along the next or the previous links comes back.
    for (int direction : {3, 4}) {
        // Nodes already known to run out to an end in this direction. A walk stops when it meets
        // one, so a chain is not walked again from each of its nodes: after A, B, C was walked
        // from A, the starts at B and C stop at once.
        std::unordered_set<uint32_t> ends;
        for (const ParsedBlock& b : chunk.blocks) {
            if (b.kind != SAVEBLOCK_CMD_NODE)
                continue;
            // The nodes of this walk alone. With A to B and B back to A, the third step inserts A
            // again and fails. Joining an earlier walk is no loop, so ends is kept apart; two
            // lists that run into one chain are caught further down.
            std::unordered_set<uint32_t> path;
            for (uint32_t key = b.key; LinkedKind(chunk, key) == SAVEBLOCK_CMD_NODE && !ends.count(key);
                 key = chunk.find(key)->links[direction])
                if (!path.insert(key).second)
                    return Damaged(reason, b, "command nodes link in a loop");
            ends.insert(path.begin(), path.end());
        }
    }
    // A member list is named only by its members, and a command list only by the members of one
    // group (or one object alone): each is freed with the last that holds it.
    std::unordered_map<uint32_t, std::unordered_set<int32_t>> listMembers;
    for (const ParsedBlock& b : chunk.blocks)
        if (b.kind == SAVEBLOCK_OBJECT_LIST) {
            std::unordered_set<int32_t>& numbers = listMembers[b.key];
            // The step limit is needed because list nodes are tested for loops only at the end of
            // this function; here a damaged list may still run in a circle.
            int32_t steps = 0;
            for (uint32_t key = b.list.firstNode; LinkedKind(chunk, key) == SAVEBLOCK_LIST_NODE && steps++ < kMainObjects;
                 key = chunk.find(key)->node.next)
                numbers.insert(chunk.find(key)->node.objNr);
        }
    // Command list key to the group that uses it (its member list key, 0 for an object alone) and
    // the number of users. Two members of group 7 with list 9 give (7, 1), then (7, 2); an
    // ungrouped object naming 9 is refused. Two ungrouped objects naming 9 reach (0, 2) and are
    // refused as well.
    std::unordered_map<uint32_t, std::pair<uint32_t, int32_t>> cmdListUsers;
    // Member list key to the command list its members name, with 0 for none. The first member sets
    // the value and the later ones must agree, so one member with orders and another without is
    // damage too.
    std::unordered_map<uint32_t, uint32_t> groupCmdList;
    for (const ParsedBlock& b : chunk.blocks) {
        if (b.kind != SAVEBLOCK_OBJECT)
            continue;
        // A member list that is unknown or skipped counts as no group, and the object is then
        // treated as standing alone.
        const bool inGroup = LinkedKind(chunk, b.keys.memberList) == SAVEBLOCK_OBJECT_LIST;
        if (inGroup && !listMembers[b.keys.memberList].count(b.obj->sObjNr))
            return Damaged(reason, b, "it names a member list it is not in");
        const bool hasCmds = LinkedKind(chunk, b.keys.cmdList) == SAVEBLOCK_CMD_LIST;
        // The members of a group share one command list or none.
        if (inGroup && !groupCmdList.emplace(b.keys.memberList, hasCmds ? b.keys.cmdList : 0).second &&
            groupCmdList[b.keys.memberList] != (hasCmds ? b.keys.cmdList : 0))
            return Damaged(reason, b, "the members of a group name different command lists");
        if (!hasCmds)
            continue;
        const uint32_t group = inGroup ? b.keys.memberList : 0;
        auto [it, fresh] = cmdListUsers.emplace(b.keys.cmdList, std::make_pair(group, 0));
        if ((!fresh && it->second.first != group) || (++it->second.second > 1 && group == 0))
            return Damaged(reason, b, "a command list is shared outside one group");
    }
    // The game frees a list's chain from its first node: no node may lie in two chains.
    std::unordered_set<uint32_t> chained;
    for (const ParsedBlock& b : chunk.blocks)
        if (b.kind == SAVEBLOCK_CMD_LIST)
            for (uint32_t key = b.links[0]; LinkedKind(chunk, key) == SAVEBLOCK_CMD_NODE; key = chunk.find(key)->links[3])
                if (!chained.insert(key).second)
                    return Damaged(reason, b, "a command node lies in two lists");
    // Shared by all lists on purpose: an insert that fails means either a loop in this list or a
    // node that an earlier list has already walked.
    std::unordered_set<uint32_t> walked;
    for (const ParsedBlock& b : chunk.blocks) {
        if (b.kind != SAVEBLOCK_OBJECT_LIST || b.skipped)
            continue;
        int32_t steps = 0;
        for (uint32_t key = b.list.firstNode; LinkedKind(chunk, key) >= 0; key = chunk.find(key)->node.next) {
            if (LinkedKind(chunk, key) != SAVEBLOCK_LIST_NODE)
                return Damaged(reason, b, "a list link names a block of another kind");
            if (!walked.insert(key).second || ++steps > kMainObjects)
                return Damaged(reason, b, "a list's nodes run in a loop or into another list");
        }
    }
    return true;
}

// CheckObjectBlocks and ApplyObjectBlocks both go through here, so they refuse the same data for
// the same reasons. The chunk has no block count; it ends where the data ends, and empty data is a
// valid chunk without objects.
bool ParseObjectBlocks(const std::vector<uint8_t>& data, ParsedChunk& chunk, std::string& reason)
{
    SaveReader in(data);
    while (in.left() > 0) {
        ParsedBlock b;
        if (!ReadSaveBlock(in, b, chunk, reason))
            return false;
        if (!chunk.byKey.emplace(b.key, chunk.blocks.size()).second)
            return Damaged(reason, b, "a key that another block has");
        chunk.blocks.push_back(std::move(b));
    }
    // Links may point forward to blocks that come later, so they are tested after the last block
    // is in.
    return CheckLinks(chunk, reason);
}

// ---- applying ---------------------------------------------------------------------------------

void PlaceObject(const ParsedBlock& b)
{
    const int16_t number = b.obj->sObjNr;
    _OBJECT& slot = gObjectArray[number];
    // The slot has to leave the pool of free objects before it is filled, or a later new object
    // could be given the same slot.
    gObjectPool->remove(&slot);
    slot = *b.obj;
    slot.sObjNr = number;
    // Cleared before the inserts below, so that the object enters its lists without a chain
    // carried over from the copied record.
    slot.pListChain = nullptr;
    // The answer is not looked at because CheckObjectRecord has resolved the same slots before.
    for (int i = 0; i < kObjectRoutineSlots; ++i)
        RoutineOfSlot(b.routines.slot[i], slot.*kRoutineFields[i]);
    // A player's selection lock belongs to the session that saved; the input lock that keeps
    // every player's orders off an object (a trooper being converted) is the object's own state.
    if (slot.sLockParty != kLockPartyInput)
        slot.sLockParty = -1;
    gObjectList->insert(&slot);
    gDrawList->insert(&slot);
    gCVPList->insert(&slot);
    // Membership follows the bit in the record. WriteSaveBlock makes the bit agree with
    // gPartyObjects when it saves, so the object returns to the list it was in.
    if (slot.lAttrs4 & ATTR4_PARTY_OBJECT)
        gPartyObjects->insert(&slot);
    // A dead object gets its slot and its place in the lists back, but is not entered in the map,
    // so a lookup by its goid does not find it through this load.
    if (!slot.bDead)
        gObjectUidMap.set(slot.goid, &slot);
}

// A new block from a parsed one; null for the kinds that link as none.
void* MakeBlock(const ParsedBlock& b)
{
    // The result is one of two things. Build lists, command lists, nodes, leader factors, groups
    // and sets are real game blocks; path points, texts, object lists and list nodes are pointers
    // into the chunk, which FixSaveBlocks clears from the registry before anything is freed.
    switch (b.kind) {
    case SAVEBLOCK_OBJECT:
        PlaceObject(b);
        return &gObjectArray[b.obj->sObjNr];
    case SAVEBLOCK_PATH_POINTS:
    case SAVEBLOCK_PATH_SEGMENTS:
        return const_cast<uint8_t*>(b.body);
    case SAVEBLOCK_BUILD_LIST: {
        auto* list = new CBuildList;
        ReadStoredBuildList(b.body, b.size, *list);
        return list;
    }
    case SAVEBLOCK_CMD_LIST:
        // Starts empty. Its three node pointers are set in the first pass of FixSaveBlocks, when
        // the nodes it names have been made, wherever they stand in the file.
        return new CCmdList;
    case SAVEBLOCK_CMD_NODE:
        // Ownership passes from the parsed block to the registry entry. From then on SweepCmdNodes
        // decides whether the node stays, and a second call for the same block would give null.
        return const_cast<ParsedBlock&>(b).cmdNode.release();
    case SAVEBLOCK_CMD_TEXT:
        return const_cast<uint8_t*>(b.body);
    case SAVEBLOCK_OBJECT_LIST:
        return const_cast<StoredObjectList*>(&b.list);
    case SAVEBLOCK_LIST_NODE:
        return const_cast<StoredListNode*>(&b.node);
    case SAVEBLOCK_LEADER_FACTORS: {
        auto* factors = new float[3];
        ReadStoredLeaderFactors(b.body, factors);
        return factors;
    }
    case SAVEBLOCK_CMD_GROUP: {
        CCmdGroup* group = AdoptCmdGroup();
        ReadStoredCmdGroup(b.body, b.size, *group);
        return group;
    }
    default:
        return new CObjectSet; // the sets: members come once every record is in place
    }
}

// The members of a loaded set that still have a record; a -1 (a member that was gone) and a
// number without a record are left out.
void FillObjectSet(CObjectSet& set, const ParsedBlock& b, const ParsedChunk& chunk)
{
    for (uint32_t i = 0; i < b.size; i += 2) {
        const int16_t number = bytes::get<int16_t>(b.body + i);
        if (number >= 0 && chunk.loaded[static_cast<size_t>(number)])
            set.add(&gObjectArray[number]);
    }
}

// Turns the keys of one record into pointers. A block that no link asks for stays unused in the
// registry and is freed by FreeUnusedBlocks, so a key should be resolved only where the pointer is
// kept.
void LinkObjectPass1(_OBJECT& obj, const ObjectBlockKeys& k, CSaveRegistry& registry)
{
    const auto* points = static_cast<const uint8_t*>(registry.resolve(k.pathPoints, SAVEBLOCK_PATH_POINTS));
    const auto* segments = static_cast<const uint8_t*>(registry.resolve(k.pathSegments, SAVEBLOCK_PATH_SEGMENTS));
    ReadStoredPath(obj, obj.sPathPointsStored, points, segments);
    obj.pBuildList = static_cast<CBuildList*>(registry.resolve(k.buildList, SAVEBLOCK_BUILD_LIST));
    // The same test as in RegisterSaveObject. If the type is no group leader, the key is left
    // unresolved and the factors block is freed as unused.
    if (GetObjectTypeInt(&obj, COL_GROUP_LEADER) != 0)
        obj.pLeaderFactors = static_cast<float*>(registry.resolve(k.leaderFactors, SAVEBLOCK_LEADER_FACTORS));
    // SAVEBLOCK_COLLECTION1 + i stands for the kinds of the second and third collection, so the
    // three kinds must keep consecutive numbers.
    for (int i = 0; i < 3; ++i)
        obj.collections[i].pSet =
            static_cast<CObjectSet*>(registry.resolve(k.collections[i], static_cast<int16_t>(SAVEBLOCK_COLLECTION1 + i)));
    obj.pResLinks = static_cast<CObjectSet*>(registry.resolve(k.waitList, SAVEBLOCK_WAIT_LIST));
    obj.pFxList = registry.resolve(k.effectList, SAVEBLOCK_EFFECT_LIST);
    CCmdGroupMembership& m = obj.cmdGroupMembership;
    m.pCmdList = static_cast<CCmdList*>(registry.resolve(k.cmdList, SAVEBLOCK_CMD_LIST));
    m.pCmdGroup = static_cast<CCmdGroup*>(registry.resolve(k.cmdGroup, SAVEBLOCK_CMD_GROUP));
}

// A list again from its nodes, walked from the first, with the given flags; an empty list is
// none.
CObjectList* RebuildObjectList(const StoredObjectList& stored, int32_t flags, CSaveRegistry& registry,
                               const ParsedChunk& chunk)
{
    // The stored count and last node play no part: the list is built by inserting, and its own
    // count says whether it is empty. A stored list of 3 whose objects have no records ends with
    // lObjectCnt 0 and is destroyed.
    CObjectList* list = CObjectList::create(stored.capacity, flags);
    int32_t steps = 0;
    for (uint32_t key = stored.firstNode; key && steps++ < kMainObjects;) {
        const auto* node = static_cast<const StoredListNode*>(registry.resolve(key, SAVEBLOCK_LIST_NODE));
        if (!node)
            break;
        if (node->objNr >= 0 && chunk.loaded[static_cast<size_t>(node->objNr)])
            list->insert(&gObjectArray[node->objNr]);
        key = node->next;
    }
    if (list->lObjectCnt == 0) {
        list->destroy();
        return nullptr;
    }
    return list;
}

// Frees what was read but is linked by nothing.
void FreeUnusedBlocks(CSaveRegistry& registry)
{
    // Groups are not deleted one by one. They are marked as released in the loop, and
    // FreeReleasedCmdGroups runs once after it.
    bool groupsReleased = false;
    for (CSaveRegistryEntry& e : registry.entries()) {
        if (e.used || !e.address)
            continue;
        switch (e.kind) {
        case SAVEBLOCK_BUILD_LIST: delete static_cast<CBuildList*>(e.address); break;
        case SAVEBLOCK_LEADER_FACTORS: delete[] static_cast<float*>(e.address); break;
        case SAVEBLOCK_CMD_GROUP:
            static_cast<CCmdGroup*>(e.address)->sMemberCount = kCmdGroupReleased;
            groupsReleased = true;
            break;
        case SAVEBLOCK_CMD_LIST: delete static_cast<CCmdList*>(e.address); break;
        case SAVEBLOCK_WAIT_LIST:
        case SAVEBLOCK_COLLECTION1:
        case SAVEBLOCK_COLLECTION2:
        case SAVEBLOCK_COLLECTION3:
        case SAVEBLOCK_EFFECT_LIST: delete static_cast<CObjectSet*>(e.address); break;
        // Objects live in gObjectArray and command nodes were settled by SweepCmdNodes, so neither
        // is freed here. The scratch kinds do not get this far, as their addresses are null by
        // now.
        default: break;
        }
        e.address = nullptr;
    }
    if (groupsReleased)
        FreeReleasedCmdGroups();
}

// The game frees the nodes of a list's chain from its first node: any other node goes now, and
// every link to it becomes none.
void SweepCmdNodes(CSaveRegistry& registry)
{
    std::vector<CSaveRegistryEntry>& entries = registry.entries();
    // The nodes that the used lists reach from pFirst along pNext. If a list starts at A, A leads
    // to B, and pLast names C, then A and B are kept, pLast becomes null and C is deleted.
    std::unordered_set<const CCmdNode*> reachable;
    for (const CSaveRegistryEntry& e : entries)
        if (e.kind == SAVEBLOCK_CMD_LIST && e.used && e.address)
            for (CCmdNode* n = static_cast<CCmdList*>(e.address)->pFirst; n && reachable.insert(n).second; n = n->pNext) {
            }
    auto keep = [&](CCmdNode*& node) {
        if (node && !reachable.count(node))
            node = nullptr;
    };
    // Pointers are cleaned before the loop below deletes anything, as keep compares addresses of
    // nodes that still exist. pNext needs no cleaning: whatever a reachable node leads to is
    // reachable too.
    for (CSaveRegistryEntry& e : entries) {
        if (!e.address)
            continue;
        if (e.kind == SAVEBLOCK_OBJECT) {
            keep(static_cast<_OBJECT*>(e.address)->cmdGroupMembership.pCurrentCmd);
        } else if (e.kind == SAVEBLOCK_CMD_LIST && e.used) {
            keep(static_cast<CCmdList*>(e.address)->pLast);
            keep(static_cast<CCmdList*>(e.address)->pLastOrder);
        } else if (e.kind == SAVEBLOCK_CMD_NODE && reachable.count(static_cast<CCmdNode*>(e.address))) {
            keep(static_cast<CCmdNode*>(e.address)->pPrev);
        }
    }
    for (CSaveRegistryEntry& e : entries)
        if (e.kind == SAVEBLOCK_CMD_NODE && e.address && !reachable.count(static_cast<CCmdNode*>(e.address))) {
            delete static_cast<CCmdNode*>(e.address);
            e.address = nullptr;
        }
}

// Pass 1 links every pointer of the records and blocks but the object lists and current nodes;
// pass 2 makes the object lists again and links those.
void FixSaveBlocks(CSaveRegistry& registry, const ParsedChunk& chunk, const std::vector<size_t>& blockOf)
{
    // entries[i] belongs to chunk.blocks[blockOf[i]], not to blocks[i], because skipped blocks
    // have no entry. With blocks 0, 1 and 2 of which 1 is skipped, blockOf is {0, 2} and
    // entries[1] is block 2.
    std::vector<CSaveRegistryEntry>& entries = registry.entries();
    auto node = [&](uint32_t key) { return static_cast<CCmdNode*>(registry.resolve(key, SAVEBLOCK_CMD_NODE)); };
    auto text = [&](uint32_t key) { return static_cast<const char*>(registry.resolve(key, SAVEBLOCK_CMD_TEXT)); };
    for (size_t i = 0; i < entries.size(); ++i) {
        const ParsedBlock& b = chunk.blocks[blockOf[i]];
        void* address = entries[i].address;
        if (!address)
            continue;
        switch (b.kind) {
        case SAVEBLOCK_OBJECT: LinkObjectPass1(*static_cast<_OBJECT*>(address), b.keys, registry); break;
        case SAVEBLOCK_CMD_LIST: {
            auto* list = static_cast<CCmdList*>(address);
            list->pFirst = node(b.links[0]);
            list->pLast = node(b.links[1]);
            list->pLastOrder = node(b.links[2]);
            break;
        }
        case SAVEBLOCK_CMD_NODE: {
            auto* n = static_cast<CCmdNode*>(address);
            n->setText(1, text(b.links[1]));
            n->setText(2, text(b.links[2]));
            n->pNext = node(b.links[3]);
            n->pPrev = node(b.links[4]);
            break;
        }
        case SAVEBLOCK_WAIT_LIST:
        case SAVEBLOCK_COLLECTION1:
        case SAVEBLOCK_COLLECTION2:
        case SAVEBLOCK_COLLECTION3:
        case SAVEBLOCK_EFFECT_LIST: FillObjectSet(*static_cast<CObjectSet*>(address), b, chunk); break;
        default: break;
        }
    }
    // A member list frees itself with its last member, every member carrying it; a node's list is
    // the node's to free. Each is made once, as the first that names it needs it.
    std::unordered_map<uint32_t, CObjectList*> built;
    // Keeps the result for each key, null included, so the members of a group get one common list
    // and an empty one is not built again. The flags of the first call stand, which is enough
    // because CheckLinks refuses a list named by both a member and a node.
    auto listOf = [&](uint32_t key, bool members) -> CObjectList* {
        if (const auto it = built.find(key); it != built.end())
            return it->second;
        const auto* stored = static_cast<const StoredObjectList*>(registry.resolve(key, SAVEBLOCK_OBJECT_LIST));
        const int32_t flags = members ? CObjectList::FreeWhenEmpty : (stored ? stored->flags & CObjectList::Untracked : 0);
        CObjectList* list = stored ? RebuildObjectList(*stored, flags, registry, chunk) : nullptr;
        built[key] = list;
        return list;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const ParsedBlock& b = chunk.blocks[blockOf[i]];
        if (b.kind == SAVEBLOCK_CMD_NODE && entries[i].address) {
            // A node's list is made even if the node is about to be swept; which nodes stay is
            // settled after this loop.
            static_cast<CCmdNode*>(entries[i].address)->pCmdObjects = listOf(b.links[0], false);
        } else if (b.kind == SAVEBLOCK_OBJECT) {
            // The address is the object's slot, as MakeBlock gives one for every object block that
            // was not skipped.
            auto& obj = *static_cast<_OBJECT*>(entries[i].address);
            CObjectList* members = listOf(b.keys.memberList, true);
            // Only a member may name the list: it is freed with its last member.
            obj.cmdGroupMembership.pCmdGroupList = members && members->contains(&obj) ? members : nullptr;
            obj.cmdGroupMembership.pCurrentCmd = node(b.keys.currentCmd);
        }
    }
    // The scratch forms of lists and nodes, the path bodies and the texts stay with the chunk.
    for (CSaveRegistryEntry& e : entries)
        if (e.kind == SAVEBLOCK_LIST_NODE || e.kind == SAVEBLOCK_PATH_POINTS || e.kind == SAVEBLOCK_PATH_SEGMENTS ||
            e.kind == SAVEBLOCK_CMD_TEXT || e.kind == SAVEBLOCK_OBJECT_LIST)
            e.address = nullptr;
    // Runs after the scratch addresses are cleared, and goes by reachability, not by use: a node
    // named just by an object's current command counts as used but still has to go.
    SweepCmdNodes(registry);
    FreeUnusedBlocks(registry);
}

// A member list registers each member's object too; a command node's list only names them.
void RegisterObjectList(CObjectList* list, CSaveRegistry& registry, bool withMembers)
{
    if (!registry.add(static_cast<int32_t>(kStoredObjectListSize), list, SAVEBLOCK_OBJECT_LIST))
        return;
    for (CObjectList::Node* node = list->first(); node; node = node->pNext) {
        // The list node is registered even if its object turns out not to be saved. Its number is
        // then in the file without a record, and the load leaves that member out.
        registry.add(kStoredListNodeSize, node, SAVEBLOCK_LIST_NODE);
        if (withMembers)
            RegisterSaveObject(static_cast<_OBJECT*>(node->pObj), registry);
    }
}

} // namespace

// Decides whether an object gets a record. RegisterSaveObject asks it for objects of the game's
// list and for members reached through a group, so neither way brings in an object it refuses.
bool IsSavedObject(const _OBJECT* obj)
{
    // Effects only look: each machine makes its own, and a loaded game goes on without those in
    // flight (the effect lists that named them come back without them).
    if (!obj || IsShellObjectNumber(obj->sObjNr) || obj->pShape || obj->sGroup == kUnsavedTypeRow ||
        IsCosmeticUid(obj->uid))
        return false;
    // Buildings (kind 2) are saved: nothing makes them again on a load, and a level without them
    // is not the level that was saved.
    const int32_t kind = GetObjectTypeInt(obj, COL_KIND);
    if (kind >= 3 && kind <= 7)
        return false;
    // A routine without a slot could not be found again on a load. No routine at all gives slot 0
    // and is fine.
    return SlotOfRoutine(obj->pfnProcess) != kNoHandlerSlot && SlotOfRoutine(obj->pfnDraw) != kNoHandlerSlot;
}

// Registers an object and what hangs on it, including the other members of its group. Members name
// the same list and so lead back here; the recursion ends at the contains test, as the object is
// added before its blocks are followed.
void RegisterSaveObject(_OBJECT* obj, CSaveRegistry& registry)
{
    if (!obj || registry.contains(obj) || !IsSavedObject(obj))
        return;
    registry.add(static_cast<int32_t>(kStoredObjectSize), obj, SAVEBLOCK_OBJECT);
    if (obj->pLeaderFactors && GetObjectTypeInt(obj, COL_GROUP_LEADER) != 0)
        registry.add(kStoredLeaderFactorsSize, obj->pLeaderFactors, SAVEBLOCK_LEADER_FACTORS);
    if (obj->sPathPointsStored > 0 && obj->aPathPoints) {
        const int32_t bytes = obj->sPathPointsStored * static_cast<int32_t>(kStoredPathPointSize);
        // The object goes along as owner because the path writers need the whole object, not just
        // the address of the points.
        registry.add(bytes, obj->aPathPoints, SAVEBLOCK_PATH_POINTS, obj);
        const void* segments = obj->aPathSegLengths ? static_cast<const void*>(obj->aPathSegLengths)
                                                    : static_cast<const void*>(obj->aPathSegFlags);
        registry.add(bytes, segments, SAVEBLOCK_PATH_SEGMENTS, obj);
    }
    if (obj->pBuildList)
        registry.add(kStoredBuildListSize, obj->pBuildList, SAVEBLOCK_BUILD_LIST);
    RegisterSet(registry, obj->collections[0].pSet, SAVEBLOCK_COLLECTION1);
    RegisterSet(registry, obj->pResLinks, SAVEBLOCK_WAIT_LIST);
    RegisterSet(registry, obj->collections[1].pSet, SAVEBLOCK_COLLECTION2);
    RegisterSet(registry, obj->collections[2].pSet, SAVEBLOCK_COLLECTION3);
    RegisterSet(registry, static_cast<const CObjectSet*>(obj->pFxList), SAVEBLOCK_EFFECT_LIST);
    CCmdGroupMembership& m = obj->cmdGroupMembership;
    // The last node and the last order are followed on their own, since they may lie outside the
    // chain of the first node. On a load only what the first node leads to is kept.
    if (m.pCmdList && registry.add(static_cast<int32_t>(kStoredCmdListSize), m.pCmdList, SAVEBLOCK_CMD_LIST))
        for (CCmdNode* n : {m.pCmdList->pFirst, m.pCmdList->pLast, m.pCmdList->pLastOrder})
            RegisterCmdChain(n, registry);
    // The current command may lie in none of the list's chains, so its own chain is registered
    // here.
    if (m.pCurrentCmd && !registry.contains(m.pCurrentCmd))
        RegisterCmdChain(m.pCurrentCmd, registry);
    if (m.pCmdGroupList)
        RegisterObjectList(m.pCmdGroupList, registry, true);
    if (m.pCmdGroup)
        registry.add(static_cast<int32_t>(kStoredCmdGroupSize), m.pCmdGroup, SAVEBLOCK_CMD_GROUP);
}

void CollectSaveObjects(CSaveRegistry& registry)
{
    registry.clear();
    // The blocks stand in the order of the object list, except that a group brings its other
    // members forward. The load places the records in block order.
    for (CObjectList::Node* node = gObjectList ? gObjectList->first() : nullptr; node; node = node->pNext)
        RegisterSaveObject(static_cast<_OBJECT*>(node->pObj), registry);
}

void WriteSaveBlock(const CSaveRegistryEntry& entry, const CSaveRegistry& registry, SaveWriter& out)
{
    std::vector<uint8_t> body;
    const void* address = entry.address;
    switch (entry.kind) {
    case SAVEBLOCK_OBJECT: {
        const auto& obj = *static_cast<const _OBJECT*>(address);
        const CCmdGroupMembership& m = obj.cmdGroupMembership;
        ObjectBlockKeys k;
        k.pathPoints = registry.keyOf(obj.aPathPoints);
        // Must choose between lengths and flags just as RegisterSaveObject does, as the key is
        // looked up by the address registered there.
        k.pathSegments = registry.keyOf(obj.aPathSegLengths ? static_cast<const void*>(obj.aPathSegLengths)
                                                            : static_cast<const void*>(obj.aPathSegFlags));
        k.buildList = registry.keyOf(obj.pBuildList);
        k.leaderFactors = registry.keyOf(obj.pLeaderFactors);
        for (int i = 0; i < 3; ++i)
            k.collections[i] = registry.keyOf(obj.collections[i].pSet);
        k.waitList = registry.keyOf(obj.pResLinks);
        k.effectList = registry.keyOf(obj.pFxList);
        k.cmdList = registry.keyOf(m.pCmdList);
        k.currentCmd = registry.keyOf(m.pCurrentCmd);
        k.memberList = registry.keyOf(m.pCmdGroupList);
        k.cmdGroup = registry.keyOf(m.pCmdGroup);
        ObjectRoutineSlots routines;
        for (int i = 0; i < kObjectRoutineSlots; ++i)
            routines.slot[i] = SlotOfRoutine(obj.*kRoutineFields[i]);
        // Bit 16 says whether the object is a party object; the load files it again by the bit.
        const bool partyObject = gPartyObjects && gPartyObjects->contains(&obj);
        if (partyObject == ((obj.lAttrs4 & ATTR4_PARTY_OBJECT) != 0)) {
            WriteStoredObject(obj, k, routines, body);
        } else {
            // Bit and list disagree, so the bit is flipped in a copy and the running object keeps
            // its own. An object in gPartyObjects with the bit clear is written with the bit set,
            // and the other way round.
            auto copy = std::make_unique<_OBJECT>(obj);
            copy->lAttrs4 ^= ATTR4_PARTY_OBJECT;
            WriteStoredObject(*copy, k, routines, body);
        }
        break;
    }
    case SAVEBLOCK_PATH_POINTS: WriteStoredPathPoints(*static_cast<const _OBJECT*>(entry.owner), body); break;
    case SAVEBLOCK_PATH_SEGMENTS: WriteStoredPathSegments(*static_cast<const _OBJECT*>(entry.owner), body); break;
    case SAVEBLOCK_BUILD_LIST: WriteStoredBuildList(*static_cast<const CBuildList*>(address), body); break;
    case SAVEBLOCK_CMD_LIST: {
        const auto& list = *static_cast<const CCmdList*>(address);
        SaveWriter w;
        // The order fixes the meaning of links[0] to links[2] on the load: first node, last node,
        // last order.
        w.u32(registry.keyOf(list.pFirst)).u32(registry.keyOf(list.pLast)).u32(registry.keyOf(list.pLastOrder));
        body = std::move(w.bytes);
        break;
    }
    case SAVEBLOCK_CMD_NODE: {
        const auto& node = *static_cast<const CCmdNode*>(address);
        body.resize(kCmdNodeStoredSize);
        // Has to come before the keys are put in, because it writes 0 into the five pointer slots.
        WriteCmdNode(node, body.data());
        const void* links[5] = {node.pCmdObjects, node.pszText1, node.pszText2, node.pNext, node.pPrev};
        for (int i = 0; i < 5; ++i)
            bytes::put<uint32_t>(body.data() + CmdNodeSlots().at[i], registry.keyOf(links[i]));
        break;
    }
    case SAVEBLOCK_CMD_TEXT: {
        const auto* text = static_cast<const char*>(address);
        body.assign(text, text + std::strlen(text) + 1);
        break;
    }
    case SAVEBLOCK_OBJECT_LIST: {
        const auto& list = *static_cast<const CObjectList*>(address);
        StoredObjectList s;
        s.flags = list.flags & kListFlagsKept;
        s.capacity = list.capacity;
        // Count and last node are written for a complete record, though RebuildObjectList does not
        // use them.
        s.count = list.lObjectCnt;
        s.firstNode = registry.keyOf(list.first());
        s.lastNode = registry.keyOf(list.last());
        WriteStoredObjectList(s, body);
        break;
    }
    case SAVEBLOCK_LIST_NODE: {
        const auto& node = *static_cast<const CObjectList::Node*>(address);
        StoredListNode s;
        s.next = registry.keyOf(node.pNext);
        s.prev = registry.keyOf(node.pPrev);
        s.objNr = node.pObj ? node.pObj->sObjNr : -1;
        WriteStoredListNode(s, body);
        break;
    }
    case SAVEBLOCK_LEADER_FACTORS: WriteStoredLeaderFactors(static_cast<const float*>(address), body); break;
    case SAVEBLOCK_CMD_GROUP: WriteStoredCmdGroup(*static_cast<const CCmdGroup*>(address), body); break;
    // Whatever has no case above is cast to an object set, so a new kind of block needs its own
    // case here.
    default: WriteStoredObjectSet(static_cast<const CObjectSet*>(address)->members(), body); break;
    }
    // The size is taken from the finished body, not from the size given at registering, so header
    // and body agree.
    out.u16(static_cast<uint16_t>(entry.kind)).u32(entry.key).u32(static_cast<uint32_t>(body.size()));
    out.block(body.data(), body.size());
}

bool SaveObjectChunks(CSaveRegistry& registry, CChunkFile& file)
{
    // CollectSaveObjects must have run first: links are written as keys, and a block can be named
    // only if it is registered. With no entries the chunk is added without data, which the load
    // accepts as a world without objects.
    SaveWriter out;
    for (const CSaveRegistryEntry& entry : registry.entries())
        WriteSaveBlock(entry, registry, out);
    return file.addChunk("[chunks]") &&
           (out.bytes.empty() || file.writeChunkData(out.bytes.data(), static_cast<int32_t>(out.bytes.size())));
}

bool CheckObjectBlocks(const std::vector<uint8_t>& data, std::string& reason)
{
    // The scratch chunk is dropped with everything it owns, and just the verdict and the reason
    // remain.
    ParsedChunk chunk;
    return ParseObjectBlocks(data, chunk, reason);
}

bool ApplyObjectBlocks(const std::vector<uint8_t>& data, std::string& reason)
{
    // Parses and checks again, so it does not depend on an earlier CheckObjectBlocks. Both ways to
    // return false come before the first change to the game.
    ParsedChunk chunk;
    if (!ParseObjectBlocks(data, chunk, reason))
        return false;
    if (!gObjectList || !gObjectPool || !gDrawList || !gCVPList || !gPartyObjects) {
        reason = "the object store is not set up";
        return false;
    }
    // The records go into free slots: objects still there go first, the counters stay as loaded.
    if (gObjectList->first()) {
        // ResetObjectTables would lose the id counters, which the load has already set from
        // "[info]" by the time the records are placed, so they are kept aside and put back.
        const uint32_t uid = gNextUid;
        const int32_t goid = gNextGoid;
        ResetObjectTables();
        gNextUid = uid;
        gNextGoid = goid;
    }
    // A loaded game starts the tanks' and skimmers' timer phases and the snares' stagger as a
    // level start does, and no spawn keeps candidates of the world before.
    ResetTankPhase();
    ResetSkimmerPhase();
    ResetSnareStagger();
    ForgetSpawnTargets();
    CSaveRegistry registry;
    std::vector<size_t> blockOf;
    for (size_t i = 0; i < chunk.blocks.size(); ++i) {
        const ParsedBlock& b = chunk.blocks[i];
        if (b.skipped)
            continue;
        // Every block gets its address before any link is resolved, as links may point forward.
        // Entry and blockOf index are added together, which keeps the two in step for
        // FixSaveBlocks.
        registry.append(b.kind, static_cast<int32_t>(b.size), b.key, MakeBlock(b));
        blockOf.push_back(i);
    }
    FixSaveBlocks(registry, chunk, blockOf);
    return true;
}
