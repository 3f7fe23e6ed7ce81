// The table of every network message id: log name, payload size or its length rule, and how it is used.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

enum class NetMsgSizeRule : uint8_t
{
    Fixed,     // the payload has `size` bytes
    Counted,   // size = base + unit x (i16 at lengthOffset)
};

enum class NetMsgUse : uint8_t
{
    Used,
    NotExecuted,            // named and sized; may be recorded but no receiver runs it
    NeitherSentNorExecuted, // named and sized only
};

// Who runs a message (services/NetMsgIds.h says what each side means).
enum class NetMsgSide : uint8_t
{
    Host,
    Client,
    Both,
    Sent,
    Spare,
    Frame,
};

// Extra fields that the network log prints after a message's name.
enum class NetMsgLogForm : uint8_t
{
    Name,       // the padded name alone
    Unknown,    // no name: "0x%04X (unknown)"
    LogMark,    // the three-line log mark
    AddObject,  // object number, uid and four values
    LockObject, // "<%d> " and "Player:%d"
    SetPathPos, // "  o:%d %f"
    SetScnt,    // " sCnt%d" and " = %d"
    HeightWanted,
};

struct NetMsgInfo
{
    int16_t id;
    const char* name; // null for the ids without a log name
    NetMsgSizeRule rule;
    int32_t size;     // fixed payload size, or the base of a counted one
    int16_t unit;     // bytes per counted unit
    int16_t lengthOffset;
    NetMsgUse use;
    NetMsgLogForm logForm;
    NetMsgSide side;
};

// The rows sorted by id.
std::span<const NetMsgInfo> NetMsgCatalogue();
// The row of an id, null for an id outside the catalogue.
const NetMsgInfo* NetMsgFind(int16_t id);

// Payload size of the message that starts at msg (id first); 0 for an id outside the catalogue.
// Reads the length field of a counted message without checking that it is there: for messages that
// passed the package check only.
int32_t net_getMsgSize(const uint8_t* msg);
// The same for untrusted bytes: kMsgSizeUnknown when the length field lies beyond `available` bytes
// of the message, kMsgSizeNegative when the length or count field is negative.
constexpr int32_t kMsgSizeUnknown = -1;
constexpr int32_t kMsgSizeNegative = -2;
int32_t net_getMsgSizeChecked(const uint8_t* msg, size_t available);

// The size the id's row declares for a body (the bytes after the id) of `available` bytes: the
// fixed size, or a counted message's size for the count inside the body; kMsgSizeUnknown for an
// id outside the catalogue or a count beyond the body, kMsgSizeNegative for a negative count.
int32_t net_declaredBodySize(int16_t id, const uint8_t* body, int32_t available);

// Formats the network log line of one message (terminated by '\n') into out; returns its length.
// Reads only inside `available` bytes of the message.
size_t net_formatMsgLog(const uint8_t* msg, size_t available, char* out, size_t outSize);
// Writes that line to the network log (nothing while the log is off).
void net_logMsg(const uint8_t* msg);
