// The program's vocabulary: the names of object types, commands, command states, route requests,
// height levels, easing kinds and a few modes, each one name table built on first use.
#pragma once
#include "kmgen_lib/_enumTable.h"

#include <cstdint>

namespace km {

// Type rows of the item data base by name ("GROUP_HU_HTANK" 100).
const _enumTable& ObjectTypeNames();
// One more than the highest type row named.
int32_t ObjectTypeRowCount();
// Four section rows (value -1) with the selectable types of each under them.
const _enumTable& TypeSelectionNames();
// Codes of the group command lists ("GROUPCMD_GO" 1).
const _enumTable& GroupCmdNames();
// Object command states (sState: "CMD_STOP" 2).
const _enumTable& CmdNames();
// Route request opcodes, each shifted left by 11; look a command word up masked with 0xF800.
const _enumTable& RouteCmdNames();
constexpr int32_t kRouteCmdMask = 0xF800;
// Read by position: a tile's height level (0 or 1) indexes the value added to a traced height.
const _enumTable& HeightLevelNames();
// Easing kinds of TransFunc ("TRANSFUNC_NONE" -100).
const _enumTable& TransFuncNames();
const _enumTable& SmNames();
const _enumTable& SmmfNames();
const _enumTable& AnimPlayNames();
// The frame alignments and the tile group commands belong to the folders that read them:
// AlignNames() in kmgen_lib/_frame.h, TileGroupCmdNames() in map/TileGroups.h.

} // namespace km
