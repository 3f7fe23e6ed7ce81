// The session record's layout, its initial contents and the terminated reads of its texts.
#include "gamescript/SessionInfoRecord.h"

#include "net/Session.h"

#include <cstring>

namespace {

// The array reference carries the size N, so a plain pointer won't compile here. A 64-byte field
// keeps at most 63 characters.
template <size_t N> void Terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

} // namespace

SessionInfoRecord InitialSessionInfo()
{
    SessionInfoRecord record;
    record.lUIDSession = -1;
    record.lPortNo = -1;
    static const char kInfo[] = "session info 64";
    // sizeof includes the terminator: 16 bytes are copied, the other 48 stay zero.
    std::memcpy(record.info, kInfo, sizeof kInfo);
    return record;
}

void WriteSessionInfo(const SessionInfoRecord& record, uint8_t* out)
{
    kSessionInfoLayout.write(record, out);
}

bool ReadSessionInfo(SessionInfoRecord& record, const uint8_t* in, size_t available)
{
    // Decoded into a local first, so a failed read can't leave the caller's record half filled.
    SessionInfoRecord read;
    if (!kSessionInfoLayout.read(read, in, available))
        return false;
    Terminate(read.strSessionName);
    Terminate(read.strHostIP);
    record = read;
    return true;
}

SessionInfoRecord SessionInfoFromFound(const FoundSession& found)
{
    // Exactly 160 bytes, so the read can't come up short, and its terminated texts apply here too.
    uint8_t bytes[kSessionInfoRecordSize];
    WriteFoundSession(found, bytes);
    SessionInfoRecord record;
    ReadSessionInfo(record, bytes, sizeof bytes);
    return record;
}

int32_t SessionInfoPort(const SessionInfoRecord& record)
{
    // -25536 becomes 40000, while -1 becomes 0xFFFF and is returned as -1.
    const auto port = static_cast<uint16_t>(record.lPortNo);
    return port == 0xFFFF ? -1 : port;
}
