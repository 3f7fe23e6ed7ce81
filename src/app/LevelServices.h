// What a level needs joined before it can run: object types and their ticks, parties, sectors, the
// route server and move orders, the level start's placements and grids, the terrain cache at the
// camera, the opsid markers and the fog queries. The game program joins them at its start; tools
// and benchmarks that run a level as the game does join the same.
#pragma once

void InstallLevelServices();

// The game program's own steps, from the window to the main loop, in the order its start runs
// them; a test that runs as the game joins the same.
void InstallGameProgramSteps();
