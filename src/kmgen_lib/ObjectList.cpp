// Object lists: a doubly linked chain in insertion order plus a node table by object number.
#include "kmgen_lib/ObjectList.h"

#include "kmgen_lib/itemDb.h"

#include <algorithm>

namespace km {
namespace {
// Keeps objects in insertion order on a doubly linked chain, with m_table giving the node for an
// object number. insert takes a node from the list's own blocks and, unless Untracked, hooks its
// link into the object's chain; unlinkNode undoes both, and the removal paths run through it.
// Chain, table, object entry and lObjectCnt therefore change together. The do_obj functions are
// callbacks for forEach, which adds up their results.
const CItemDb* g_callbackItemDb = nullptr;

// Node blocks double from the first to the largest size.
constexpr int32_t kFirstBlockNodes = 16;
constexpr int32_t kLargestBlockNodes = 1024;

// Blocks 0, 1 and 2 hold 16, 32 and 64 nodes; 16 << 6 is already 1024, so the size stays there
// from block 6 on.
int32_t BlockNodes(size_t block)
{
    return block >= 6 ? kLargestBlockNodes : kFirstBlockNodes << block;
}

// Appends the entry at the end of the object's chain (newest last).
void LinkToObject(CObjectListLink*& chain, CObjectListLink* entry)
{
    CObjectListLink** at = &chain;
    while (*at)
        at = &(*at)->pNext;
    entry->pNext = nullptr;
    *at = entry;
}

void UnlinkFromObject(CObjectListLink*& chain, CObjectListLink* entry)
{
    // Walking the links themselves lets the head be removed like any other entry; an entry not
    // found changes nothing.
    for (CObjectListLink** at = &chain; *at; at = &(*at)->pNext)
        if (*at == entry) {
            *at = entry->pNext;
            entry->pNext = nullptr;
            return;
        }
}
} // namespace

CObjectList* CObjectList::create(int32_t capacity, int32_t flags)
{
    return new CObjectList(capacity, flags);
}

// BeingDestroyed is masked out because destroy returns at once when it is set. The table can use
// the clamped capacity since that member is declared, and so initialised, before m_table.
CObjectList::CObjectList(int32_t cap, int32_t fl)
    : flags(fl & ~BeingDestroyed), capacity(std::max(cap, 0)), m_table(static_cast<size_t>(capacity), nullptr)
{
}

CObjectList::~CObjectList()
{
    // No object is touched here, so the list must already be empty; otherwise object chains would
    // still lead into the freed nodes.
    for (Node* block : m_blocks)
        delete[] block;
}

bool CObjectList::inTable(const CTrackedObject* obj) const
{
    return obj && obj->sObjNr >= 0 && obj->sObjNr < capacity;
}

bool CObjectList::contains(const CTrackedObject* obj) const
{
    // Only the object number decides, so a member's number must not change while it is in the
    // list.
    return inTable(obj) && m_table[static_cast<size_t>(obj->sObjNr)] != nullptr;
}

CObjectList::Node* CObjectList::takeNode()
{
    if (Node* node = m_free) {
        m_free = node->pNext;
        return node;
    }
    // The 17th fresh node finds block 0 full at 16 and moves to block 1. Blocks kept from an
    // earlier fill are used again before a new one is allocated.
    if (m_block < m_blocks.size() && m_used == BlockNodes(m_block)) {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_blocks.size())
        m_blocks.push_back(new Node[static_cast<size_t>(BlockNodes(m_block))]);
    return &m_blocks[m_block][m_used++];
}

void CObjectList::insert(CTrackedObject* obj)
{
    if (!inTable(obj) || contains(obj))
        return;
    Node* node = takeNode();
    *node = Node{nullptr, m_last, obj, CObjectListLink{this, nullptr}};
    if (m_last)
        m_last->pNext = node;
    else
        m_first = node;
    m_last = node;
    m_table[static_cast<size_t>(obj->sObjNr)] = node;
    if (!(flags & Untracked))
        LinkToObject(obj->pListChain, &node->link);
    ++lObjectCnt;
}

void CObjectList::unlinkNode(Node* node)
{
    (node->pPrev ? node->pPrev->pNext : m_first) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_last) = node->pPrev;
    // The number is read through the object, which must still be alive here.
    m_table[static_cast<size_t>(node->pObj->sObjNr)] = nullptr;
    if (!(flags & Untracked))
        UnlinkFromObject(node->pObj->pListChain, &node->link);
    --lObjectCnt;
    if (m_first) {
        // pNext now chains free nodes, so a walk must fetch its next node before removing the
        // current one.
        node->pNext = m_free;
        m_free = node;
    } else {
        // Every node is free again: the next fill takes them in order from the first block.
        m_free = nullptr;
        m_block = 0;
        m_used = 0;
    }
}

void CObjectList::moveAfter(Node* node, Node* after)
{
    if (!node || node == after || (after ? after->pNext : m_first) == node)
        return;
    (node->pPrev ? node->pPrev->pNext : m_first) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_last) = node->pPrev;
    // The neighbours are read after the unlinking, which may have changed them. In A B C, moving A
    // behind C first leaves B C; then A gets pPrev C and pNext null and becomes m_last.
    node->pPrev = after;
    node->pNext = after ? after->pNext : m_first;
    (node->pNext ? node->pNext->pPrev : m_last) = node;
    (after ? after->pNext : m_first) = node;
}

void CObjectList::assignInOrder(CTrackedObject* const* objects, int32_t count)
{
    // The nodes are chained again in the new order; each stays with its object, whose chain
    // holds the node's entry. Anything but the list's own objects leaves the list as it is.
    if (count != lObjectCnt)
        return;
    // Checking every object before any link changes keeps the old order intact on a refusal.
    // Repeats are not detected, so the caller must pass each object once.
    for (int32_t i = 0; i < count; ++i)
        if (!contains(objects[i]))
            return;
    Node* prev = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        Node* node = m_table[static_cast<size_t>(objects[i]->sObjNr)];
        node->pPrev = prev;
        (prev ? prev->pNext : m_first) = node;
        prev = node;
    }
    if (prev)
        prev->pNext = nullptr;
    m_last = prev;
}

void CObjectList::remove(CTrackedObject* obj)
{
    if (!contains(obj))
        return;
    unlinkNode(m_table[static_cast<size_t>(obj->sObjNr)]);
    // After a removal that can empty such a list, the caller must not touch it again.
    if (lObjectCnt == 0 && (flags & FreeWhenEmpty))
        delete this;
}

void CObjectList::reset(int32_t n)
{
    // This must come before the table is replaced, as unlinkNode clears slots by object number.
    // Bypassing remove keeps a FreeWhenEmpty list alive.
    while (m_first)
        unlinkNode(m_first);
    capacity = std::max(n, 0);
    m_table.assign(static_cast<size_t>(capacity), nullptr);
    lObjectCnt = 0;
}

void CObjectList::clear()
{
    while (m_first)
        unlinkNode(m_first);
}

void CObjectList::destroy()
{
    if (flags & BeingDestroyed)
        return;
    flags |= BeingDestroyed;
    // With FreeWhenEmpty the removal that empties a non-empty list frees it.
    const bool freedByLastRemoval = (flags & FreeWhenEmpty) && m_first;
    while (m_first) {
        Node* next = m_first->pNext;
        remove(m_first->pObj);
        // With next null, remove has just deleted this list, so not even m_first may be read.
        if (!next && freedByLastRemoval)
            return;
    }
    delete this;
}

int32_t CObjectList::forEach(Callback callback, int32_t arg1, int32_t arg2, int32_t arg3)
{
    int32_t sum = 0;
    if (!callback)
        return 0;
    for (Node* node = m_first; node;) {
        // Fetched first because the callback may remove its own object; it must not remove the
        // following one.
        Node* next = node->pNext;
        sum += callback(node->pObj, arg1, arg2, arg3);
        node = next;
    }
    return sum;
}

int32_t CObjectList::forEach(ContextCallback callback, void* context)
{
    int32_t sum = 0;
    if (!callback)
        return 0;
    for (Node* node = m_first; node;) {
        Node* next = node->pNext;
        sum += callback(node->pObj, context);
        node = next;
    }
    return sum;
}

CTrackedObject* CObjectList::getAt(int32_t n) const
{
    // A negative n starts at null and so returns null.
    Node* node = n >= 0 ? m_first : nullptr;
    for (; node && n > 0; --n)
        node = node->pNext;
    return node ? node->pObj : nullptr;
}

int32_t do_obj_clearAttr3Bits22to25(CTrackedObject* obj, int32_t, int32_t, int32_t)
{
    // The mask covers bits 22 to 25. Returning 1 makes the forEach sum the number of objects
    // visited.
    obj->lAttrs3 &= ~0x03C00000;
    return 1;
}

int32_t do_obj_hasAIMode(CTrackedObject* obj, int32_t, int32_t, int32_t)
{
    return (obj->lAttrs3 >> 2) & 7 ? 1 : 0;
}

int32_t do_obj_isNotAIMode5or6(CTrackedObject* obj, int32_t, int32_t, int32_t)
{
    // The mode lies in bits 2 to 4: lAttrs3 of 0x14 gives (0x14 >> 2) & 7 = 5, so the result is 0.
    const int32_t mode = (obj->lAttrs3 >> 2) & 7;
    return mode == 5 || mode == 6 ? 0 : 1;
}

int32_t do_obj_markIfNoAttr102(CTrackedObject* obj, int32_t flag, int32_t, int32_t)
{
    const int32_t value = g_callbackItemDb ? g_callbackItemDb->getInt(obj->sGroup, 102, 0) : 0;
    if (value == 0)
        obj->lAttrs3 |= flag ? (1 << 12) : (1 << 11);
    return 0;
}

void SetObjectCallbackItemDb(const CItemDb* itemDb)
{
    g_callbackItemDb = itemDb;
}

} // namespace km
