// The save files' registry of raw memory blocks, each written once and known by a 32-bit id.
#pragma once
#include <cstdint>

namespace km {

class _file;

// Saving registers live blocks by their address and gives each a 32-bit id (from 1); the file
// keeps the id where the block is referred to. Loading registers the blocks read back by id.
struct PtrRecord
{
    uint32_t id = 0;
    const void* pointer = nullptr; // the live block while saving
    void* data = nullptr;          // the block read back while loading
    int32_t size = 0;
};

// The record of the live block, else a new one with the next id.
PtrRecord* SavePtrRecord(const void* pointer, int32_t size, void* data);
PtrRecord* FindPtrRecord(const void* pointer);
// The record of the id, else a new one.
PtrRecord* SavePtrRecordById(uint32_t id, int32_t size, void* data);
PtrRecord* FindPtrRecordById(uint32_t id);

// Writes the block once: the first call for a pointer registers it and writes its id (4 bytes),
// the size (4 bytes) and the size bytes; later calls write nothing. Returns the block's id, which
// the caller stores where it refers to the block; 0 for a null pointer or a failed write.
uint32_t WritePointerRecordOnce(int32_t size, const void* pointer, _file& file);
// Reads an int16 record count, then per record the id, the size and the bytes into a new block
// (std::malloc; the registry does not own it), registering each by id. A record that does not fit
// the data left fails the read; the records before it stay registered.
bool ReadPtrRecords(_file& file);
// Forgets every record; the blocks read back are not freed.
void FreePtrRecords();

} // namespace km
