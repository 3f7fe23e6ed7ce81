// A small running level for save-game tests and fuzzing: map layers, an opsid grid, parties,
// relations, a fade, notifications, colours and frozen threads; the state back to empty; and the
// check and readers run over one file as a load runs them.
#pragma once
#include "app/GameControl.h"
#include "app/SaveGame.h"
#include "control/PartyRelations.h"
#include "control/RouteServer.h"
#include "control/SectorGrid.h"
#include "gamescript/GameFlow.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/ObjectList.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_mrb.h"
#include "map/MapLayers.h"
#include "objects/ObjectModel.h"
#include "objects/store/BuildList.h"
#include "objects/commands/CmdList.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectSet.h"
#include "objects/store/ObjectStore.h"
#include "objects/store/ObjectType.h"
#include "objects/ops/PartyColors.h"
#include "objects/ops/ResNetwork.h"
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
    km::DestroyGlobalSectorGrids();
    km::DeleteOpsIdGrid();
    for (PartyRecord& p : g_Parties)
        p = PartyRecord{};
    km::gPartyRelations.reset();
    km::gGameEvents.clear();
    g_screenFade = CColorFade{};
    g_cinescope.reset();
    km::ResetPartyColorTables();
    g_lGameTick = g_lPrevGameTick = 0;
    g_strLevelName.clear();
    g_strMapDisplayName.clear();
    g_lMiniMapShown = 1;
    SetFrozenThreadIds({});
    GetSaveGameHooks() = SaveGameHooks{};
    km::GetRouteServer().clear();
    km::GetRouteServer().lFormationWidth = 0;
    km::gResNetworks.clear();
    // Setting the whole store up again is slow; once it exists its objects are freed instead.
    if (!km::gObjectList) {
        km::InitObjectStore();
    } else {
        if (km::gObjectList->first())
            km::DeleteAllObjects();
        km::gNextUid = 1;
        km::gNextGoid = 1;
    }
}

// The level's objects: a group of three sharing its member list, command list and group, the first
// with a path and collections, the third with an effect list, a factory with a build list and a
// linked set, a push circle; the second waits for its route, party 2's start resources for a
// network.
// Everything here is saved, so the state checksum is the same after a load.
inline void MakeSaveFixtureObjects()
{
    using namespace km;
    auto make = [](int16_t party, int16_t row, float x, float y) {
        return CreateObject(party, row, x, y, nullptr, nullptr, kFromType, kFromType, kFromType, gObjectList,
                            gObjectPool);
    };
    _OBJECT* a = make(1, 1, 100.0f, 100.0f);
    _OBJECT* b = make(1, 1, 120.0f, 100.0f);
    _OBJECT* c = make(1, 5, 140.0f, 100.0f);
    CObjectList* members = CObjectList::create(kMainObjects, CObjectList::FreeWhenEmpty);
    for (_OBJECT* m : {a, b, c}) {
        members->insert(m);
        m->cmdGroupMembership.pCmdGroupList = members;
    }
    CCmdNode* move = NewCmdNode(3, 400, 260, nullptr);
    move->setText(2, "bridge");
    CCmdNode* wait = NewCmdNode(9, 0, 0, nullptr);
    move->pNext = wait;
    wait->pPrev = move;
    auto* cmds = new CCmdList{move, wait, move};
    for (_OBJECT* m : {a, b, c}) {
        m->cmdGroupMembership.pCmdList = cmds;
        m->cmdGroupMembership.pCurrentCmd = m == b ? wait : move;
    }
    CCmdGroup* group = GetOrCreateCmdGroup(a, &a->cmdGroupMembership);
    group->lWord = 7;
    group->aStatusEffects[1].bKind = 3;
    group->lDirection = 225;
    group->sGroundTargetX = 320;
    group->hPreferredTarget.set(c);
    a->anims[2] = {4, 1, 0, 11, 90, 1, 30};
    a->aPathPoints = new int16_t[6]{300, 200, 400, 260, 500, 300};
    a->aPathSegLengths = new float[3]{0.0f, 116.6f, 107.7f};
    a->sPathPointsStored = 3;
    a->sPathPoints = 2;
    a->hTarget.set(c);
    a->usEnergy = 77;
    a->timers[2].init(500, true);
    a->lnMove.set(1.0f, 2.0f, 3.0f, 4.0f);
    a->lnMove.z2 = 5.0f;
    _OBJECT* factory = make(2, 2, 600.0f, 300.0f);
    factory->pBuildList = new CBuildList;
    factory->pBuildList->asTypeRows[0] = 1;
    factory->pBuildList->asCounts[0] = 3;
    factory->pBuildList->alParams[0] = 5;
    factory->pBuildList->asExtras[0] = 2;
    factory->pResLinks = new CObjectSet;
    factory->pResLinks->add(b);
    a->collections[0].pSet = new CObjectSet;
    a->collections[0].pSet->add(b);
    a->collections[0].pSet->add(factory);
    a->collections[2].pSet = new CObjectSet;
    a->collections[2].pSet->add(c);
    auto* effects = new CObjectSet;
    effects->add(b);
    c->pFxList = effects;
    _OBJECT* circle = make(0, 903, 50.0f, 50.0f);
    circle->sCircleCount = 2;
    circle->aCircles[1][2] = 4;
    // b waits for its route.
    CRouteRequest request;
    request.object.set(b);
    request.objectA.set(factory);
    request.time = 250;
    request.opcode = RA_CMD_IP_PREPAREMAPS;
    GetRouteServer().addRequest(request);
    GetRouteServer().lFormationWidth = 2;
    // Party 2's start resources wait for a network that holds capacity.
    gResNetworks.addStartResources(2, CPrice{{150.0f, 0.0f, 40.0f, 0.0f}});
}

inline void MakeSaveFixtureLevel()
{
    g_strLevelName = "levels\\l01";
    g_strMapDisplayName = "First Steps";
    g_lGameTick = g_lPrevGameTick = 123456;
    km::gMapLayers.create(160, 96, 2);
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 5; ++column) {
            km::gMapLayers.layers[0]->setCell(column, row, static_cast<uint16_t>(row * 5 + column), 1);
            if (column == row)
                km::gMapLayers.layers[1]->setCell(column, row, 700, 3);
        }
    km::gMapLayers.layers[1]->count = 3;
    km::CreateGlobalSectorGrids(160, 96);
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
    MakeSaveFixtureObjects();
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
