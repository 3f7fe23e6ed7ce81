// Script functions of network sessions: finding sessions on the LAN and through master servers,
// hosting, joining, recording, replaying, starting and leaving them.
#include "gamescript/SessionFunctions.h"

#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/ScriptVarSession.h"
#include "gamescript/SessionLocal.h"

#include "services/CommandLineSettings.h"
#include "services/ShellState.h"
#include "kmgen_lib/csb.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetMessages.h"
#include "net/PlayerTable.h"
#include "net/Replay.h"
#include "net/Session.h"
#include "services/EventDispatcher.h"
#include "services/Log.h"
#include "services/ShellServices.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"
#include "zaririvo_lib/ScriptSerialBuffer.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

// A master server of our own installation; nobody else's host is ever named here.
constexpr const char kDefaultMasterServers[] = "127.0.0.1:28100";
// Time ListSessions blocks to let answers come in before it counts them.
constexpr uint32_t kListSessionsWaitMs = 250;
constexpr uint32_t kRecordQueryWaitMs = 500;
constexpr int32_t kJoinWaitMs = 5000;
constexpr int32_t kRecordJoinWaitMs = 500;
constexpr size_t kHostAddressChars = 15;
constexpr size_t kFileNameChars = 255;
// Has to match the mapFile and mapName arrays of the start message; StartSession asserts this at
// compile time.
constexpr size_t kMapBlockSize = 256;

std::string g_masterServers = kDefaultMasterServers;
// Usage text built on demand by RegisterUsage; empty means it has to be built again.
std::string g_registerUsage;
// Written by creating, joining and recording a session, and handed out by SessionNameBuffer. It
// keeps its last name when a session is left through QuitSession.
char g_sessionName[kSessionInfoNameSize] = {};

const char* Text(const char* text)
{
    return text ? text : "";
}

// The session object with its UDP listener running on the configured port.
CCSSession* ListeningSession(const char* function)
{
    CCSSession* session = css_getSession(0);
    // A negative port means that the listener is not running yet, so repeated calls start it once.
    // A failed start is only logged and the session is still returned; callers see null only when
    // there is no session object.
    if (session && session->udpPort() < 0 && !session->udpListener_start(gPortUdp))
        log_printf("[E] %s: %s\n", function, session->get());
    return session;
}

void SetSessionName(const char* function, const char* name)
{
    CopyCutText(function, "session name", name, g_sessionName, sizeof g_sessionName);
}

// Only warns; whether to go on is left to the caller.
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

// Shows the first server of the list as the default. For "a:1,b:2" the comma is at 3 and the text
// becomes "([pszMasters = 'a:1'])"; without a comma find gives npos and substr takes the whole
// list. The returned pointer belongs to g_registerUsage and must not be kept across
// SetDefaultMasterServers.
const char* RegisterUsage()
{
    if (g_registerUsage.empty()) {
        const std::string first = g_masterServers.substr(0, g_masterServers.find(','));
        g_registerUsage = "([pszMasters = '" + first + "'])";
    }
    return g_registerUsage.c_str();
}

// An omitted argument, a null text and an empty text all select the default list. In that case the
// result points into g_masterServers, so it is valid only until the list is replaced.
const char* MasterList(std::optional<const char*> given)
{
    const char* list = given.value_or(nullptr);
    return list && *list ? list : g_masterServers.c_str();
}

// After a join: sets up the local player and announces it (1); a failed join answers -1.
int32_t AnnounceJoined(bool joined)
{
    // A failed join returns before the player record or the send packages are touched.
    if (!joined) {
        log_printf("could not join session.\n");
        return -1;
    }
    // Setup has to come before the announcement: it fills in the record that is sent, and it
    // empties the send packages, which would discard anything placed in them earlier.
    SetUpLocalPlayer();
    SendLocalPlayer();
    return 1;
}

int32_t JoinAndAnnounce(const char* host, int32_t port, int32_t waitMs)
{
    return AnnounceJoined(css_joinSession(host, port, waitMs));
}

// Both forms of game::recordSession after the target is known.
int32_t RecordInto(const std::string& host, int32_t port, const char* file)
{
    // Holds 255 characters and the terminator; a longer file name is cut with a warning and the
    // recording goes on under the shortened name.
    char name[kFileNameChars + 1];
    CopyCutText("game::recordSession", "replay file name", file, name, sizeof name);
    return AnnounceJoined(css_recordSession(name, host.c_str(), port, kRecordJoinWaitMs));
}

void PostStartMap(const char* file, const char* name)
{
    // The size is counted in advance: 4 bytes for the command and, for each text, 2 bytes more
    // than its length. "a.map" and "Test" need 4 + 2 + 5 + 2 + 4 = 17. A further field has to be
    // added to this sum as well.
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
    // The cached usage text names the old first server, so it is dropped here and rebuilt by the
    // next RegisterUsage call.
    g_registerUsage.clear();
}

const char* SessionNameBuffer()
{
    return g_sessionName;
}

void ResetSessionFunctionsForTests()
{
    g_sessionName[0] = '\0';
    SetDefaultMasterServers(kDefaultMasterServers);
}

bool CopyCutText(const char* function, const char* what, const char* text, char* out, size_t size)
{
    // Null counts as an empty text. With size 16 and a text of 20 characters, kept is 15, out[15]
    // gets the terminator and the result is false. The size must be at least 1, since size - 1 is
    // unsigned and would wrap at 0. The buffers must not overlap, because memcpy does the copying.
    const size_t length = text ? std::strlen(text) : 0;
    const size_t kept = std::min(length, size - 1);
    // With a null text kept is 0, and this test keeps the null pointer away from memcpy.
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
    // A player number outside the table changes no record, but the send packages below are still
    // emptied.
    if (sThisPlayer >= 0 && sThisPlayer < kMaxPlayers) {
        PlayerRecord& local = gPlayers[sThisPlayer];
        local.sParty = 1;
        CopyCutText("local player", "name", "Player", local.strName, sizeof local.strName);
        local.bInGame = 1;
        local.bReady = 0;
    }
    ResetSendPackages();
}

namespace {

int32_t QuerySessionsStart(std::optional<const char*> host)
{
    // A host given by the script goes to css_querySessionsStart, even as an empty text; without
    // the argument the query runs on the session object, after its listener was started. The
    // result is 1 in both cases, so a script learns of a failure only through the log.
    if (host) {
        css_querySessionsStart(Text(*host));
    } else if (CCSSession* session = ListeningSession("game::querySessions_start")) {
        if (!session->querySessions_start(nullptr, kSessionQueryTag))
            log_printf("[E] game::querySessions_start: %s\n", session->get());
    }
    return 1;
}

// The stop of a query: its flag on the session object.
template <std::atomic<bool> CCSSession::*Running> int32_t StopQuery()
{
    // Only lowers the flag of the query. Sessions found so far stay readable, which ListSessions
    // relies on when it counts after stopping; removing them is the task of ClearQuery.
    if (CCSSession* session = css_getSession(0))
        session->*Running = false;
    return 1;
}

// The member function is a template argument, so one body serves both the session list and the
// host list. Without a session there is nothing to clear and the result is still 1.
template <void (CCSSession::*Clear)()> int32_t ClearQuery()
{
    if (CCSSession* session = css_findSession())
        (session->*Clear)();
    return 1;
}

int32_t QuerySessionsCount()
{
    CCSSession* session = css_findSession();
    // Narrowed to 16 bits, so counts up to 32767 arrive unchanged; no session counts as 0.
    return session ? static_cast<int16_t>(session->querySessions_getCount()) : 0;
}

int32_t QuerySessionsGet(int32_t number, CScriptVarSession* target)
{
    if (!target)
        return 0;
    // The target is reset before the lookup, so after a failed call the script sees the initial
    // record and not the data of an earlier session. Numbers start at 0, as in ListSessions.
    target->record() = InitialSessionInfo();
    FoundSession entry;
    CCSSession* session = css_findSession();
    if (!session || !session->querySessions_get(number, entry))
        return 0;
    target->record() = SessionInfoFromFound(entry);
    return 1;
}

int32_t HostedSession(CScriptVarSession* target)
{
    if (!target)
        return 0;
    CCSSession* session = css_findSession();
    SessionInfoRecord& record = target->record();
    // Reset before the host check: on a client or without a session the function returns 0 and
    // leaves the initial record, with port and unique id -1.
    record = InitialSessionInfo();
    if (!css_isHost() || !session)
        return 0;
    CopyCutText("game::querySessions_getHostedSession", "session name", session->getName(), record.strSessionName,
                sizeof record.strSessionName);
    session->getInfo(record.info);
    std::string address;
    // Without a TCP socket the address stays empty, and so does the host field of the record.
    if (session->tcpSocket())
        session->tcpSocket()->getLocalHostIP(address);
    CopyCutText("game::querySessions_getHostedSession", "host address", address.c_str(), record.strHostIP,
                sizeof record.strHostIP);
    record.lUIDSession = session->getUid();
    // Ports above 32767 turn negative in the 16-bit field: 40000 is stored as -25536.
    // SessionInfoPort turns it back, so read the port through that function.
    record.lPortNo = static_cast<int16_t>(session->getPort());
    // One more than the client count, for the host itself: three clients are reported as 4.
    record.lConnectedClients = static_cast<int16_t>(session->getClientCount() + 1);
    record.lMaxClients = session->getMaxPlayers();
    record.lVersion = SessionRevision();
    return 1;
}

int32_t SessionInfo64(CScriptVarSession* source, CScriptSerialBuffer* buffer)
{
    // Emptied before the arguments are checked, so a missing session leaves an empty buffer
    // instead of old contents.
    if (buffer)
        buffer->drop();
    if (!source || !buffer)
        return 0;
    // The whole 64-byte block is handed over, zero bytes included, since it is binary data and not
    // a terminated text.
    km::csb block(source->record().info, static_cast<int32_t>(kSessionInfoBlockSize));
    buffer->copyFrom(block);
    return 1;
}

int32_t QueryHostsStart(std::optional<const char*> masters)
{
    // The listener has to run before the query starts. Failures are logged and the script gets 1
    // either way.
    if (CCSSession* session = ListeningSession("game::queryHosts_start"))
        if (!session->queryHosts_start(kSessionQueryTag, MasterList(masters)))
            log_printf("[E] game::queryHosts_start: %s\n", session->get());
    return 1;
}

// Without a session only the number changes: the text stays what the line held.
void QueryHostsGet(const GameScriptCall& call)
{
    // Works on the script line directly because the result may be a text or a number. The string
    // from queryHosts_get is a temporary that lives until the end of this statement, so its c_str
    // must not be stored for later.
    if (CCSSession* session = css_findSession())
        ScriptSetResultText(call.line, session->queryHosts_get().c_str());
    else
        call.line->setResultLong(0);
}

GameScriptText SessionHost()
{
    return {GetCommandLine().strSessionHost.c_str()};
}

GameScriptText SessionPort()
{
    return {GetCommandLine().strSessionPort.c_str()};
}

int32_t Register(std::optional<const char*> masters)
{
    // Needs a session that already exists and does not start a listener. The script gets 0 on
    // success and failure alike; only the log tells them apart.
    if (CCSSession* session = css_findSession())
        if (!session->session_msRegister(kSessionQueryTag, MasterList(masters)))
            log_printf("[E] game::registerSession: %s\n", session->get());
    return 0;
}

int32_t Unregister(std::optional<const char*> masters)
{
    // Uses the same tag and the same choice of list as Register, so calling both without an
    // argument addresses the same servers, provided the default list was not changed in between.
    if (CCSSession* session = css_findSession())
        if (!session->session_msUnregister(kSessionQueryTag, MasterList(masters)))
            log_printf("[E] game::unregisterSession: %s\n", session->get());
    return 0;
}

int32_t ListSessions()
{
    CCSSession* session = ListeningSession("game::listSessions");
    if (!session)
        return 1;
    if (!session->querySessions_start(nullptr, kSessionQueryTag))
        log_printf("[E] game::listSessions: %s\n", session->get());
    // Blocks the calling script for 250 ms while answers arrive. The flag is lowered afterwards
    // and only then is the count taken for the loop below.
    ShellSleep(kListSessionsWaitMs);
    session->bQuerySessions = false;
    const int32_t count = session->querySessions_getCount();
    if (count <= 0) {
        log_printf("no sessions.\n");
        return 1;
    }
    log_printf("Sessions:\n------------------------------------------------------------\n");
    for (int32_t i = 0; i < count; ++i) {
        FoundSession entry;
        // An entry that can't be read ends the listing instead of printing an empty line.
        if (!session->querySessions_get(i, entry))
            break;
        const SessionInfoRecord record = SessionInfoFromFound(entry);
        log_printf("%d: %30s %02d/%02d v%d suid:%d\n", i, record.strSessionName, record.lConnectedClients,
                   record.lMaxClients, record.lVersion, record.lUIDSession);
    }
    return 1;
}

int32_t JoinSession(CScriptVarSession* target)
{
    if (!target)
        return -1;
    // A copy, so the host, the port and the name used below all come from the same state of the
    // record, whatever happens to the script's value during the join.
    const SessionInfoRecord record = target->record();
    // A different version is only reported; the join is tried all the same.
    if (record.lVersion != SessionRevision())
        WarnVersion(record.lVersion);
    const int32_t result = JoinAndAnnounce(record.strHostIP, SessionInfoPort(record), kJoinWaitMs);
    // The name is stored only after success, so a failed join keeps the previous one.
    if (result == 1)
        SetSessionName("game::joinSession", record.strSessionName);
    return result;
}

// Two forms: the number of a session found on the LAN, or its host and port; then the file.
int32_t RecordSession(const GameScriptCall& call)
{
    // Reads an argument as text and turns null into "", so the copies below always get a valid
    // pointer.
    const auto text = [&call](int32_t index) { return Text(GameScriptArg{call.line, index}.text()); };
    std::string host;
    int32_t port = 0;
    const char* file = nullptr;
    // The argument count alone selects the form: two mean number and file, otherwise host, port
    // and file are read.
    if (call.count() == 2) {
        CCSSession* session = ListeningSession("game::recordSession");
        if (session && !session->querySessions_start(nullptr, kSessionQueryTag))
            log_printf("[E] game::recordSession: %s\n", session->get());
        // The query has just been started, so the number can be resolved only after a pause of 500
        // ms for answers.
        ShellSleep(kRecordQueryWaitMs);
        FoundSession entry;
        if (session)
            session->bQuerySessions = false;
        // Without a session, or with a number not in the list, no target is known: the session is
        // left and the script gets -1, the same result as for a failed join.
        if (!session || !session->querySessions_get(GameScriptArg{call.line, 0}.asLong(), entry)) {
            css_leaveSession();
            log_printf("could not join session.\n");
            return -1;
        }
        const SessionInfoRecord record = SessionInfoFromFound(entry);
        // Host and port are copied out of the record here, so leaving the session on a version
        // mismatch below does not lose the target and the recording is still tried.
        host = record.strHostIP;
        port = SessionInfoPort(record);
        // Set before the outcome is known, so unlike in JoinSession the name changes even if the
        // recording then fails.
        SetSessionName("game::recordSession", record.strSessionName);
        if (record.lVersion != SessionRevision()) {
            css_leaveSession();
            WarnVersion(record.lVersion);
        }
        file = text(1);
    } else {
        // The script's address may have any length; the copy is limited to 15 characters, so a
        // longer host name is cut with a warning.
        char address[kHostAddressChars + 1];
        CopyCutText("game::recordSession", "host address", text(0), address, sizeof address);
        host = address;
        port = GameScriptArg{call.line, 1}.asLong();
        SetSessionName("game::recordSession", "<unknown>");
        file = text(2);
    }
    return RecordInto(host, port, file);
}

int32_t ReplaySession(const char* name)
{
    char file[kFileNameChars + 1];
    CopyCutText("game::replaySession", "replay file name", Text(name), file, sizeof file);
    const bool playing = css_replaySession(file);
    // The packages are emptied whether or not the replay could be started, so nothing queued
    // before carries over.
    ResetSendPackages();
    return playing ? 1 : 0;
}

int32_t QuitSession()
{
    // The session is not ended here: an event is posted, and its handling does the work later. A
    // host ends the session for good, a client only leaves it; with neither role nothing is
    // posted, and the result is 1 in all three cases.
    if (css_isHost())
        GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_KILLSESSION, 0, 0);
    else if (css_isClient())
        GetEventDispatcher().postInts(EVENT_GAME_CONTROL, GCC_LEAVESESSION, 0, 0);
    return 1;
}

int32_t CreateSession(const char* name, CScriptSerialBuffer* buffer, int32_t maxPlayers, std::optional<int32_t> port)
{
    // Comes first because hosting below takes its name from g_sessionName, already cut to 63
    // characters. A failed create therefore also changes the stored name.
    SetSessionName("game::createSession", Text(name));
    // Checked before hosting, so a bad buffer can't leave a session open without its information
    // block.
    if (!buffer || !buffer->getBuffer()) {
        log_printf("could not create session: invalid sbInfo64...\n");
        return 0;
    }
    // A missing port is passed as -1, and the player limit is narrowed to 16 bits.
    if (!css_hostSession(port.value_or(-1), g_sessionName, static_cast<int16_t>(maxPlayers))) {
        log_printf("could not create session: %s\n", css_getLastError());
        return 0;
    }
    // The block holds what the script wrote, at most its 64 bytes.
    uint8_t info[kSessionInfoBlockSize] = {};
    const km::csb& data = *buffer->getBuffer();
    // Bounds the copy on both sides: a position of 20 copies 20 bytes and leaves 44 zeros, a
    // position of 100 copies 64. The buffer is not read beyond what was written to it.
    const int32_t used = std::clamp(data.getPos(), 0, static_cast<int32_t>(sizeof info));
    if (used > 0)
        std::memcpy(info, data.getBuffer(), static_cast<size_t>(used));
    if (CCSSession* session = css_findSession())
        session->setInfo(info);
    SetUpLocalPlayer();
    return 1;
}

int32_t StartSession(const GameScriptCall& call, const char* mapFile, const char* mapName)
{
    // Zero-filled because the whole 256 bytes go into the network message; otherwise leftover
    // stack contents after the terminator would be sent along.
    char file[kMapBlockSize] = {};
    char name[kMapBlockSize] = {};
    CopyCutText("game::startSession", "map file name", Text(mapFile), file, sizeof file);
    CopyCutText("game::startSession", "map name", Text(mapName), name, sizeof name);
    if (css_isHost()) {
        // The host stops taking new clients before it announces the start, so the set of players
        // is settled when the map begins.
        css_stopAccepting();
        PauseCallingContext(call.context);
        PostStartMap(file, name);
        NetMsg<NETMSG_STARTSESSION> start;
        // The copies below use the size of the local arrays, so a change of either size has to
        // stop the build rather than overrun the message.
        static_assert(sizeof start.mapFile == sizeof file && sizeof start.mapName == sizeof name);
        std::memcpy(start.mapFile.data(), file, sizeof file);
        std::memcpy(start.mapName.data(), name, sizeof name);
        net_sendImm(start);
        SendImmediatePackage();
        return 1;
    }
    // A client can't start the map itself: it sends the host a request with the file name only and
    // gets 0, as does a caller without a session.
    if (css_isClient())
        net_sendRequestStartSession(file);
    return 0;
}

} // namespace

// Ties the callbacks declared in the header to the functions above: usage text first, then the
// accepted argument patterns. An optional argument needs a pattern with it and one without, as ""
// and "string" here, and a matching std::optional parameter. Patterns and parameters have to be
// changed together.
GAME_SCRIPT_FUNCTION(gsf_game_querySessions_start, QuerySessionsStart,
                     "([strHostIp16 = ''])\t\t// query for sessions in a LAN, or give a specific ip", "", "string")
GAME_SCRIPT_FUNCTION(gsf_game_querySessions_stop, StopQuery<&CCSSession::bQuerySessions>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_querySessions_clear, ClearQuery<&CCSSession::querySessions_clear>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_querySessions_getCount, QuerySessionsCount, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_getSessions, QuerySessionsCount, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_querySessions_get, QuerySessionsGet, "(sNr, session&)", "*,session&")
GAME_SCRIPT_FUNCTION(gsf_game_querySessions_getHostedSession, HostedSession,
                     "(session&)\t\t\t// only host gets a session here.", "session&")
GAME_SCRIPT_FUNCTION(gsf_game_querySessions_getInfo64, SessionInfo64, "(session&,serialbuffer&)",
                     "session&,serialbuffer&")
GAME_SCRIPT_FUNCTION(gsf_game_queryHosts_start, QueryHostsStart,
                     "([strHostIp16 = ''])\t\t// query for sessions in a LAN, or give a specific ip", "", "string")
GAME_SCRIPT_FUNCTION(gsf_game_queryHosts_stop, StopQuery<&CCSSession::bQueryHosts>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_queryHosts_clear, ClearQuery<&CCSSession::queryHosts_clear>, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_queryHosts_get, QueryHostsGet, "()", "")
GAME_SCRIPT_FUNCTION(gsf_cmdLine_getSessionHost, SessionHost, "()", "")
GAME_SCRIPT_FUNCTION(gsf_cmdLine_getSessionPort, SessionPort, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_registerSession, Register, RegisterUsage(), "", "*")
GAME_SCRIPT_FUNCTION(gsf_game_unregisterSession, Unregister, RegisterUsage(), "", "*")
GAME_SCRIPT_FUNCTION(gsf_game_listSessions, ListSessions, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_joinSession, JoinSession, "(session&)", "session&")
GAME_SCRIPT_FUNCTION(gsf_game_recordSession, RecordSession, "(sNr, strFile) | (pszHostIp, sPortNo, strFile)",
                     "*,string", "string, *, string")
GAME_SCRIPT_FUNCTION(gsf_game_replaySession, ReplaySession, "(strFile)", "string")
GAME_SCRIPT_FUNCTION(gsf_game_quitSession, QuitSession, "()", "")
GAME_SCRIPT_FUNCTION(gsf_game_createSession, CreateSession, "(Name,sbInfo64,sMaxPlayers[,sPortNo])",
                     "*,serialbuffer&,*", "*,serialbuffer&,*,*")
GAME_SCRIPT_FUNCTION(gsf_game_startSession, StartSession, "(mapFileName,mapName[, bStartAsSubmission=false])",
                     "string,string", "string,string,value")
