// Script functions of network sessions: finding sessions on the LAN and through master servers,
// hosting, joining, recording, replaying, starting and leaving them.
#include "gamescript/SessionFunctions.h"

#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/ScriptVarSession.h"
#include "gamescript/SessionLocal.h"

#include "app/CommandLine.h"
#include "app/EventDispatcher.h"
#include "app/GameControl.h"
#include "app/Log.h"
#include "app/ShellServices.h"
#include "kmgen_lib/csb.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/PlayerTable.h"
#include "net/Session.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A master server of our own installation; nobody else's host is ever named here.
constexpr const char kDefaultMasterServers[] = "127.0.0.1:28100";
constexpr uint32_t kListSessionsWaitMs = 250;
constexpr uint32_t kRecordQueryWaitMs = 500;
constexpr int32_t kJoinWaitMs = 5000;
constexpr int32_t kRecordJoinWaitMs = 500;
constexpr size_t kHostAddressChars = 15;
constexpr size_t kFileNameChars = 255;
constexpr size_t kMapBlockSize = 256;

std::string g_masterServers = kDefaultMasterServers;
std::string g_registerUsage;
SessionReplayHooks g_replay;
char g_sessionName[kSessionInfoNameSize] = {};

bool NoArgs(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage, bool& answer)
{
    return GameScriptPrelude(kind, context, line, usage, {""}, answer);
}

// The optional argument forms: none, or one checked against the list.
bool NoneOr(int16_t kind, CScriptContext* context, CScriptLine* line, const char* usage, const char* list,
            bool& answer)
{
    if (kind == SFC_CHECK && line->getParamCount() == 0) {
        answer = true;
        return false;
    }
    return GameScriptPrelude(kind, context, line, usage, {list}, answer);
}

const char* TextArg(CScriptLine* line, int32_t index)
{
    const char* text = ScriptArgText(line, index);
    return text ? text : "";
}

CScriptVarSession* SessionArg(CScriptLine* line, int32_t index)
{
    return dynamic_cast<CScriptVarSession*>(ScriptArgVariable(line, index));
}

CScriptSerialBuffer* BufferArg(CScriptLine* line, int32_t index)
{
    return dynamic_cast<CScriptSerialBuffer*>(ScriptArgVariable(line, index));
}

// The session object with its UDP listener running on the configured port.
CCSSession* ListeningSession(const char* function)
{
    CCSSession* session = css_getSession(0);
    if (session && session->udpPort() < 0 && !session->udpListener_start(gPortUdp))
        log_printf("[E] %s: %s\n", function, session->get());
    return session;
}

void SetSessionName(const char* function, const char* name)
{
    CopyCutText(function, "session name", name, g_sessionName, sizeof g_sessionName);
}

void WarnVersion(int32_t serverVersion)
{
    log_printf("[W] version mismatch (server: v%d, client: v%d). This could lead to severe problems, man. \n",
               serverVersion, SessionRevision());
}

// The local player's record announced to the host after a join.
void SendLocalPlayer()
{
    net_sendSinglePlayer(sThisPlayer);
}

void ResetSendPackages()
{
    net_resetPackage();
    net_resetImmPackage();
}

bool ReplaysAvailable(const char* function)
{
    if (g_replay.startRecording && g_replay.createRecordingSession && g_replay.setReplayFlag &&
        g_replay.replaySession)
        return true;
    log_printf("[E] %s: replays are not available in this build\n", function);
    return false;
}

const char* RegisterUsage()
{
    if (g_registerUsage.empty()) {
        const std::string first = g_masterServers.substr(0, g_masterServers.find(','));
        g_registerUsage = "([pszMasters = '" + first + "'])";
    }
    return g_registerUsage.c_str();
}

const char* MasterList(CScriptLine* line)
{
    const char* list = line->getParamCount() > 0 ? ScriptArgText(line, 0) : nullptr;
    return list && *list ? list : g_masterServers.c_str();
}

// Joins with the host and port, sets up the local player and announces it: 1, or -1.
int32_t JoinAndAnnounce(const char* host, int32_t port, int32_t waitMs)
{
    if (!css_joinSession(host, port, waitMs)) {
        log_printf("could not join session.\n");
        return -1;
    }
    SetUpLocalPlayer();
    SendLocalPlayer();
    return 1;
}

// Both forms of game::recordSession after the target is known.
int32_t RecordInto(const std::string& host, int32_t port, const char* file)
{
    css_leaveSession();
    g_replay.createRecordingSession();
    css_clearPlayers();
    char name[kFileNameChars + 1];
    CopyCutText("game::recordSession", "replay file name", file, name, sizeof name);
    if (!g_replay.startRecording(name)) {
        log_printf("can't open replay-file '%s'...", name);
        log_printf("could not join session.\n");
        return -1;
    }
    g_replay.setReplayFlag(true);
    return JoinAndAnnounce(host.c_str(), port, kRecordJoinWaitMs);
}

void PostStartMap(const char* file, const char* name)
{
    km::_datastream command(static_cast<int32_t>(4 + 2 + std::strlen(file) + 2 + std::strlen(name)));
    command.writeLong(GCC_STARTMAP).writeString(file).writeString(name);
    GetEventDispatcher().post(EVENT_GAME_CONTROL, command);
}

} // namespace

const std::string& DefaultMasterServers()
{
    return g_masterServers;
}

void SetDefaultMasterServers(const std::string& list)
{
    g_masterServers = list;
    g_registerUsage.clear();
}

void SetSessionReplayHooks(const SessionReplayHooks& hooks)
{
    g_replay = hooks;
}

const char* SessionNameBuffer()
{
    return g_sessionName;
}

void ResetSessionFunctionsForTests()
{
    g_sessionName[0] = '\0';
    SetDefaultMasterServers(kDefaultMasterServers);
    g_replay = SessionReplayHooks{};
}

bool CopyCutText(const char* function, const char* what, const char* text, char* out, size_t size)
{
    const size_t length = text ? std::strlen(text) : 0;
    const size_t kept = std::min(length, size - 1);
    if (kept > 0)
        std::memcpy(out, text, kept);
    out[kept] = '\0';
    if (kept == length)
        return true;
    log_printf("[W] %s: the %s is %zu characters long, cut to %zu\n", function, what, length, kept);
    return false;
}

void SetUpLocalPlayer()
{
    if (sThisPlayer >= 0 && sThisPlayer < kMaxPlayers) {
        PlayerRecord& local = gPlayers[sThisPlayer];
        local.sParty = 1;
        CopyCutText("local player", "name", "Player", local.strName, sizeof local.strName);
        local.bInGame = 1;
        local.bReady = 0;
    }
    ResetSendPackages();
}

bool gsf_game_querySessions_start(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoneOr(kind, context, line,
                "([strHostIp16 = ''])\t\t// query for sessions in a LAN, or give a specific ip", "string",
                answer))
        return answer;
    if (line->getParamCount() > 0) {
        css_querySessionsStart(TextArg(line, 0));
    } else if (CCSSession* session = ListeningSession("game::querySessions_start")) {
        if (!session->querySessions_start(nullptr, kSessionQueryTag))
            log_printf("[E] game::querySessions_start: %s\n", session->get());
    }
    line->setResultLong(1);
    return true;
}

bool gsf_game_querySessions_stop(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    if (CCSSession* session = css_getSession(0))
        session->bQuerySessions = false;
    line->setResultLong(1);
    return true;
}

bool gsf_game_querySessions_clear(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    if (CCSSession* session = css_findSession())
        session->querySessions_clear();
    line->setResultLong(1);
    return true;
}

bool gsf_game_querySessions_getCount(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    CCSSession* session = css_findSession();
    line->setResultLong(session ? static_cast<int16_t>(session->querySessions_getCount()) : 0);
    return true;
}

bool gsf_game_getSessions(CScriptValue* object, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    return gsf_game_querySessions_getCount(object, context, line, kind);
}

bool gsf_game_querySessions_get(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sNr, session&)", {"*,session&"}, answer))
        return answer;
    CScriptVarSession* target = SessionArg(line, 1);
    int32_t found = 0;
    if (target) {
        target->record() = InitialSessionInfo();
        FoundSession entry;
        CCSSession* session = css_findSession();
        if (session && session->querySessions_get(ScriptArgLong(line, 0), entry)) {
            target->record() = SessionInfoFromFound(entry);
            found = 1;
        }
    }
    line->setResultLong(found);
    return true;
}

bool gsf_game_querySessions_getHostedSession(CScriptValue*, CScriptContext* context, CScriptLine* line,
                                             int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(session&)\t\t\t// only host gets a session here.",
                           {"session&"}, answer))
        return answer;
    CScriptVarSession* target = SessionArg(line, 0);
    CCSSession* session = css_findSession();
    int32_t result = 0;
    if (target) {
        SessionInfoRecord& record = target->record();
        record = InitialSessionInfo();
        if (css_isHost() && session) {
            CopyCutText("game::querySessions_getHostedSession", "session name", session->getName(),
                        record.strSessionName, sizeof record.strSessionName);
            session->getInfo(record.info);
            std::string address;
            if (session->tcpSocket())
                session->tcpSocket()->getLocalHostIP(address);
            CopyCutText("game::querySessions_getHostedSession", "host address", address.c_str(),
                        record.strHostIP, sizeof record.strHostIP);
            record.lUIDSession = session->getUid();
            record.lPortNo = static_cast<int16_t>(session->getPort());
            record.lConnectedClients = static_cast<int16_t>(session->getClientCount() + 1);
            record.lMaxClients = session->getMaxPlayers();
            record.lVersion = SessionRevision();
            result = 1;
        }
    }
    line->setResultLong(result);
    return true;
}

bool gsf_game_querySessions_getInfo64(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(session&,serialbuffer&)", {"session&,serialbuffer&"},
                           answer))
        return answer;
    CScriptVarSession* source = SessionArg(line, 0);
    CScriptSerialBuffer* buffer = BufferArg(line, 1);
    if (buffer)
        buffer->drop();
    if (source && buffer) {
        km::csb block(source->record().info, static_cast<int32_t>(kSessionInfoBlockSize));
        buffer->copyFrom(block);
    }
    line->setResultLong(source && buffer ? 1 : 0);
    return true;
}

bool gsf_game_queryHosts_start(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoneOr(kind, context, line,
                "([strHostIp16 = ''])\t\t// query for sessions in a LAN, or give a specific ip", "string",
                answer))
        return answer;
    if (CCSSession* session = ListeningSession("game::queryHosts_start"))
        if (!session->queryHosts_start(kSessionQueryTag, MasterList(line)))
            log_printf("[E] game::queryHosts_start: %s\n", session->get());
    line->setResultLong(1);
    return true;
}

bool gsf_game_queryHosts_stop(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    if (CCSSession* session = css_getSession(0))
        session->bQueryHosts = false;
    line->setResultLong(1);
    return true;
}

bool gsf_game_queryHosts_clear(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    if (CCSSession* session = css_findSession())
        session->queryHosts_clear();
    line->setResultLong(1);
    return true;
}

bool gsf_game_queryHosts_get(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    if (CCSSession* session = css_findSession())
        ScriptSetResultText(line, session->queryHosts_get().c_str());
    else
        line->setResultLong(0);
    return true;
}

bool gsf_cmdLine_getSessionHost(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    ScriptSetResultText(line, GetCommandLine().strSessionHost.c_str());
    return true;
}

bool gsf_cmdLine_getSessionPort(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    ScriptSetResultText(line, GetCommandLine().strSessionPort.c_str());
    return true;
}

bool gsf_game_registerSession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoneOr(kind, context, line, RegisterUsage(), "*", answer))
        return answer;
    if (CCSSession* session = css_findSession())
        if (!session->session_msRegister(kSessionQueryTag, MasterList(line)))
            log_printf("[E] game::registerSession: %s\n", session->get());
    line->setResultLong(0);
    return true;
}

bool gsf_game_unregisterSession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoneOr(kind, context, line, RegisterUsage(), "*", answer))
        return answer;
    if (CCSSession* session = css_findSession())
        if (!session->session_msUnregister(kSessionQueryTag, MasterList(line)))
            log_printf("[E] game::unregisterSession: %s\n", session->get());
    line->setResultLong(0);
    return true;
}

bool gsf_game_listSessions(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    line->setResultLong(1);
    CCSSession* session = ListeningSession("game::listSessions");
    if (!session)
        return true;
    if (!session->querySessions_start(nullptr, kSessionQueryTag))
        log_printf("[E] game::listSessions: %s\n", session->get());
    ShellSleep(kListSessionsWaitMs);
    session->bQuerySessions = false;
    const int32_t count = session->querySessions_getCount();
    if (count <= 0) {
        log_printf("no sessions.\n");
        return true;
    }
    log_printf("Sessions:\n------------------------------------------------------------\n");
    for (int32_t i = 0; i < count; ++i) {
        FoundSession entry;
        if (!session->querySessions_get(i, entry))
            break;
        const SessionInfoRecord record = SessionInfoFromFound(entry);
        log_printf("%d: %30s %02d/%02d v%d suid:%d\n", i, record.strSessionName, record.lConnectedClients,
                   record.lMaxClients, record.lVersion, record.lUIDSession);
    }
    return true;
}

bool gsf_game_joinSession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(session&)", {"session&"}, answer))
        return answer;
    CScriptVarSession* target = SessionArg(line, 0);
    if (!target) {
        line->setResultLong(-1);
        return true;
    }
    const SessionInfoRecord record = target->record();
    if (record.lVersion != SessionRevision())
        WarnVersion(record.lVersion);
    const int32_t result = JoinAndAnnounce(record.strHostIP, SessionInfoPort(record), kJoinWaitMs);
    if (result == 1)
        SetSessionName("game::joinSession", record.strSessionName);
    line->setResultLong(result);
    return true;
}

bool gsf_game_recordSession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(sNr, strFile) | (pszHostIp, sPortNo, strFile)",
                           {"*,string", "string, *, string"}, answer))
        return answer;
    line->setResultLong(-1);
    if (!ReplaysAvailable("game::recordSession"))
        return true;
    std::string host;
    int32_t port = 0;
    const char* file = nullptr;
    if (line->getParamCount() == 2) {
        CCSSession* session = ListeningSession("game::recordSession");
        if (session && !session->querySessions_start(nullptr, kSessionQueryTag))
            log_printf("[E] game::recordSession: %s\n", session->get());
        ShellSleep(kRecordQueryWaitMs);
        FoundSession entry;
        if (session)
            session->bQuerySessions = false;
        if (!session || !session->querySessions_get(ScriptArgLong(line, 0), entry)) {
            css_leaveSession();
            log_printf("could not join session.\n");
            return true;
        }
        const SessionInfoRecord record = SessionInfoFromFound(entry);
        host = record.strHostIP;
        port = SessionInfoPort(record);
        SetSessionName("game::recordSession", record.strSessionName);
        if (record.lVersion != SessionRevision()) {
            css_leaveSession();
            WarnVersion(record.lVersion);
        }
        file = TextArg(line, 1);
    } else {
        char address[kHostAddressChars + 1];
        CopyCutText("game::recordSession", "host address", TextArg(line, 0), address, sizeof address);
        host = address;
        port = ScriptArgLong(line, 1);
        SetSessionName("game::recordSession", "<unknown>");
        file = TextArg(line, 2);
    }
    line->setResultLong(RecordInto(host, port, file));
    return true;
}

bool gsf_game_replaySession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(strFile)", {"string"}, answer))
        return answer;
    if (!ReplaysAvailable("game::replaySession")) {
        line->setResultLong(0);
        return true;
    }
    char file[kFileNameChars + 1];
    CopyCutText("game::replaySession", "replay file name", TextArg(line, 0), file, sizeof file);
    g_replay.replaySession(file);
    ResetSendPackages();
    line->setResultLong(1);
    return true;
}

bool gsf_game_quitSession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!NoArgs(kind, context, line, "()", answer))
        return answer;
    if (css_isHost())
        GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_KILLSESSION, 0, 0);
    else if (css_isClient())
        GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_LEAVESESSION, 0, 0);
    line->setResultLong(1);
    return true;
}

bool gsf_game_createSession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(Name,sbInfo64,sMaxPlayers[,sPortNo])",
                           {"*,serialbuffer&,*", "*,serialbuffer&,*,*"}, answer))
        return answer;
    line->setResultLong(0);
    SetSessionName("game::createSession", TextArg(line, 0));
    CScriptSerialBuffer* buffer = BufferArg(line, 1);
    if (!buffer || !buffer->getBuffer()) {
        log_printf("could not create session: invalid sbInfo64...\n");
        return true;
    }
    const int32_t port = line->getParamCount() > 3 ? ScriptArgLong(line, 3) : -1;
    if (!css_hostSession(port, g_sessionName, static_cast<int16_t>(ScriptArgLong(line, 2)))) {
        log_printf("could not create session: %s\n", css_getLastError());
        return true;
    }
    // The block holds what the script wrote, at most its 64 bytes.
    uint8_t info[kSessionInfoBlockSize] = {};
    const km::csb& data = *buffer->getBuffer();
    const int32_t used = std::clamp(data.getPos(), 0, static_cast<int32_t>(sizeof info));
    if (used > 0)
        std::memcpy(info, data.getBuffer(), static_cast<size_t>(used));
    if (CCSSession* session = css_findSession())
        session->setInfo(info);
    SetUpLocalPlayer();
    line->setResultLong(1);
    return true;
}

bool gsf_game_startSession(CScriptValue*, CScriptContext* context, CScriptLine* line, int16_t kind)
{
    bool answer = false;
    if (!GameScriptPrelude(kind, context, line, "(mapFileName,mapName[, bStartAsSubmission=false])",
                           {"string,string", "string,string,value"}, answer))
        return answer;
    char file[kMapBlockSize] = {};
    char name[kMapBlockSize] = {};
    CopyCutText("game::startSession", "map file name", TextArg(line, 0), file, sizeof file);
    CopyCutText("game::startSession", "map name", TextArg(line, 1), name, sizeof name);
    if (css_isHost()) {
        css_stopAccepting();
        PauseCallingContext(context);
        PostStartMap(file, name);
        net_writeImmShort(NETMSG_STARTSESSION);
        net_writeImmData(static_cast<int32_t>(sizeof file), file);
        net_writeImmData(static_cast<int32_t>(sizeof name), name);
        SendImmediatePackage();
        line->setResultLong(1);
        return true;
    }
    if (css_isClient())
        net_sendRequestStartSession(file);
    line->setResultLong(0);
    return true;
}
