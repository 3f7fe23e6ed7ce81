// The Humans' wall between two fronts, staged by a copy of the demo's level script: three AI troopers
// south and three Human troopers north of the wall, in reach of each other, whose energies the
// script prints once a second. Shared by the game's headless and window tests.
#pragma once
#include "support/DemoCopy.h"

#include <cstdio>
#include <string>

namespace demowall {

// The Humans' wall of the demo level, and how far north and south of it the fronts stand.
constexpr int kWallX = 256;
constexpr int kWallY = 1104;
constexpr int kFrontDistance = 90;
constexpr int kSeconds = 40;

// The fronts' staging, run by the level's main instead of the computer parties' start (their orders
// would lead the staged troopers away): each front is a squad of three, scattered round its point;
// each second a line with the squads' sizes and summed energies, and the wall's energy.
inline std::string StagingScript(int x)
{
    return "function stageFronts()\n"
           "{\n"
           "    object first;\n"
           "    array.object humans;\n"
           "    array.object ai;\n"
           "    array.object walls;\n"
           "    int t;\n"
           "    int i;\n"
           "    int humanEnergy;\n"
           "    int aiEnergy;\n"
           "    int wallEnergy;\n"
           "    findPlaced(walls, 852, 1);\n"
           "    first = game::addObject(13, 1, " +
           std::to_string(x) + ", " + std::to_string(kWallY - kFrontDistance) +
           ", 1, 3, 1, 40);\n"
           "    humans.createFromCmdGroup(first);\n"
           "    first = game::addObject(328, 2, " +
           std::to_string(x) + ", " + std::to_string(kWallY + kFrontDistance) +
           ", 1, 3, 1, 40);\n"
           "    ai.createFromCmdGroup(first);\n"
           "    for (t = 0, t <= " +
           std::to_string(kSeconds) +
           ", t++)\n"
           "    {\n"
           "        humanEnergy = 0;\n"
           "        for (i = 0, i < humans.getNoOfValidObjects(), i++)\n"
           "        {\n"
           "            humanEnergy = humanEnergy + humans[i].sEnergy;\n"
           "        }\n"
           "        aiEnergy = 0;\n"
           "        for (i = 0, i < ai.getNoOfValidObjects(), i++)\n"
           "        {\n"
           "            aiEnergy = aiEnergy + ai[i].sEnergy;\n"
           "        }\n"
           "        wallEnergy = -1;\n"
           "        if (walls.getNoOfValidObjects() == 1)\n"
           "        {\n"
           "            wallEnergy = walls[0].sEnergy;\n"
           "        }\n"
           "        print(\"fronts: \", t, \" s humans \", humans.getNoOfValidObjects(), \" \", humanEnergy, "
           "\" ai \",\n"
           "              ai.getNoOfValidObjects(), \" \", aiEnergy, \" wall \", wallEnergy, \"\\n\");\n"
           "        thread::sleep(1000);\n"
           "    }\n"
           "    print(\"fronts: done\\n\");\n"
           "}\n\n";
}

struct FrontsLine
{
    int second = -1, humans = 0, humanEnergy = 0, ai = 0, aiEnergy = 0, wall = 0;
};

// The level's main stages the fronts at x instead of starting the computer parties; false when the
// script no longer has the lines the copy changes.
inline bool StageFronts(std::string& script, int x)
{
    const std::string start = "    ai_start();\n";
    const size_t at = script.find(start);
    const size_t main = script.find("function main()");
    if (at == std::string::npos || main == std::string::npos || main > at)
        return false;
    script.replace(at, start.size(), "    stageFronts();\n");
    script.insert(main, StagingScript(x));
    return true;
}

// The fronts' lines of the game's output: the first and the last, and how many.
struct Fronts
{
    FrontsLine first, last;
    int lines = 0;
};

inline Fronts ReadFronts(const std::string& output)
{
    Fronts fronts;
    for (const std::string& line : testsupport::TextLines(output)) {
        FrontsLine f;
        if (std::sscanf(line.c_str(), "fronts: %d s humans %d %d ai %d %d wall %d", &f.second, &f.humans,
                        &f.humanEnergy, &f.ai, &f.aiEnergy, &f.wall) != 6)
            continue;
        std::printf("%s\n", line.c_str());
        if (fronts.lines++ == 0)
            fronts.first = f;
        fronts.last = f;
    }
    return fronts;
}

} // namespace demowall
