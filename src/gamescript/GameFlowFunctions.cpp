// Script functions of the game's course: level initialisation, maps, extra scripts, quitting,
// pause, speed, freezing and the clocks. Whatever changes the game between frames is posted as a
// game control command; the shell executes it after the frame.
#include "gamescript/GameFlow.h"
#include "services/GameHandleRegistry.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptFunctions.h"

#include "kmgen_lib/_exception.h"
#include "services/NetMsgTypes.h"
#include "services/ShellState.h"
#include "kmgen_lib/csb.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ObjectList.h"
#include "media/GameSoundManager.h"
#include "objects/store/ObjectStore.h"
#include "services/EventDispatcher.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/Log.h"
#include "services/ShellRoutines.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kMaxPostedText = 32767;

GameFlowHooks g_hooks;
bool g_reloadRequested = false;
std::vector<std::unique_ptr<CScriptContext>> g_extraScripts;
std::vector<int32_t> g_frozenThreads;
std::unordered_map<const CScriptContext*, int32_t> g_contextHandles;

void PostInts(int32_t code, int32_t value)
{
    GetEventDispatcher().postInts(EVENT_GAME_CONTROL, code, value, 0);
}

void SetObjectsFrozen(bool frozen)
{
    if (!km::gObjectList)
        return;
    for (km::CObjectList::Node* node = km::gObjectList->first(); node; node = node->pNext) {
        km::CTrackedObject* object = node->pObj;
        if (!object)
            continue;
        if (frozen) {
            object->lAttrs3 |= km::ATTR3_FROZEN;
            GetGameSoundManager().detachObject(static_cast<km::_OBJECT*>(object));
        } else {
            object->lAttrs3 &= ~km::ATTR3_FROZEN;
        }
    }
}

void Freeze(CScriptContext* context)
{
    CScriptThread* running =
        g_pCurrentThread && g_pCurrentThread->pContext == context ? g_pCurrentThread : context->pRunningThread;
    CScriptThreadList& threads = context->threadList;
    for (int32_t i = 0; i < threads.getCount(); ++i) {
        CScriptThread* thread = threads.get(i);
        if (!thread || thread == running)
            continue;
        if ((thread->lFlags & CScriptThread::FLAG_ACTIVE) && !(thread->lFlags & CScriptThread::FLAG_UNFREEZABLE)) {
            thread->lFlags &= ~CScriptThread::FLAG_ACTIVE;
            g_frozenThreads.push_back(thread->lId);
        }
    }
    SetObjectsFrozen(true);
}

void Thaw(CScriptContext* context)
{
    for (int32_t id : g_frozenThreads) {
        CScriptThread* thread = context->threadList.findById(id);
        // A thread that ended meanwhile stays ended.
        if (thread && !thread->isEnded())
            thread->lFlags |= CScriptThread::FLAG_ACTIVE;
    }
    g_frozenThreads.clear();
    SetObjectsFrozen(false);
}

// The script's real-time clock: whole milliseconds, wrapped to 32 bits as script numbers wrap.
int32_t RealTick()
{
    const double ms = std::trunc(km::GetTimeMs());
    if (!std::isfinite(ms))
        return 0;
    const double wrapped = std::fmod(ms, 4294967296.0);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(wrapped)));
}

} // namespace

bool FitsPostedText(const char* function, const char* text)
{
    if (std::strlen(text) <= kMaxPostedText)
        return true;
    log_printf("[E] %s: a text of %zu characters is longer than a command can carry (%zu), nothing done\n",
               function, std::strlen(text), kMaxPostedText);
    return false;
}

GameFlowHooks& GetGameFlowHooks()
{
    return g_hooks;
}

void PauseCallingContext(CScriptContext* context)
{
    if (context)
        context->setPaused(true, true);
}

int32_t PostedScriptContextHandle(CScriptContext* context)
{
    if (!context)
        return 0;
    auto found = g_contextHandles.find(context);
    if (found != g_contextHandles.end() &&
        CGameHandleRegistry::find(GameHandleKind::ScriptContext, found->second) == context)
        return found->second;
    const int32_t handle = CGameHandleRegistry::add(GameHandleKind::ScriptContext, context);
    g_contextHandles[context] = handle;
    return handle;
}

CScriptContext* FindPostedScriptContext(int32_t handle)
{
    return CGameHandleRegistry::findAs<CScriptContext>(GameHandleKind::ScriptContext, handle);
}

bool TakeGameScriptReloadRequest()
{
    const bool requested = g_reloadRequested;
    g_reloadRequested = false;
    return requested;
}

bool IsGameScriptReloadRequested()
{
    return g_reloadRequested;
}

namespace {

// Takes the script out of the list and destroys it; the next one moves up to its index.
void RemoveExtraScript(size_t index)
{
    std::unique_ptr<CScriptContext> script = std::move(g_extraScripts[index]);
    g_extraScripts.erase(g_extraScripts.begin() + static_cast<std::ptrdiff_t>(index));
    CGameHandleRegistry::removeTarget(script.get());
    script->pSavedGlobalThread = g_pCurrentThread;
    g_contextHandles.erase(script.get());
}

} // namespace

void StepExtraScripts(int32_t milliseconds)
{
    // A script may start another one while it runs: index, never iterators. A removed script's
    // index is visited again, so two that end in the same step both go.
    // As the level script: on a fixed frame step a slice runs until its thread waits, so a run
    // repeats exactly whatever the machine's load; the ordinary factor stays for saves.
    const bool untimed = FixedFrameStep() > 0;
    for (size_t i = 0; i < g_extraScripts.size();) {
        CScriptContext& script = *g_extraScripts[i];
        const float factor = script.fSliceFactor;
        if (untimed)
            script.setSliceFactor(std::numeric_limits<float>::infinity());
        const int16_t status = script.tick(milliseconds);
        script.setSliceFactor(factor);
        if (status == SLR_ERROR) {
            const char* text = g_extraScripts[i]->get();
            log_printf("[E] extra script: %s\n", text ? text : "");
            km::ErrorBox("%s", text ? text : "");
        }
        if (status == SLR_ERROR || status == SLR_END)
            RemoveExtraScript(i);
        else
            ++i;
    }
}

void DeleteExtraScripts()
{
    std::vector<std::unique_ptr<CScriptContext>> scripts;
    scripts.swap(g_extraScripts);
    for (auto& script : scripts) {
        CGameHandleRegistry::removeTarget(script.get());
        // A context puts back the thread that was current when it was made; that thread may be
        // gone by now, so its end must leave the current thread as it is.
        script->pSavedGlobalThread = g_pCurrentThread;
        g_contextHandles.erase(script.get());
    }
    // Children go last to first, as they were made.
    while (!scripts.empty())
        scripts.pop_back();
}

size_t ExtraScriptCount()
{
    return g_extraScripts.size();
}

size_t FrozenThreadCount()
{
    return g_frozenThreads.size();
}

const std::vector<int32_t>& FrozenThreadIds()
{
    return g_frozenThreads;
}

void SetFrozenThreadIds(const std::vector<int32_t>& ids)
{
    g_frozenThreads = ids;
}

void ResetGameFlowForTests()
{
    DeleteExtraScripts();
    g_reloadRequested = false;
    g_frozenThreads.clear();
    g_hooks = {};
    for (const auto& entry : g_contextHandles)
        CGameHandleRegistry::remove(entry.second);
    g_contextHandles.clear();
}

namespace {

int32_t InitEnd()
{
    ShellNetServices& net = GetShellNet();
    if (net.isHost())
        NetMsg<NETMSG_INITEND>{}.write(net.queued());
    g_lLevelStartWait = 0;
    ResetHudState();
    CallStep(g_hooks.loadLevelPartyResources);
    return 1;
}

int32_t LoadScript()
{
    g_reloadRequested = true;
    return 1;
}

// The thread id of the extra script's main thread, or -1.
int32_t ExecScript(const char* name)
{
    CScriptThread* parent = g_gameScript ? g_gameScript->threadList.get(0) : nullptr;
    if (!parent) {
        log_printf("execscript: compile error:\n%s\n", "the level script is not running");
        return -1;
    }
    const std::string file = std::string("scripts\\") + (name ? name : "");
    auto script = std::make_unique<CScriptContext>(CScriptContext::FLAG_WHOLE_PARENT_STACK);
    script->setParent(parent);
    script->clearScript();
    // A confined load refuses absolute names, drives, ".." and links that lead out of the folder.
    bool compiled = false;
    if (name && *name && script->loadScriptFile(file.c_str(), platform::PathScope::Confined))
        compiled = script->compile();
    else if (!script->get() || !*script->get())
        script->set("script-file '%s' not found...", file.c_str());
    if (compiled && script->start(nullptr, CScriptContext::RUNSTATE_RESUME)) {
        CScriptThread* main = script->threadList.get(0);
        const int32_t id = main ? main->lId : -1;
        g_extraScripts.push_back(std::move(script));
        return id;
    }
    log_printf("execscript: compile error:\n%s", script->get() ? script->get() : "");
    return -1;
}

int32_t IsScriptRunning(int32_t id)
{
    int32_t running = 0;
    for (const auto& script : g_extraScripts) {
        CScriptThread* main = script->threadList.get(0);
        if (main && main->lId == id && !main->isEnded())
            running = 1;
    }
    return running;
}

// Ends a script's own work: pause it, then post the command.
template <int32_t Code> int32_t EndingCommand(const GameScriptCall& call)
{
    PauseCallingContext(call.context);
    PostInts(Code, 0);
    return 1;
}

int32_t StartMap(const GameScriptCall& call, const char* file, const char* name)
{
    file = file ? file : "";
    name = name ? name : "";
    if (!FitsPostedText("game::startMap", file) || !FitsPostedText("game::startMap", name))
        return 0;
    PauseCallingContext(call.context);
    // A posted payload is its whole buffer: exactly the bytes of the command.
    km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 2 + std::strlen(name)));
    command.writeLong(GCC_STARTMAP).writeString(file).writeString(name);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    return 1;
}

int32_t StopMap(const GameScriptCall& call)
{
    log_printf("game::stopMap() called...\n");
    PauseCallingContext(call.context);
    PostInts(GCC_STOPSESSION, 0);
    ResetSoundFaders();
    return 1;
}

int32_t RestartMap(const GameScriptCall& call)
{
    PauseCallingContext(call.context);
    // The context may be gone before the command runs: it travels as a handle, never an address.
    PostInts(GCC_RESTARTMAP, PostedScriptContextHandle(call.context));
    return 1;
}

template <const std::string& Text> int32_t CurrentMapText(CScriptValue* target)
{
    // The names belong to a running level only.
    if (target)
        target->setText(g_strLevelName.empty() ? "" : Text.c_str());
    return 0;
}

int32_t Pause(int32_t pause)
{
    km::_datastream command(8);
    command.writeLong(GCC_PAUSE).writeLong(pause);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    return 0;
}

int32_t SetSpeed(float speed)
{
    km::_datastream command(8);
    command.writeLong(GCC_SETSPEED).writeFloat(speed);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    return 0;
}

int32_t FreezeOrThaw(const GameScriptCall& call, int32_t freeze)
{
    if (freeze != 0)
        Freeze(call.context);
    else
        Thaw(call.context);
    return 1;
}

int32_t GetTick(std::optional<int32_t> real)
{
    return real && *real != 0 ? RealTick() : g_lGameTick;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_game_initend, InitEnd, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_loadscript, LoadScript, "()   // just reloads the current script", "")
GAME_SCRIPT_FUNCTION(gsf_game_execScript, ExecScript, "(strScriptFile)", "string")
GAME_SCRIPT_FUNCTION(gsf_game_isScriptRunning, IsScriptRunning, "(lThreadId)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_exit, EndingCommand<GCC_QUIT>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_startMap, StartMap, "(mapFileName,mapName[,bStartAsSubmission = false])",
                     "string,string", "string,string,value")
GAME_SCRIPT_FUNCTION(gsf_game_stopMap, StopMap, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_restartMap, RestartMap, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getCurrentMap, CurrentMapText<g_strLevelName>, "()", "string&")
GAME_SCRIPT_FUNCTION(gsf_game_getCurrentMapName, CurrentMapText<g_strMapDisplayName>, "()", "string&")
GAME_SCRIPT_FUNCTION(gsf_game_pause, Pause, "(bPause)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_setSpeed, SetSpeed, "(fSpeed)", "*")
GAME_SCRIPT_FUNCTION(gsf_game_freeze, FreezeOrThaw, "(bFreeze)", "value")
GAME_SCRIPT_FUNCTION(gsf_game_getTick, GetTick,
                     "([bGetRealTick = false])\t\t\t// real tick is pause- and gamespeed independent", "", "*")
