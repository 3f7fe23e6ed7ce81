// The objects of a saved level in "[chunks]": every object record and each block it owns or
// shares (path, build list, leader factors, collections, command lists, the group's member list
// and record), saved once each under registry keys and linked again after loading.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CSaveRegistry;
struct CSaveRegistryEntry;
class SaveWriter;
namespace km {
class CChunkFile;
struct _OBJECT;
}

// Empties the registry and registers every main object that is saved, in list order.
void CollectSaveObjects(CSaveRegistry& registry);
// The object and its blocks, each once; nothing for an object that is not saved (its type's
// kind 3 to 7, type row 72, a routine no handler slot holds, the shell's own objects and the
// level's shapes, which the load makes again, and the effects with their cosmetic uids).
void RegisterSaveObject(km::_OBJECT* obj, CSaveRegistry& registry);
bool IsSavedObject(const km::_OBJECT* obj);
// Adds "[chunks]" with one block per registry entry.
bool SaveObjectChunks(CSaveRegistry& registry, km::CChunkFile& file);
// One block: kind, key, size and the body with its pointers as keys.
void WriteSaveBlock(const CSaveRegistryEntry& entry, const CSaveRegistry& registry, SaveWriter& out);

// The data of "[chunks]" checked whole: block sizes, object numbers, handler slots, links
// between blocks of the right kinds, blocks an object owns named by one object only, list walks
// without loops. False with the reason for the first damage.
bool CheckObjectBlocks(const std::vector<uint8_t>& chunk, std::string& reason);
// Checks, then puts the objects into the store (the store's live objects go first) and links
// every block again. False, with nothing changed, for damaged data.
bool ApplyObjectBlocks(const std::vector<uint8_t>& chunk, std::string& reason);
