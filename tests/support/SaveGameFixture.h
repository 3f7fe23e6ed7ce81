// A small running level for save-game tests and fuzzing: map layers, an opsid grid, parties,
// relations, a fade, notifications, colours and frozen threads; the state back to empty; and the
// check and readers run over one file as a load runs them.
#pragma once
#include "app/GameControl.h"
#include "app/SaveGame.h"
#include "control/PartyRelations.h"
#include "gamescript/GameFlow.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_mrb.h"
#include "map/MapLayers.h"
#include "objects/GameEvents.h"
#include "objects/PartyColors.h"
#include "services/ColorFade.h"
#include "services/GameClock.h"
#include "services/PartyRecord.h"
#include "services/SaveGameHooks.h"
#include "services/ScreenState.h"

#include <cstdio>
#include <string>

namespace testsupport {

inline void ResetSaveState()
{
    km::gMapLayers.clear();
    km::DeleteOpsIdGrid();
    for (PartyRecord& p : g_Parties)
        p = PartyRecord{};
    km::gPartyRelations.reset();
    km::gGameEvents.clear();
    g_screenFade = CColorFade{};
    g_cinescope.reset();
    km::ResetPartyColorTables();
    g_lGameTick = 0;
    g_strLevelName.clear();
    g_strMapDisplayName.clear();
    g_lMiniMapShown = 1;
    SetFrozenThreadIds({});
    GetSaveGameHooks() = SaveGameHooks{};
}

inline void MakeSaveFixtureLevel()
{
    g_strLevelName = "levels\\l01";
    g_strMapDisplayName = "First Steps";
    g_lGameTick = 123456;
    km::gMapLayers.create(160, 96, 2);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 5; ++column) {
            km::gMapLayers.layers[0]->setCell(column, row, static_cast<uint16_t>(row * 5 + column), 1);
            if (column == row)
                km::gMapLayers.layers[1]->setCell(column, row, 700, 3);
        }
    km::gMapLayers.layers[1]->count = 3;
    km::CreateOpsIdGrid(640, 320);
    km::GetOpsIdGrid()->cell_set(2, 3, 17);
    g_Parties[1].bInUse = true;
    g_Parties[1].sSupplyUsed = 12;
    g_Parties[1].upgradeStates = {0, 2, 1};
    g_Parties[1].enabledTypes = {true, false, true};
    g_Parties[1].buildingRestrictions = {5, 64, 96};
    g_Parties[1].lSiloData[1] = 44;
    g_Parties[1].opsIds = {3, 9};
    g_Parties[2].sRace = 2;
    km::gPartyRelations.set(1, 2, 4);
    g_screenFade.lTargetColor = 0x80102030u;
    km::GameEventRecord ev;
    ev.lTime = 1000;
    ev.sKind = 2;
    km::gGameEvents.append(ev);
    km::SetPartyColorValue(3, 0xFF123456u);
    km::UpdatePartyColorShade(3);
    km::UpdatePartyColorDark(3);
    g_cinescope.sDirection = 1;
    g_cinescope.fPosition = 0.5f;
    SetFrozenThreadIds({4, 8});
}

// The check, then (when it passes) every reader in the load's order. The answer is the check's.
inline bool CheckAndReadSave(const std::string& path)
{
    km::CChunkFile f;
    std::string reason;
    if (!f.open(path.c_str(), km::CChunkFile::kMemoryImage) || !CheckSaveGame(f, reason))
        return false;
    f.gotoFirstChunk();
    SaveInfo info;
    bool ok = LoadInfoChunk(f, info);
    ApplySaveInfo(info);
    bool ui = false;
    const char* failed = nullptr;
    auto step = [&](bool done, const char* what) {
        if (!done && !failed)
            failed = what;
    };
    step(ok, "info");
    step(LoadMapChunk(f), "map");
    step(LoadPartiesChunk(f), "parties");
    step(LoadObjectChunks(f), "chunks");
    step(LoadBgridChunk(f), "bgrid");
    step(LoadNetworksChunk(f), "networks");
    step(LoadTriggersChunk(f), "triggers");
    step(LoadSectorsChunk(f), "sectors");
    step(LoadMiscChunk(f, ui), "misc");
    step(LoadScriptStateChunk(f), "scriptstate");
    if (failed)
        std::fprintf(stderr, "save read: %s failed after the check passed\n", failed);
    return !failed;
}

} // namespace testsupport
