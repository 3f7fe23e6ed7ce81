// The script context: construction, reset, parent link, listings.
#include "zaririvo_lib/ScriptContext.h"

#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptValue.h"

// Sets up a script context with its built-in registrations, links it below a parent thread and
// takes it down again. Registrations go into the class and function tables; clearScript leaves
// those two alone, while reset empties them as well. A parent link makes the class table inherit
// from the parent's context and lets the host lookup climb from context to context. It also
// remembers the current global thread, which the destructor puts back after everything else is
// gone.
CScriptContext::CScriptContext(uint16_t flags) : wFlags(flags)
{
    setThreadParams(-1, 3);
    registerBuiltins();
}

CScriptContext::~CScriptContext()
{
    reset();
    // A null saved thread leaves g_pCurrentThread as it is, so a context that setParent was not
    // called on does not disturb it.
    if (pSavedGlobalThread)
        g_pCurrentThread = pSavedGlobalThread;
}

void CScriptContext::reset()
{
    // Values die before the class records they may point to.
    clearScript();
    lineTable.clear();
    functionTable.clear();
    classTable.clear();
    labelTable.clear();
    defineTable.clear();
    includeFolders.clear();
    pCompileScope = nullptr;
    pRunningThread = nullptr;
    pParentThread = nullptr;
}

void CScriptContext::clearScript()
{
    // The compile state goes with the script, so a compile that stopped inside a block does not
    // shift the next one.
    wFlags &= static_cast<uint16_t>(~(FLAG_COMPILED | FLAG_NEXT_IS_SWITCH_BLOCK | FLAG_CLASS_OPEN |
                                      FLAG_BLOCK_EXPECTED | FLAG_FUNCTION_COMPILED));
    sOpenBlocks = 0;
    codeparts.clear();
    lineTable.clear();
    labelTable.clear();
    defineTable.clear();
    // These pointers reach into the texts of the codeparts dropped above, so they must not outlive
    // them.
    lineSources.clear();
    threadList.clear();
    lockQueue.clear();
    pCompileScope = nullptr;
    pRunningThread = nullptr;
}

void CScriptContext::setParent(CScriptThread* parentThread)
{
    pParentThread = parentThread;
    // Each call overwrites the saved thread; the destructor restores the value found at the latest
    // one.
    pSavedGlobalThread = g_pCurrentThread;
    // Without a parent the own classes are numbered from 0 again.
    classTable.inheritFrom(parentThread ? parentThread->pContext : nullptr);
}

CScriptContext* CScriptContext::getParentContext() const
{
    return pParentThread ? pParentThread->pContext : nullptr;
}

CScriptHost* CScriptContext::findHost() const
{
    // The search begins with this context, so its own host hides those of its parents.
    for (const CScriptContext* context = this; context; context = context->getParentContext()) {
        if (context->pHost)
            return context->pHost;
    }
    return nullptr;
}

int32_t CScriptContext::registerClass(const char* name, ScriptValueFactory factory, uint32_t flags)
{
    if (!classTable.add(name, nullptr, factory, flags))
        return SCRIPT_NONE;
    return classTable.find(name);
}

bool CScriptContext::registerFunction(const char* name, ScriptFunctionCallback callback, bool returnsFloat)
{
    if (pParentThread)
        return false;
    return functionTable.add(name, callback, returnsFloat);
}

bool CScriptContext::registerArrayClass(int32_t elementClass, ScriptValueFactory factory, const char* name,
                                        ScriptMemberCallback memberCallback,
                                        const CScriptArrayMembers& members)
{
    const bool added = classTable.addArrayClass(name, memberCallback, factory, elementClass);
    // The lookup goes on after a refused add: a class already known by that name still gets the
    // members, while the result reports the refusal.
    const int32_t index = classTable.find(name);
    if (index == SCRIPT_NONE)
        return added;
    // The member names come from the class name the array value reports.
    CScriptValue* prototype = classTable.createValue(index, "");
    if (prototype) {
        functionTable.addArrayMembers(prototype, members);
        prototype->release();
    }
    return added;
}

bool CScriptContext::isRunning() const
{
    // Suspended threads do not count, so execute stops looping once no thread has FLAG_ACTIVE.
    for (int32_t i = 0; i < threadList.getCount(); ++i)
        if (threadList.get(i)->lFlags & CScriptThread::FLAG_ACTIVE)
            return true;
    return false;
}

void CScriptContext::setThreadParams(int32_t param2, int32_t param1)
{
    // The second parameter comes first: the constructor's (-1, 3) stores 3 in lThreadParam1 and -1
    // in lThreadParam2. Threads that already exist are updated too.
    lThreadParam2 = param2;
    lThreadParam1 = param1;
    for (int32_t i = 0; i < threadList.getCount(); ++i) {
        threadList.get(i)->lParam1 = param1;
        threadList.get(i)->lParam2 = param2;
    }
}

void CScriptContext::listFunctions(km::_string& out) const
{
    out.clear();
    for (int32_t i = 0; i < functionTable.getCount(); ++i) {
        out.append(functionTable.getName(i));
        out.append("\n");
    }
}

void CScriptContext::listClasses(km::_string& out) const
{
    out.clear();
    for (int32_t i = 0; i < classTable.getCount(); ++i) {
        // Indices start at the table's base, not at 0: with base 40 and 3 classes the loop asks
        // for 40, 41 and 42.
        const CScriptClassInfo* info = classTable.get(classTable.getBase() + i);
        if (info) {
            out.append(info->name.c_str());
            out.append("\n");
        }
    }
}
