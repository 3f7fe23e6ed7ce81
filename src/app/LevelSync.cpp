// The multiplayer level start: tick barriers, the host's object resend, ready exchanges and the
// start message, each wait with a time-out so that one vanished peer cannot hang the others.
#include "app/AppMain.h"
#include "app/GameControl.h"
#include "app/LevelStart.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ProjectRand.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "objects/ops/StateSync.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "services/CommandLineSettings.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/GameSpeed.h"
#include "services/Log.h"
#include "services/NetMsgIds.h"
#include "services/NetMsgTypes.h"
#include "services/ShellServices.h"

#include <string>

namespace {

constexpr uint32_t kSessionRandSeed = 22;

void MenuFrames()
{
    CallStep(GetLevelStartSteps().menuFrames);
}

void PollOnce()
{
    UpdateGameClock(0);
    ShellNetServices& net = GetShellNet();
    net.poll();
    net.processIncoming(true);
}

bool TimedOut(double since)
{
    return km::GetTimeMs() - since >= kStartWaitTimeoutMs;
}

// The host gives up on the players that stayed silent: they leave the session.
void DropSilentPlayers(bool (*answered)(int32_t player))
{
    for (int32_t i = 1; i < kMaxPlayers; ++i) {
        if (!gPlayers[i].bUsed || gPlayers[i].lSocket == -1 || answered(i))
            continue;
        log_printf("[E] player %d did not answer the level start for %d s, dropped\n", i,
                   kStartWaitTimeoutMs / 1000);
        css_dropClient(gPlayers[i].lSocket, "silent during the level start");
    }
}

bool ReadyAnswered(int32_t player)
{
    return GetShellNet().isPlayerReady(player);
}

// A client that gives up on its host leaves the session and the level it was starting: the rest
// of the start runs on harmlessly and the session's stop takes it to the menu.
void LeaveSessionAndLevel()
{
    CallStep(GetFrameHooks().net.leaveSession);
    StopLevelStart();
}

// A client whose host went silent leaves the session; the level start then ends in the menu.
void LeaveSilentHost()
{
    log_printf("[E] the host did not answer the level start for %d s, leaving the session\n",
               kStartWaitTimeoutMs / 1000);
    LeaveSessionAndLevel();
}

// A wait ends at once when nothing can answer any more: the program is asked to exit, or the
// replay being played has ended. A client then leaves the session, so its start ends in the menu
// (or the exit); a host starts without the players it waited for.
bool WaitEnded(const char* wait)
{
    if (!StartWaitEnded())
        return false;
    log_printf("level start: %s ends, nothing can answer any more\n", wait);
    return true;
}

// A client's wait also ends once it has left the session: an earlier wait of the same start gave
// up on the host, and nothing it waits for can come.
bool ClientWaitEnded(const char* wait)
{
    if (!GetShellNet().isClient())
        return true;
    if (!WaitEnded(wait))
        return false;
    LeaveSessionAndLevel();
    return true;
}

bool WaitAllReady(int32_t sliceMs, const char* dot)
{
    const double start = km::GetTimeMs();
    while (!WaitForPlayersReady(sliceMs)) {
        if (dot)
            log_printf("%s", dot);
        if (WaitEnded("the wait for ready players"))
            return false;
        if (TimedOut(start)) {
            DropSilentPlayers(ReadyAnswered);
            return false;
        }
    }
    return true;
}

} // namespace

void SeedLevelRandom()
{
    km::ProjectSeedRand(kSessionRandSeed);
}

void ResetGameTick()
{
    // Host and clients draw the same game numbers from here on, and a replay draws them again.
    SeedLevelRandom();
    UpdateGameClock(0);
    g_lGameTick = 0;
    g_lPrevGameTick = 0;
}

void HostSyncBarrier()
{
    ShellNetServices& net = GetShellNet();
    net_syncReset();
    NetMsg<NETMSG_SYNCREQUEST>{}.write(net.immediate());
    net.sendImmediatePackage();
    const double start = km::GetTimeMs();
    while (!net_syncComplete()) {
        PollOnce();
        if (net_syncComplete() || WaitEnded("the host's sync barrier"))
            break;
        if (TimedOut(start)) {
            DropSilentPlayers([](int32_t player) {
                // Answered players are those net_syncComplete no longer waits for.
                return !gPlayers[player].bUsed || net_syncAnswered(player);
            });
            break;
        }
    }
    NetMsg<NETMSG_SYNCDONE>{}.write(net.immediate());
    net.sendImmediatePackage();
    ResetGameTick();
}

void ClientSyncBarrier()
{
    gNetSyncStarted = false;
    const double start = km::GetTimeMs();
    while (!gNetSyncStarted) {
        PollOnce();
        if (gNetSyncStarted)
            break;
        if (ClientWaitEnded("the client's sync barrier"))
            return;
        if (TimedOut(start)) {
            LeaveSilentHost();
            return;
        }
    }
}

// The type whose objects clients never make.
constexpr int16_t kHostOnlyRow = 74;
constexpr uint8_t kObjectLongActionMode = 4;

// What the full send leaves out but a joining client must start with: the synchronised fields
// and the action mode the level start gave the object (their messages went out before anyone
// listened).
void SendObjectState(km::_OBJECT* obj)
{
    if (obj->sGroup == kHostOnlyRow)
        return;
    km::do_obj_syncState(km::SYNC_FULL, 0, obj);
    if (obj->sActionMode != 0) {
        net_sendImm(NetMsg<NETMSG_SETOBJECTLONG>{
            .objNr = obj->sObjNr, .slot = kObjectLongActionMode, .value = obj->sActionMode});
    }
}

void HostResendObjects()
{
    ShellNetServices& net = GetShellNet();
    NetMsg<NETMSG_DELETEALLOBJECTS>{}.write(net.immediate());
    const auto& send = GetLevelStartHooks().sendFullObject;
    for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<km::_OBJECT*>(n->pObj);
        if (send) {
            send(obj);
            SendObjectState(obj);
        }
    }
    if (!send)
        CallLevelHook(nullptr, "full object sends");
    for (km::CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<km::_OBJECT*>(n->pObj);
        const km::CObjectList* members = obj->cmdGroupMembership.pCmdGroupList;
        const km::CTrackedObject* first = members ? members->getFirst() : nullptr;
        if (first && first != obj) {
            NetMsg<NETMSG_APPENDCMDGROUP>{.objNr = obj->sObjNr, .leader = first->sObjNr}.write(net.queued());
        }
    }
    net.sendImmediatePackage();
}

void HostWaitForPlayers()
{
    if (IsDedicated())
        ShowProgressText("%s", "Waiting for other players...");
    log_printf("waiting for other players...\n");
    MenuFrames();
    SendReadySignal();
    const double start = km::GetTimeMs();
    for (;;) {
        ShowLevelText(".");
        MenuFrames();
        if (WaitForPlayersReady(2000) || WaitEnded("the wait for other players"))
            break;
        if (TimedOut(start)) {
            DropSilentPlayers(ReadyAnswered);
            break;
        }
    }
    ShowLevelText("   ok. All players found...\n");
    MenuFrames();
    if (IsDedicated())
        ShowProgressText("%s", "Getting in sync with clients...");
    log_printf("%s\n", std::string(61, '-').c_str());
    MenuFrames();
    log_printf("synchronizing...");
    MenuFrames();
    SendReadySignal();
    ShowLevelText("[");
    MenuFrames();
    WaitAllReady(100, ".");
    MenuFrames();
    ShowLevelText("o]");
    MenuFrames();
    if (IsDedicated())
        ShowProgressText("%s", "\n");
}

void HostStartLevel()
{
    SendReadySignal();
    WaitAllReady(100, ".");
    MenuFrames();
    ShellNetServices& net = GetShellNet();
    net.sendImmediatePackage();
    NetMsg<NETMSG_STARTLEVEL>{.value = 0}.write(net.immediate());
    net.sendImmediatePackage();
}

void ClientWaitForLevelStart()
{
    log_netPrintf("CLIENT_CODE: Waiting for request ready ...\n");
    const double start = km::GetTimeMs();
    for (int32_t pass = 1; gNetReadyRequest < 2; ++pass) {
        PollOnce();
        if (gNetReadyRequest >= 2)
            break;
        if (ClientWaitEnded("the wait for the host's ready request"))
            return;
        if (TimedOut(start)) {
            LeaveSilentHost();
            return;
        }
        if (pass % 51 == 0)
            log_printf("x");
        else
            ShellSleep(10);
    }
    MenuFrames();
    log_printf("waiting for level start...");
    MenuFrames();
    const double waitStart = km::GetTimeMs();
    while (!gNetLevelStarted && !WaitForStartSignal(500)) {
        if (gNetLevelStarted)
            break;
        if (ClientWaitEnded("the wait for the level start"))
            return;
        log_printf(".");
        MenuFrames();
        if (TimedOut(waitStart)) {
            LeaveSilentHost();
            return;
        }
    }
}
