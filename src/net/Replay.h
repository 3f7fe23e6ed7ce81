// Replays: the packages a client received, stored with the game tick of their arrival, and the
// stream that hands them back as if a host sent them.
#pragma once
#include "net/Socket.h"

#include <cstdint>

// The largest record a replay holds: one receive of a whole frame.
constexpr int32_t kMaxReplayRecord = kMaxFramePayload;

// Opens the file for writing: "[init]" with the current game tick, then "[msg]" for the records.
bool replay_startRecording(const char* file);
// Appends {current game tick, length, bytes} to "[msg]"; false without a recording or on a failed
// write (the recording then stops).
bool replay_recordReceived(const uint8_t* data, int32_t length);
// One record holding a package of one message: 30, tick 0, the message, 31.
bool replay_recordPackage(int32_t length, const uint8_t* message);
// Closes the recording file.
void replay_stopRecording();
bool replay_isRecordingOpen();

// Opens the file for reading, sets the game tick to "[init]" and reads the first record's tick.
bool replay_startPlayback(const char* file);
// The next record when its tick has come: its size (bytes written to buffer), else 0. A record
// that cannot be read whole or is larger than the buffer stops the playback.
int32_t replay_readRecord(uint8_t* buffer, int32_t capacity);
void replay_stopPlayback();
// The tick of the next record; -1 when none follows.
int32_t replay_nextTick();

// The client socket of a recording session: every whole frame received is recorded before it goes
// on to the sink. Closing it closes the recording file.
class CReplaySocket : public CSocket
{
public:
    ~CReplaySocket() override;
    CSocket* create() override;
    int32_t receiveFrames(const FrameSink& sink, size_t budget) override;
};

// Stands in for the client socket during playback: connecting and sending succeed without
// effect; a receive hands out every record whose tick the game clock has reached, each as one
// frame, and `receive` one record per call. Closing it closes the playback file.
class CReplayStream : public CSocket
{
public:
    ~CReplayStream() override;
    CSocket* create() override;
    bool open(int32_t port, int32_t remotePort, int16_t type) override;
    bool connect(const char* host, int32_t port, int32_t forcedSourcePort) override;
    bool close() override;
    bool send_ss(int32_t connection, const void* data, int32_t size) override;
    int32_t receive(void* out, int32_t size) override;
    bool send(const void* data, int32_t size) override;
    int16_t getType() const override { return m_open ? SKT_TCPCLIENT : SKT_CLOSED; }
    bool isOpen() const override { return m_open; }
    std::string tcpc_getServerIP() override { return "127.0.0.1"; }
    int32_t tcpc_getServerPort() override { return 0; }
    int32_t receiveFrames(const FrameSink& sink, size_t budget) override;
    void flush() override {}

private:
    bool m_open = false;
};

// Session kinds 1 and 2: recording a joined session into a file, and playing a file back.
bool css_recordSession(const char* file, const char* host, int32_t port, int32_t waitMs);
bool css_replaySession(const char* file);
// The role flag set by a successful start of either kind; cleared when the session is left.
void css_setReplayFlag(bool on);
bool css_getReplayFlag();
