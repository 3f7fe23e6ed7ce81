// Thread records and the thread list: creation, clearing, lookup by id through the parents.
#include "zaririvo_lib/ScriptThread.h"

#include "zaririvo_lib/ScriptContext.h"

#include <algorithm>

CScriptThread* g_pCurrentThread = nullptr;
int32_t g_lNextThreadId = 1;

CScriptThread::CScriptThread(const char* name, CScriptContext* context)
    : strName(name), lId(g_lNextThreadId++), pContext(context),
      stack(this, context ? &context->classTable : nullptr)
{
    if (context)
        lParam1 = context->lThreadParam1;
}

CScriptThread::~CScriptThread()
{
    if (g_pCurrentThread == this)
        g_pCurrentThread = nullptr;
}

CScriptThreadList::~CScriptThreadList()
{
    clear();
}

CScriptThread* CScriptThreadList::create(const char* name)
{
    m_threads.push_back(std::make_unique<CScriptThread>(name, m_owner));
    return m_threads.back().get();
}

void CScriptThreadList::clear()
{
    for (auto& thread : m_threads)
        lockQueueRemoveThread(m_owner, thread->lId);
    m_threads.clear();
}

CScriptThread* CScriptThreadList::findById(int32_t id) const
{
    for (const CScriptThreadList* list = this; list;) {
        for (auto& thread : list->m_threads)
            if (thread->lId == id)
                return thread.get();
        CScriptContext* parent = list->m_owner ? list->m_owner->getParentContext() : nullptr;
        list = parent ? &parent->threadList : nullptr;
    }
    return nullptr;
}

CScriptThread* CScriptThreadList::get(int32_t index) const
{
    if (index < 0 || index >= getCount())
        return nullptr;
    return m_threads[static_cast<size_t>(index)].get();
}

void lockQueueRemoveThread(CScriptContext* context, int32_t threadId)
{
    if (!context)
        return;
    auto& queue = context->lockQueue;
    queue.erase(
        std::remove_if(queue.begin(), queue.end(),
                       [threadId](const CScriptLockPair& pair) { return pair.lThreadId == threadId; }),
        queue.end());
}
