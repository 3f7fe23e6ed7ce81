// IGV records: data files named by a 16-bit id, so that host and clients refer to the same file. The
// host announces the definition, loading and start of synchronised records to the clients.
#pragma once
#include "services/NetMsgIds.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t kIgvSlots = 256;
constexpr int16_t kIgvClientIdBase = 0x4000;
constexpr size_t kIgvNameSize = 256;
// Files of fewer bytes than the header or beyond this size are not loaded.
constexpr int64_t kIgvHeaderSize = 12;
constexpr int64_t kIgvMaxFileSize = 64ll << 20;

constexpr uint32_t kIgvStarted = 0x1;
constexpr uint32_t kIgvLoaded = 0x8;

struct _IGVRECORD
{
    int32_t lParam = 0;
    int32_t lHeader2 = 0;
    int32_t lHeader3 = 0;
    std::FILE* file = nullptr;        // stream records
    std::vector<uint8_t> block;       // loaded records: the whole file
    size_t readPos = 0;               // into block; the data start 12 bytes in
    int32_t lHeader1 = 0;
    int32_t lPosition = 0;
    int16_t sId = 0;
    int16_t sType = 0;                // bit 0: synchronised by the host; bit 1: dropped with the panel mode
    uint32_t lFlags = 0;
    std::string strName;

    ~_IGVRECORD();
};

// The table: a slot never used, one freed for reuse, or one holding a record.
enum class IgvSlotState
{
    Unused,
    Freed,
    Used,
};
IgvSlotState IGV_slotState(int32_t slot);

// The new record's id, or -1 when every slot is in use (logged).
int16_t IGV_define(int16_t type, const char* name, int32_t param, uint32_t flags, int16_t id);
void IGV_load(int16_t id);
void IGV_start(int16_t id);
// Frees the records of types 2 and 3.
void IGV_freeScoped();
// The record with the id, or null.
_IGVRECORD* IGV_find(int16_t id);
// Every record freed, every slot unused (program end, tests).
void IGV_reset();

// Names resolve inside this folder only ("" = the current folder, the installation folder).
void IGV_setFolder(const std::string& folder);
// The shell's resource file-name mode: 0 "cl"/"CL" appended, 1 the name unchanged, else nothing opens.
void IGV_setResourceFileMode(int32_t mode);

// Fills the client-side slots of 700 to 702.
void net_installIgv();
