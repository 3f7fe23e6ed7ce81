// Object lists: a doubly linked chain in insertion order plus a node table by object number.
#include "kmgen_lib/ObjectList.h"

#include "kmgen_lib/itemDb.h"

#include <algorithm>

namespace km {
namespace {
const CItemDb* g_callbackItemDb = nullptr;

// Chain links of removed entries, taken again by the next inserts; freed when the thread ends.
struct SpareLinks
{
    CObjectListLink* head = nullptr;
    SpareLinks() = default;
    SpareLinks(const SpareLinks&) = delete;
    SpareLinks& operator=(const SpareLinks&) = delete;
    ~SpareLinks()
    {
        while (head) {
            CObjectListLink* next = head->pNext;
            delete head;
            head = next;
        }
    }
};
thread_local SpareLinks t_spareLinks;
} // namespace

CObjectList* CObjectList::create(int32_t capacity, int32_t flags)
{
    return new CObjectList(capacity, flags);
}

CObjectList::CObjectList(int32_t cap, int32_t fl)
    : flags(fl & ~BeingDestroyed), capacity(std::max(cap, 0)), m_table(static_cast<size_t>(capacity), nullptr)
{
}

CObjectList::~CObjectList()
{
    for (Node* node : m_spare)
        delete node;
}

bool CObjectList::inTable(const CTrackedObject* obj) const
{
    return obj && obj->sObjNr >= 0 && obj->sObjNr < capacity;
}

bool CObjectList::contains(const CTrackedObject* obj) const
{
    return inTable(obj) && m_table[static_cast<size_t>(obj->sObjNr)] != nullptr;
}

void CObjectList::insert(CTrackedObject* obj)
{
    if (!inTable(obj) || contains(obj))
        return;
    Node* node = nullptr;
    if (m_spare.empty()) {
        node = new Node{nullptr, m_last, obj};
    } else {
        node = m_spare.back();
        m_spare.pop_back();
        *node = Node{nullptr, m_last, obj};
    }
    if (m_last)
        m_last->pNext = node;
    else
        m_first = node;
    m_last = node;
    m_table[static_cast<size_t>(obj->sObjNr)] = node;
    if (!(flags & Untracked))
        linkToObject(obj->pListChain, this);
    ++lObjectCnt;
}

void CObjectList::unlinkNode(Node* node)
{
    (node->pPrev ? node->pPrev->pNext : m_first) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_last) = node->pPrev;
    m_table[static_cast<size_t>(node->pObj->sObjNr)] = nullptr;
    if (!(flags & Untracked))
        unlinkFromObject(node->pObj->pListChain, this, false);
    m_spare.push_back(node);
    --lObjectCnt;
}

void CObjectList::moveAfter(Node* node, Node* after)
{
    if (!node || node == after || (after ? after->pNext : m_first) == node)
        return;
    (node->pPrev ? node->pPrev->pNext : m_first) = node->pNext;
    (node->pNext ? node->pNext->pPrev : m_last) = node->pPrev;
    node->pPrev = after;
    node->pNext = after ? after->pNext : m_first;
    (node->pNext ? node->pNext->pPrev : m_last) = node;
    (after ? after->pNext : m_first) = node;
}

void CObjectList::assignInOrder(CTrackedObject* const* objects, int32_t count)
{
    Node* node = m_first;
    for (int32_t i = 0; i < count && node; ++i, node = node->pNext) {
        node->pObj = objects[i];
        m_table[static_cast<size_t>(objects[i]->sObjNr)] = node;
    }
}

void CObjectList::remove(CTrackedObject* obj)
{
    if (!contains(obj))
        return;
    unlinkNode(m_table[static_cast<size_t>(obj->sObjNr)]);
    if (lObjectCnt == 0 && (flags & FreeWhenEmpty))
        delete this;
}

void CObjectList::reset(int32_t n)
{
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
    Node* node = n >= 0 ? m_first : nullptr;
    for (; node && n > 0; --n)
        node = node->pNext;
    return node ? node->pObj : nullptr;
}

void CObjectList::linkToObject(CObjectListLink*& chain, CObjectList* list)
{
    CObjectListLink** at = &chain;
    while (*at)
        at = &(*at)->pNext;
    if (CObjectListLink* spare = t_spareLinks.head) {
        t_spareLinks.head = spare->pNext;
        *spare = CObjectListLink{list, nullptr};
        *at = spare;
        return;
    }
    *at = new CObjectListLink{list, nullptr};
}

bool CObjectList::unlinkFromObject(CObjectListLink*& chain, CObjectList* list, bool destroyList)
{
    for (CObjectListLink** at = &chain; *at; at = &(*at)->pNext) {
        if ((*at)->pList != list)
            continue;
        CObjectListLink* entry = *at;
        *at = entry->pNext;
        entry->pNext = t_spareLinks.head;
        entry->pList = nullptr;
        t_spareLinks.head = entry;
        if (destroyList && list)
            list->destroy();
        return true;
    }
    return false;
}

int32_t do_obj_clearAttr3Bits22to25(CTrackedObject* obj, int32_t, int32_t, int32_t)
{
    obj->lAttrs3 &= ~0x03C00000;
    return 1;
}

int32_t do_obj_hasAIMode(CTrackedObject* obj, int32_t, int32_t, int32_t)
{
    return (obj->lAttrs3 >> 2) & 7 ? 1 : 0;
}

int32_t do_obj_isNotAIMode5or6(CTrackedObject* obj, int32_t, int32_t, int32_t)
{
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
