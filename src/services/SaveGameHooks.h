// The parts of a save game whose records belong to other areas. Each area fills its pair when it
// exists; while a pair is empty its part is left out on both sides, so a save written by this
// program always loads in it.
#pragma once
#include <cstdint>
#include <functional>

namespace km {
class _datastream;
}
class SaveReader;
class SaveWriter;

// A body in a chunk's bytes: write appends it, read takes it. check reads it as read does but
// changes nothing: the whole file is checked before the load changes anything, and a body without
// check is only found damaged when it is read. False from either: the body is damaged.
struct SaveChunkPart
{
    std::function<void(SaveWriter& out)> write;
    std::function<bool(SaveReader& in)> read;
    std::function<bool(SaveReader& in)> check;
    bool present() const { return write && read; }
};

// A body inside a datastream image, after the mark the save game writes before it.
struct SaveStreamPart
{
    std::function<void(km::_datastream& out)> write;
    std::function<bool(km::_datastream& in)> read;
    std::function<bool(km::_datastream& in)> check;
    bool present() const { return write && read; }
};

// What another area's blocks in "[chunks]" see of the save registry.
class SaveBlockLinks
{
public:
    virtual ~SaveBlockLinks() = default;
    // Saving: registers a block once; false for null, a size of 0 or a block registered already.
    virtual bool add(int32_t size, const void* block, int16_t kind) = 0;
    // Saving: the key of a registered block; 0 for null or an unregistered block.
    virtual uint32_t keyOf(const void* block) const = 0;
    // Loading: the block loaded under the key when it is of that kind; null otherwise (also for
    // 0 and an unknown key).
    virtual void* resolve(uint32_t key, int16_t kind) = 0;
};

// The command lists' blocks in "[chunks]": lists (kind 5), nodes (kind 6) and their texts
// (kind 7). Without an owner no object saves a command list or current node, and such blocks in
// a file are skipped, so their slots load as none.
struct SaveCmdBlocks
{
    // Saving: registers the blocks reached from an object's command list and current node, in
    // the order they are written.
    std::function<void(const void* cmdList, const void* currentCmd, SaveBlockLinks& links)> collect;
    // The body of a registered block, its pointers as keys.
    std::function<void(int16_t kind, const void* block, const SaveBlockLinks& links, SaveWriter& out)> write;
    // Loading: a new block from its whole body; null when the body is damaged. check reads the
    // same and keeps nothing.
    std::function<void*(int16_t kind, SaveReader& body)> read;
    std::function<bool(int16_t kind, SaveReader& body)> check;
    // After every block was read: the block's pointers from their keys.
    std::function<void(int16_t kind, void* block, SaveBlockLinks& links)> link;
    // Frees a block that was read and that nothing links.
    std::function<void(int16_t kind, void* block)> discard;
    bool present() const { return collect && write && read && check && link && discard; }
};

struct SaveGameHooks
{
    // "[chunks]": the command lists' blocks.
    SaveCmdBlocks cmdBlocks;
    // "[info]" "[qs]": the ten control groups; clear empties them when a save has none.
    SaveChunkPart controlGroups;
    std::function<void()> clearControlGroups;
    // "[networks]": the resource networks (slot count, then the slots).
    SaveChunkPart networks;
    // "[triggers]": entry count, next trigger id, the entries.
    SaveChunkPart triggers;
    // "[submissions]": the current sub-mission, then per index its parameters and results.
    SaveChunkPart subMissions;
    // "[misc]" parts in their order.
    SaveStreamPart cinescope;
    SaveStreamPart mapProgressLog;
    SaveStreamPart gameLog;
    SaveStreamPart persistentGameLog;
    SaveStreamPart gameDialog;
    // "ui": client user interaction on.
    std::function<bool()> userInteraction;
    // "cam": the camera's 44 bytes.
    SaveStreamPart camera;
    // After a load: the game log panel is rebuilt with the rich-text font size lowered by the
    // amount for the rebuild and restored after.
    std::function<void(int32_t fontSizeDelta)> rebuildGameLog;
    // "[info]" "[pos]": the view origin.
    std::function<void(int32_t& x, int32_t& y)> getViewPosition;
    std::function<void(int32_t x, int32_t y)> setViewPosition;
};
SaveGameHooks& GetSaveGameHooks();
