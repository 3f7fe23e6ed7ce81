// The 160-byte record of one network session as scripts see it: found on the LAN, hosted here, or
// read back from a saved game.
#pragma once
#include "kmgen_lib/StoredRecord.h"

#include <cstddef>
#include <cstdint>

struct FoundSession;

constexpr size_t kSessionInfoNameSize = 64;
constexpr size_t kSessionInfoBlockSize = 64;
constexpr size_t kSessionInfoHostSize = 16;

struct SessionInfoRecord
{
    char strSessionName[kSessionInfoNameSize] = {};
    uint8_t info[kSessionInfoBlockSize] = {};
    char strHostIP[kSessionInfoHostSize] = {};
    int32_t lUIDSession = 0;
    int16_t lPortNo = 0;
    int16_t lConnectedClients = 0;
    int16_t lMaxClients = 0;
    int16_t sFlags = 0;
    int32_t lVersion = 0;
};

inline constexpr auto kSessionInfoLayout = km::rec::record<SessionInfoRecord>(
    "session info", km::rec::field("strSessionName", &SessionInfoRecord::strSessionName),
    km::rec::field("info", &SessionInfoRecord::info),
    km::rec::field("strHostIP", &SessionInfoRecord::strHostIP),
    km::rec::field("lUIDSession", &SessionInfoRecord::lUIDSession),
    km::rec::field("lPortNo", &SessionInfoRecord::lPortNo),
    km::rec::field("lConnectedClients", &SessionInfoRecord::lConnectedClients),
    km::rec::field("lMaxClients", &SessionInfoRecord::lMaxClients),
    km::rec::field("sFlags", &SessionInfoRecord::sFlags),
    km::rec::field("lVersion", &SessionInfoRecord::lVersion));
static_assert(kSessionInfoLayout.size == 160);
constexpr size_t kSessionInfoRecordSize = kSessionInfoLayout.size;

// What a new "session" value holds: no name, no host, unique id and port -1, and the text
// "session info 64" at the start of the information block.
SessionInfoRecord InitialSessionInfo();

// Codes the record into out[0 .. 160).
void WriteSessionInfo(const SessionInfoRecord& record, uint8_t* out);
// Reads 160 bytes; false (record untouched) when fewer are there. The texts end inside their
// fields whatever the bytes say, so a record from a peer or a damaged save never reads past them.
bool ReadSessionInfo(SessionInfoRecord& record, const uint8_t* in, size_t available);
// The session layer's entry of a found session in this form.
SessionInfoRecord SessionInfoFromFound(const FoundSession& found);

// The port as a number: ports are unsigned 16-bit values, and the mark -1 stays -1.
int32_t SessionInfoPort(const SessionInfoRecord& record);
