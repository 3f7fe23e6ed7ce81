// Thread records and the thread list: line moves, creation, removal, lookup by id, the lock queue.
#include "zaririvo_lib/ScriptThread.h"

#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptDebugTarget.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptBlockLeave.h"
#include "zaririvo_lib/ScriptValue.h"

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
    while (CScriptValue* marker = takeSpareMarker())
        releaseMarker(marker);
    if (g_pCurrentThread == this)
        g_pCurrentThread = nullptr;
}

void CScriptThread::releaseMarker(CScriptValue* marker)
{
    marker->release();
}

bool CScriptThread::nextLine()
{
    return jumpTo(lLine + 1);
}

bool CScriptThread::jumpTo(int32_t index)
{
    if (!pContext || index >= pContext->lineTable.getCount())
        return false;
    lLine = index;
    lFlags |= FLAG_LINE_SET;
    return true;
}

const char* CScriptThread::getLabelName() const
{
    return pContext ? pContext->labelTable.getName(lLine) : "";
}

CScriptLine* CScriptThread::currentLine() const
{
    return pContext ? pContext->lineTable.get(lLine) : nullptr;
}

CScriptLine* CScriptThread::followingLine() const
{
    return pContext ? pContext->lineTable.get(lLine + 1) : nullptr;
}

bool CScriptThread::innermostBlockFlag() const
{
    const CScriptValue* marker = stack.topBlock();
    return marker && (marker->getFlags() & BLOCK_LOOP) != 0;
}

void CScriptThread::setLineBase(int32_t index)
{
    lLineBase = 0;
    if (index >= 0)
        return;
    int32_t sum = 0;
    for (CScriptContext* context = pContext ? pContext->getParentContext() : nullptr; context;
         context = context->getParentContext()) {
        sum -= context->lineTable.getCount();
        if (sum <= index) {
            lLineBase = sum;
            return;
        }
    }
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

bool CScriptThreadList::removeThread(int32_t index)
{
    CScriptThread* thread = get(index);
    if (!thread)
        return false;
    if (index == 0) {
        thread->lFlags &= ~CScriptThread::FLAG_ACTIVE;
        return false;
    }
    const int32_t id = thread->lId;
    if (m_owner) {
        m_owner->notifyAll(1, id);
        lockQueueRemoveThread(m_owner, id);
        if (m_owner->pDebugHook && m_owner->pDebugHook->lSelectedThread == id)
            m_owner->pDebugHook->lSelectedThread = -1;
        if (m_owner->pRunningThread == thread)
            m_owner->pRunningThread = nullptr;
        // The next cycle still begins with the same thread.
        if (index < m_owner->lScheduleStart)
            --m_owner->lScheduleStart;
    }
    m_threads.erase(m_threads.begin() + index);
    return true;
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

void lockQueueAppend(CScriptContext* context, int32_t threadId, int32_t key)
{
    if (context)
        context->lockQueue.push_back({threadId, key});
}

bool lockQueueIsFirst(CScriptContext* context, int32_t key, int32_t threadId)
{
    if (!context)
        return false;
    for (const CScriptLockPair& pair : context->lockQueue)
        if (pair.lKey == key)
            return pair.lThreadId == threadId;
    return false;
}

bool lockQueueRelease(CScriptContext* context, int32_t threadId)
{
    if (!context)
        return false;
    auto& queue = context->lockQueue;
    for (size_t i = queue.size(); i-- > 0;) {
        if (queue[i].lThreadId == threadId) {
            queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    }
    return false;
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

int64_t ScriptLeaveFunction(CScriptThread* thread)
{
    if (thread->sCallDepth < 1)
        return SCRIPT_RETURN_AT_DEPTH_0;
    CScriptScope& stack = thread->stack;
    // The function's own blocks, top first: a plain, loop or switch block's marker (a block value
    // nothing references) is kept for the next block instead of being freed; the markers of the
    // line loop's blocks on top are taken in a pass of their own.
    // The values the call made right above the function's marker stay for its frame to be kept.
    const auto keepable = [](const CScriptValue* marker) {
        return marker->isPlainNumber() &&
               (marker->getFlags() & ~(CScriptThread::BLOCK_LOOP | CScriptThread::BLOCK_SWITCH)) == 0 &&
               marker->getRefCount() == 0;
    };
    const auto takeBlock = [thread, keepable](CScriptValue* marker) {
        if (!keepable(marker))
            return false;
        // Such a marker holds no atonce count or lock.
        --thread->sCallDepth;
        thread->keepSpareMarker(marker);
        return true;
    };
    // The function's marker at `at` is the top block: its frame is kept (by `keep`) or left.
    const auto leaveFrameAt = [thread, &stack](int32_t at, auto keep) [[gnu::always_inline]] -> int64_t {
        CScriptValue* function = stack.valueAtPosition(at);
        if (function->isPlainNumber() && function->getFlags() == CScriptThread::BLOCK_FUNCTION &&
            function->getRefCount() == 0) [[likely]] {
            // A function's marker holds no atonce count or lock.
            --thread->sCallDepth;
            const int32_t target = static_cast<CScriptBlockValue*>(function)->cell();
            if (!keep(at)) {
                stack.leaveFrame(at);
                stack.popAbove(at);
                thread->keepSpareMarker(stack.takeTopMarker());
            }
            return target;
        }
        ScriptLeaveMarker(thread, function);
        stack.leaveFrame(at);
        return stack.popBlockAt(at);
    };
    // Most returns leave the last frame a call pushed in one step, with at most its blocks' markers
    // above it.
    if (const int32_t top = stack.returnFrameOnTop(takeBlock); top >= 0) [[likely]]
        return leaveFrameAt(top, [&stack](int32_t at) { return stack.keepFrameOnTop(at); });
    const int32_t at = stack.topFunctionBlockPosition();
    if (at < 0)
        return SCRIPT_RETURN_OUTSIDE;
    const int32_t frameEnd = stack.frameEnd(at);
    if (stack.popBlockMarkersAbove(frameEnd, takeBlock))
        stack.popFrameAbove(frameEnd, [thread, keepable](CScriptValue* marker) {
            ScriptLeaveMarker(thread, marker);
            if (!keepable(marker))
                return false;
            thread->keepSpareMarker(marker);
            return true;
        });
    return leaveFrameAt(at, [&stack](int32_t at) { return stack.keepFrame(at); });
}

int64_t ScriptCloseMadeFrame(CScriptThread* thread)
{
    CScriptScope& stack = thread->stack;
    int32_t target;
    const int32_t at = stack.keepMadeFrame(CScriptThread::BLOCK_FUNCTION);
    if (at >= 0) {
        // The marker lies past the last entry now, kept with the frame.
        target = static_cast<CScriptBlockValue*>(stack.keptMarker(at))->cell();
    } else {
        CScriptValue* marker = stack.takeMadeFrame(CScriptThread::BLOCK_FUNCTION);
        if (!marker)
            return SCRIPT_NO_MADE_FRAME;
        target = static_cast<CScriptBlockValue*>(marker)->cell();
        thread->keepSpareMarker(marker);
    }
    --thread->sCallDepth;
    return target;
}
