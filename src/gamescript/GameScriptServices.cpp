// The entries of the object script families' owners and the once-only notes of empty ones.
#include "gamescript/GameScriptServices.h"

#include "control/GroupOrders.h"
#include "control/MoveOrders.h"
#include "objects/commands/CmdList.h"
#include "objects/queries/ObjectQueries.h"
#include "services/Log.h"
#include "units/HumanUnits.h"

#include <set>
#include <string>

namespace {

// Builds the table of callable entries through which script callbacks give orders to objects and
// ask about them, without naming the order code themselves. One table and one set of already
// logged notes live for the whole program; callers get the table by reference and may replace
// entries, and a reset puts back the defaults built here and forgets the notes. Most of the
// entries only pass their arguments on, but some reorder or narrow them.
GameScriptServices Defaults()
{
    GameScriptServices services;
    // A reference, so the assignments below fill the commands inside services and not a copy.
    GameScriptCommandServices& c = services.commands;
    c.addNewDestination = [](km::_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t angle) {
        km::CGroupOrders::addNewDestination(obj, flags, x, y, angle);
    };
    c.addNewDestinationEx = [](km::_OBJECT* obj, int32_t flags, int32_t x, int32_t y, int32_t options,
                               int32_t angle) {
        // The target takes y first and x after the flags, so the order here differs from the
        // entry's own. A call with flags 1, x 100, y 200, options 0 and angle 90 goes on as 200,
        // obj, 1, 100, 0, 90. The numbers share one type, so the compiler would not notice a swap.
        km::CGroupOrders::addNewDestinationEx(y, obj, flags, x, options, angle);
    };
    c.addWaitForTrigger = [](km::_OBJECT* obj, int32_t trigger) {
        // This entry goes to CGroupCmdUtils, unlike the other commands, which go to CGroupOrders.
        // The trigger number is cut to 16 bits, so it has to lie between -32768 and 32767.
        km::CGroupCmdUtils::addWaitForTrigger(obj, static_cast<int16_t>(trigger));
    };
    c.addHarvest = [](km::_OBJECT* obj, km::_OBJECT* resource, int32_t options) {
        km::CGroupOrders::addHarvest(obj, resource, options);
    };
    c.addExtractorToStation = [](km::_OBJECT* obj, km::_OBJECT* station, int32_t options) {
        km::CGroupOrders::addExtractorToStation(obj, station, options);
    };
    c.addContinueBuilding = [](km::_OBJECT* obj, km::_OBJECT* building, int32_t options) {
        km::CGroupOrders::addContinueBuilding(obj, building, options);
    };
    c.addRepairUnit = [](km::_OBJECT* obj, km::_OBJECT* unit, int32_t options) {
        km::CGroupOrders::addRepairUnit(obj, unit, options);
    };
    c.addBuildBuilding = [](km::_OBJECT* obj, int32_t options, int32_t typeRow, int32_t x, int32_t y,
                            bool dontSubtract) -> int32_t {
        // The result goes back as a number, 1 for success and 0 for failure, which a script can
        // test.
        return km::CGroupOrders::addBuildBuilding(obj, options, static_cast<int16_t>(typeRow), x, y,
                                                  dontSubtract)
                   ? 1
                   : 0;
    };
    c.addSetDme = [](km::_OBJECT* obj, int32_t property, int32_t group) {
        km::CGroupOrders::addSetDme(obj, static_cast<int16_t>(property), static_cast<int16_t>(group));
    };
    c.addFireTrigger = [](km::_OBJECT* obj, int32_t trigger) {
        km::CGroupOrders::addFireTrigger(obj, static_cast<int16_t>(trigger));
    };
    c.addWaitForOthers = [](km::_OBJECT* obj) { km::CGroupOrders::addWaitForOthers(obj); };
    c.addWait = [](km::_OBJECT* obj, int32_t ms) {
        // The time is passed on in 16 bits, so one wait can hold at most 32767 ms, about 32.8
        // seconds; 40000 would arrive as -25536.
        km::CGroupOrders::addWait(obj, static_cast<int16_t>(ms));
    };
    c.addSwitchAltMode = [](km::_OBJECT* obj, int32_t mode) {
        km::CGroupOrders::addSwitchAltMode(obj, static_cast<int16_t>(mode));
    };
    c.addGroupTo = [](km::_OBJECT* obj, km::_OBJECT* other) { km::CGroupOrders::addGroupTo(obj, other); };
    c.addUnload = [](km::_OBJECT* obj) { km::CGroupOrders::addUnload(obj); };
    c.addEndCommands = [](km::_OBJECT* obj) { km::CGroupOrders::addEndCommands(obj); };
    c.addJmpOnState = [](km::_OBJECT* obj, int32_t offset, int32_t state) {
        km::CGroupOrders::addJmpOnState(obj, static_cast<int16_t>(offset), static_cast<int16_t>(state));
    };
    c.addEnterHub = [](km::_OBJECT* obj, km::_OBJECT* hub, int32_t options) {
        km::CGroupOrders::addEnterHub(obj, hub, options);
    };
    c.addEnterTransporter = [](km::_OBJECT* obj, km::_OBJECT* transporter, int32_t options) {
        km::CGroupOrders::addEnterTransporter(obj, transporter, options);
    };
    c.addNewTargets = [](km::_OBJECT* obj, int32_t x, int32_t y, int32_t radius, int32_t typeRow,
                         int32_t party, bool area, int32_t options) {
        // Only the type row and the party are narrowed to 16 bits; position and radius keep their
        // full width.
        km::CGroupOrders::addNewTargets(obj, x, y, radius, static_cast<int16_t>(typeRow),
                                        static_cast<int16_t>(party), area, options);
    };
    // The unit to repair enters the repairer.
    services.objects.canEnter = [](km::_OBJECT* unit, km::_OBJECT* obj) { return km::do_obj_canEnter(unit, obj); };
    services.objects.isNearEnemy = [](km::_OBJECT* obj) { return km::do_obj_isNearEnemy(obj); };
    services.objects.isNearParty = [](km::_OBJECT* obj, int16_t party) { return km::do_obj_isNearParty(obj, party); };
    return services;
}

GameScriptServices& Services()
{
    // Built on the first call and not at program start, so code that runs during static
    // initialisation can use it as well.
    static GameScriptServices services = Defaults();
    return services;
}

std::set<std::string>& Noted()
{
    static std::set<std::string> noted;
    return noted;
}

} // namespace

// Hands out the live table: an entry assigned through the reference stays in force for later
// callers until ResetGameScriptServices.
GameScriptServices& GetGameScriptServices()
{
    return Services();
}

void ResetGameScriptServices()
{
    // Assigns into the existing table, so references handed out earlier stay valid and see the
    // defaults again.
    Services() = Defaults();
    // With the notes forgotten, a missing service is logged once more after a reset.
    Noted().clear();
}

// Both texts must be non-null, since strings are built from them.
void GameScriptServiceMissing(const char* function, const char* what)
{
    // insert reports true only for a new key, so each pair is logged once. The line break between
    // the parts keeps pairs apart that would otherwise join to the same text, such as "ab" with
    // "c" and "a" with "bc".
    if (Noted().insert(std::string(function) + '\n' + what).second)
        log_printf("[W] %s: %s is not available in this build\n", function, what);
}
