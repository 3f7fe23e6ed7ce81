// The entries of the object script families' owners and the once-only notes of empty ones.
#include "gamescript/GameScriptServices.h"

#include "control/MoveOrders.h"
#include "objects/CmdList.h"
#include "objects/ObjectQueries.h"
#include "services/Log.h"
#include "units/HumanUnits.h"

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
    c.addHarvest = [](km::_OBJECT* obj, km::_OBJECT* resource, int32_t options) {
        km::CGroupCmdUtils::addHarvest(obj, resource, options);
    };
    c.addExtractorToStation = [](km::_OBJECT* obj, km::_OBJECT* station, int32_t options) {
        km::CGroupCmdUtils::addExtractorToStation(obj, station, options);
    };
    c.addContinueBuilding = [](km::_OBJECT* obj, km::_OBJECT* building, int32_t options) {
        km::CGroupCmdUtils::addContinueBuilding(obj, building, options);
    };
    c.addRepairUnit = [](km::_OBJECT* obj, km::_OBJECT* unit, int32_t options) {
        km::CGroupCmdUtils::addRepairUnit(obj, unit, options);
    };
    c.addBuildBuilding = [](km::_OBJECT* obj, int32_t options, int32_t typeRow, int32_t x, int32_t y,
                            bool dontSubtract) -> int32_t {
        return km::CGroupCmdUtils::addBuildBuilding(obj, options, static_cast<int16_t>(typeRow), x, y, dontSubtract)
                   ? 1
                   : 0;
    };
    // The unit to repair enters the repairer.
    services.objects.canEnter = [](km::_OBJECT* unit, km::_OBJECT* obj) { return km::do_obj_canEnter(unit, obj); };
    services.objects.isNearEnemy = [](km::_OBJECT* obj) { return km::do_obj_isNearEnemy(obj); };
    services.objects.isNearParty = [](km::_OBJECT* obj, int16_t party) { return km::do_obj_isNearParty(obj, party); };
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
