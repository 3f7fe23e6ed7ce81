// Running a context: start at a label, one scheduling cycle per tick, run to the end, pause.
#include "zaririvo_lib/ScriptContext.h"

#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptReference.h"

#include <cstring>
#include <string>

namespace {

// Runs a compiled script. start builds a fresh main thread and must succeed first; after that the
// caller either drives the script with tick, one scheduling cycle at a time, or leaves the loop to
// execute, which calls start itself. Both add the cycle length to lRunTime and hand a failed cycle
// back as SLR_ERROR. Pausing works through sRunState alone and leaves the threads in place.
constexpr int32_t kExecuteCycleMs = 5000;

int32_t addWrapping(int32_t a, int32_t b)
{
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 + 1 becomes
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

bool onlyThreadEnded(const CScriptThreadList& threads)
{
    // An empty list does not count as ended, nor does a list of two or more threads, even if the
    // main thread is over.
    return threads.getCount() == 1 && threads.get(0)->isEnded();
}

} // namespace

bool CScriptContext::start(const char* startLabel, int16_t runState)
{
    // The old threads go before any check, so a start that fails leaves none of them behind.
    threadList.clear();
    wFlags &= static_cast<uint16_t>(~FLAG_START_LABEL_REACHED);
    lRunTime = 0;
    if (!isCompiled()) {
        set("script was not compiled...");
        return false;
    }
    lStartLabel = -1;
    if (startLabel) {
        std::string lower(startLabel);
        // Only A to Z change, whatever the locale: "Main" is looked up as "main".
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        const int32_t line = labelTable.find(lower.c_str(), CScriptLabelTable::KIND_LABEL);
        if (line == SCRIPT_NONE) {
            set("startlabel '%s' not found", startLabel);
            return false;
        }
        lStartLabel = line;
    }

    CScriptThread* main = threadList.create("_mainThread");
    if (pParentThread) {
        // The same variables the compile scope saw, in the same order, so compiled positions agree.
        const CScriptScope& parent = pParentThread->stack;
        for (int32_t i = 0; i < parent.getCount(); ++i) {
            CScriptValue* value = parent.getValue(i);
            if (ScriptIsBlockMarker(value)) {
                if (!(wFlags & FLAG_WHOLE_PARENT_STACK))
                    break;
                continue;
            }
            // A reference without target (not relinked yet) is left out, as the compiler did.
            CScriptValue* target = value ? value->getReferencedVar() : nullptr;
            const char* name = parent.getName(i);
            if (target && name && main->stack.findVariable(name, false) == SCRIPT_NONE)
                main->stack.declare(name, new CScriptReference(target, -1), true);
        }
    }
    // Set last, so a failed start keeps the previous run state.
    sRunState = runState;
    return true;
}

int16_t CScriptContext::tick(int32_t milliseconds)
{
    const int16_t status = threadList.schedule(milliseconds);
    lRunTime = addWrapping(lRunTime, milliseconds);
    // A fault ends the thread it stopped; the cycle's failure must still reach the caller.
    if (status == SLR_ERROR)
        return SLR_ERROR;
    return onlyThreadEnded(threadList) ? SLR_END : status;
}

int16_t CScriptContext::execute(const char* startLabel)
{
    if (!start(startLabel, RUNSTATE_RESUME))
        return SLR_ERROR;
    // A pause can leave threads active, so the run state is tested as well; both ways out return
    // 0.
    while (isRunning() && sRunState != RUNSTATE_PAUSED) {
        const int16_t status = threadList.schedule(kExecuteCycleMs);
        lRunTime = addWrapping(lRunTime, kExecuteCycleMs);
        if (status == SLR_ERROR)
            return SLR_ERROR;
    }
    return 0;
}

int16_t CScriptContext::setPaused(bool pause, bool alsoParent)
{
    // The call climbs the whole parent chain. Each context saves its own replaced state, and the
    // caller gets that of this context.
    if (alsoParent && pParentThread && pParentThread->pContext)
        pParentThread->pContext->setPaused(pause, alsoParent);
    const int16_t replaced = sRunState;
    if (pause) {
        // A second pause must not save RUNSTATE_PAUSED, or resuming would stay paused. From state
        // 1, pausing saves 1 and sets 2, and resuming returns to 1.
        if (sRunState != RUNSTATE_PAUSED) {
            sPrevRunState = sRunState;
            sRunState = RUNSTATE_PAUSED;
        }
    } else if (sRunState == RUNSTATE_PAUSED) {
        sRunState = sPrevRunState;
    }
    return replaced;
}
