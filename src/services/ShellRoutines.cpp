// The screen fade, the angle tables, the party switches for a level and the selection routines.
#include "services/ShellRoutines.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/NetServices.h"
#include "kmgen_lib/color.h"
#include "kmgen_lib/geometry.h"
#include "platform/Window.h"
#include "services/GameClock.h"
#include "services/GameData.h"
#include "services/LocalParty.h"
#include "services/PartyRecord.h"
#include "services/ShellServices.h"

#include <algorithm>
#include <memory>


// Routines that run the shell's party, selection, tile-set and HUD state, mostly by calling the
// replaceable functions in s_game. Until a subsystem installs its own, the defaults there do
// nothing or answer zero, so these calls work without a map. Fog maps are created and deleted
// through the same table, while the pointer sits in the party record. ResetPartiesForLevel builds
// on what party_enableFow has put into the records before it.
int16_t g_sLocalStartParty = 1;

int16_t km::ObjLocalParty()
{
    // A single-player game keeps no player table: its player plays the party the level started for.
    // The object model's installed services decide the roles where they exist, as they do for
    // ObjIsHost and ObjIsClient; otherwise the shell's session does.
    if (const km::NetServices* s = km::GetNetServices())
        return s->isHost() || s->isClient() ? s->localParty() : g_sLocalStartParty;
    const ShellNetServices& net = GetShellNet();
    return net.isHost() || net.isClient() ? net.localParty() : g_sLocalStartParty;
}

namespace {

ShellGameServices s_game;

// Owned here and replaced together with the count below; GetTypeGfxFlags hands out the bare
// pointer.
std::unique_ptr<uint8_t[]> s_typeGfxFlags;
int32_t s_typeGfxFlagCount = 0;

void NewFogMap(PartyRecord& party)
{
    // Sixteen steps per tile plus one for the closing edge: 64 tiles give 1025.
    const int32_t w = s_game.mapWidthTiles() * 16 + 1;
    const int32_t h = s_game.mapHeightTiles() * 16 + 1;
    party.pFogOfWar = s_game.createFogMap(w, h, 128);
}

void DropFogMap(PartyRecord& party)
{
    if (party.pFogOfWar)
        s_game.deleteFogMap(party.pFogOfWar);
    // Cleared so that a second drop cannot delete the same map again.
    party.pFogOfWar = nullptr;
}

void BeforeBox()
{
    s_game.dialogBoxMode(true);
}

void AfterBox()
{
    s_game.dialogBoxMode(false);
}

} // namespace

ShellGameServices& GetShellGame()
{
    return s_game;
}

// ---- angle tables ----

void InitSinCosTables()
{
    (void)km::SinDeg(0.0f);
}

float SinTable(int degree)
{
    return km::SinDeg(static_cast<float>(degree));
}

float CosTable(int degree)
{
    return km::CosDeg(static_cast<float>(degree));
}

float Sin32(int direction)
{
    return km::GetDir32Sin(static_cast<int16_t>(direction));
}

float Cos32(int direction)
{
    return km::GetDir32Cos(static_cast<int16_t>(direction));
}

// ---- parties ----

void party_enableFow(int16_t party, bool on)
{
    if (party < 0 || party >= kPartyCount)
        return;
    PartyRecord& record = g_Parties[party];
    // The old map goes first, so enabling a party twice gives it a fresh map and does not leak the
    // first. Party 0 is marked in use but gets no map.
    DropFogMap(record);
    record.bInUse = on;
    if (on && party != 0)
        NewFogMap(record);
}

void ResetPartiesForLevel()
{
    // The matrix is cleared before party 0's relations are set to 1 in both directions, (i, 0) as
    // well as (0, i); the other pairs keep what the reset gave them.
    s_game.relationReset();
    const int16_t n = s_game.relationCount();
    for (int32_t i = 0; i < n; ++i) {
        s_game.relationSet(0, i, 1);
        s_game.relationSet(i, 0, 1);
    }
    // Taking part and the fog map are decided by the level's objects, below.
    for (int i = 1; i < kPartyCount; ++i) {
        PartyRecord& p = g_Parties[i];
        // These three fields are carried across party_reset. The fog pointer has to survive, since
        // the loop further down still needs it to delete the old map.
        const bool inUse = p.bInUse;
        const bool noFow = p.bNoFow;
        CFogOfWarMap* fog = p.pFogOfWar;
        party_reset(p);
        p.bInUse = inUse;
        p.bNoFow = noFow;
        p.pFogOfWar = fog;
    }
    for (PartyRecord& p : g_Parties)
        p.freeUnits.clear();
    for (int i = 1; i < kPartyCount; ++i) {
        PartyRecord& p = g_Parties[i];
        if (!p.bInUse)
            continue;
        DropFogMap(p);
        // The new map takes its size from the map's current tile counts, so the level's map must
        // be in place before this runs. Parties not in use are skipped and keep their pointer as
        // it is.
        NewFogMap(p);
    }
    // Party 0 is left out of the loops that reset records and build maps: it loses its fog map and
    // is always in use, but keeps its other fields apart from the free units.
    DropFogMap(g_Parties[0]);
    g_Parties[0].bInUse = true;
}

void DeselectAll()
{
    s_game.deselectAll();
}

void SelectClickedObject(km::_OBJECT* obj)
{
    // While the game is paused, clicks are handled even with user interaction off.
    if (s_game.userInteractionOn() || g_bPaused)
        s_game.handleSelectClick(obj);
}

void InitShellBindings()
{
    km::SetMessageBoxWindow(platform::GetMainWindow());
    km::SetInfoBoxMode(3);
    s_game.bindTerrainCache();
    km::SetBeforeBoxHook(BeforeBox);
    km::SetAfterBoxHook(AfterBox);
}

void PrepareTileSetTextures()
{
    // Conversion is for mode 1 alone, whereas CheckTileSetTextures runs for every mode but 0.
    if (s_game.minTileTextureMode() == 1)
        s_game.convertTileSetsTo4444();
}

void CheckTileSetTextures()
{
    if (s_game.minTileTextureMode() != 0)
        s_game.checkTileSets4444();
}

void ResetTypeGfxFlags()
{
    const int32_t rows = g_ItemDb.getRowCount();
    // The trailing () zeroes the new flags. The old array is freed here, so pointers taken from
    // GetTypeGfxFlags before this call are no longer valid; with no rows the pointer is null and
    // the count 0.
    s_typeGfxFlags.reset(rows > 0 ? new uint8_t[static_cast<size_t>(rows)]() : nullptr);
    s_typeGfxFlagCount = rows > 0 ? rows : 0;
}

uint8_t* GetTypeGfxFlags()
{
    return s_typeGfxFlags.get();
}

int32_t GetTypeGfxFlagCount()
{
    return s_typeGfxFlagCount;
}

// ---- HUD ----

float g_fHudPanelOffset = -66.0f;
float g_fHudOffset = -66.0f;
float g_fHudSlidePos[2] = {};
float g_fHudSlideTarget[2] = {};
int32_t g_lHudPanelRestore = 1;
int32_t g_lHudPanelIcon = 6944;
int32_t g_lHudShownIcon = 6944;
uint32_t g_lHudState = 0x501;

// Repeats the initial values of the variables above, so a changed start value has to be changed in
// both places.
void ResetHudState()
{
    g_fHudPanelOffset = -66.0f;
    g_fHudOffset = -66.0f;
    g_fHudSlidePos[0] = g_fHudSlidePos[1] = 0.0f;
    g_fHudSlideTarget[0] = g_fHudSlideTarget[1] = 0.0f;
    g_lHudPanelRestore = 1;
    g_lHudPanelIcon = 6944;
    g_lHudShownIcon = 6944;
    g_lHudState = 0x501;
}
