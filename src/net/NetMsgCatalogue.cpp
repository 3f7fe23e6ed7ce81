// The catalogue of every message: sizes and log names as the message table declares them; the
// package reader, the log and the senders all take sizes from here.
#include "net/NetMsgCatalogue.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/NetShell.h"
#include "services/NetMsgIds.h"

#include <algorithm>
#include <cstdio>

namespace {

using L = NetMsgLogForm;

// A message's size as its fields add up: the fixed part, and the unit of a counted tail.
struct Shape
{
    // Payload bytes without the two of the id; with a counted tail this covers the fields up to
    // and including the count.
    int32_t size = 0;
    int16_t unit = 0;

    constexpr Shape add(int32_t bytes) const { return {size + bytes, unit}; }
    // The 2 is the count field itself. An I16, an I32 and a count with unit 4 give size 2 + 4 + 2
    // = 8 and unit 4.
    constexpr Shape counted(int16_t perUnit) const { return {size + 2, perUnit}; }
};

constexpr int32_t kWidth_I8 = 1, kWidth_U8 = 1, kWidth_I16 = 2, kWidth_U16 = 2, kWidth_I32 = 4, kWidth_U32 = 4,
                  kWidth_F32 = 4;

constexpr NetMsgUse UseOf(NetMsgSide side)
{
    switch (side) {
    case NetMsgSide::Sent:
        return NetMsgUse::NotExecuted;
    case NetMsgSide::Spare:
        return NetMsgUse::NeitherSentNorExecuted;
    default:
        return NetMsgUse::Used;
    }
}

// A unit other than 0 is what makes a row Counted. With size 8 the count's offset is 8 - 2 = 6, so
// a field added behind the count in the table would make the readers take the wrong bytes as the
// count.
constexpr NetMsgInfo Row(int16_t id, const char* name, NetMsgSide side, NetMsgLogForm log, Shape shape)
{
    // The count of a counted message is its last fixed field.
    return NetMsgInfo{id,
                      name,
                      shape.unit ? NetMsgSizeRule::Counted : NetMsgSizeRule::Fixed,
                      shape.size,
                      shape.unit,
                      static_cast<int16_t>(shape.unit ? shape.size - 2 : 0),
                      UseOf(side),
                      log,
                      side};
}

// The log column of a table row selects two macros by token pasting: KM_LOGNAME_ gives the text
// and KM_LOGFORM_ the print form. A new log word needs one of each.
#define KM_LOGNAME_Name(name) #name
#define KM_LOGNAME_Unknown(name) nullptr
#define KM_LOGNAME_LogMark(name) nullptr
#define KM_LOGNAME_Dots(name) #name "..."
#define KM_LOGNAME_AliasOf176(name) "NETMSG_COL_REMOVE"
#define KM_LOGNAME_AddObject(name) #name
#define KM_LOGNAME_LockObject(name) #name
#define KM_LOGNAME_SetPathPos(name) #name
#define KM_LOGNAME_SetScnt(name) #name
#define KM_LOGNAME_HeightWanted(name) #name
// Dots and AliasOf176 change only the text; they print in the plain Name form.
#define KM_LOGFORM_Dots Name
#define KM_LOGFORM_AliasOf176 Name
#define KM_LOGFORM_Name Name
#define KM_LOGFORM_Unknown Unknown
#define KM_LOGFORM_LogMark LogMark
#define KM_LOGFORM_AddObject AddObject
#define KM_LOGFORM_LockObject LockObject
#define KM_LOGFORM_SetPathPos SetPathPos
#define KM_LOGFORM_SetScnt SetScnt
#define KM_LOGFORM_HeightWanted HeightWanted
#define KM_LOGFORM(log) KM_LOGFORM_##log
#define KM_ROW_LOGFORM(log) L::KM_LOGFORM(log)
#define KM_SHAPE_F(type, name) .add(kWidth_##type)
#define KM_SHAPE_A(name, n) .add(n)
#define KM_SHAPE_C(name, unit) .counted(unit)
#define KM_SHAPE_R(n) .add(n)
// The fields chain onto an empty Shape, so an I16 followed by an I32 becomes
// Shape{}.add(2).add(4), which is 6 bytes.
#define KM_ROW(name, id, side, log, fields) \
    Row(id, KM_LOGNAME_##log(name), NetMsgSide::side, KM_ROW_LOGFORM(log), Shape{} fields),

constexpr NetMsgInfo kCatalogue[] = {
    KM_NETMSG_TABLE(KM_ROW, KM_SHAPE_F, KM_SHAPE_A, KM_SHAPE_C, KM_SHAPE_R)
};

// Strictly ascending also rules out duplicate ids, of which IdIndex would keep only the last row.
constexpr bool SortedById()
{
    for (size_t i = 1; i < std::size(kCatalogue); ++i)
        if (kCatalogue[i - 1].id >= kCatalogue[i].id)
            return false;
    return true;
}
static_assert(SortedById(), "the catalogue is looked up by binary search");

// Direct index for the lookups of every message walk.
struct IdIndex
{
    // kIndex is built at compile time, so a row with an id outside 0 to 2001 stops the build.
    // NetExecute.cpp has its own kMaxId for the handler slots; raise both together.
    static constexpr int kMaxId = 2001;
    int16_t row[kMaxId + 1];

    constexpr IdIndex() : row{}
    {
        // -1 marks an id without a row, since 0 is the index of the first row.
        for (int i = 0; i <= kMaxId; ++i)
            row[i] = -1;
        for (size_t i = 0; i < std::size(kCatalogue); ++i)
            row[kCatalogue[i].id] = static_cast<int16_t>(i);
    }
};
constexpr IdIndex kIndex;

constexpr int kNameColumn = 36;

// Size 8, unit 4 and count 3 give 8 + 4 * 3 = 20 payload bytes, 22 with the id. The product is
// taken in 32 bits, where two int16_t factors cannot overflow.
int32_t SizeOf(const NetMsgInfo& info, int16_t count)
{
    return info.size + static_cast<int32_t>(info.unit) * count;
}

} // namespace

std::span<const NetMsgInfo> NetMsgCatalogue()
{
    return kCatalogue;
}

const NetMsgInfo* NetMsgFind(int16_t id)
{
    if (id < 0 || id > IdIndex::kMaxId || kIndex.row[id] < 0)
        return nullptr;
    return &kCatalogue[kIndex.row[id]];
}

// Reads the count without a bound, so the bytes up to it must exist; net_process calls this only
// after PackageWhole has passed the package. An id without a row counts as 0 bytes, and a walk
// then moves on by the id alone.
int32_t net_getMsgSize(const uint8_t* msg)
{
    const NetMsgInfo* info = NetMsgFind(km::bytes::getI16(msg));
    if (!info)
        return 0;
    if (info->rule == NetMsgSizeRule::Fixed)
        return info->size;
    return SizeOf(*info, km::bytes::getI16(msg + 2 + info->lengthOffset));
}

// `available` counts from the id. An id without a row gives 0 as in net_getMsgSize, so the
// checking walk and the executing walk step alike.
int32_t net_getMsgSizeChecked(const uint8_t* msg, size_t available)
{
    if (available < 2)
        return kMsgSizeUnknown;
    const NetMsgInfo* info = NetMsgFind(km::bytes::getI16(msg));
    if (!info)
        return 0;
    if (info->rule == NetMsgSizeRule::Fixed)
        return info->size;
    // With a count offset of 6 the count starts at byte 8 of the message, and 10 bytes must be
    // there to read it.
    const size_t at = 2 + static_cast<size_t>(info->lengthOffset);
    if (available < at + 2)
        return kMsgSizeUnknown;
    const int16_t count = km::bytes::getI16(msg + at);
    // Whether the counted tail itself fits in `available` is left to the caller; PackageWhole
    // compares it with the package's end.
    return count < 0 ? kMsgSizeNegative : SizeOf(*info, count);
}

// Here `body` starts after the id, so offsets apply without the 2. An id without a row is reported
// as unknown, not as 0, which keeps net_bodyWhole from accepting an empty body for it.
int32_t net_declaredBodySize(int16_t id, const uint8_t* body, int32_t available)
{
    const NetMsgInfo* info = NetMsgFind(id);
    if (!info)
        return kMsgSizeUnknown;
    if (info->rule == NetMsgSizeRule::Fixed)
        return info->size;
    // Only a counted message needs its body read; a fixed one has answered above even for a null
    // body.
    if (!body || available < info->lengthOffset + 2)
        return kMsgSizeUnknown;
    const int16_t count = km::bytes::getI16(body + info->lengthOffset);
    return count < 0 ? kMsgSizeNegative : SizeOf(*info, count);
}

namespace {

// Field readers that answer 0 outside the message's bytes.
struct MsgView
{
    const uint8_t* msg;
    size_t available;

    int32_t i16(size_t offset) const
    {
        // Offsets are relative to the payload, hence the 2 for the id: i16(12) needs 16 available
        // bytes.
        return 2 + offset + 2 <= available ? km::bytes::getI16(msg + 2 + offset) : 0;
    }
    int32_t i32(size_t offset) const
    {
        return 2 + offset + 4 <= available ? km::bytes::getI32(msg + 2 + offset) : 0;
    }
    float f32(size_t offset) const
    {
        return 2 + offset + 4 <= available ? km::bytes::getF32(msg + 2 + offset) : 0.0f;
    }
};

// snprintf returns the length the full text would have had. A text of 300 characters in a 256 byte
// buffer holds 255 and the terminator, so 255 is returned.
size_t Clamp(int written, size_t outSize)
{
    if (written < 0 || outSize == 0)
        return 0;
    return std::min(static_cast<size_t>(written), outSize - 1);
}

} // namespace

size_t net_formatMsgLog(const uint8_t* msg, size_t available, char* out, size_t outSize)
{
    if (available < 2)
        return Clamp(std::snprintf(out, outSize, "(cut message)\n"), outSize);
    const int16_t id = km::bytes::getI16(msg);
    const NetMsgInfo* info = NetMsgFind(id);
    const MsgView v{msg, available};
    // Unsigned, so that a negative id prints as four hex digits: -1 as 0xFFFF.
    const uint16_t uid = static_cast<uint16_t>(id);
    if (!info || info->logForm == NetMsgLogForm::Unknown)
        return Clamp(std::snprintf(out, outSize, "0x%04X (unknown)\n", uid), outSize);
    switch (info->logForm) {
    case NetMsgLogForm::LogMark:
        return Clamp(std::snprintf(out, outSize,
                                   ">>>>>>>><<<<<<<<\n>>> LOG MARK <<<\n>>>>>>>><<<<<<<<\n"),
                     outSize);
    case NetMsgLogForm::AddObject:
        return Clamp(std::snprintf(out, outSize, "%-*s%d UID:%d %d %d %d %d\n", kNameColumn, info->name,
                                   v.i16(0), v.i32(2), v.i16(6), v.i16(8), v.i16(10), v.i16(12)),
                     outSize);
    case NetMsgLogForm::LockObject:
        return Clamp(std::snprintf(out, outSize, "%-*s<%d> Player:%d\n", kNameColumn, info->name, v.i16(0),
                                   v.i16(2)),
                     outSize);
    case NetMsgLogForm::SetPathPos:
        return Clamp(std::snprintf(out, outSize, "NETMSG_SETPATHPOS  o:%d %f\n", v.i16(0),
                                   static_cast<double>(v.f32(2))),
                     outSize);
    case NetMsgLogForm::SetScnt:
        return Clamp(std::snprintf(out, outSize, "NETMSG_SETSCNT sCnt%d = %d\n", v.i16(0), v.i16(2)), outSize);
    case NetMsgLogForm::HeightWanted:
        return Clamp(std::snprintf(out, outSize, "NETMSG_SETOBJHEIGHTWANTED\t\t\t%d\n", v.i16(0)), outSize);
    // Rows with a null name have the Unknown or LogMark form and were answered above, so
    // info->name is set here.
    default:
        return Clamp(std::snprintf(out, outSize, "%-*s\n", kNameColumn, info->name), outSize);
    }
}

void net_logMsg(const uint8_t* msg)
{
    // Leaves before the size lookup and formatting, as net_process calls this for each message it
    // walks.
    if (!NetLogOn())
        return;
    char line[256];
    const int32_t size = net_getMsgSize(msg);
    // The size leaves out the id, hence the 2. A negative count can make the size negative, which
    // would turn into a huge size_t without the max.
    net_formatMsgLog(msg, 2 + static_cast<size_t>(std::max(size, 0)), line, sizeof line);
    NetLogPrintf("%s", line);
}
