// The save registry: the blocks of one save or load call, each under a 32-bit key, so pointers
// between blocks are stored as keys and linked again after loading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

struct CSaveRegistryEntry
{
    int16_t kind = 0;
    int32_t size = 0;
    // The block's identity in the file: 1, 2, ... in registration order, never an address.
    uint32_t key = 0;
    // Saving: the block in memory. Loading: where the block lives now.
    void* address = nullptr;
    int32_t used = 0; // set when the entry is first resolved
    // Saving: the object a block belongs to, where writing the block needs it (the path).
    const void* owner = nullptr;
};

// One per save or load call. Keys and pointers are indexed, so registering a level's blocks costs
// one lookup each; the entries keep the order they were added in.
class CSaveRegistry
{
public:
    virtual ~CSaveRegistry() = default;

    // Saving: false (nothing added) for a null pointer, a size of 0 or a pointer already
    // registered; otherwise the block gets the next key.
    bool add(int32_t size, const void* pointer, int16_t kind, const void* owner = nullptr);
    bool contains(const void* pointer) const;
    // The key a registered block was given; 0 for null or an unregistered pointer.
    uint32_t keyOf(const void* pointer) const;

    // Loading: enters a block read from a file under its stored key. False for key 0 or a key
    // already entered.
    bool append(int16_t kind, int32_t size, uint32_t key, void* address);
    // The block entered under the key; null for 0 or an unknown key. Marks the entry used.
    void* resolve(uint32_t key);
    // The same for a block of that kind only: null when the key names a block of another kind.
    void* resolve(uint32_t key, int16_t kind);

    int32_t count() const { return static_cast<int32_t>(m_entries.size()); }
    const std::vector<CSaveRegistryEntry>& entries() const { return m_entries; }
    std::vector<CSaveRegistryEntry>& entries() { return m_entries; }
    void clear();

private:
    std::vector<CSaveRegistryEntry> m_entries;
    std::unordered_map<const void*, size_t> m_byPointer;
    std::unordered_map<uint32_t, size_t> m_byKey;
};
