// Leaving a block's marker: what the marker's block holds beyond the stack, shared by the line loop
// and the routines that leave a function.
#pragma once
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/ScriptValue.h"

// Undoes what a marker's block holds beyond the stack, as the statement steps do: the call depth,
// the atonce count and the lock.
[[gnu::always_inline]] inline void ScriptLeaveMarker(CScriptThread* thread, const CScriptValue* marker)
{
    --thread->sCallDepth;
    const uint16_t kind = marker->getFlags();
    if ((kind & CScriptThread::BLOCK_ATONCE) && thread->sAtonceDepth > 0)
        --thread->sAtonceDepth;
    if (kind & CScriptThread::BLOCK_LOCK)
        lockQueueRelease(thread->pContext, thread->lId);
}
