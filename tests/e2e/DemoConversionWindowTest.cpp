// The Cult's conversion in the demo level's window: its cultists reach the Humans' front and a
// Human trooper there turns to the Cult, and the screen shows the trooper in the Cult's colour.
#include "e2e/DemoWindowSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <string>

using namespace demowindow;

namespace {

// A copy of the installation whose level script says, once a second with the front's check, where
// each of the Humans' placed troopers stands and which party holds it, and where only the Cult
// plays: when the AI race's squad reaches the front before the cultists (its draws depend on the
// frames before "Play") it fights them there, and some runs saw no conversion at all. Its cultists
// set out at once rather than after the level's first minute. False when the scripts no longer
// have the lines the copy changes.
bool CopyDemoThatReportsTheTroopers(const testsupport::TempDir& dir, std::string& demo)
{
    const std::string found = "    findPlaced(station, 19, 1);\n";
    const std::string check = "        checkFront(station, start);\n";
    return CopyDemoWithScriptEdits(
               dir, demo,
               {{"    g_aiQuietMs = 120000;\n", "    g_aiQuietMs = 0;\n"},
                {found, found + "    array.object troopers;\n    array.object one;\n    int i;\n"
                                "    findPlaced(troopers, 13, 1);\n"},
                {check, check +
                            "        for (i = 0, i < troopers.size, i++)\n"
                            "        {\n"
                            "            one.clear();\n"
                            "            one.size = 1;\n"
                            "            one[0] = troopers[i];\n"
                            // A number prints with a blank after it.
                            "            if (one.getNoOfValidObjects() == 1)\n"
                            "            {\n"
                            "                print(\"trooper: \", i, \"at \", troopers[i].x, troopers[i].y, "
                            "\"party \", troopers[i].sParty, \"tick \", game::getTick() - start, \"\\n\");\n"
                            "            }\n"
                            "        }\n"}}) &&
           EditScriptFile(
               demo + "/Levels/demo_ai.script",
               {{"    for (party = 2, party <= 3, party++)\n", "    for (party = 3, party <= 3, party++)\n"}},
               "function ai_start()");
}

struct TrooperLine
{
    int index = -1, x = 0, y = 0, party = 0, tick = 0;
};

std::optional<TrooperLine> ParseTrooper(const std::string& line)
{
    const std::string key = "trooper: ";
    const size_t at = line.find(key);
    TrooperLine t;
    if (at == std::string::npos || std::sscanf(line.c_str() + at + key.size(), "%d at %d %d party %d tick %d",
                                               &t.index, &t.x, &t.y, &t.party, &t.tick) != 5)
        return std::nullopt;
    return t;
}

constexpr int kHumanParty = 1, kCultParty = 3;

// The party colour layer is added to the body's colours: the troopers' band over the shoulders shows
// the Humans' blue as a light cyan and the Cult's red as a pink that no other picture has (the
// Cult's own units have darker bodies, the fire of explosions has little blue).
const Rgb kHumanBand{113, 216, 250}, kCultBand{255, 140, 173};

// Pixels of the band colour in the box of a trooper's picture standing at the map point (the view
// stays at the map's corner, one frame pixel a map pixel).
int BandPixels(const View& v, const Screenshot& s, const TrooperLine& t, const Rgb& band)
{
    int n = 0;
    for (int y = std::max(0, v.y(t.y - 22)); y <= std::min(s.height - 1, v.y(t.y + 2)); ++y)
        for (int px = std::max(0, v.x(t.x - 12)); px <= std::min(s.width - 1, v.x(t.x + 12)); ++px)
            n += Near(s.at(px, y), band, 14) ? 1 : 0;
    return n;
}

} // namespace

// The level started from the menu as a player starts it: the Cult's computer party sends its two
// cultists to the Humans' front, where they convert a trooper about half a minute in. The level
// script's copy reports each second where the Humans' three placed troopers stand and which party
// holds them; the trooper the report first names as the Cult's shows the Cult's pink band at its
// place, where the calm screen at the start showed its Humans' band.
TEST(DemoWindow, AHumanTrooperConvertedByTheCultistsTakesTheCultsColour)
{
    SKIP_WITHOUT_DEMO();
    XScreen x;
    SKIP_WITHOUT_X_DISPLAY(x);
    const View v(x.width(), x.height());
    testsupport::TempDir dir;
    std::string demo;
    ASSERT_TRUE(CopyDemoThatReportsTheTroopers(dir, demo))
        << "the level script no longer has the changed lines";
    Game game(demo, {"-lf"}, kWindowEnv, kWindowUnset);
    ASSERT_NO_FATAL_FAILURE(PlayFromTheMenu(x, v, game));
    x.moveTo(v.x(900), v.y(100));
    const std::optional<Screenshot> calm = WaitForTheLevel(x, v, game);
    ASSERT_TRUE(calm.has_value()) << game.output();
    x.moveTo(v.x(900), v.y(100));
    const std::string calmShot = Artefact("demo-level-before-conversion", x);
    calm->writePpm(calmShot);

    // The reports until one names a trooper of the Cult's or their game time passes the minute by
    // which the conversion is due (the clock only ends a wait for reports that stopped coming).
    constexpr int kConvertedByMs = 60000;
    std::map<int, TrooperLine> placed;
    std::optional<TrooperLine> converted;
    int reportedAt = 0;
    for (std::string line; !converted && reportedAt <= kConvertedByMs && game.waitForLine("trooper: ", &line, 60000);) {
        const std::optional<TrooperLine> t = ParseTrooper(line);
        if (!t)
            continue;
        placed.emplace(t->index, *t);
        reportedAt = t->tick;
        if (t->party == kCultParty)
            converted = t;
    }
    ASSERT_TRUE(converted.has_value()) << "no trooper turned to the Cult\n" << game.output();
    ASSERT_TRUE(placed.count(converted->index)) << game.output();

    // Smoke and explosions of the fight may cover it for a moment: looks over four seconds, each at
    // the trooper's place of the latest report.
    TrooperLine now = *converted;
    Screenshot after = x.capture();
    int cult = BandPixels(v, after, now, kCultBand), human = BandPixels(v, after, now, kHumanBand);
    const int enough = static_cast<int>(6 * v.scale * v.scale);
    for (int look = 0; look < 20 && (cult < enough || human >= enough); ++look) {
        std::string line;
        while (game.waitForLine("trooper: ", &line, 150))
            if (const std::optional<TrooperLine> t = ParseTrooper(line); t && t->index == now.index)
                now = *t;
        after = x.capture();
        cult = BandPixels(v, after, now, kCultBand);
        human = BandPixels(v, after, now, kHumanBand);
    }
    const std::string afterShot = Artefact("demo-level-conversion", x);
    after.writePpm(afterShot);
    const TrooperLine& start = placed.at(converted->index);
    const int calmHuman = BandPixels(v, *calm, start, kHumanBand),
              calmCult = BandPixels(v, *calm, start, kCultBand);
    std::printf(
        "trooper %d: placed at %d, %d with %d Human and %d Cult band pixels; the Cult's at %d ms at %d, %d "
        "with %d Cult and %d Human band pixels; screenshots %s, %s\n",
        converted->index, start.x, start.y, calmHuman, calmCult, converted->tick, now.x, now.y, cult, human,
        calmShot.c_str(), afterShot.c_str());
    EXPECT_GE(calmHuman, enough) << "the trooper did not show the Humans' band at the start (see " << calmShot
                                 << ")";
    EXPECT_EQ(calmCult, 0) << "the Cult's band at a Human trooper before the conversion (see " << calmShot
                           << ")";
    EXPECT_GE(converted->tick, 20000) << "converted before the cultists could reach the front";
    EXPECT_LE(converted->tick, kConvertedByMs) << "converted long after the cultists reached the front";
    EXPECT_GE(cult, enough) << "the converted trooper does not show the Cult's band (see " << afterShot
                            << ")";
    EXPECT_LT(human, enough) << "the converted trooper still shows the Humans' band (see " << afterShot
                             << ")";
    game.signal(SIGINT);
    EXPECT_EQ(game.waitForExit(30000), 0) << game.output();
}
