// The entries of the object script families' owners and the once-only notes of empty ones.
#include "gamescript/GameScriptServices.h"

#include "control/MoveOrders.h"
#include "objects/CmdList.h"
#include "services/Log.h"

#include <set>
#include <string>

namespace {

GameScriptServices Defaults()
{
    GameScriptServices services;
    GameScriptCommandServices& c = services.commands;
    c.addNewDestination = [](km::_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t angle) {
        km::CGroupCmdUtils::addNewDestination(obj, flags, x, y, angle);
    };
    c.addNewDestinationEx = [](km::_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t options,
                               int32_t angle) {
        km::CGroupCmdUtils::addNewDestinationEx(y, obj, flags, x, options, angle);
    };
    c.addWaitForTrigger = [](km::_OBJECT* obj, int32_t trigger) {
        km::CGroupCmdUtils::addWaitForTrigger(obj, static_cast<int16_t>(trigger));
    };
    return services;
}

GameScriptServices& Services()
{
    static GameScriptServices services = Defaults();
    return services;
}

std::set<std::string>& Noted()
{
    static std::set<std::string> noted;
    return noted;
}

} // namespace

GameScriptServices& GetGameScriptServices()
{
    return Services();
}

void ResetGameScriptServices()
{
    Services() = Defaults();
    Noted().clear();
}

void GameScriptServiceMissing(const char* function, const char* what)
{
    if (Noted().insert(std::string(function) + '\n' + what).second)
        log_printf("[W] %s: %s is not available in this build\n", function, what);
}
