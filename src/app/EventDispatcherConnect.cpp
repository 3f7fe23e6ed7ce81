// The event dispatcher's connections: the script library's events and the graphics sub-API's
// log lines go through the program's dispatcher.
#include "app/ServiceConnections.h"

#include "gfx/kmgapi.h"
#include "services/EventDispatcher.h"
#include "zaririvo_lib/ScriptServices.h"

namespace {

// The script library sees the game's dispatcher through its own interface.
class ScriptDispatcherBridge final : public CScriptEventDispatcher
{
public:
    void dispatch(int16_t eventClass, km::_datastream& data) override
    {
        GetEventDispatcher().dispatch(eventClass, data);
    }
    void post(int16_t eventClass, const km::_datastream& data) override
    {
        GetEventDispatcher().post(eventClass, data);
    }
    void sendString(int16_t eventClass, const char* text) override
    {
        GetEventDispatcher().sendString(eventClass, text);
    }
};

ScriptDispatcherBridge s_scriptBridge;

} // namespace

void ConnectEventDispatcherServices()
{
    SetScriptEventDispatcher(&s_scriptBridge);
    kmgapi_setLogHook([](const char* line) { GetEventDispatcher().sendString(EVENT_LOG, line); });
}
