// The script context: one compiled script with its codeparts, tables, threads and run state.
#pragma once
#include "zaririvo_lib/ScriptClassTable.h"
#include "zaririvo_lib/ScriptCodepart.h"
#include "zaririvo_lib/ScriptDefineTable.h"
#include "zaririvo_lib/ScriptFunctionTable.h"
#include "zaririvo_lib/ScriptLineTable.h"
#include "zaririvo_lib/ScriptTableOwner.h"
#include "zaririvo_lib/ScriptThread.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_link.h"
#include "kmgen_lib/_string.h"
#include "platform/Paths.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CScriptDebugTarget;

// A thread waiting for or holding the lock with the key.
struct CScriptLockPair
{
    int32_t lThreadId = 0;
    int32_t lKey = 0;
};

// What a program hands to the functions it registers in a context: they reach it through the
// context they run in (or its nearest parent that has one) instead of a global of their own.
class CScriptHost
{
public:
    virtual ~CScriptHost() = default;
};

// Every failing operation leaves its message in the context's error text and returns false.
// Linked peers are told when a thread of the context is removed.
class CScriptContext : public km::_errorText, public km::_linkNode, public CScriptTableOwner
{
public:
    // wFlags
    static constexpr uint16_t FLAG_COMPILED = 0x0001;
    // From then on a thread whose block depth is 0 ends after its line.
    static constexpr uint16_t FLAG_START_LABEL_REACHED = 0x0002;
    // The compiler and the main thread see the parent thread's whole stack, not only its globals.
    static constexpr uint16_t FLAG_WHOLE_PARENT_STACK = 0x0004;
    // Every loaded script file's path is echoed to standard output.
    static constexpr uint16_t FLAG_ECHO_FILES = 0x0100;
    // Compile state of the passes.
    static constexpr uint16_t FLAG_NEXT_IS_SWITCH_BLOCK = 0x1000;
    static constexpr uint16_t FLAG_CLASS_OPEN = 0x2000;
    static constexpr uint16_t FLAG_BLOCK_EXPECTED = 0x4000;
    static constexpr uint16_t FLAG_FUNCTION_COMPILED = 0x8000;

    // sRunState; any other value (0 after construction) runs nothing.
    static constexpr int16_t RUNSTATE_RUN = 1;
    static constexpr int16_t RUNSTATE_PAUSED = 2;
    static constexpr int16_t RUNSTATE_SINGLE_STEP = 3;
    static constexpr int16_t RUNSTATE_RESUME = 4;

    // Builds the empty tables and registers the built-in types and functions.
    explicit CScriptContext(uint16_t flags);
    ~CScriptContext() override;
    CScriptContext(const CScriptContext&) = delete;
    CScriptContext& operator=(const CScriptContext&) = delete;

    // Drops everything, the registrations too (they are not made again).
    void reset();
    // Drops the compiled script, its codeparts and threads; keeps the registrations.
    void clearScript();

    // Links the context below a thread of another context (null: no parent). The class table is
    // renumbered after the parent's; the current global thread is put back on destruction.
    void setParent(CScriptThread* parentThread);
    // The context of the parent thread, or null.
    CScriptContext* getParentContext() const;

    int32_t registerClass(const char* name, ScriptValueFactory factory, uint32_t flags);
    // Refused (false) once the context has a parent thread.
    bool registerFunction(const char* name, ScriptFunctionCallback callback, bool returnsFloat);
    // Registers the array class and, through a prototype value, its member functions.
    bool registerArrayClass(int32_t elementClass, ScriptValueFactory factory, const char* name,
                            ScriptMemberCallback memberCallback, const CScriptArrayMembers& members);

    // Codeparts.
    bool addCodepart(const char* path, const char* text);
    // Drops the script first: the text becomes the only codepart, "<direct>".
    bool addDirectCode(const char* text);
    void addIncludeFolder(const char* folder);
    // Finds a script file (or its ".scry" variant) beside the codepart being compiled, else in
    // the include folders, and adds it. A confined file name (the default, and every "#include")
    // must be relative and free of ".."; a trusted one comes from the program or its user.
    bool loadScriptFile(const char* file, platform::PathScope scope = platform::PathScope::Confined);
    // The codepart with the highest index that is not done; null when all are.
    CScriptCodepart* currentCodepart() const;
    void dropCurrentCodepart();

    bool compile();

    // The saved script state: the parent context's record first (when there is a parent), then
    // the run values, the codeparts with their files' write times, the lock queue, the threads
    // and the loose variables. Identities are numbered per save; no address is written.
    virtual bool save(km::_datastream& stream);
    // Reads it into a context compiled from the same, unchanged sources and relinks references.
    // A refused state (damaged, of another version, other or changed sources) leaves no threads
    // and its reason in the error text: false, or a thrown km::_exception inside an open km try.
    virtual bool load(km::_datastream& stream);
    bool start(const char* startLabel, int16_t runState);
    // One scheduling cycle: SLR_ERROR when a line failed (the reason is in the error text),
    // else SLR_END when the only thread has ended, else 0.
    int16_t tick(int32_t milliseconds);
    // Starts and runs the script to its end or a pause: 0, or SLR_ERROR when it failed.
    int16_t execute(const char* startLabel);
    // Pausing remembers the replaced state; resuming puts it back. Returns the state before.
    int16_t setPaused(bool pause, bool alsoParent);
    // The text dump of the codeparts, threads and stacks (section 0 all, 1, 2 or 3), parents first.
    virtual km::_string& dump(km::_string& out, int32_t section);

    // The host of this context, else of the nearest parent context that has one; null without.
    CScriptHost* findHost() const;

    // True while at least one thread is active.
    bool isRunning() const;
    void setThreadParams(int32_t param2, int32_t param1);
    void setMaxCompileErrors(int16_t count) { sMaxCompileErrors = count; }
    void setSliceFactor(float factor) { fSliceFactor = factor; }
    void setSliceScale(float scale) { fSliceScale = scale; }
    // The names of the context's own functions (or classes) in table order, one per line.
    void listFunctions(km::_string& out) const;
    void listClasses(km::_string& out) const;

    // CScriptTableOwner
    CScriptTableOwner* getParentOwner() const override { return getParentContext(); }
    CScriptFunctionTable* getFunctionTable() override { return &functionTable; }
    CScriptClassTable* getClassTable() override { return &classTable; }
    CScriptDefineTable* getDefineTable() override { return &defineTable; }
    bool isCompiled() const override { return (wFlags & FLAG_COMPILED) != 0; }

    CScriptLineTable lineTable{this};
    CScriptFunctionTable functionTable{this};
    CScriptClassTable classTable{this};
    CScriptLabelTable labelTable{this};
    CScriptDefineTable defineTable{this};
    CScriptThreadList threadList{this};
    int16_t sOpenBlocks = 0;
    int16_t sPrevRunState = 0;
    int16_t sRunState = 0;
    int16_t sMaxCompileErrors = 30;
    // The compile scope while compile runs; the compile passes and the checks of registered
    // functions reach it here.
    CScriptScope* pCompileScope = nullptr;
    float fSliceFactor = 2.0f;
    float fSliceScale = 1.0f;
    int32_t lStartLabel = -1;
    int32_t lScheduleStart = 0;
    int32_t lThreadParam1 = 3;
    int32_t lThreadParam2 = -1;
    int32_t lBalancePeriod = 2000;
    int32_t lBalanceSlots = 8;
    int32_t lRunTime = 0;
    // Per compiled line, the start of its source line inside the codepart text.
    std::vector<const char*> lineSources;
    std::vector<std::string> includeFolders;
    CScriptThread* pRunningThread = nullptr;
    CScriptThread* pParentThread = nullptr;
    uint16_t wFlags = 0;
    CScriptThread* pSavedGlobalThread = nullptr;
    std::vector<CScriptLockPair> lockQueue;
    CScriptDebugTarget* pDebugHook = nullptr;
    std::vector<std::unique_ptr<CScriptCodepart>> codeparts;
    // Not owned; set by the program that registers functions needing it.
    CScriptHost* pHost = nullptr;
    // Set only for the temporary context of a line a user typed into the debug console. Never part
    // of saved state, so no file or script can claim it.
    bool bTypedConsoleLine = false;

private:
    void registerBuiltins();
    bool readScriptFile(const std::string& nativePath, bool scrambled, std::string& text);
};
