// Script functions of the game's course: level initialisation, maps, extra scripts, quitting,
// pause, speed, freezing and the clocks. Whatever changes the game between frames is posted as a
// game control command; the shell executes it after the frame.
#include "gamescript/GameFlow.h"
#include "gamescript/GameHandleRegistry.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptContexts.h"
#include "gamescript/GameScriptFunctions.h"

#include "app/EventDispatcher.h"
#include "app/GameClock.h"
#include "app/GameControl.h"
#include "app/Log.h"
#include "app/MainLoop.h"
#include "app/ShellRoutines.h"
#include "app/ShellServices.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/csb.h"
#include "media/GameSoundManager.h"
#include "objects/ObjectStore.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptContext.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptThread.h"
#include "zaririvo_lib/ScriptValue.h"

#include <cmath>
#include <cstring>
#include <memory>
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

bool NoArgs(int16_t kind, CScriptContext* context, CScriptLine* line, bool& answer)
{
    return GameScriptPrelude(kind, context, line, "()", {""}, answer);
}

// Ends a script's own work: pause it, then post the command.
bool EndingCommand(CScriptContext* context, CScriptLine* line, int16_t kind, int32_t code)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    PauseCallingContext(context);
    PostInts(code, 0);
    line->setResultLong(1);
    return true;
}

bool CurrentMapText(CScriptContext* context, CScriptLine* line, int16_t kind, const std::string& text)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()", {"string&"}, answer))
        return answer;
    // The names belong to a running level only.
    if (CScriptValue* target = ScriptArgVariable(line, 0))
        target->setText(g_strLevelName.empty() ? "" : text.c_str());
    line->setResultLong(0);
    return true;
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

void StepExtraScripts(int32_t milliseconds)
{
    // A script may start another one while it runs: index, never iterators.
    for (size_t i = 0; i < g_extraScripts.size(); ++i)
        if (g_extraScripts[i]->tick(milliseconds) == SLR_ERROR)
            log_printf("[E] extra script: %s\n", g_extraScripts[i]->get());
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

#define GAME_SCRIPT_CALLBACK(name)                                                                           \
    bool name(CScriptValue* /*object*/, CScriptContext* context, CScriptLine* line, int16_t kind)

GAME_SCRIPT_CALLBACK(gsf_game_initend)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    ShellNetServices& net = GetShellNet();
    if (net.isHost())
        net.writeShort(NETMSG_INITEND);
    g_lLevelStartWait = 0;
    ResetHudState();
    CallStep(g_hooks.loadLevelPartyResources);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_loadscript)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "()   // just reloads the current script", {""}, answer))
        return answer;
    g_reloadRequested = true;
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_execScript)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strScriptFile)", {"string"}, answer))
        return answer;
    line->setResultLong(-1);
    CScriptThread* parent = g_gameScript ? g_gameScript->threadList.get(0) : nullptr;
    if (!parent) {
        log_printf("execscript: compile error:\n%s\n", "the level script is not running");
        return true;
    }
    const char* name = ScriptArgText(line, 0);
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
        line->setResultLong(main ? main->lId : -1);
        g_extraScripts.push_back(std::move(script));
        return true;
    }
    log_printf("execscript: compile error:\n%s", script->get() ? script->get() : "");
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_isScriptRunning)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(lThreadId)", {"*"}, answer))
        return answer;
    const int32_t id = ScriptArgLong(line, 0);
    int32_t running = 0;
    for (const auto& script : g_extraScripts) {
        CScriptThread* main = script->threadList.get(0);
        if (main && main->lId == id && !main->isEnded())
            running = 1;
    }
    line->setResultLong(running);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_exit)
{
    return EndingCommand(context, line, kind, GCC_QUIT);
}

GAME_SCRIPT_CALLBACK(gsf_game_startMap)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(mapFileName,mapName[,bStartAsSubmission = false])",
                           {"string,string", "string,string,value"}, answer))
        return answer;
    const char* file = ScriptArgText(line, 0);
    const char* name = ScriptArgText(line, 1);
    file = file ? file : "";
    name = name ? name : "";
    if (!FitsPostedText("game::startMap", file) || !FitsPostedText("game::startMap", name)) {
        line->setResultLong(0);
        return true;
    }
    PauseCallingContext(context);
    // A posted payload is its whole buffer: exactly the bytes of the command.
    km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 2 + std::strlen(name)));
    command.writeLong(GCC_STARTMAP).writeString(file).writeString(name);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_stopMap)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    log_printf("game::stopMap() called...\n");
    PauseCallingContext(context);
    PostInts(GCC_STOPSESSION, 0);
    ResetSoundFaders();
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_restartMap)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, answer))
        return answer;
    PauseCallingContext(context);
    // The context may be gone before the command runs: it travels as a handle, never an address.
    PostInts(GCC_RESTARTMAP, PostedScriptContextHandle(context));
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getCurrentMap)
{
    return CurrentMapText(context, line, kind, g_strLevelName);
}

GAME_SCRIPT_CALLBACK(gsf_game_getCurrentMapName)
{
    return CurrentMapText(context, line, kind, g_strMapDisplayName);
}

GAME_SCRIPT_CALLBACK(gsf_game_pause)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(bPause)", {"*"}, answer))
        return answer;
    km::_datastream command(8);
    command.writeLong(GCC_PAUSE).writeLong(ScriptArgLong(line, 0));
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_setSpeed)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(fSpeed)", {"*"}, answer))
        return answer;
    km::_datastream command(8);
    command.writeLong(GCC_SETSPEED).writeFloat(ScriptArgFloat(line, 0));
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
    line->setResultLong(0);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_freeze)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(bFreeze)", {"value"}, answer))
        return answer;
    if (ScriptArgLong(line, 0) != 0)
        Freeze(context);
    else
        Thaw(context);
    line->setResultLong(1);
    return true;
}

GAME_SCRIPT_CALLBACK(gsf_game_getTick)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line,
                           "([bGetRealTick = false])\t\t\t// real tick is pause- and gamespeed independent",
                           {"", "*"}, answer))
        return answer;
    const bool real = line->getParamCount() > 0 && ScriptArgLong(line, 0) != 0;
    line->setResultLong(real ? RealTick() : g_lGameTick);
    return true;
}
