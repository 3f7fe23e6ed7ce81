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

// Filled by InstallCommandRoutines (objects/commands/CmdProcess.cpp), InstallResNetworks
// (objects/ops/ResNetwork.cpp), ConnectGameLogPanels (app/GameLogConnect.cpp), ConnectControlGroups
// (app/GameMouse.cpp).
struct SaveGameHooks
{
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
