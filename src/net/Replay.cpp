// Replay files: recording what a client received and handing it back tick by tick on playback.
#include "net/Replay.h"

#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/ChunkFile.h"
#include "net/Multiplayer.h"
#include "net/NetShell.h"
#include "net/Session.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char kInitChunk[] = "[init]";
constexpr const char kMsgChunk[] = "[msg]";

std::unique_ptr<km::CChunkFile> g_recording;
std::unique_ptr<km::CChunkFile> g_playback;
int32_t g_nextTick = -1;
bool g_replayFlag = false;
// Clock resets (a start barrier's release, a pause message's tick) show in the file as a record
// stamped lower than the one before it, and on this side as a clock reading lower than the last.
// A record that came after a reset waits until this clock has been reset as often: until then its
// low stamp says nothing about when it arrived.
int32_t g_lastRecordTick = 0;
int32_t g_fileResets = 0;
int32_t g_lastClock = 0;
int32_t g_clockResets = 0;

// The tick of the record that follows; -1 (and the file closed) when there is none.
void ReadNextTick()
{
    int32_t tick = 0;
    if (g_playback && g_playback->readInt32(tick)) {
        if (tick < g_lastRecordTick)
            ++g_fileResets;
        g_lastRecordTick = g_nextTick = tick;
        return;
    }
    replay_stopPlayback();
}

bool NextRecordDue()
{
    const int32_t now = NetReplayTick();
    if (now < g_lastClock)
        ++g_clockResets;
    g_lastClock = now;
    return g_clockResets >= g_fileResets && now >= g_nextTick;
}

} // namespace

bool replay_startRecording(const char* file)
{
    replay_stopRecording();
    auto chunks = std::make_unique<km::CChunkFile>();
    if (!file || !*file || !chunks->open(file, km::CChunkFile::kCreate))
        return false;
    if (!chunks->addChunk(kInitChunk) || !chunks->writeInt32(NetReplayTick()) || !chunks->addChunk(kMsgChunk)) {
        GameLogPrintf("[E] replay '%s': %s\n", file, chunks->getErrorText());
        chunks->close();
        return false;
    }
    g_recording = std::move(chunks);
    return true;
}

bool replay_recordReceived(const uint8_t* data, int32_t length)
{
    if (!g_recording || length <= 0)
        return false;
    std::vector<uint8_t> record(static_cast<size_t>(8 + length));
    km::bytes::putI32(record.data(), NetReplayTick());
    km::bytes::putI32(record.data() + 4, length);
    std::memcpy(record.data() + 8, data, static_cast<size_t>(length));
    if (g_recording->writeChunkData(record.data(), static_cast<int32_t>(record.size())))
        return true;
    GameLogPrintf("[E] replay recording stopped: %s\n", g_recording->getErrorText());
    replay_stopRecording();
    return false;
}

bool replay_recordPackage(int32_t length, const uint8_t* message)
{
    if (!g_recording || length <= 0 || !message || length > kPackageBufferSize - 8)
        return false;
    std::vector<uint8_t> package(static_cast<size_t>(length + 8));
    km::bytes::putI16(package.data(), NETMSG_PACKAGEBEGIN);
    km::bytes::putI32(package.data() + 2, 0);
    std::memcpy(package.data() + 6, message, static_cast<size_t>(length));
    km::bytes::putI16(package.data() + 6 + length, NETMSG_PACKAGEEND);
    return replay_recordReceived(package.data(), static_cast<int32_t>(package.size()));
}

void replay_stopRecording()
{
    if (!g_recording)
        return;
    if (!g_recording->close())
        GameLogPrintf("[E] replay recording: the file could not be written completely\n");
    g_recording.reset();
}

bool replay_isRecordingOpen()
{
    return g_recording != nullptr;
}

bool replay_startPlayback(const char* file)
{
    replay_stopPlayback();
    auto chunks = std::make_unique<km::CChunkFile>();
    if (!file || !*file || !chunks->open(file, km::CChunkFile::kRead))
        return false;
    int32_t tick = 0;
    if (!chunks->findChunk(kInitChunk) || !chunks->readInt32(tick) || !chunks->findChunk(kMsgChunk)) {
        GameLogPrintf("[E] replay '%s': no \"[init]\" and \"[msg]\" chunks\n", file);
        return false;
    }
    NetSetGameTick(tick);
    g_playback = std::move(chunks);
    g_lastRecordTick = tick;
    g_lastClock = NetReplayTick();
    g_fileResets = g_clockResets = 0;
    ReadNextTick();
    return true;
}

int32_t replay_readRecord(uint8_t* buffer, int32_t capacity)
{
    if (!g_playback || g_nextTick == -1 || !NextRecordDue())
        return 0;
    int32_t size = 0;
    if (!g_playback->readInt32(size)) {
        replay_stopPlayback();
        return 0;
    }
    if (size <= 0 || size > capacity || size > kMaxReplayRecord) {
        GameLogPrintf("[E] replay: a record of %d bytes at tick %d, playback stopped\n", size, g_nextTick);
        replay_stopPlayback();
        return 0;
    }
    if (!g_playback->readChunkData(size, buffer)) {
        GameLogPrintf("[E] replay: the record at tick %d is cut, playback stopped\n", g_nextTick);
        replay_stopPlayback();
        return 0;
    }
    ReadNextTick();
    return size;
}

void replay_stopPlayback()
{
    if (g_playback)
        g_playback->close();
    g_playback.reset();
    g_nextTick = -1;
}

int32_t replay_nextTick()
{
    return g_nextTick;
}

// ---- CReplaySocket ----

CReplaySocket::~CReplaySocket()
{
    replay_stopRecording();
}

CSocket* CReplaySocket::create()
{
    return new CReplaySocket();
}

int32_t CReplaySocket::receiveFrames(const FrameSink& sink, size_t budget)
{
    return CSocket::receiveFrames(
        [&sink](int32_t connection, const uint8_t* payload, int32_t size) {
            replay_recordReceived(payload, size);
            return sink(connection, payload, size);
        },
        budget);
}

// ---- CReplayStream ----

CReplayStream::~CReplayStream()
{
    replay_stopPlayback();
}

CSocket* CReplayStream::create()
{
    return new CReplayStream();
}

bool CReplayStream::open(int32_t, int32_t, int16_t)
{
    m_open = true;
    return true;
}

bool CReplayStream::connect(const char*, int32_t, int32_t)
{
    m_open = true;
    return true;
}

bool CReplayStream::close()
{
    m_open = false;
    return true;
}

bool CReplayStream::send_ss(int32_t, const void*, int32_t)
{
    return true;
}

bool CReplayStream::send(const void*, int32_t)
{
    return true;
}

int32_t CReplayStream::receive(void* out, int32_t size)
{
    return m_open ? replay_readRecord(static_cast<uint8_t*>(out), size) : 0;
}

int32_t CReplayStream::receiveFrames(const FrameSink& sink, size_t)
{
    if (!m_open)
        return 0;
    // Every record that has come due, as one receive of the recording client handed out every
    // frame that had arrived: a package that resets the clock then finds the ones received with it
    // already waiting, as it did while recording.
    uint8_t record[kMaxReplayRecord];
    int32_t delivered = 0;
    for (int32_t n; (n = replay_readRecord(record, kMaxReplayRecord)) > 0;) {
        delivered += n;
        // The record takes the path of any received frame, with all its checks; one the receive
        // side refuses ends the playback as a broken stream would end a connection.
        if (!sink(kOwnConnection, record, n)) {
            GameLogPrintf("[E] replay: a record at tick %d was refused, playback stopped\n", NetReplayTick());
            replay_stopPlayback();
        }
    }
    return delivered;
}

// ---- sessions of kinds 1 and 2 ----

void css_setReplayFlag(bool on)
{
    g_replayFlag = on;
}

bool css_getReplayFlag()
{
    return g_replayFlag;
}

bool css_recordSession(const char* file, const char* host, int32_t port, int32_t waitMs)
{
    css_leaveSession();
    css_getSession(1);
    css_clearPlayers();
    if (!replay_startRecording(file)) {
        GameLogPrintf("can't open replay-file '%s'...", file ? file : "");
        css_leaveSession();
        return false;
    }
    css_setReplayFlag(true);
    return css_joinSession(host, port, waitMs);
}

bool css_replaySession(const char* file)
{
    css_leaveSession();
    css_getSession(2);
    css_clearPlayers();
    if (!replay_startPlayback(file)) {
        GameLogPrintf("can't open replay-file '%s'...", file ? file : "");
        css_leaveSession();
        return false;
    }
    css_setReplayFlag(true);
    return css_joinSession("127.0.0.1", 0, 500);
}
