// Item data base rows of the Human base in the demo's text form, for fixture installations built
// on the demo's rows (testsupport::WithRows): an artillery with its alternate mode and the ground
// aim it takes there, the supply building, the silo with its rocket, the wall, the transmitter and
// the pylon.
#pragma once
#include <map>
#include <string>

namespace testsupport {

constexpr int ROW_HU_ARTILLERY = 7;
constexpr int ROW_HU_TRANSMITTER = 20;
constexpr int ROW_HU_SUPPLY = 32;
constexpr int ROW_HU_PYLON = 33;
constexpr int ROW_HU_SILO = 489;
constexpr int ROW_HU_WALL = 852;
constexpr int ROW_HU_SILOROCKET = 875;
constexpr int ROW_HU_ARTILLERY_AIM = 1310;
constexpr int ROW_HU_SILO_ROCKET_SHOT = 1311;

inline std::map<int, std::string> HumanBaseRows()
{
    return {
        // Stands still for the switch, 500 ms each way, 10 frames over 1 s. Deployed it stands (no
        // speed) and aims at ground points up to 800 away, turning a step every 100 ms; it charges
        // for 1 s.
        {ROW_HU_ARTILLERY,
         "row;7;GROUP_HU_ARTILLERY\n1;i;300\n2;i;40\n3;i;1280\n4;i;6\n5;i;1200\n6;i;600\n11;i;12\n"
         "17;i;20\n18;i;20\n22;i;384\n29;i;2\n83;i;100\n98;i;3\n108;i;1\n"
         "326;s;fn:(bool)evtHuArtillery(_o*,_l)\n362;s;fn:(_v*)reqHuArtillery(_o*,_o*,_l,_l)\n"
         "346;i;4;1;2\n348;i;1000\n151;i;500;500\n152;i;500;500\n154;i;1\n155;i;10;1000\n"
         "153;i;1310\n156;i;0\n158;i;100\n"},
        {ROW_HU_ARTILLERY_AIM, "row;1310;SHOT_HU_ARTILLERY_AIM\n98;i;2\n327;i;4\n129;i;0;800\n"},
        {ROW_HU_TRANSMITTER,
         "row;20;GROUP_HU_TRANSMITTER\n1;i;600\n11;i;24\n17;i;40\n18;i;40\n98;i;4\n96;i;1\n"
         "326;s;fn:(bool)evtHuTransmitter(_o*,_l)\n"
         "362;s;fn:(_v*)reqHuTransmitter(_o*,_o*,_l,_l)\n"},
        // Troopers within 300 carry the supply effect for 2.5 s.
        {ROW_HU_SUPPLY, "row;32;GROUP_HU_SUPPLY\n1;i;800\n11;i;24\n17;i;40\n18;i;40\n98;i;4\n96;i;1\n"
                        "326;s;fn:(bool)evtHuSupply(_o*,_l)\n346;i;300;2500\n"},
        {ROW_HU_PYLON, "row;33;GROUP_HU_PYLON\n1;i;600\n11;i;16\n17;i;24\n18;i;40\n98;i;4\n"
                       "326;s;fn:(bool)evtHuPylon(_o*,_l)\n"},
        // The silo aims only when open: a fire order opens it, it launches its rocket and closes.
        {ROW_HU_SILO,
         "row;489;GROUP_HU_SILO\n1;i;800\n3;i;1311\n11;i;24\n17;i;40\n18;i;40\n98;i;4\n96;i;1\n107;i;1\n"
         "108;i;1\n115;i;2\n353;i;1\n"
         "326;s;fn:(bool)evtHuSilo(_o*,_l)\n362;s;fn:(_v*)reqHuSilo(_o*,_o*,_l,_l)\n"},
        // Blocks along both diagonals 100 to each side.
        {ROW_HU_WALL, "row;852;GROUP_HU_WALL\n1;i;1000\n11;i;16\n17;i;32\n18;i;32\n98;i;4\n348;f;100\n"
                      "326;s;fn:(bool)evtHuWall(_o*,_l)\n362;s;fn:(_v*)reqHuWall(_o*,_o*,_l,_l)\n"},
        // The silo's rocket climbs, comes down over its aim point and lands there.
        {ROW_HU_SILO_ROCKET_SHOT, "row;1311;SHOT_HU_SILOROCKET\n2;i;1500\n14;i;3000\n98;i;2\n327;i;5\n"
                                  "129;i;0;4000\n"},
        // Loads in 3 s for 100.
        {ROW_HU_SILOROCKET, "row;875;GROUP_HU_SILOROCKET_BUYABLE\n4;i;3\n83;i;100\n"},
    };
}

} // namespace testsupport
