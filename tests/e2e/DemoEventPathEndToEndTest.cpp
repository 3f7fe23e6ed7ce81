// The demo level played through the program's own event path: the test's process becomes the
// game (the program's start-up and main loop, in a copy of the demo installation), pushes SDL mouse
// and key events and runs the loop's passes, so every click goes through the window messages, the
// mouse's gestures and their callbacks as a player's does.
#include "app/AppMain.h"
#include "app/GameDataSteps.h"
#include "app/LevelServices.h"
#include "app/MainLoop.h"
#include "app/MainMenuConnect.h"
#include "app/MainWindow.h"
#include "app/StartupSteps.h"
#include "control/GroupOrders.h"
#include "control/Selection.h"
#include "e2e/OwnDemo.h"
#include "gfx/GfxEngine.h"
#include "gui/HudTextPanels.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/ShellServices.h"
#include "map/Level.h"
#include "map/MapLayers.h"
#include "media/SoundDevice.h"
#include "objects/commands/CmdGroups.h"
#include "objects/commands/CmdList.h"
#include "objects/commands/CmdNode.h"
#include "objects/commands/PathStop.h"
#include "objects/events/EventLines.h"
#include "objects/ops/ObjectOps.h"
#include "objects/ops/ObjectUtilities.h"
#include "objects/queries/ObjectQueries.h"
#include "objects/record/Object.h"
#include "objects/ops/ResNetwork.h"
#include "objects/store/BuildList.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/combat/ObjectInfo.h"
#include "objects/combat/WeaponFire.h"
#include "platform/Clock.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "services/ScreenState.h"
#include "services/StartupHooks.h"
#include "units/AltModeSwitch.h"
#include "units/DestinationMarkers.h"
#include "units/NameTables.h"
#include "units/OrderMenu.h"

#include "support/ChildRunner.h"
#include "support/DemoCopy.h"
#include "support/TempDir.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using km::_OBJECT;
using km::CObjectList;

namespace {

// The built installation, which the tests copy and never run a program in.
const std::string kDemo = e2e::BuiltDemo();
constexpr const char* kScenarioVariable = "KM_EVENT_PATH_SCENARIO";

// ---- the game's side (the child process) ----

// Once the level runs, the game's monotonic clock is the scenario's passes: each pass moves it on by
// the frame step. The null sound output mixes on that clock, so what it hears in a stretch of game
// time does not depend on how long the loaded machine took for the passes. It starts at the real
// reading, so that nothing read before it runs backwards. The level's start runs on the real clock:
// its loading steps pace frames of their own within one pass, and a clock that stood still through
// their waits would leave the frame pacing ahead of it for the rest of the run.
std::atomic<uint64_t> s_passClockUs{0};

struct PassClock
{
    PassClock()
    {
        s_passClockUs = platform::MonotonicUs();
        platform::SetClockOverride([] { return s_passClockUs.load(); });
    }
    ~PassClock() { platform::SetClockOverride({}); }
};

void OnePass()
{
    s_passClockUs += static_cast<uint64_t>(FixedFrameStep()) * 1000;
    RunMainLoopPass();
}

void Pass(int count = 1)
{
    for (int i = 0; i < count; ++i)
        OnePass();
}

// Passes until the condition holds; false when the game time runs out first. The game runs with a
// fixed frame step (set by the test's side), so a loaded machine plays the same game, only slower.
bool PassUntil(const std::function<bool()>& done, int timeoutMs)
{
    for (int32_t passed = 0; !done(); passed += FixedFrameStep()) {
        if (passed >= timeoutMs)
            return false;
        OnePass();
    }
    return true;
}

void PushMotion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void PushButton(uint8_t button, bool down, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void PushKey(SDL_Keycode key, SDL_Scancode scancode, bool down, uint16_t mod = KMOD_NONE)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scancode;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
}

// A left click at a screen point: the pointer moves there first, each event gets its pass.
void LeftClick(int x, int y)
{
    PushMotion(x, y);
    Pass(2);
    PushButton(SDL_BUTTON_LEFT, true, x, y);
    Pass(2);
    PushButton(SDL_BUTTON_LEFT, false, x, y);
    Pass(3);
}

void LeftDrag(int x1, int y1, int x2, int y2)
{
    PushMotion(x1, y1);
    Pass(2);
    PushButton(SDL_BUTTON_LEFT, true, x1, y1);
    Pass(2);
    for (int step = 1; step <= 4; ++step) {
        PushMotion(x1 + (x2 - x1) * step / 4, y1 + (y2 - y1) * step / 4);
        Pass(2);
    }
    PushButton(SDL_BUTTON_LEFT, false, x2, y2);
    Pass(3);
}

int ScreenX(const _OBJECT* obj)
{
    return static_cast<int>(obj->fX) - km::CameraPositionX;
}
int ScreenY(const _OBJECT* obj)
{
    return static_cast<int>(obj->fY) - km::CameraPositionY;
}

int16_t TypeRow(const char* name)
{
    if (km::ObjectTypeNames().findName(name, true) < 0)
        return -1;
    return static_cast<int16_t>(km::ObjectTypeNames().getValue(name, true));
}

std::vector<_OBJECT*> Objects(const std::function<bool(const _OBJECT*)>& wanted)
{
    std::vector<_OBJECT*> out;
    for (CObjectList::Node* n = km::gObjectList->first(); n; n = n->pNext) {
        auto* obj = static_cast<_OBJECT*>(n->pObj);
        if (!obj->bDead && wanted(obj))
            out.push_back(obj);
    }
    return out;
}

std::vector<_OBJECT*> MenuButtons()
{
    std::vector<_OBJECT*> out;
    for (CObjectList::Node* n = km::gInterfaceList->first(); n; n = n->pNext) {
        auto* b = static_cast<_OBJECT*>(n->pObj);
        if (km::IsOrderMenuButton(b))
            out.push_back(b);
    }
    return out;
}

std::set<int32_t> SelectedObjects()
{
    std::set<int32_t> out;
    CObjectList* list = km::GetSelectionList();
    for (CObjectList::Node* n = list ? list->first() : nullptr; n; n = n->pNext)
        out.insert(static_cast<const _OBJECT*>(n->pObj)->sObjNr);
    return out;
}

// Centres the view on a map point so the objects around it are on the screen.
void LookAt(float x, float y)
{
    km::CameraPositionX = static_cast<int32_t>(x) - 400;
    km::CameraPositionY = static_cast<int32_t>(y) - 300;
    Pass(2);
}

// Every result is one line "result <name> <value>" on standard output, which the test reads.
void Result(const char* name, const std::string& value)
{
    std::printf("result %s %s\n", name, value.c_str());
    std::fflush(stdout);
}

bool StartLevel()
{
    SDL_InitSubSystem(SDL_INIT_EVENTS);
    // The level's script has run its start and the world ticks for a while.
    const bool started = PassUntil([] { return g_sGameState == GAMESTATE_GAME; }, 60000);
    Result("level", started ? "started" : "not-started");
    if (started) {
        static const PassClock clock;
        PassUntil([] { return false; }, 1500);
    }
    return started;
}

// A click on the party's barrack makes its menu; a click on the unit button queues a trooper and
// pays for it; after the build time the trooper comes out beside the barrack.
void TrainAtTheBarrack()
{
    const int16_t barrackRow = TypeRow("GROUP_HU_BARRACK");
    const int16_t party = g_sLocalStartParty;
    auto barracks = Objects([&](const _OBJECT* o) { return o->sGroup == barrackRow && o->sParty == party; });
    if (barracks.empty()) {
        Result("barrack", "none");
        return;
    }
    _OBJECT* barrack = barracks.front();
    LookAt(barrack->fX, barrack->fY);
    LeftClick(ScreenX(barrack), ScreenY(barrack));
    const auto selected = SelectedObjects();
    Result("barrack-selected", selected.count(barrack->sObjNr) ? "yes" : "no");
    Pass(2);
    _OBJECT* unitButton = nullptr;
    for (_OBJECT* b : MenuButtons())
        if (b->pfnClick == &km::OrderItemBuildUnit && !unitButton)
            unitButton = b;
    Result("menu-buttons", std::to_string(MenuButtons().size()));
    if (!unitButton)
        return;
    const int16_t unitRow = unitButton->sCnt[km::kMenuValue];
    std::set<int32_t> known;
    for (const _OBJECT* o : Objects([&](const _OBJECT* o) { return o->sGroup == unitRow; }))
        known.insert(o->uid);
    const km::CPrice before = km::gResNetworks.getPartyTotal(party);
    const int x = static_cast<int>(unitButton->fX) + unitButton->sSize / 2;
    const int y = static_cast<int>(unitButton->fY) + unitButton->sSize2 / 2;
    PushMotion(x, y);
    Pass(2);
    PushButton(SDL_BUTTON_LEFT, true, x, y);
    Pass(2);
    PushButton(SDL_BUTTON_LEFT, false, x, y);
    // The barrack takes the queued unit into production in the frame of the click: the build
    // list is empty again and the unit stands inside the barrack, not yet selectable.
    Pass(3);
    int32_t training = 0;
    for (const _OBJECT* o : Objects([&](const _OBJECT* o) { return o->sGroup == unitRow; }))
        training += !known.count(o->uid) && !o->bSelectable ? 1 : 0;
    Result("pressed", unitButton->bSelected ? "yes" : "no");
    Result("training", std::to_string(training));
    const km::CPrice after = km::gResNetworks.getPartyTotal(party);
    float paid = 0;
    for (size_t i = 0; i < std::size(before.amounts); ++i)
        paid += before.amounts[i] - after.amounts[i];
    Result("paid", std::to_string(static_cast<int>(paid)));
    _OBJECT* trained = nullptr;
    const bool out = PassUntil(
        [&] {
            for (_OBJECT* o : Objects([&](const _OBJECT* o) { return o->sGroup == unitRow; }))
                if (!known.count(o->uid) && o->bSelectable)
                    trained = o;
            return trained != nullptr;
        },
        30000);
    Result("trained", out ? "yes" : "no");
    if (trained)
        Result("trained-distance", std::to_string(static_cast<int>(
                                       std::hypot(trained->fX - barrack->fX, trained->fY - barrack->fY))));
}

// With the barrack's network holding the price of two units, eight quick clicks on the unit
// button (a quick second press arrives as a double click) order two and pay for two; the button
// greys, and the presses on it leave the barrack selected and its menu open. The tooltip under the
// pointer is the unit's, its missing price in red.
void ClickAGreyedButton()
{
    const int16_t barrackRow = TypeRow("GROUP_HU_BARRACK");
    const int16_t party = g_sLocalStartParty;
    auto barracks = Objects([&](const _OBJECT* o) { return o->sGroup == barrackRow && o->sParty == party; });
    if (barracks.empty()) {
        Result("barrack", "none");
        return;
    }
    _OBJECT* barrack = barracks.front();
    LookAt(barrack->fX, barrack->fY);
    LeftClick(ScreenX(barrack), ScreenY(barrack));
    Pass(2);
    const auto unitButton = [] {
        for (_OBJECT* b : MenuButtons())
            if (b->pfnClick == &km::OrderItemBuildUnit)
                return b;
        return static_cast<_OBJECT*>(nullptr);
    };
    km::CResNetwork* network = km::gResNetworks.get(barrack->sResNetworkNr);
    if (!unitButton() || !network) {
        Result("unit-button", "none");
        return;
    }
    const int16_t unitRow = unitButton()->sCnt[km::kMenuValue];
    const km::CPrice price = km::GetTypeCost(unitRow);
    float each = 0;
    for (size_t i = 0; i < std::size(price.amounts); ++i) {
        network->amounts.amounts[i] = 2 * price.amounts[i];
        each += price.amounts[i];
    }
    std::set<int32_t> known;
    for (const _OBJECT* o : Objects([&](const _OBJECT* o) { return o->sGroup == unitRow; }))
        known.insert(o->uid);
    const size_t buttons = MenuButtons().size();
    const int x = static_cast<int>(unitButton()->fX) + unitButton()->sSize / 2;
    const int y = static_cast<int>(unitButton()->fY) + unitButton()->sSize2 / 2;
    // A harvester's delivery between two clicks would pay for more: it is told apart by the
    // stock rising in a frame.
    const auto stock = [&] {
        float sum = 0;
        for (float amount : network->amounts.amounts)
            sum += amount;
        return sum;
    };
    bool delivered = false;
    const auto passWatching = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            const float before = stock();
            Pass(1);
            delivered = delivered || stock() > before;
        }
    };
    PushMotion(x, y);
    passWatching(2);
    for (int click = 0; click < 8; ++click) {
        PushButton(SDL_BUTTON_LEFT, true, x, y);
        PushButton(SDL_BUTTON_LEFT, false, x, y);
        passWatching(1);
    }
    passWatching(3);
    int32_t ordered = km::CountInBuildList(barrack, unitRow);
    for (const _OBJECT* o : Objects([&](const _OBJECT* o) { return o->sGroup == unitRow; }))
        ordered += known.count(o->uid) ? 0 : 1;
    const float left = stock();
    Result("delivered", delivered ? "yes" : "no");
    Result("ordered", std::to_string(ordered));
    Result("paid-for", std::to_string(static_cast<int>(std::lround((2 * each - left) / each))));
    Result("barrack-selected", SelectedObjects().count(barrack->sObjNr) ? "yes" : "no");
    Result("menu-buttons", std::to_string(MenuButtons().size()) + " of " + std::to_string(buttons));
    Result("greyed", unitButton() && !unitButton()->bSelectable ? "yes" : "no");
    const km::CTypeTextBox& tooltip = km::GetTypeTextBox();
    Result("tooltip-type", tooltip.sColumn == unitRow ? "the unit's" : std::to_string(tooltip.sColumn));
    const std::string costs = km::do_info_buildCostPanel(unitRow, party, false).c_str();
    Result("tooltip-red", costs.find("[r]") != std::string::npos ? "yes" : "no");
}

// The pointer resting at the screen's right edge scrolls the view from the map's left edge to its
// right one; the time it takes on the player's clock (game time over the speed factor).
void ScrollAtTheEdge()
{
    const int32_t w = CGfxEngine::s_lScreenWidth, h = CGfxEngine::s_lScreenHeight;
    const int32_t end = km::gMapLayers.width - w;
    km::CameraPositionX = 0;
    PushMotion(w - 1, h / 2);
    Pass(1);
    const int32_t start = g_lGameTick;
    const bool crossed = PassUntil([&] { return km::CameraPositionX >= end; }, 60000);
    const float speed = speedFactor > 0.0f ? speedFactor : 1.0f;
    Result("scroll-range", std::to_string(end));
    Result("crossed", crossed ? "yes" : "no");
    Result("crossing-ms", std::to_string(static_cast<int>(static_cast<float>(g_lGameTick - start) / speed)));
}

std::string Numbers(const std::set<int32_t>& numbers)
{
    std::string out;
    for (int32_t n : numbers)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

// How many command groups the objects belong to.
size_t GroupCount(const std::vector<_OBJECT*>& objects)
{
    std::set<const void*> groups;
    for (const _OBJECT* o : objects)
        groups.insert(o->cmdGroupMembership.pCmdGroup);
    return groups.size();
}

void PressDigit(SDL_Keycode key, SDL_Scancode scancode, bool control)
{
    if (control)
        PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, true, KMOD_LCTRL);
    PushKey(key, scancode, true, control ? KMOD_LCTRL : KMOD_NONE);
    Pass(2);
    PushKey(key, scancode, false, control ? KMOD_LCTRL : KMOD_NONE);
    if (control)
        PushKey(SDLK_LCTRL, SDL_SCANCODE_LCTRL, false);
    Pass(2);
}

// Where the selection rectangle sees the object: its screen box's centre, on the screen.
int BoxX(const _OBJECT* obj)
{
    const km::ScreenBox box = km::GetObjectScreenBoxOf(obj);
    return static_cast<int>((box.left + box.right) / 2) - km::CameraPositionX;
}
int BoxY(const _OBJECT* obj)
{
    const km::ScreenBox box = km::GetObjectScreenBoxOf(obj);
    return static_cast<int>((box.top + box.bottom) / 2) - km::CameraPositionY;
}

// The party's three troopers, each its own group at the start: a drag over the two lower-right
// ones makes them one group, and a click on one of them then selects both; a drag over all three
// (two groups) makes one group; Ctrl+3 stores it, and 3 twice within 750 ms brings the view back
// over it.
void SelectAndRecallTroopers()
{
    const int16_t row = TypeRow("GROUP_HU_TROOPER");
    auto troopers =
        Objects([&](const _OBJECT* o) { return o->sGroup == row && o->sParty == g_sLocalStartParty; });
    Result("troopers", std::to_string(troopers.size()));
    if (troopers.size() != 3)
        return;
    // The rectangle's objects are taken in their distance from its top-left corner, and a group
    // found first stands for every object in it: the lone trooper must come first.
    std::sort(troopers.begin(), troopers.end(), [](const _OBJECT* a, const _OBJECT* b) {
        return std::hypot(a->fX, a->fY) < std::hypot(b->fX, b->fY);
    });
    Result("groups-at-start", std::to_string(GroupCount(troopers)));
    LookAt(troopers[1]->fX, troopers[1]->fY);
    const _OBJECT* lone = troopers[0];
    int left = 1 << 20, top = 1 << 20, right = -(1 << 20), bottom = -(1 << 20);
    for (const _OBJECT* o : {troopers[1], troopers[2]}) {
        left = std::min(left, BoxX(o));
        top = std::min(top, BoxY(o));
        right = std::max(right, BoxX(o));
        bottom = std::max(bottom, BoxY(o));
    }
    // The pair's rectangle leaves the lone trooper out on the side where it lies outside the pair.
    const int pairLeft = BoxX(lone) < left ? (BoxX(lone) + left) / 2 : left - 40;
    const int pairTop = BoxX(lone) < left ? top - 40 : (BoxY(lone) + top) / 2;
    LeftDrag(right + 40, bottom + 40, pairLeft, pairTop);
    Result("two-dragged", Numbers(SelectedObjects()));
    Result("two-groups", std::to_string(GroupCount({troopers[1], troopers[2]})));
    // A click on open ground below them, then on one of the two.
    LeftClick(BoxX(troopers[2]), bottom + 200);
    Result("after-ground", Numbers(SelectedObjects()));
    LeftClick(ScreenX(troopers[2]), ScreenY(troopers[2]));
    Result("one-clicked", Numbers(SelectedObjects()));
    // All three: the pair's group and the lone trooper's.
    LeftDrag(right + 40, bottom + 40, std::min(left, BoxX(lone)) - 40, std::min(top, BoxY(lone)) - 40);
    Result("three-dragged", Numbers(SelectedObjects()));
    Result("three-groups", std::to_string(GroupCount(troopers)));
    PressDigit(SDLK_3, SDL_SCANCODE_3, true);
    // Away from the troopers, nothing selected; then the stored group twice.
    LeftClick(BoxX(troopers[2]), bottom + 200);
    LookAt(troopers[1]->fX + 1500, troopers[1]->fY + 1200);
    Result("away", std::to_string(km::CameraPositionX) + "," + std::to_string(km::CameraPositionY));
    PressDigit(SDLK_3, SDL_SCANCODE_3, false);
    Result("recalled", Numbers(SelectedObjects()));
    PressDigit(SDLK_3, SDL_SCANCODE_3, false);
    Pass(10);
    float cx = 0, cy = 0;
    for (const _OBJECT* o : troopers) {
        cx += o->fX / 3;
        cy += o->fY / 3;
    }
    const int viewCentreX = km::CameraPositionX + CGfxEngine::s_lScreenWidth / 2;
    const int viewCentreY = km::CameraPositionY + CGfxEngine::s_lScreenHeight / 2;
    // The view stops at the map's edges, so the group may lie off its centre there.
    const bool clampedX = km::CameraPositionX == 0, clampedY = km::CameraPositionY == 0;
    const bool centred =
        (clampedX || std::abs(viewCentreX - cx) < 64) && (clampedY || std::abs(viewCentreY - cy) < 64);
    Result("centred", centred ? "yes" : "no");
    Result("view", std::to_string(km::CameraPositionX) + "," + std::to_string(km::CameraPositionY) +
                       " centre " + std::to_string(static_cast<int>(cx)) + "," +
                       std::to_string(static_cast<int>(cy)));
    std::set<int32_t> all;
    for (const _OBJECT* o : troopers)
        all.insert(o->sObjNr);
    Result("all-three", Numbers(all));
    Result("pair", Numbers({troopers[1]->sObjNr, troopers[2]->sObjNr}));
}

void PushRightClick(int x, int y)
{
    PushMotion(x, y);
    Pass(2);
    PushButton(SDL_BUTTON_RIGHT, true, x, y);
    Pass(2);
    PushButton(SDL_BUTTON_RIGHT, false, x, y);
    Pass(3);
}

// A point of the map panel at the bottom right: where it is on the screen, and the map point the
// panel shows there for the current view.
struct PanelPoint
{
    int screenX = 0, screenY = 0;
    int32_t mapX = 0, mapY = 0;
};
PanelPoint PanelAt(int x, int y)
{
    PanelPoint p;
    p.screenX = CGfxEngine::s_lScreenWidth - km::kMiniMapSize + x;
    p.screenY = CGfxEngine::s_lScreenHeight - km::kMiniMapSize + y;
    km::do_minimap_toMapPos(x, y, p.mapX, p.mapY);
    return p;
}

// The panel's point that shows the map point (to the panel's pixel).
PanelPoint PanelAtMap(int32_t x, int32_t y)
{
    const km::MiniMapTransform t = km::do_minimap_getTransform();
    return PanelAt(static_cast<int>((x - t.originX) / t.unitsPerPixel),
                   static_cast<int>((y - t.originY) / t.unitsPerPixel));
}

// A click in the map panel with nothing selected moves the view over the map point it shows; a
// right click there with a trooper selected sends it to that point, marked where it goes, and
// with the barrack selected puts the barrack's rally point there.
void ClickInTheMapPanel()
{
    Result("panel-shown", std::to_string(g_lMiniMapShown));
    const int16_t row = TypeRow("GROUP_HU_TROOPER");
    auto troopers =
        Objects([&](const _OBJECT* o) { return o->sGroup == row && o->sParty == g_sLocalStartParty; });
    if (troopers.empty())
        return;
    LookAt(troopers[0]->fX, troopers[0]->fY);
    // The map's middle, where the view can centre on the point.
    const PanelPoint view = PanelAtMap(km::gMapLayers.width / 2, km::gMapLayers.height / 2);
    Result("view-point", std::to_string(view.mapX) + "," + std::to_string(view.mapY) + " from " +
                             std::to_string(km::CameraPositionX) + "," + std::to_string(km::CameraPositionY));
    LeftClick(view.screenX, view.screenY);
    Result("selected-after-view-click", Numbers(SelectedObjects()));
    const int viewCentreX = km::CameraPositionX + CGfxEngine::s_lScreenWidth / 2;
    const int viewCentreY = km::CameraPositionY + CGfxEngine::s_lScreenHeight / 2;
    Result("view-off-point",
           std::to_string(std::abs(viewCentreX - view.mapX) + std::abs(viewCentreY - view.mapY)));
    Result("view-after", std::to_string(km::CameraPositionX) + "," + std::to_string(km::CameraPositionY));

    LookAt(troopers[0]->fX, troopers[0]->fY);
    LeftClick(ScreenX(troopers[0]), ScreenY(troopers[0]));
    Result("trooper-selected", SelectedObjects().count(troopers[0]->sObjNr) ? "yes" : "no");
    std::set<_OBJECT*> markers;
    for (_OBJECT* o : Objects([](const _OBJECT* o) { return o->pfnDraw == &km::DrawDestination; }))
        markers.insert(o);
    const PanelPoint order = PanelAtMap(km::gMapLayers.width / 3, km::gMapLayers.height / 2);
    PushRightClick(order.screenX, order.screenY);
    int markerOff = -1;
    for (_OBJECT* o : Objects([](const _OBJECT* o) { return o->pfnDraw == &km::DrawDestination; }))
        if (!markers.count(o))
            markerOff = static_cast<int>(std::hypot(o->fX - order.mapX, o->fY - order.mapY));
    Result("marker-off-point", std::to_string(markerOff));
    Result("order-point", std::to_string(order.mapX) + "," + std::to_string(order.mapY));

    // The barrack selected, the right click in the panel sets its rally point there.
    const int16_t barrackRow = TypeRow("GROUP_HU_BARRACK");
    auto barracks =
        Objects([&](const _OBJECT* o) { return o->sGroup == barrackRow && o->sParty == g_sLocalStartParty; });
    if (barracks.empty())
        return;
    LookAt(barracks[0]->fX, barracks[0]->fY);
    LeftClick(ScreenX(barracks[0]), ScreenY(barracks[0]));
    const PanelPoint rally = PanelAtMap(km::gMapLayers.width / 2, km::gMapLayers.height / 3);
    PushRightClick(rally.screenX, rally.screenY);
    Result("rally-off-point", std::to_string(std::abs(barracks[0]->sRallyX - rally.mapX) +
                                             std::abs(barracks[0]->sRallyY - rally.mapY)));
}

int CommandNodes(const _OBJECT* obj)
{
    int n = 0;
    const km::CCmdList* list = obj->cmdGroupMembership.pCmdList;
    for (const km::CCmdNode* node = list ? list->pFirst : nullptr; node; node = node->pNext)
        ++n;
    return n;
}

std::vector<_OBJECT*> Markers()
{
    return Objects([](const _OBJECT* o) { return o->pfnDraw == &km::DrawDestination; });
}

// A trooper clicked and ordered by right clicks: on open ground it goes there and a marker stands
// at the point for three seconds; a second click within 32 pixels adds nothing; sent within reach
// of a trooper of the computer party's squad standing at the front, a click on that enemy makes it
// the group's target and the fight starts (the enemy loses energy).
void OrderTheTrooper()
{
    const int16_t row = TypeRow("GROUP_HU_TROOPER");
    auto troopers =
        Objects([&](const _OBJECT* o) { return o->sGroup == row && o->sParty == g_sLocalStartParty; });
    Result("troopers", std::to_string(troopers.size()));
    if (troopers.empty())
        return;
    _OBJECT* trooper = troopers[0];
    LookAt(trooper->fX, trooper->fY);
    LeftClick(ScreenX(trooper), ScreenY(trooper));
    Result("trooper-selected", SelectedObjects().count(trooper->sObjNr) ? "yes" : "no");
    const size_t markersBefore = Markers().size();
    const int nodesBefore = CommandNodes(trooper);
    const float goalX = trooper->fX + 200, goalY = trooper->fY - 100;
    PushRightClick(static_cast<int>(goalX) - km::CameraPositionX,
                   static_cast<int>(goalY) - km::CameraPositionY);
    const int32_t orderedAt = g_lGameTick;
    const int nodesAfterOne = CommandNodes(trooper);
    PushRightClick(static_cast<int>(goalX) + 10 - km::CameraPositionX,
                   static_cast<int>(goalY) + 10 - km::CameraPositionY);
    Result("nodes", std::to_string(nodesBefore) + " " + std::to_string(nodesAfterOne) + " " +
                        std::to_string(CommandNodes(trooper)));
    Result("markers", std::to_string(Markers().size() - markersBefore));
    int markerOff = -1;
    for (const _OBJECT* m : Markers())
        markerOff = static_cast<int>(std::hypot(m->fX - goalX, m->fY - goalY));
    Result("marker-off-point", std::to_string(markerOff));
    PassUntil([&] { return Markers().size() == markersBefore; }, 20000);
    Result("marker-lived", std::to_string(g_lGameTick - orderedAt));
    PassUntil([&] { return std::hypot(trooper->fX - goalX, trooper->fY - goalY) < 40; }, 20000);
    Result("trooper-off-point",
           std::to_string(static_cast<int>(std::hypot(trooper->fX - goalX, trooper->fY - goalY))));

    const int16_t enemyRow = TypeRow("GROUP_AI_TROOPER");
    _OBJECT* enemy = nullptr;
    PassUntil(
        [&] {
            for (_OBJECT* o : Objects([&](const _OBJECT* o) {
                     return o->sGroup == enemyRow && o->sParty != g_sLocalStartParty;
                 }))
                if (std::hypot(o->fX - trooper->fX, o->fY - trooper->fY) < 400)
                    enemy = o;
            return enemy != nullptr;
        },
        // The computer parties' squads set out once the level's first minute is over.
        180000);
    Result("enemy", enemy ? "yes" : "no");
    if (!enemy)
        return;
    // The squad comes to a stop, at the front or before the station it attacks.
    for (float lastX = -1, lastY = -1; enemy->fX != lastX || enemy->fY != lastY;) {
        lastX = enemy->fX;
        lastY = enemy->fY;
        PassUntil([] { return false; }, 500);
    }
    // Within the weapon's reach of it (an attack order on an enemy out of reach only marks the
    // group's target).
    const float away = std::hypot(trooper->fX - enemy->fX, trooper->fY - enemy->fY);
    if (away > 150) {
        const float nearX = enemy->fX + (trooper->fX - enemy->fX) * 150 / away;
        const float nearY = enemy->fY + (trooper->fY - enemy->fY) * 150 / away;
        LookAt(nearX, nearY);
        PushRightClick(static_cast<int>(nearX) - km::CameraPositionX,
                       static_cast<int>(nearY) - km::CameraPositionY);
        PassUntil([&] { return std::hypot(trooper->fX - nearX, trooper->fY - nearY) < 40; }, 20000);
    }
    const uint16_t energy = enemy->usEnergy;
    LookAt(enemy->fX, enemy->fY);
    LeftClick(ScreenX(trooper), ScreenY(trooper));
    // The trooper's shots: whether one is aimed at the enemy.
    static const _OBJECT* shooter = nullptr;
    static const _OBJECT* wanted = nullptr;
    static bool firedAtWanted = false;
    shooter = trooper;
    wanted = enemy;
    firedAtWanted = false;
    km::gEventFireWatcher = [](const _OBJECT* obj, int32_t event) {
        if (obj == shooter && event == km::EVENT_FIRED && km::GetAimedOnObject(obj) == wanted)
            firedAtWanted = true;
    };
    PushRightClick(ScreenX(enemy), ScreenY(enemy));
    const km::CCmdGroup* group = trooper->cmdGroupMembership.pCmdGroup;
    Result("attack-target", group && group->lAttr124 == enemy->goid ? "yes" : "no");
    const uint32_t enemyUid = enemy->uid;
    PassUntil([&] { return firedAtWanted || enemy->uid != enemyUid; }, 20000);
    km::gEventFireWatcher = nullptr;
    Result("fired-at-enemy", firedAtWanted ? "yes" : "no");
    const bool hurt =
        PassUntil([&] { return enemy->uid != enemyUid || enemy->bDead || enemy->usEnergy < energy; }, 10000);
    Result("enemy-hurt", hurt ? "yes" : "no");
    Result("enemy-distance",
           std::to_string(static_cast<int>(std::hypot(enemy->fX - trooper->fX, enemy->fY - trooper->fY))));
}

// Frames of the null output that were not silent while the game ran for the time.
uint64_t HeardWithin(int ms)
{
    platform::audio::NullOutput* output = GetSoundDevice() ? GetSoundDevice()->nullOutput() : nullptr;
    if (!output)
        return 0;
    output->resetCapture();
    PassUntil([] { return false; }, ms);
    return output->stats().nonSilentFrames;
}

// The party's troopers answer a click and an order and die audibly: with nothing else sounding
// (the level's first seconds, no music), the null output hears a second after the click that
// selects a trooper, after a right click's order and after a trooper's death.
void HearTheTroopers()
{
    const int16_t row = TypeRow("GROUP_HU_TROOPER");
    auto troopers =
        Objects([&](const _OBJECT* o) { return o->sGroup == row && o->sParty == g_sLocalStartParty; });
    Result("troopers", std::to_string(troopers.size()));
    Result("null-output", GetSoundDevice() && GetSoundDevice()->nullOutput() ? "yes" : "no");
    if (troopers.size() < 2)
        return;
    _OBJECT* trooper = troopers[0];
    LookAt(trooper->fX, trooper->fY);
    Result("quiet", std::to_string(HeardWithin(1000)));
    LeftClick(ScreenX(trooper), ScreenY(trooper));
    Result("selected", std::to_string(HeardWithin(1000)));
    PushRightClick(ScreenX(trooper) - 120, ScreenY(trooper) - 60);
    Result("order", std::to_string(HeardWithin(1000)));
    Result("quiet-again", std::to_string(HeardWithin(1500)));
    _OBJECT* dying = troopers[1];
    km::do_obj_kill(dying, false);
    Result("death", std::to_string(HeardWithin(1000)));
}

// The player aims the deployed artillery: the party's two guns are grouped and deployed and a silo
// rocket is bought, as the player's orders would; an armed unit of the computer party is set 320
// east of the guns. A left click on a gun selects the pair, a right click on the foe gives the group
// its ground target there, and the loaded silo fires into that circle.
void AimTheArtillery()
{
    const int16_t gunRow = TypeRow("GROUP_HU_ARTILLERY"), siloRow = TypeRow("GROUP_HU_SILO");
    const int16_t party = g_sLocalStartParty;
    auto guns = Objects([&](const _OBJECT* o) { return o->sGroup == gunRow && o->sParty == party; });
    auto silos = Objects([&](const _OBJECT* o) { return o->sGroup == siloRow && o->sParty == party; });
    auto foes = Objects([&](const _OBJECT* o) {
        return o->sParty != party && o->sParty > 0 && g_ItemDb.getInt(o->sGroup, 98) == 3 &&
               g_ItemDb.getInt(o->sGroup, 108) != 0;
    });
    Result("guns", std::to_string(guns.size()));
    if (guns.size() < 2 || silos.empty() || foes.empty())
        return;
    km::AppendCmdGroup(guns[1], guns[0], true, false, false);
    km::CGroupOrders::addSwitchAltMode(guns[0], 1);
    km::do_party_buySiloRocket(party);
    const bool deployed = PassUntil(
        [&] {
            return std::all_of(guns.begin(), guns.end(), [](const _OBJECT* g) {
                return g->sOperatingMode == 1 && km::GetAltModeState(g) == km::AMS_IDLE;
            });
        },
        15000);
    Result("deployed", deployed ? "yes" : "no");
    _OBJECT* foe = foes.front();
    km::do_group_stop(foe, false, true, 0);
    km::do_obj_setPosition(foe, static_cast<int32_t>(guns[0]->fX) + 320, static_cast<int32_t>(guns[0]->fY));
    LookAt(guns[0]->fX + 160, guns[0]->fY);
    LeftClick(ScreenX(guns[0]), ScreenY(guns[0]));
    Result("gun-selected", SelectedObjects().count(guns[0]->sObjNr) ? "yes" : "no");
    // The foe can be clicked once the party sees it there and it is drawn.
    const bool seen = PassUntil(
        [&] { return km::PickObjectAt(static_cast<int32_t>(foe->fX), static_cast<int32_t>(foe->fY), 1) == foe; },
        5000);
    Result("foe-seen", seen ? "yes" : "no");
    const int foeX = static_cast<int>(foe->fX), foeY = static_cast<int>(foe->fY);
    PushRightClick(ScreenX(foe), ScreenY(foe));
    const km::CCmdGroup* group = guns[0]->cmdGroupMembership.pCmdGroup;
    Result("ground-target", group ? std::to_string(group->sGroundTargetX) + "," +
                                        std::to_string(group->sGroundTargetY) + " " +
                                        std::to_string(group->sGroundTargetRadius)
                                  : "none");
    Result("foe", std::to_string(foeX) + "," + std::to_string(foeY));
    // The silo is loaded (1021) and fires once the group's charge fills: it goes back to idle (1).
    _OBJECT* silo = silos.front();
    const bool loaded = PassUntil([&] { return silo->sSiloState == 1021; }, 15000);
    const bool fired = loaded && PassUntil([&] { return silo->sSiloState == 1; }, 15000);
    Result("fired", fired ? "yes" : "no");
    Result("aim", std::to_string(static_cast<int>(silo->fAimX)) + "," +
                      std::to_string(static_cast<int>(silo->fAimY2 / 2.0f)));
}

bool RunScenario()
{
    if (FixedFrameStep() <= 0) {
        Result("fixed-frame-step", "missing");
        std::_Exit(1);
    }
    if (StartLevel()) {
        const std::string scenario = std::getenv(kScenarioVariable);
        if (scenario == "train")
            TrainAtTheBarrack();
        if (scenario == "greyed")
            ClickAGreyedButton();
        if (scenario == "edge")
            ScrollAtTheEdge();
        if (scenario == "panel")
            ClickInTheMapPanel();
        if (scenario == "select")
            SelectAndRecallTroopers();
        if (scenario == "orders")
            OrderTheTrooper();
        if (scenario == "voices" || scenario == "voiceless")
            HearTheTroopers();
        if (scenario == "aim")
            AimTheArtillery();
    }
    std::fflush(stdout);
    // The game's own ending is not under test: the process ends here, as after a crash report.
    std::_Exit(0);
}

int RunGame()
{
    InstallLevelServices();
    InstallGameProgramSteps();
    GetStartupHooks().runMainLoop = [] { RunScenario(); };
    if (std::string(std::getenv(kScenarioVariable)).rfind("voice", 0) == 0)
        return AppMain("Tarvok", {"-lf", "-rf:scripts/play.script"});
    return AppMain("Tarvok", {"-nosound", "-lf", "-rf:scripts/play.script"});
}

// ---- the test's side ----

// The level start call of the menu's "Play", so the game starts the level as the button does.
std::string PlayCall(const std::string& demo)
{
    const std::string script = testsupport::ReadFile(demo + "/scripts/menu.script");
    const size_t function = script.find("function menu_play()");
    const size_t call = script.find("game::startMap(", function);
    if (function == std::string::npos || call == std::string::npos)
        return {};
    return script.substr(call, script.find('\n', call) - call);
}

// The scenario's results: its "result" lines by name.
std::map<std::string, std::string> RunScenarioInCopy(const std::string& scenario, std::string& output)
{
    testsupport::TempDir dir;
    const std::string demo = dir / "demo";
    testsupport::CopyDemoInstallation(kDemo, demo, false);
    const std::string play = PlayCall(demo);
    if (play.empty())
        return {};
    dir.write("demo/scripts/play.script", play + "\n");
    // The menu's music would sound through every voice.
    std::filesystem::remove(demo + "/music/menu.ogg");
    if (scenario == "voiceless")
        std::filesystem::remove_all(demo + "/SFX/lng/en/trooper");
    // The game's folder is its program's: the test program runs from the copy.
    const std::string program = demo + "/eventpath";
    // A link where the file system allows it: the test program is large.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::error_code ec;
    std::filesystem::create_hard_link(self, program, ec);
    if (ec)
        std::filesystem::copy_file(self, program);
    testsupport::ChildOptions options;
    options.env = {{"KM_HEADLESS", "1"},
                   {"KM_FIXED_FRAME_MS", "16"},
                   {"SDL_VIDEODRIVER", "dummy"},
                   {"SDL_AUDIODRIVER", "dummy"},
                   {kScenarioVariable, scenario}};
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    testsupport::ChildRunner game(
        program, {std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name()}, options);
    game.waitForExit(120000);
    output = game.output();
    std::map<std::string, std::string> results;
    for (const std::string& line : testsupport::TextLines(output)) {
        if (line.rfind("result ", 0) != 0)
            continue;
        const size_t space = line.find(' ', 7);
        results[line.substr(7, space - 7)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return results;
}

#define SKIP_WITHOUT_LEVEL()                                                                                 \
    if (!testsupport::DemoLevelBuilt(kDemo))                                                                 \
    GTEST_SKIP() << "the demo level is not built (run the build's demo target)"

// In the game's process the test is the game.
#define RUN_GAME_IN_CHILD()                                                                                  \
    if (std::getenv(kScenarioVariable))                                                                      \
    std::_Exit(RunGame())

TEST(DemoEventPath, AClickOnTheBarrackAndItsUnitButtonTrainsATrooperBesideIt)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    std::string output;
    auto r = RunScenarioInCopy("train", output);
    ASSERT_EQ(r["level"], "started") << output;
    ASSERT_EQ(r["barrack-selected"], "yes") << output;
    ASSERT_NE(r["menu-buttons"], "0") << output;
    EXPECT_EQ(r["pressed"], "yes") << output;
    EXPECT_EQ(r["training"], "1") << output;
    EXPECT_EQ(r["paid"], "50") << output;
    ASSERT_EQ(r["trained"], "yes") << output;
    EXPECT_LT(std::atoi(r["trained-distance"].c_str()), 400) << output;
}

TEST(DemoEventPath, AGreyedUnitButtonKeepsTheMenuOpenAndItsTooltipShowsWhatIsMissing)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    std::string output;
    auto r = RunScenarioInCopy("greyed", output);
    ASSERT_EQ(r["level"], "started") << output;
    ASSERT_EQ(r["unit-button"], "") << output;
    if (r["delivered"] == "no") {
        EXPECT_EQ(r["ordered"], "2") << output;
        EXPECT_EQ(r["paid-for"], "2") << output;
    } else {
        EXPECT_EQ(r["ordered"], r["paid-for"]) << "a harvester's delivery paid for more\n" << output;
    }
    EXPECT_EQ(r["greyed"], "yes") << output;
    EXPECT_EQ(r["barrack-selected"], "yes") << output;
    const std::string& menu = r["menu-buttons"];
    EXPECT_EQ(menu.substr(0, menu.find(' ')), menu.substr(menu.rfind(' ') + 1)) << output;
    EXPECT_EQ(r["tooltip-type"], "the unit's") << output;
    EXPECT_EQ(r["tooltip-red"], "yes") << output;
}

// Edge scrolling at the demo's speed crosses the map in a few seconds, not half a minute.
TEST(DemoEventPath, ThePointerAtTheEdgeScrollsAcrossTheMapInAFewSeconds)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    std::string output;
    auto r = RunScenarioInCopy("edge", output);
    ASSERT_EQ(r["level"], "started") << output;
    ASSERT_GT(std::atoi(r["scroll-range"].c_str()), 0) << output;
    ASSERT_EQ(r["crossed"], "yes") << output;
    const int ms = std::atoi(r["crossing-ms"].c_str());
    EXPECT_GE(ms, 500) << "too fast to follow";
    EXPECT_LE(ms, 5000) << output;
}

TEST(DemoEventPath, ClicksDragsAndControlGroupKeysSelectTheTroopers)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    std::string output;
    auto r = RunScenarioInCopy("select", output);
    ASSERT_EQ(r["level"], "started") << output;
    ASSERT_EQ(r["troopers"], "3") << output;
    ASSERT_EQ(r["groups-at-start"], "3") << output;
    const std::string pair = r["pair"], all = r["all-three"];
    EXPECT_EQ(r["two-dragged"], pair) << output;
    EXPECT_EQ(r["two-groups"], "1") << output;
    EXPECT_EQ(r["after-ground"], "") << output;
    EXPECT_EQ(r["one-clicked"], pair) << output;
    EXPECT_EQ(r["three-dragged"], all) << output;
    EXPECT_EQ(r["three-groups"], "1") << output;
    EXPECT_EQ(r["recalled"], all) << output;
    EXPECT_EQ(r["centred"], "yes") << r["away"] << " -> " << r["view"] << "\n" << output;
}

TEST(DemoEventPath, ClicksInTheMapPanelMoveTheViewAndOrderTheSelection)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    std::string output;
    auto r = RunScenarioInCopy("panel", output);
    ASSERT_EQ(r["level"], "started") << output;
    ASSERT_NE(r["panel-shown"], "0") << output;
    EXPECT_EQ(r["selected-after-view-click"], "") << output;
    EXPECT_LT(std::atoi(r["view-off-point"].c_str()), 32)
        << r["view-point"] << " -> " << r["view-after"] << "\n"
        << output;
    ASSERT_EQ(r["trooper-selected"], "yes") << output;
    const int markerOff = std::atoi(r["marker-off-point"].c_str());
    EXPECT_GE(markerOff, 0) << "no marker for the order to " << r["order-point"] << "\n" << output;
    EXPECT_LT(markerOff, 32) << output;
    EXPECT_LT(std::atoi(r["rally-off-point"].c_str()), 32) << output;
}

TEST(DemoEventPath, RightClicksMoveTheTrooperWithAMarkerAndAttackAnEnemy)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    std::string output;
    auto r = RunScenarioInCopy("orders", output);
    ASSERT_EQ(r["level"], "started") << output;
    ASSERT_EQ(r["trooper-selected"], "yes") << output;
    int before = -1, afterOne = -1, afterTwo = -1;
    ASSERT_EQ(std::sscanf(r["nodes"].c_str(), "%d %d %d", &before, &afterOne, &afterTwo), 3) << output;
    EXPECT_GT(afterOne, before) << "the order made no command nodes";
    EXPECT_EQ(afterTwo, afterOne) << "a second click within 32 pixels added nodes";
    EXPECT_EQ(r["markers"], "1") << "one marker for both clicks\n" << output;
    EXPECT_EQ(r["marker-off-point"], "0") << output;
    const int lived = std::atoi(r["marker-lived"].c_str());
    EXPECT_GE(lived, 2500) << output;
    EXPECT_LE(lived, 3500) << output;
    EXPECT_LT(std::atoi(r["trooper-off-point"].c_str()), 40) << output;
    ASSERT_EQ(r["enemy"], "yes") << "no trooper of the computer party came near\n" << output;
    EXPECT_EQ(r["attack-target"], "yes") << output;
    EXPECT_EQ(r["fired-at-enemy"], "yes") << "the fight did not start (" << r["enemy-distance"] << " apart)\n"
                                          << output;
}

TEST(DemoEventPath, TroopersAnswerClicksAndOrdersAndDieAudibly)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    // The same with the troopers' voice files gone: what was heard was their voices.
    for (const char* scenario : {"voices", "voiceless"}) {
        SCOPED_TRACE(scenario);
        const bool voiced = std::string(scenario) == "voices";
        std::string output;
        auto r = RunScenarioInCopy(scenario, output);
        ASSERT_EQ(r["level"], "started") << output;
        ASSERT_EQ(r["null-output"], "yes") << output;
        std::printf("%s: non-silent frames: quiet %s, selected %s, order %s, after %s, death %s\n", scenario,
                    r["quiet"].c_str(), r["selected"].c_str(), r["order"].c_str(), r["quiet-again"].c_str(),
                    r["death"].c_str());
        EXPECT_EQ(r["quiet"], "0") << output;
        EXPECT_EQ(r["quiet-again"], "0") << output;
        for (const char* heard : {"selected", "order", "death"})
            EXPECT_EQ(std::atoi(r[heard].c_str()) > 0, voiced) << heard << "\n" << output;
    }
}

TEST(DemoEventPath, ARightClickOnAFoeAimsTheDeployedArtilleryWhoseSiloFiresThere)
{
    RUN_GAME_IN_CHILD();
    SKIP_WITHOUT_LEVEL();
    std::string output;
    auto r = RunScenarioInCopy("aim", output);
    ASSERT_EQ(r["level"], "started") << output;
    ASSERT_EQ(r["guns"], "2") << output;
    ASSERT_EQ(r["deployed"], "yes") << output;
    ASSERT_EQ(r["gun-selected"], "yes") << output;
    int foeX = 0, foeY = 0, x = 0, y = 0, radius = 0, aimX = 0, aimY = 0;
    ASSERT_EQ(std::sscanf(r["foe"].c_str(), "%d,%d", &foeX, &foeY), 2) << output;
    ASSERT_EQ(std::sscanf(r["ground-target"].c_str(), "%d,%d %d", &x, &y, &radius), 3) << output;
    // The target is the foe's point (its picture's offsets are 0 in the demo), 256 around it.
    EXPECT_LE(std::abs(x - foeX) + std::abs(y - foeY), 2) << output;
    EXPECT_EQ(radius, 256) << output;
    ASSERT_EQ(r["fired"], "yes") << output;
    ASSERT_EQ(std::sscanf(r["aim"].c_str(), "%d,%d", &aimX, &aimY), 2) << output;
    EXPECT_LE(std::hypot(aimX - x, aimY - y), 257.0) << "the silo fires into the clicked circle\n" << output;
}

} // namespace
