/*
 * Keeps a fixed table of IGV records, each found by its id, and defines, loads and starts them.
 * Loading reads a whole file into memory; starting uses that block, or opens the file and reads
 * its header when nothing was loaded. When the host does any of these with a synchronised record,
 * it also sends a message, and the handlers at the receiving end call the same functions. A record
 * must be defined before it can be loaded or started. The folder and the resource file mode must
 * be set before files are opened, since the initial mode opens none.
 */
#include "net/Igv.h"

#include "kmgen_lib/ByteCodec.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

#include <cstring>

namespace {

// Slots are filled from the lowest free one, so the first Unused slot ends the part of the table
// ever used. A released slot becomes Freed, not Unused, so searches go on to the records behind
// it. A Used slot always has a record.
struct Slot
{
    IgvSlotState state = IgvSlotState::Unused;
    std::unique_ptr<_IGVRECORD> record;
};

Slot g_table[kIgvSlots];
std::string g_folder;
int32_t g_resourceFileMode = 2;

// Bit 0 of the type marks a record whose actions the host repeats to the clients.
bool Synchronised(const _IGVRECORD& r)
{
    return (r.sType & 1) != 0;
}

// The record's file with the suffix of the mode, resolved inside the folder; empty when the mode
// opens nothing or the name leads outside.
std::string FilePath(const _IGVRECORD& r, const char* suffix)
{
    std::string name;
    if (g_resourceFileMode == 0)
        name = r.strName + suffix;
    else if (g_resourceFileMode == 1)
        name = r.strName;
    else
        return {};
    // The name may have arrived in a network message, so it is confined to the folder before
    // anything is opened.
    const auto path = platform::ResolvePath(name, g_folder, platform::PathScope::Confined);
    if (!path) {
        GameLogPrintf("[E] IGV: '%s' lies outside the installation folder, not opened\n", name.c_str());
        return {};
    }
    return *path;
}

void ReadHeader(_IGVRECORD& r, const uint8_t* header)
{
    r.lHeader1 = km::bytes::getI32(header);
    r.lHeader2 = km::bytes::getI32(header + 4);
    r.lHeader3 = km::bytes::getI32(header + 8);
}

void CloseFile(_IGVRECORD& r)
{
    if (r.file)
        std::fclose(r.file);
    // Cleared so that a later call, such as the one in the destructor, does not close the file
    // twice.
    r.file = nullptr;
}

void OnDefine(const NetMsgContext&, const NetMsg<NETMSG_DEFINEIGV>& m)
{
    static_assert(sizeof m.name == kIgvNameSize);
    // The name is passed on as a C string, so a field without a terminator would be read past its
    // end.
    if (!std::memchr(m.name.data(), 0, m.name.size())) {
        GameLogPrintf("[E] NETMSG_DEFINEIGV: the name does not end in its field\n");
        return;
    }
    IGV_define(m.type, reinterpret_cast<const char*>(m.name.data()), m.param, m.flags, m.id);
}

void OnLoad(const NetMsgContext&, const NetMsg<NETMSG_LOADIGV>& m)
{
    IGV_load(m.id);
}

void OnStart(const NetMsgContext&, const NetMsg<NETMSG_STARTIGV>& m)
{
    IGV_start(m.id);
}

} // namespace

_IGVRECORD::~_IGVRECORD()
{
    CloseFile(*this);
}

IgvSlotState IGV_slotState(int32_t slot)
{
    return slot >= 0 && slot < kIgvSlots ? g_table[slot].state : IgvSlotState::Unused;
}

int16_t IGV_define(int16_t type, const char* name, int32_t param, uint32_t flags, int16_t id)
{
    int32_t slot = 0;
    while (slot < kIgvSlots && g_table[slot].state == IgvSlotState::Used)
        ++slot;
    // Cut to kIgvNameSize - 1 characters, which leaves room for the terminator in the message
    // field; null becomes an empty name.
    const std::string text(name ? name : "", name ? strnlen(name, kIgvNameSize - 1) : 0);
    if (slot == kIgvSlots) {
        GameLogPrintf("[E] IGV_define: all %d records in use, '%s' not defined\n", kIgvSlots, text.c_str());
        return -1;
    }
    auto record = std::make_unique<_IGVRECORD>();
    record->sType = type;
    record->strName = text;
    record->lParam = param;
    record->lFlags = flags;
    // An id of -1 asks for one made from the slot: slot 5 gives 5 on the host and kIgvClientIdBase
    // + 5 on a client. A client takes the id in the host's message as it is, so both sides name
    // the record alike.
    record->sId = id != -1 ? id : static_cast<int16_t>(css_isClient() ? kIgvClientIdBase + slot : slot);
    if (css_isHost() && Synchronised(*record)) {
        NetMsg<NETMSG_DEFINEIGV> define{.type = type, .name = {}, .param = param, .flags = flags, .id = record->sId};
        // The field starts zeroed and the text is shorter than it, so the copied name stays
        // terminated.
        std::memcpy(define.name.data(), text.data(), text.size());
        net_send(define);
    }
    const int16_t result = record->sId;
    g_table[slot].record = std::move(record);
    g_table[slot].state = IgvSlotState::Used;
    return result;
}

// The pointer belongs to the table and ends with IGV_freeScoped or IGV_reset. If two records share
// an id, the one in the lower slot is returned.
_IGVRECORD* IGV_find(int16_t id)
{
    for (Slot& slot : g_table) {
        if (slot.state == IgvSlotState::Unused)
            return nullptr;
        if (slot.state == IgvSlotState::Used && slot.record->sId == id)
            return slot.record.get();
    }
    return nullptr;
}

void IGV_load(int16_t id)
{
    _IGVRECORD* r = IGV_find(id);
    if (!r)
        return;
    // Sent before the local file is looked for, so clients get the order even if the host cannot
    // open its own copy.
    if (css_isHost() && Synchronised(*r)) {
        net_send(NetMsg<NETMSG_LOADIGV>{.id = id});
    }
    const std::string path = FilePath(*r, "cl");
    if (path.empty())
        return;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    int64_t size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0)
        size = std::ftell(f);
    // A failed seek or tell leaves -1 and is refused here too. The lower limit guarantees that the
    // block holds a full header for ReadHeader.
    if (size < kIgvHeaderSize || size > kIgvMaxFileSize) {
        GameLogPrintf("[E] IGV_load: '%s' has %lld bytes, not loaded\n", r->strName.c_str(),
                      static_cast<long long>(size));
        std::fclose(f);
        return;
    }
    std::vector<uint8_t> block(static_cast<size_t>(size));
    std::rewind(f);
    const bool read = std::fread(block.data(), 1, block.size(), f) == block.size();
    std::fclose(f);
    if (!read)
        return;
    // The record changes only after the whole file has been read, so a failed load keeps the
    // earlier block, header and flags. A file left open by an earlier start is closed, as the
    // block replaces it.
    CloseFile(*r);
    r->block = std::move(block);
    ReadHeader(*r, r->block.data());
    r->readPos = kIgvHeaderSize;
    r->lFlags |= kIgvLoaded;
}

void IGV_start(int16_t id)
{
    _IGVRECORD* r = IGV_find(id);
    if (!r)
        return;
    if (css_isHost() && Synchronised(*r)) {
        net_send(NetMsg<NETMSG_STARTIGV>{.id = id});
    }
    // A loaded record already has its header from the block. Otherwise the file is opened anew and
    // stays open in the record; if it is missing or too short, the three header values become 0
    // and the record is still marked as started.
    if (!(r->lFlags & kIgvLoaded)) {
        CloseFile(*r);
        const std::string path = FilePath(*r, "CL");
        if (!path.empty())
            r->file = std::fopen(path.c_str(), "rb");
        uint8_t header[kIgvHeaderSize] = {};
        if (r->file && std::fread(header, 1, sizeof header, r->file) != sizeof header)
            std::memset(header, 0, sizeof header);
        ReadHeader(*r, header);
    }
    r->lFlags |= kIgvStarted;
    r->lPosition = 0;
}

void IGV_freeScoped()
{
    for (Slot& slot : g_table) {
        if (slot.state == IgvSlotState::Unused)
            break;
        // Bit 1 of the type marks the records released here; destroying the record also closes its
        // file.
        if (slot.state == IgvSlotState::Used && (slot.record->sType & 2)) {
            slot.record.reset();
            slot.state = IgvSlotState::Freed;
        }
    }
}

// Unlike IGV_freeScoped, this drops every record and makes the slots Unused again, so numbering
// restarts at slot 0.
void IGV_reset()
{
    for (Slot& slot : g_table) {
        slot.record.reset();
        slot.state = IgvSlotState::Unused;
    }
}

void IGV_setFolder(const std::string& folder)
{
    g_folder = folder;
}

void IGV_setResourceFileMode(int32_t mode)
{
    g_resourceFileMode = mode;
}

void net_installIgv()
{
    net_on<NETMSG_DEFINEIGV>(false, OnDefine);
    net_on<NETMSG_LOADIGV>(false, OnLoad);
    net_on<NETMSG_STARTIGV>(false, OnStart);
}
