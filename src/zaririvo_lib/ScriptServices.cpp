// The game's services of the script library: event dispatcher, map name and standard output.
#include "zaririvo_lib/ScriptServices.h"

#include "kmgen_lib/csb.h"

#include <cstdio>
#include <cstring>

namespace {

CScriptEventDispatcher* g_dispatcher = nullptr;
ScriptMapNameSource g_mapName = nullptr;
ScriptOutputSink g_output;

} // namespace

void SetScriptEventDispatcher(CScriptEventDispatcher* dispatcher)
{
    g_dispatcher = dispatcher;
}

CScriptEventDispatcher* GetScriptEventDispatcher()
{
    return g_dispatcher;
}

void ScriptWriteDumpTarget(km::_datastream& data, km::_string* target)
{
    data.writeBlock(&target, static_cast<int32_t>(sizeof target));
}

km::_string* ScriptReadDumpTarget(km::_datastream& data)
{
    km::_string* target = nullptr;
    if (!data.readBlock(&target, static_cast<int32_t>(sizeof target)))
        return nullptr;
    return target;
}

void SetScriptMapNameSource(ScriptMapNameSource source)
{
    g_mapName = source;
}

const char* ScriptCurrentMapName()
{
    const char* name = g_mapName ? g_mapName() : nullptr;
    return name ? name : "";
}

void SetScriptOutputSink(ScriptOutputSink sink)
{
    g_output = std::move(sink);
}

void ScriptWriteOutput(const char* text)
{
    if (!text)
        return;
    if (g_output) {
        g_output(text);
        return;
    }
    std::fwrite(text, 1, std::strlen(text), stdout);
}
