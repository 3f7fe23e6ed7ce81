// The save registry's entries with their pointer and key indexes.
#include "app/SaveRegistry.h"

// Two indexes map a pointer and a key to a position in one entry vector, so entries must not be
// reordered or erased singly while the maps stand. Saving fills the registry through add and asks
// keyOf for the keys to store; loading fills it through append under the stored keys and turns
// them back into addresses through resolve.
bool CSaveRegistry::add(int32_t size, const void* pointer, int16_t kind, const void* owner)
{
    if (!pointer || size == 0 || m_byPointer.count(pointer))
        return false;
    CSaveRegistryEntry entry;
    entry.kind = kind;
    entry.size = size;
    // Keys start at 1 because 0 stands for null; the third block added gets key 3.
    entry.key = static_cast<uint32_t>(m_entries.size() + 1);
    entry.address = const_cast<void*>(pointer);
    entry.owner = owner;
    m_byPointer.emplace(pointer, m_entries.size());
    m_byKey.emplace(entry.key, m_entries.size());
    m_entries.push_back(entry);
    return true;
}

bool CSaveRegistry::contains(const void* pointer) const
{
    return pointer && m_byPointer.count(pointer) != 0;
}

uint32_t CSaveRegistry::keyOf(const void* pointer) const
{
    if (!pointer)
        return 0;
    const auto it = m_byPointer.find(pointer);
    return it == m_byPointer.end() ? 0 : m_entries[it->second].key;
}

bool CSaveRegistry::append(int16_t kind, int32_t size, uint32_t key, void* address)
{
    if (key == 0 || m_byKey.count(key))
        return false;
    CSaveRegistryEntry entry;
    entry.kind = kind;
    entry.size = size;
    entry.key = key;
    entry.address = address;
    m_byKey.emplace(key, m_entries.size());
    // A null address is entered by key only. An address seen before keeps its first entry here, as
    // emplace does not overwrite.
    if (address)
        m_byPointer.emplace(address, m_entries.size());
    m_entries.push_back(entry);
    return true;
}

void* CSaveRegistry::resolve(uint32_t key)
{
    if (key == 0)
        return nullptr;
    const auto it = m_byKey.find(key);
    if (it == m_byKey.end())
        return nullptr;
    CSaveRegistryEntry& entry = m_entries[it->second];
    entry.used = 1;
    return entry.address;
}

void CSaveRegistry::clear()
{
    m_entries.clear();
    m_byPointer.clear();
    m_byKey.clear();
}

void* CSaveRegistry::resolve(uint32_t key, int16_t kind)
{
    const auto it = key ? m_byKey.find(key) : m_byKey.end();
    // A wrong kind returns before used is set, so the failed lookup leaves the entry unmarked.
    if (it == m_byKey.end() || m_entries[it->second].kind != kind)
        return nullptr;
    m_entries[it->second].used = 1;
    return m_entries[it->second].address;
}
