// What the script library needs of the game: its event dispatcher, the map name and the output.
#pragma once
#include "kmgen_lib/_string.h"

#include <cstdint>
#include <functional>

namespace km {
class _datastream;
}

// The game's event dispatcher as the library sees it; the shell installs one.
class CScriptEventDispatcher
{
public:
    virtual ~CScriptEventDispatcher() = default;
    // Runs every handler of the class at once with the data.
    virtual void dispatch(int16_t eventClass, km::_datastream& data) = 0;
    // Queues a copy of the data; the game works through it between frames.
    virtual void post(int16_t eventClass, const km::_datastream& data) = 0;
    // Dispatches a text at once (progress texts of long dumps).
    virtual void sendString(int16_t eventClass, const char* text) = 0;
};

// Null (the default) drops every event.
void SetScriptEventDispatcher(CScriptEventDispatcher* dispatcher);
CScriptEventDispatcher* GetScriptEventDispatcher();

// Event classes and game control commands the library sends.
constexpr int16_t SCRIPT_EVENT_GAME_CONTROL = 0;
constexpr int16_t SCRIPT_EVENT_STATUS_TEXT = 10;
// int32 50, then the float milliseconds the game script may use per frame.
constexpr int32_t SCRIPT_CMD_SET_MAX_EXECUTION_MS = 50;
// int32 51, then the text to fill with the game context's dump, in pointer width. The event is
// dispatched at once inside the process, so the pointer never reaches a file or a peer.
constexpr int32_t SCRIPT_CMD_DUMP = 51;
void ScriptWriteDumpTarget(km::_datastream& data, km::_string* target);
// Null when the data holds no target.
km::_string* ScriptReadDumpTarget(km::_datastream& data);

// The name of the loaded map, quoted in the exception report of a script line.
using ScriptMapNameSource = const char* (*)();
void SetScriptMapNameSource(ScriptMapNameSource source);
const char* ScriptCurrentMapName();

// Where "print" writes; standard output unless a sink is set (tests, the console).
using ScriptOutputSink = std::function<void(const char* text)>;
void SetScriptOutputSink(ScriptOutputSink sink);
void ScriptWriteOutput(const char* text);
