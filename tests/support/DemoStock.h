// The demo level's stock watched from outside the game: a copy's level script prints the Humans'
// green and the AI race's yellow every second of game time, and the test reads those lines back
// while the game runs.
#pragma once
#include "support/ChildRunner.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// Hooks the printing into the installation's "Levels/demo.script", beside the level's front check,
// runs the game at four times the normal speed and lets the front hold for five minutes on the player's
// clock, so the level runs on while a test watches (the AI race's first delivery may come after the three
// minutes the level asks for). False when the script no longer has the places the hooks go to.
inline bool PrintDemoStockEverySecond(const std::string& install)
{
    const std::string path = install + "/Levels/demo.script";
    std::stringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    std::string script = text.str();
    const std::string step = "        checkFront(station, start);\n";
    const std::string initEnd = "    game::initend();\n";
    const std::string hold = "g_holdMs = 360000;";
    const size_t holdAt = script.find(hold);
    if (holdAt == std::string::npos)
        return false;
    script.replace(holdAt, hold.size(), "g_holdMs = 600000;");
    const size_t at = script.find(step);
    const size_t speedAt = script.find(initEnd, script.find("function main()"));
    if (at == std::string::npos || speedAt == std::string::npos || speedAt > at)
        return false;
    script.insert(at + step.size(), "        parties::getResources(1, g_humans);\n"
                                    "        parties::getResources(2, g_ai);\n"
                                    "        print(\"stock at \", game::getTick() - start, \" ms: \", "
                                    "g_humans.fGreen, \" \", g_ai.fYellow, \"\\n\");\n");
    script.insert(speedAt + initEnd.size(), "    game::setSpeed(8.0);\n");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "price g_humans;\nprice g_ai;\n" << script;
    return true;
}

struct DemoStockLook
{
    int ms = 0; // game time since the level's script started watching
    float green = 0, yellow = 0;
    long long wallMs = 0; // of the program's run
};

// How often the amount rose from one look to the next.
inline int Rises(const std::vector<DemoStockLook>& looks, float DemoStockLook::*amount)
{
    int n = 0;
    for (size_t i = 1; i < looks.size(); ++i)
        n += looks[i].*amount > looks[i - 1].*amount ? 1 : 0;
    return n;
}

// The game's looks until both amounts have risen at least once, the game ends or the time runs out;
// every change is printed.
inline std::vector<DemoStockLook> WatchDemoStock(ChildRunner& game, int seconds)
{
    std::vector<DemoStockLook> looks;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string line;
    while (std::chrono::steady_clock::now() < until &&
           !(Rises(looks, &DemoStockLook::green) > 0 && Rises(looks, &DemoStockLook::yellow) > 0) &&
           game.waitForLine("stock at ", &line, 60000)) {
        DemoStockLook l;
        if (std::sscanf(line.c_str(), "stock at %d ms: %f %f", &l.ms, &l.green, &l.yellow) != 3)
            continue;
        l.wallMs = game.msSinceStart();
        if (looks.empty() || l.green != looks.back().green || l.yellow != looks.back().yellow)
            std::printf("game time %6d ms (%6lld ms of the program): Humans green %4.0f, AI race yellow %4.0f\n",
                        l.ms, l.wallMs, l.green, l.yellow);
        looks.push_back(l);
    }
    return looks;
}

} // namespace testsupport
