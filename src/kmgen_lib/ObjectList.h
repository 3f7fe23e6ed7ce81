// Lists of game objects with constant-time membership through a table indexed by object number.
#pragma once
#include "kmgen_lib/TrackedObject.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace km {

class CItemDb;

// Created on the heap by create() and freed by destroy() or, with FreeWhenEmpty, by the removal
// that empties it. Unless Untracked, every object in the list carries the list in its chain
// (CTrackedObject::pListChain), so the object model can take a dying object out of every list.
class CObjectList
{
public:
    enum Flags : int32_t {
        FreeWhenEmpty = 1,
        Untracked = 2,
        BeingDestroyed = 4,
        Locked = 0x20, // held by a user of a pooled list (see the object model's scratch lists)
    };
    static constexpr int32_t kDefaultCapacity = 8192; // one entry per object number

    struct Node
    {
        Node* pNext = nullptr; // the next newer node
        Node* pPrev = nullptr; // the next older node
        CTrackedObject* pObj = nullptr;
        CObjectListLink link; // this membership's entry in the object's chain
    };

    using Callback = int32_t (*)(CTrackedObject* obj, int32_t arg1, int32_t arg2, int32_t arg3);
    // For callers that hand a record or another pointer to every call.
    using ContextCallback = int32_t (*)(CTrackedObject* obj, void* context);

    static CObjectList* create(int32_t capacity = kDefaultCapacity, int32_t flags = 0);
    CObjectList(const CObjectList&) = delete;
    CObjectList& operator=(const CObjectList&) = delete;

    // Appends the object as the newest; nothing for null, an object already in the list, or an
    // object number outside the table.
    void insert(CTrackedObject* obj);
    // Takes the object out; frees the list when it became empty and FreeWhenEmpty is set.
    void remove(CTrackedObject* obj);
    bool contains(const CTrackedObject* obj) const;
    // The object's node, null when it is not in the list.
    Node* nodeOf(const CTrackedObject* obj) const
    {
        return contains(obj) ? m_table[static_cast<size_t>(obj->sObjNr)] : nullptr;
    }
    // Empties the list and sets the capacity to n. Objects still in it are taken out of it
    // (nodes freed, chains updated) rather than left pointing at a list that no longer holds them.
    void reset(int32_t n);
    // Removes every object, oldest first; the capacity stays.
    void clear();
    // Removes every object and frees the list, exactly once (a second call while it runs does
    // nothing).
    void destroy();

    // Calls the callback for every object, oldest first, and returns the sum of the results.
    // The callback may remove the object it is given.
    int32_t forEach(Callback callback, int32_t arg1 = 0, int32_t arg2 = 0, int32_t arg3 = 0);
    int32_t forEach(ContextCallback callback, void* context);
    Node* first() const { return m_first; }
    // The object of the first or the n-th node (0 = first); null when there is none.
    CTrackedObject* getFirst() const { return m_first ? m_first->pObj : nullptr; }
    CTrackedObject* getAt(int32_t n) const;
    Node* last() const { return m_last; }

    // For sorts: moves the node directly behind `after` (null: to the front).
    void moveAfter(Node* node, Node* after);
    // For sorts: the list takes these objects, which are exactly the list's objects, in this
    // order; each object keeps its node.
    void assignInOrder(CTrackedObject* const* objects, int32_t count);

    int32_t flags = 0;
    int32_t lObjectCnt = 0;
    int32_t capacity = 0;
    char reservation[256] = {}; // "%s(%d)": file and line of the code that reserved a pooled list

private:
    CObjectList(int32_t capacity, int32_t flags);
    ~CObjectList();
    bool inTable(const CTrackedObject* obj) const;
    Node* takeNode();
    void unlinkNode(Node* node);

    Node* m_first = nullptr;
    Node* m_last = nullptr;
    std::vector<Node*> m_table;
    // The nodes live in blocks of the list's own, handed out in order and kept until the list is
    // freed: a list built by inserts lies in few cache lines in the order it is walked, and a
    // list filled and emptied every tick (the scratch lists of searches) allocates nothing once
    // it has held its largest count. Nodes freed while others stay are taken again first; when
    // the list becomes empty, the blocks are handed out from their start again.
    std::vector<Node*> m_blocks;
    size_t m_block = 0;     // the block the next fresh node comes from
    int32_t m_used = 0;     // nodes of that block handed out
    Node* m_free = nullptr; // freed nodes, chained through pNext
};

// Callbacks for forEach over objects; the flag word is the object's lAttrs3.
int32_t do_obj_clearAttr3Bits22to25(CTrackedObject* obj, int32_t, int32_t, int32_t);
int32_t do_obj_hasAIMode(CTrackedObject* obj, int32_t, int32_t, int32_t);
int32_t do_obj_isNotAIMode5or6(CTrackedObject* obj, int32_t, int32_t, int32_t);
// When the type's item data base column 102 (element 0) is 0, sets bit 12 (flag true) or bit 11
// (flag false); returns 0. Reads the data base set with SetObjectCallbackItemDb (none: every value
// reads as 0).
int32_t do_obj_markIfNoAttr102(CTrackedObject* obj, int32_t flag, int32_t, int32_t);
void SetObjectCallbackItemDb(const CItemDb* itemDb);

} // namespace km
