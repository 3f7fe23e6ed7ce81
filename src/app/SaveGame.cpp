// Save games: the chunk writers, the checked readers and the load sequence between them.
#include "app/SaveGame.h"

#include "app/GameControl.h"
#include "app/LevelStart.h"
#include "app/MainLoop.h"
#include "app/RleGrid.h"
#include "app/SaveGameObjects.h"
#include "app/SaveGamePhase.h"
#include "app/SaveRegistry.h"
#include "app/ShellScripts.h"
#include "app/WorldStateChecksum.h"
#include "control/PartyRelations.h"
#include "control/SectorGrid.h"
#include "gamescript/GameFlow.h"
#include "gamescript/GameScriptContexts.h"
#include "gui/GuiElement.h"
#include "gui/GuiManager.h"
#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/HighResTimer.h"
#include "kmgen_lib/OpsIdGrid.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/csb.h"
#include "map/MapLayers.h"
#include "map/Tiles.h"
#include "objects/store/GameEvents.h"
#include "objects/store/ObjectStore.h"
#include "objects/ops/PartyColors.h"
#include "platform/Clock.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "services/ColorFade.h"
#include "services/CommandLineSettings.h"
#include "services/FrameHooks.h"
#include "services/GameClock.h"
#include "services/KeyBindings.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/SaveGameHooks.h"
#include "services/SaveGameStream.h"
#include "services/ScreenState.h"
#include "services/ShellRoutines.h"
#include "services/ShellState.h"
#include "zaririvo_lib/ScriptContext.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

using km::CChunkFile;
using km::_datastream;

namespace {

constexpr uint32_t kLayerMark = 0x12121212u;
constexpr int32_t kPartyColorTables = 7;
// The state of the level script's parent, an idle context with the game's registrations.
constexpr int32_t kParentStateBytes = 1 << 16;

// ---- chunk access -------------------------------------------------------------------------

// The current chunk's data. The chunk file takes no header whose data passes the file's end, so
// the size is allocated at once.
bool ChunkBytes(CChunkFile& f, std::vector<uint8_t>& out)
{
    out.clear();
    const int32_t size = f.getChunkDataSize();
    if (size < 0)
        return false;
    out.resize(static_cast<size_t>(size));
    return f.readChunkData(size, out.data());
}

// A chunk among the siblings of the current level; the current chunk stays where it was when the
// name is missing.
bool NamedChunkBytes(CChunkFile& f, const char* name, std::vector<uint8_t>& out)
{
    return f.findChunk(name) && ChunkBytes(f, out);
}

// A top-level chunk, searched from the file's first chunk: the check and the readers walk the same
// links, wherever an earlier reader left the file.
bool TopChunkBytes(CChunkFile& f, const char* name, std::vector<uint8_t>& out)
{
    return f.gotoChunkPath(name) && ChunkBytes(f, out);
}

bool WriteChunk(CChunkFile& f, const char* name, const SaveWriter& w, bool sub = false)
{
    const bool added = sub ? f.addSubChunk(name) : f.addChunk(name);
    return added && (w.bytes.empty() || f.writeChunkData(w.bytes.data(), static_cast<int32_t>(w.bytes.size())));
}

// A datastream image behind the chunk's 16-bit 0.
bool WriteStreamChunk(CChunkFile& f, const char* name, const _datastream& s)
{
    SaveWriter w;
    w.u16(0);
    w.block(s.getBuffer(), static_cast<size_t>(s.getPos()));
    return WriteChunk(f, name, w);
}

// Runs a reader over a datastream image; a raised datastream error (a wrong mark, a short read)
// counts as damage.
bool ReadStream(const std::vector<uint8_t>& bytes, const std::function<bool(_datastream&)>& read)
{
    if (bytes.size() < 2 || km::bytes::getU16(bytes.data()) != 0)
        return false;
    _datastream in(bytes.data() + 2, static_cast<int32_t>(bytes.size() - 2));
    km::_exception::TryScope scope;
    try {
        return read(in);
    } catch (const km::_exception&) {
        return false;
    }
}

bool Fits(const _datastream& in, int64_t count, int64_t width)
{
    return count >= 0 && count <= kSaveMaxCount &&
           count * width <= static_cast<int64_t>(in.getCapacity()) - in.getPos();
}

// ---- "[info]" --------------------------------------------------------------------------------

bool SaveInfoChunk(CChunkFile& f, const std::string& name)
{
    SaveWriter zero;
    zero.u16(0);
    if (!WriteChunk(f, "[info]", zero))
        return false;
    const platform::LocalTime t = platform::GetLocalTime();
    const SaveGameHooks& hooks = GetSaveGameHooks();
    SaveWriter nameW, dateW, mapW, posW, miscW, versionW, groupsW;
    nameW.text(name);
    dateW.u16(static_cast<uint16_t>(t.year)).u16(static_cast<uint16_t>(t.month)).u16(static_cast<uint16_t>(t.day));
    dateW.u16(static_cast<uint16_t>(t.hour)).u16(static_cast<uint16_t>(t.minute));
    mapW.text(g_strLevelName).text(g_strMapDisplayName);
    int32_t viewX = 0, viewY = 0;
    if (hooks.getViewPosition)
        hooks.getViewPosition(viewX, viewY);
    posW.i32(viewX).i32(viewY);
    // A save runs between a frame's clock advance and its world tick: the world is still at the
    // tick before, and a load that goes on from there steps the world through the same ticks.
    miscW.u32(static_cast<uint32_t>(platform::GetSecondsSince1970())).i32(g_lPrevGameTick);
    miscW.i32(static_cast<int32_t>(km::gNextUid)).i32(km::gNextGoid).i16(g_sLocalStartParty);
    miscW.i32(g_lLevelStartWait).i32(g_lMiniMapShown);
    versionW.text(kSaveGameVersion);
    SaveWriter groups;
    if (hooks.controlGroups.present())
        hooks.controlGroups.write(groups);
    groupsW.u32(static_cast<uint32_t>(groups.bytes.size())).block(groups.bytes.data(), groups.bytes.size());
    return WriteChunk(f, "[name]", nameW, true) && WriteChunk(f, "[date]", dateW) && WriteChunk(f, "[map]", mapW) &&
           WriteChunk(f, "[pos]", posW) && WriteChunk(f, "[misc]", miscW) && WriteChunk(f, "[version]", versionW) &&
           WriteChunk(f, "[qs]", groupsW) && f.gotoParentChunk();
}

bool ParseInfo(CChunkFile& f, SaveInfo& info)
{
    std::vector<uint8_t> bytes;
    if (!f.gotoChunkPath("[info]"))
        return false;
    if (f.getChunkHeader().parentPos != 0)
        return false;
    if (!f.gotoSubChunk())
        return true; // an "[info]" without sub-chunks: every value at its default
    bool ok = true;
    if (NamedChunkBytes(f, "[name]", bytes)) {
        SaveReader in(bytes);
        ok = ok && in.text(info.name);
    }
    if (NamedChunkBytes(f, "[date]", bytes)) {
        SaveReader in(bytes);
        for (int16_t& v : info.date)
            ok = ok && in.i16(v);
    }
    if (NamedChunkBytes(f, "[map]", bytes)) {
        SaveReader in(bytes);
        ok = ok && in.text(info.level) && in.text(info.mapName);
    }
    if (NamedChunkBytes(f, "[pos]", bytes)) {
        SaveReader in(bytes);
        ok = ok && in.i32(info.viewX) && in.i32(info.viewY);
    }
    if (NamedChunkBytes(f, "[misc]", bytes)) {
        SaveReader in(bytes);
        ok = ok && in.u32(info.saveTime) && in.i32(info.gameTick) && in.i32(info.nextUid) && in.i32(info.nextGoid) &&
             in.i16(info.localParty);
        // The two flags came later: an older "[misc]" ends before them.
        if (ok && !in.i32(info.initPending))
            info.initPending = 0;
        if (ok && !in.i32(info.miniMap))
            info.miniMap = 1;
        ok = ok && info.localParty >= 0 && info.localParty < kPartyCount;
    }
    info.version = kSaveGameVersionUnmarked;
    if (NamedChunkBytes(f, "[version]", bytes)) {
        SaveReader in(bytes);
        ok = ok && in.text(info.version, 15);
    }
    info.hasControlGroups = NamedChunkBytes(f, "[qs]", bytes);
    if (info.hasControlGroups) {
        SaveReader in(bytes);
        uint32_t n = 0;
        ok = ok && in.u32(n) && n <= in.left();
        if (ok) {
            info.controlGroups.assign(in.cursor(), in.cursor() + n);
            const SaveChunkPart& part = GetSaveGameHooks().controlGroups;
            // The groups are checked on their own bytes here and taken when the info is applied.
            if (part.present() && part.check && n > 0) {
                SaveReader groups(info.controlGroups);
                ok = part.check(groups);
            }
        }
    }
    // A parent link that does not lead back is damage: the readers behind would search the wrong
    // level.
    return f.gotoParentChunk() && f.getChunkHeader().parentPos == 0 && ok;
}

// ---- "[map]" and "[bgrid]" ------------------------------------------------------------------

struct SavedLayer
{
    int32_t value = 0;
    km::_mrb minTiles;
    km::_mrb flags;
};

struct SavedMap
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::unique_ptr<SavedLayer>> layers;
};

bool SaveMapChunk(CChunkFile& f)
{
    SaveWriter w;
    w.i32(km::gMapLayers.width).i32(km::gMapLayers.height).i32(static_cast<int32_t>(km::gMapLayers.layers.size()));
    for (const auto& layer : km::gMapLayers.layers) {
        w.u32(kLayerMark).i32(layer->count);
        WriteRleGrid(layer->minTileGrid(), w);
        w.u32(kLayerMark);
        WriteRleGrid(layer->shadeGrid(), w);
    }
    return WriteChunk(f, "[map]", w);
}

// A layer's grid: the map's tile cells exactly, or a bare header when the map has none.
bool ReadLayerGrid(SaveReader& in, km::_mrb& grid, int32_t columns, int32_t rows, int16_t cellBytes)
{
    if (columns <= 0 || rows <= 0) {
        int32_t w = 0, h = 0;
        uint16_t b = 0;
        return in.i32(w) && in.i32(h) && in.u16(b) && w <= 0 && h <= 0;
    }
    return ReadRleGrid(in, grid) && grid.getWidth() == columns && grid.getHeight() == rows &&
           grid.getBytesPerCell() == cellBytes;
}

bool ParseMap(CChunkFile& f, SavedMap& map)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, "[map]", bytes))
        return false;
    SaveReader in(bytes);
    int32_t count = 0;
    if (!in.i32(map.width) || !in.i32(map.height) || !in.i32(count))
        return false;
    if (map.width <= 0 || map.height <= 0 || map.width > km::kMaxMapSide || map.height > km::kMaxMapSide ||
        count < 0 || count > km::kMaxMapLayers)
        return false;
    const int32_t columns = map.width / km::kMinTileSize;
    const int32_t rows = map.height / km::kMinTileSize;
    for (int32_t i = 0; i < count; ++i) {
        auto layer = std::make_unique<SavedLayer>();
        uint32_t mark = 0, mark2 = 0;
        if (!in.u32(mark) || mark != kLayerMark || !in.i32(layer->value) ||
            !ReadLayerGrid(in, layer->minTiles, columns, rows, 2) || !in.u32(mark2) || mark2 != kLayerMark ||
            !ReadLayerGrid(in, layer->flags, columns, rows, 1))
            return false;
        map.layers.push_back(std::move(layer));
    }
    return in.left() == 0;
}

void ApplyMap(const SavedMap& map)
{
    km::CMapLayers& layers = km::gMapLayers;
    layers.clear();
    layers.create(map.width, map.height, static_cast<int32_t>(map.layers.size()));
    for (size_t i = 0; i < map.layers.size() && i < layers.layers.size(); ++i) {
        km::CMinTileLayer& layer = *layers.layers[i];
        SavedLayer& saved = *map.layers[i];
        for (int32_t row = 0; row < layer.rows && saved.minTiles.getData(); ++row)
            for (int32_t column = 0; column < layer.columns; ++column)
                layer.setCell(column, row, static_cast<uint16_t>(saved.minTiles.cell_get(column, row)),
                              static_cast<uint8_t>(saved.flags.cell_get(column, row)));
        layer.count = saved.value;
    }
    layers.updateAllPassability();
    layers.updateAllCells();
}

struct SavedBgrid
{
    int16_t cellWidth = 0;
    int16_t cellHeight = 0;
    km::_mrb grid;
};

bool SaveBgridChunk(CChunkFile& f)
{
    SaveWriter w;
    w.i16(km::kOpsIdCellWidth).i16(km::kOpsIdCellHeight);
    km::_mrb empty(1, 1, 2);
    const km::_mrb* grid = km::GetOpsIdGrid();
    WriteRleGrid(grid && grid->getData() ? *grid : empty, w);
    return WriteChunk(f, "[bgrid]", w);
}

bool ParseBgrid(CChunkFile& f, SavedBgrid& out)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, "[bgrid]", bytes))
        return false;
    SaveReader in(bytes);
    return in.i16(out.cellWidth) && in.i16(out.cellHeight) && ReadRleGrid(in, out.grid) &&
           out.grid.getBytesPerCell() == 2 && in.left() == 0;
}

void ApplyBgrid(SavedBgrid& saved)
{
    if (!km::GetOpsIdGrid())
        km::CreateOpsIdGrid(10, 10);
    km::_mrb* grid = km::GetOpsIdGrid();
    grid->setSize(saved.grid.getWidth(), saved.grid.getHeight(), 2);
    grid->data_alloc();
    std::copy(saved.grid.getData(),
              saved.grid.getData() + static_cast<size_t>(saved.grid.getWidth()) * saved.grid.getHeight() * 2,
              grid->getData());
}

// ---- chunks of other owners -----------------------------------------------------------------

// A top-level chunk whose body an owner writes; without the owner the chunk holds an empty body.
bool WritePartChunk(CChunkFile& f, const char* name, const SaveChunkPart& part, const SaveWriter& empty)
{
    SaveWriter w;
    if (part.present())
        part.write(w);
    else
        w = empty;
    return WriteChunk(f, name, w);
}

// The chunk must be there; its body is the owner's to check (check) or take (apply).
bool ReadPartChunk(CChunkFile& f, const char* name, const SaveChunkPart& part, bool apply)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, name, bytes))
        return false;
    if (!part.present() || (!apply && !part.check))
        return true;
    SaveReader in(bytes);
    return (apply ? part.read : part.check)(in) && in.left() == 0;
}

// A chunk that older saves do not have: missing, it leaves its part as the level start made it.
bool ReadOptionalPartChunk(CChunkFile& f, const char* name, const SaveChunkPart& part, bool apply)
{
    if (!f.gotoChunkPath(name))
        return true;
    return ReadPartChunk(f, name, part, apply);
}

SaveWriter EmptyNetworks()
{
    SaveWriter w;
    w.u32(0);
    return w;
}

SaveWriter EmptyTriggers()
{
    SaveWriter w;
    w.u32(0).i16(0);
    return w;
}

// ---- "[parties]" ----------------------------------------------------------------------------

void WriteParty(_datastream& s, const PartyRecord& p)
{
    s.writeString("party");
    s.writeBool(p.bNoFow).writeBool(p.bInUse);
    s.writeLong(static_cast<int32_t>(p.lAlarmFlags)).writeLong(p.lDamageSum);
    s.writeShort(p.sSupplyUsed).writeShort(p.sSupplyReserved).writeShort(p.sResNetwork).writeShort(p.sRace);
    s.writeString("uff");
    s.writeLong(static_cast<int32_t>(p.freeUnits.size()));
    for (int32_t v : p.freeUnits)
        s.writeLong(v);
    s.writeString("upgrades");
    s.writeLong(static_cast<int32_t>(p.upgradeStates.size()));
    for (int16_t v : p.upgradeStates)
        s.writeShort(v);
    s.writeString("silodata");
    s.writeLong(p.lSiloData[0]).writeLong(p.lSiloData[1]);
    s.writeString("sd/opsids");
    s.writeLong(static_cast<int32_t>(p.opsIds.size()));
    for (int32_t v : p.opsIds)
        s.writeLong(v);
    s.writeString("itemEnabled");
    s.writeLong(static_cast<int32_t>(p.enabledTypes.size()));
    for (bool v : p.enabledTypes)
        s.writeBool(v);
    s.writeString("buildingrestrictions");
    s.writeLong(static_cast<int32_t>(p.buildingRestrictions.size()));
    for (int16_t v : p.buildingRestrictions)
        s.writeShort(v);
    s.writeString("/party");
}

template <class T, class Read> bool ReadVector(_datastream& in, std::vector<T>& out, int64_t width, Read read)
{
    int32_t n = 0;
    if (!in.readLong(n) || !Fits(in, n, width))
        return false;
    out.clear();
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        T v{};
        if (!read(v))
            return false;
        out.push_back(v);
    }
    return true;
}

bool ReadParty(_datastream& in, PartyRecord& p)
{
    int32_t alarm = 0;
    bool ok = in.checkMark("party") && in.readBool(p.bNoFow) && in.readBool(p.bInUse) && in.readLong(alarm) &&
              in.readLong(p.lDamageSum) && in.readShort(p.sSupplyUsed) && in.readShort(p.sSupplyReserved) &&
              in.readShort(p.sResNetwork) && in.readShort(p.sRace);
    p.lAlarmFlags = static_cast<uint32_t>(alarm);
    ok = ok && in.checkMark("uff") && ReadVector(in, p.freeUnits, 4, [&](int32_t& v) { return in.readLong(v); });
    ok = ok && in.checkMark("upgrades") &&
         ReadVector(in, p.upgradeStates, 2, [&](int16_t& v) { return in.readShort(v); });
    ok = ok && in.checkMark("silodata") && in.readLong(p.lSiloData[0]) && in.readLong(p.lSiloData[1]);
    ok = ok && in.checkMark("sd/opsids") && ReadVector(in, p.opsIds, 4, [&](int32_t& v) { return in.readLong(v); });
    std::vector<uint8_t> enabled;
    ok = ok && in.checkMark("itemEnabled") && ReadVector(in, enabled, 1, [&](uint8_t& v) { return in.readUChar(v); });
    p.enabledTypes.assign(enabled.begin(), enabled.end());
    ok = ok && in.checkMark("buildingrestrictions") &&
         ReadVector(in, p.buildingRestrictions, 2, [&](int16_t& v) { return in.readShort(v); });
    return ok && in.checkMark("/party");
}

bool SavePartiesChunk(CChunkFile& f)
{
    _datastream s(0x200000);
    s.writeLong(kPartyCount);
    for (const PartyRecord& p : g_Parties)
        WriteParty(s, p);
    return WriteStreamChunk(f, "[parties]", s);
}

bool ParseParties(CChunkFile& f, std::vector<PartyRecord>& parties)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, "[parties]", bytes))
        return false;
    return ReadStream(bytes, [&](_datastream& in) {
        int32_t n = 0;
        if (!in.readLong(n) || n < 0)
            return false;
        // At most the nine records there are.
        n = std::min(n, kPartyCount);
        parties.assign(static_cast<size_t>(n), PartyRecord{});
        for (PartyRecord& p : parties)
            if (!ReadParty(in, p))
                return false;
        return true;
    });
}

void ApplyParties(const std::vector<PartyRecord>& parties)
{
    for (size_t i = 0; i < parties.size(); ++i) {
        PartyRecord& p = g_Parties[i];
        const PartyRecord& s = parties[i];
        p.bNoFow = s.bNoFow;
        p.lAlarmFlags = s.lAlarmFlags;
        p.lDamageSum = s.lDamageSum;
        p.sSupplyUsed = s.sSupplyUsed;
        p.sSupplyReserved = s.sSupplyReserved;
        p.sResNetwork = s.sResNetwork;
        p.sRace = s.sRace;
        p.freeUnits = s.freeUnits;
        p.upgradeStates = s.upgradeStates;
        p.lSiloData[0] = s.lSiloData[0];
        p.lSiloData[1] = s.lSiloData[1];
        p.opsIds = s.opsIds;
        p.enabledTypes = s.enabledTypes;
        p.buildingRestrictions = s.buildingRestrictions;
        party_enableFow(static_cast<int16_t>(i), s.bInUse);
        p.bInUse = s.bInUse;
    }
}

// ---- "[sectors]", "[misc]" and "[scriptstate]" ----------------------------------------------

// The sector grids write the chunk's whole image, its leading 16-bit 0 too.
bool SaveSectorsChunk(CChunkFile& f)
{
    _datastream s(0x200000);
    km::SaveSectorGrids(s);
    SaveWriter w;
    w.block(s.getBuffer(), static_cast<size_t>(s.getPos()));
    return WriteChunk(f, "[sectors]", w);
}

// The grids are compared with those of the saved map's size: the check reads against their
// shapes; the load makes them for the loaded map (it starts no level) and fills them.
bool ReadSectorsChunk(CChunkFile& f, bool apply, int32_t mapWidth, int32_t mapHeight)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, "[sectors]", bytes))
        return false;
    // A save written while the grids had no stored form holds the 16-bit 0 alone.
    if (bytes.size() == 2 && km::bytes::getU16(bytes.data()) == 0) {
        if (apply)
            km::CreateGlobalSectorGrids(mapWidth, mapHeight);
        return true;
    }
    _datastream in(bytes.data(), static_cast<int32_t>(bytes.size()));
    km::_exception::TryScope scope;
    try {
        if (!apply)
            return km::CheckSectorGrids(in, mapWidth, mapHeight);
        km::CreateGlobalSectorGrids(mapWidth, mapHeight);
        return km::LoadSectorGrids(in);
    } catch (const km::_exception&) {
        return false;
    }
}

void WritePart(_datastream& s, const char* mark, const SaveStreamPart& part)
{
    s.writeString(mark);
    if (part.present())
        part.write(s);
}

bool ReadPart(_datastream& in, const char* mark, const SaveStreamPart& part, bool apply)
{
    if (!in.checkMark(mark))
        return false;
    if (!part.present())
        return true;
    if (!apply && !part.check)
        return false; // a body that cannot be checked cannot be stepped over either
    return apply ? part.read(in) : part.check(in);
}

void WritePartyColors(_datastream& s)
{
    // Standard, current, three brightness sets (not kept here: 0), dark and shade colours.
    for (int32_t table = 0; table < kPartyColorTables; ++table)
        for (int32_t party = 0; party < km::kPartyColorCount; ++party) {
            uint32_t v = 0;
            switch (table) {
            case 0: v = km::GetStdPartyColor(party); break;
            case 1: v = km::GetPartyColor(party); break;
            case 5: v = km::GetPartyColorDark(party); break;
            case 6: v = km::GetPartyColorShade(party); break;
            default: break;
            }
            s.writeULong(v);
        }
}

bool ReadPartyColors(_datastream& in, bool apply)
{
    if (!Fits(in, kPartyColorTables * km::kPartyColorCount, 4))
        return false;
    for (int32_t table = 0; table < kPartyColorTables; ++table)
        for (int32_t party = 0; party < km::kPartyColorCount; ++party) {
            uint32_t v = 0;
            if (!in.readULong(v))
                return false;
            if (apply && table == 1)
                km::SetPartyColorValue(party, v);
        }
    if (apply) {
        km::UpdateAllPartyColorsShade();
        km::UpdateAllPartyColorsDark();
    }
    return true;
}

bool SaveMiscChunk(CChunkFile& f)
{
    const SaveGameHooks& hooks = GetSaveGameHooks();
    _datastream s(0x200000);
    s.writeString("sfader");
    g_screenFade.save(s);
    s.writeString("prelations");
    km::gPartyRelations.save(s);
    s.writeString("cinescope");
    s.writeBool(g_cinescope.bInstant != 0).writeShort(g_cinescope.sDirection).writeShort(0);
    s.writeFloat(g_cinescope.fPosition);
    WritePart(s, "mapprogress", hooks.mapProgressLog);
    WritePart(s, "gamelog", hooks.gameLog);
    WritePart(s, "gamelogpersistent", hooks.persistentGameLog);
    WritePart(s, "gameDialog", hooks.gameDialog);
    s.writeString("ui");
    s.writeBool(hooks.userInteraction ? hooks.userInteraction() : true);
    WritePart(s, "cam", hooks.camera);
    s.writeString("gevents");
    km::gGameEvents.state_get(s);
    s.writeString("kbinds");
    g_KeyBindings.save(s);
    s.writeString("partycolors");
    WritePartyColors(s);
    return WriteStreamChunk(f, "[misc]", s);
}

// Check: every part read into a scratch copy. Apply: into the running game.
bool ReadMisc(_datastream& in, bool apply, bool& userInteraction)
{
    const SaveGameHooks& hooks = GetSaveGameHooks();
    CColorFade fade;
    if (!in.checkMark("sfader") || !(apply ? g_screenFade : fade).load(in))
        return false;
    km::CPartyRelations relations;
    if (!in.checkMark("prelations") || !(apply ? km::gPartyRelations : relations).load(in))
        return false;
    bool instant = false;
    int16_t direction = 0, height = 0;
    float position = 0.0f;
    if (!in.checkMark("cinescope") || !in.readBool(instant) || !in.readShort(direction) || !in.readShort(height) ||
        !in.readFloat(position))
        return false;
    if (apply) {
        g_cinescope.bInstant = instant ? 1 : 0;
        g_cinescope.sDirection = direction;
        g_cinescope.fPosition = position;
    }
    if (!ReadPart(in, "mapprogress", hooks.mapProgressLog, apply) || !ReadPart(in, "gamelog", hooks.gameLog, apply) ||
        !ReadPart(in, "gamelogpersistent", hooks.persistentGameLog, apply) ||
        !ReadPart(in, "gameDialog", hooks.gameDialog, apply))
        return false;
    if (!in.checkMark("ui") || !in.readBool(userInteraction) || !ReadPart(in, "cam", hooks.camera, apply))
        return false;
    km::CGameEvents events;
    if (!in.checkMark("gevents") || !(apply ? km::gGameEvents : events).state_set(in))
        return false;
    CKeyBindings keys;
    if (!in.checkMark("kbinds") || !(apply ? g_KeyBindings : keys).load(in))
        return false;
    return in.checkMark("partycolors") && ReadPartyColors(in, apply);
}

bool ReadMiscChunk(CChunkFile& f, bool apply, bool& userInteraction)
{
    std::vector<uint8_t> bytes;
    return TopChunkBytes(f, "[misc]", bytes) &&
           ReadStream(bytes, [&](_datastream& in) { return ReadMisc(in, apply, userInteraction); });
}

bool SaveScriptStateChunk(CChunkFile& f)
{
    _datastream s(0x200000);
    if (g_gameScript && !g_gameScript->save(s))
        return false;
    s.writeString("fthreads");
    const std::vector<int32_t>& frozen = FrozenThreadIds();
    s.writeLong(static_cast<int32_t>(frozen.size()));
    for (int32_t id : frozen)
        s.writeLong(id);
    return WriteStreamChunk(f, "[scriptstate]", s);
}

bool ReadFrozenThreads(_datastream& in, bool apply)
{
    std::vector<int32_t> frozen;
    if (!in.checkMark("fthreads") || !ReadVector(in, frozen, 4, [&](int32_t& v) { return in.readLong(v); }))
        return false;
    if (apply)
        SetFrozenThreadIds(frozen);
    return true;
}

// The script state can only be taken by the compiled level script, so with a level script the
// check sees the chunk there with its 16-bit 0; without one the frozen threads follow at once.
bool CheckScriptStateChunk(CChunkFile& f)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, "[scriptstate]", bytes))
        return false;
    if (g_gameScript)
        return bytes.size() >= 2 && km::bytes::getU16(bytes.data()) == 0;
    return ReadStream(bytes, [](_datastream& in) { return ReadFrozenThreads(in, false); });
}

// The whole state read as the load reads it, by the saved level's own script in contexts of its
// own (the step), then the frozen threads.
bool ScriptStateTaken(CChunkFile& f, const std::string& level, std::string& reason)
{
    const auto& readable = GetLevelStartSteps().scriptStateReadable;
    std::vector<uint8_t> bytes;
    if (!g_gameScript || !readable || !TopChunkBytes(f, "[scriptstate]", bytes))
        return true;
    reason = "\"[scriptstate]\" is damaged";
    return ReadStream(bytes, [&](_datastream& in) {
        return readable(level, in, reason) && ReadFrozenThreads(in, false);
    });
}

// ---- "[chunks]" ------------------------------------------------------------------------------

bool SaveObjectChunksTo(CChunkFile& f)
{
    CSaveRegistry registry;
    CollectSaveObjects(registry);
    return SaveObjectChunks(registry, f);
}

bool WalkObjectBlocks(CChunkFile& f, std::string& reason, bool apply)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, "[chunks]", bytes)) {
        reason = "\"[chunks]\" is missing";
        return false;
    }
    return apply ? ApplyObjectBlocks(bytes, reason) : CheckObjectBlocks(bytes, reason);
}

// ---- "[worldphase]" ----------------------------------------------------------------------------

bool WriteWorldPhaseChunk(CChunkFile& f)
{
    SaveWriter w;
    WriteWorldPhase(CaptureWorldPhase(), w);
    return WriteChunk(f, "[worldphase]", w);
}

// A chunk of this program's own that older files do not have; false only for a damaged one.
bool ReadWorldPhaseChunk(CChunkFile& f, SavedWorldPhase& phase, bool& present)
{
    present = f.gotoChunkPath("[worldphase]");
    std::vector<uint8_t> bytes;
    if (!present)
        return true;
    if (!ChunkBytes(f, bytes))
        return false;
    SaveReader in(bytes);
    return ReadWorldPhase(in, phase);
}

// ---- the whole file -------------------------------------------------------------------------

bool SaveNetworksChunk(CChunkFile& f)
{
    return WritePartChunk(f, "[networks]", GetSaveGameHooks().networks, EmptyNetworks());
}

bool SaveTriggersChunk(CChunkFile& f)
{
    return WritePartChunk(f, "[triggers]", GetSaveGameHooks().triggers, EmptyTriggers());
}

// The chunks in file order; the networks go twice, and readers take the first.
bool WriteChunks(CChunkFile& f, const std::string& name)
{
    const SaveGameHooks& hooks = GetSaveGameHooks();
    return SaveInfoChunk(f, name) && SaveMapChunk(f) && SaveBgridChunk(f) && SaveNetworksChunk(f) &&
           SaveObjectChunksTo(f) && SaveNetworksChunk(f) && SaveTriggersChunk(f) &&
           (!hooks.subMissions.present() || WritePartChunk(f, "[submissions]", hooks.subMissions, SaveWriter{})) &&
           SavePartiesChunk(f) &&
           SaveSectorsChunk(f) && SaveMiscChunk(f) && SaveScriptStateChunk(f) && WriteWorldPhaseChunk(f);
}

// The native path of a save name, its folder made when missing.
std::string PrepareTarget(const std::string& path)
{
    const std::string native = platform::NativePath(path);
    const size_t slash = native.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        platform::MakeFolder(native.substr(0, slash));
    return native;
}

} // namespace

bool SaveGame(const std::string& path, const std::string& name)
{
    const std::string target = PrepareTarget(path);
    // Written beside the save under a name of its own and put in its place only when whole, so a
    // crash or a power cut leaves the old save or the new one; what a killed save left goes first,
    // whatever name it was saving under.
    const size_t slash = target.find_last_of('/');
    platform::RemoveStaleTemporaryFilesIn(slash == std::string::npos ? "." : target.substr(0, slash + 1));
    const std::string temp = platform::MakeTempFile(target);
    CChunkFile f;
    if (temp.empty() || !f.open(temp.c_str(), CChunkFile::kCreate)) {
        if (!temp.empty())
            platform::RemoveFile(temp);
        log_printf("[E] save game '%s': the file cannot be created\n", path.c_str());
        return false;
    }
    bool ok = WriteChunks(f, name);
    const char* why = ok ? "" : f.getErrorText();
    std::string reason = why ? why : "";
    ok = f.close() && ok;
    if (ok && !platform::CommitTempFile(temp, target)) {
        ok = false;
        reason = "it could not replace the old file";
    }
    if (ok)
        TraceWorldStateAt("saved");
    if (!ok) {
        platform::RemoveFile(temp);
        log_printf("[E] save game '%s' not written: %s\n", path.c_str(), reason.empty() ? "a write failed" : reason.c_str());
    }
    return ok;
}

namespace {

// The row of "[info]" whole, with the two values a load cannot do without: the level's name and
// the game's counters. A link of the row that is damaged would hide them, and the load would go on
// from defaults.
bool InfoRowWhole(CChunkFile& f)
{
    if (!f.gotoChunkPath("[info]") || !f.gotoSubChunk())
        return false;
    bool map = false, misc = false;
    do {
        const std::string name = f.getChunkName();
        map = map || name == "[map]";
        misc = misc || name == "[misc]";
    } while (f.gotoNextChunk());
    return !f.linkDamaged() && f.getChunkHeader().nextPos == 0 && map && misc;
}

} // namespace

bool CheckSaveGame(CChunkFile& f, std::string& reason)
{
    const SaveGameHooks& hooks = GetSaveGameHooks();
    auto fail = [&](const char* what) {
        reason = what;
        return false;
    };
    if (!f.gotoFirstChunk())
        return fail("the file holds no chunk");
    // A file cut short ends in a chunk whose header names more than is there: the walk stops at
    // the chunk before it, which still names a next one.
    km::ChunkHeader last = f.getChunkHeader();
    while (f.gotoNextChunk())
        last = f.getChunkHeader();
    if (last.nextPos != 0)
        return fail("the file is cut short or its chunk list is damaged");
    f.gotoFirstChunk();
    SaveInfo info;
    if (!InfoRowWhole(f) || !ParseInfo(f, info))
        return fail("\"[info]\" is damaged");
    SavedMap map;
    if (!ParseMap(f, map))
        return fail("\"[map]\" is damaged");
    std::vector<PartyRecord> parties;
    if (!ParseParties(f, parties))
        return fail("\"[parties]\" is damaged");
    if (!WalkObjectBlocks(f, reason, false))
        return false;
    SavedBgrid bgrid;
    if (!ParseBgrid(f, bgrid))
        return fail("\"[bgrid]\" is damaged");
    if (!ReadPartChunk(f, "[networks]", hooks.networks, false))
        return fail("\"[networks]\" is damaged");
    if (!ReadPartChunk(f, "[triggers]", hooks.triggers, false))
        return fail("\"[triggers]\" is damaged");
    if (!ReadOptionalPartChunk(f, "[submissions]", hooks.subMissions, false))
        return fail("\"[submissions]\" is damaged");
    if (!ReadSectorsChunk(f, false, map.width, map.height))
        return fail("\"[sectors]\" is damaged");
    bool ui = false;
    if (!ReadMiscChunk(f, false, ui))
        return fail("\"[misc]\" is damaged");
    if (!CheckScriptStateChunk(f))
        return fail("\"[scriptstate]\" is damaged");
    SavedWorldPhase phase;
    bool present = false;
    if (!ReadWorldPhaseChunk(f, phase, present))
        return fail("\"[worldphase]\" is damaged");
    return true;
}

bool LoadInfoChunk(CChunkFile& f, SaveInfo& info)
{
    info = SaveInfo{};
    return ParseInfo(f, info);
}

void ApplySaveInfo(const SaveInfo& info)
{
    const SaveGameHooks& hooks = GetSaveGameHooks();
    g_strLevelName = info.level;
    g_strMapDisplayName = info.mapName;
    if (hooks.setViewPosition)
        hooks.setViewPosition(info.viewX, info.viewY);
    g_lGameTick = info.gameTick;
    km::gNextUid = static_cast<uint32_t>(info.nextUid);
    km::gNextGoid = info.nextGoid;
    // The world ticks only once the level script said its start is done; a script resumed past
    // that point will not say it again.
    g_lLevelStartWait = info.initPending;
    g_lMiniMapShown = info.miniMap;
    if (info.hasControlGroups && hooks.controlGroups.present() && !info.controlGroups.empty()) {
        SaveReader in(info.controlGroups);
        hooks.controlGroups.read(in);
    } else if (hooks.clearControlGroups) {
        hooks.clearControlGroups();
    }
}

bool LoadMapChunk(CChunkFile& f)
{
    SavedMap map;
    if (!ParseMap(f, map))
        return false;
    ApplyMap(map);
    return true;
}

bool LoadPartiesChunk(CChunkFile& f)
{
    std::vector<PartyRecord> parties;
    if (!ParseParties(f, parties))
        return false;
    ApplyParties(parties);
    return true;
}

bool LoadBgridChunk(CChunkFile& f)
{
    SavedBgrid bgrid;
    if (!ParseBgrid(f, bgrid))
        return false;
    ApplyBgrid(bgrid);
    return true;
}

bool LoadNetworksChunk(CChunkFile& f)
{
    return ReadPartChunk(f, "[networks]", GetSaveGameHooks().networks, true);
}

bool LoadTriggersChunk(CChunkFile& f)
{
    const SaveGameHooks& hooks = GetSaveGameHooks();
    return ReadPartChunk(f, "[triggers]", hooks.triggers, true) &&
           ReadOptionalPartChunk(f, "[submissions]", hooks.subMissions, true);
}

bool LoadSectorsChunk(CChunkFile& f)
{
    return ReadSectorsChunk(f, true, km::gMapLayers.width, km::gMapLayers.height);
}

bool LoadMiscChunk(CChunkFile& f, bool& userInteraction)
{
    return ReadMiscChunk(f, true, userInteraction);
}

namespace {

bool ReadScriptState(const std::vector<uint8_t>& bytes)
{
    return ReadStream(bytes, [](_datastream& in) {
        if (g_gameScript && !g_gameScript->load(in)) {
            log_printf("[E] loading save game: the level script's state was refused: %s\n",
                       g_gameScript->get() ? g_gameScript->get() : "");
            return false;
        }
        return ReadFrozenThreads(in, true);
    });
}

} // namespace

bool LoadScriptStateChunk(CChunkFile& f)
{
    std::vector<uint8_t> bytes;
    if (!TopChunkBytes(f, "[scriptstate]", bytes))
        return false;
    // The state takes the level script's parent too, whose threads the shell's own scripts (the
    // command file, the start script) run below: a state refused half-way gets the parent back as
    // it was, so those scripts and the next load still find the game's functions.
    CScriptContext* parent = g_gameScript ? g_gameScript->getParentContext() : nullptr;
    _datastream kept(kParentStateBytes);
    const bool parentKept = parent && parent->save(kept);
    if (ReadScriptState(bytes))
        return true;
    if (parentKept) {
        _datastream back(kept.getBuffer(), kept.getPos());
        if (!parent->load(back))
            log_printf("[E] loading save game: the level script's parent could not be put back: %s\n",
                       parent->get() ? parent->get() : "");
    }
    return false;
}

bool LoadObjectChunks(CChunkFile& f)
{
    std::string reason;
    if (WalkObjectBlocks(f, reason, true))
        return true;
    log_printf("[E] loading save game: %s\n", reason.c_str());
    return false;
}

namespace {

void Step(const std::function<void()>& step, const char* what)
{
    CallLevelHook(step, what);
}

// The menu script starts again over the loaded game and every GUI element compiles its actions
// again, so nothing keeps a value of the game that was left.
void RestartMenuScriptAfterLoad()
{
    if (g_menuScript) {
        g_menuScript->clearScript();
        InitMenuScript(true);
    }
    if (km::g_gui.pMainMenuManager)
        km::g_gui.pMainMenuManager->onGameLoaded();
}

} // namespace

bool ReadSaveGame(const char* path)
{
    CChunkFile f;
    if (!f.open(path, CChunkFile::kMemoryImage)) {
        log_printf(
            "[E] loading save game '%s': the file is not a save game or cannot be read; nothing changed\n",
            path);
        return false;
    }
    return ReadSaveGame(f, path);
}

bool ReadSaveGame(CChunkFile& f, const char* path)
{
    std::string reason;
    if (!CheckSaveGame(f, reason)) {
        log_printf("[E] loading save game '%s': %s; nothing changed\n", path, reason.c_str());
        return false;
    }
    const LevelStartSteps& s = GetLevelStartSteps();
    f.gotoFirstChunk();
    SaveInfo info;
    LoadInfoChunk(f, info);
    // A save of a level this installation lacks cannot be played: refused while the running level
    // still runs.
    if (s.levelInstalled && !s.levelInstalled(info.level, reason)) {
        log_printf("[E] loading save game '%s': %s; nothing changed\n", path, reason.c_str());
        return false;
    }
    if (!ScriptStateTaken(f, info.level, reason)) {
        log_printf("[E] loading save game '%s': %s; nothing changed\n", path, reason.c_str());
        return false;
    }
    // A level that runs ends first, as a level start ends it; a damaged file left it running.
    EndLevel();
    const bool dedicated = IsDedicated();
    g_bSameLevel = IsLevelDataLoaded(info.level);
    g_strLevelName = info.level;
    g_sLocalStartParty = info.localParty;
    // Once a step has left the level, or a chunk the check took is refused by its owner, the load
    // goes no further: what follows would build on a level that is not there.
    bool refused = false;
    ClearLevelStartAbandoned();
    const auto stopped = [&refused] { return refused || LevelStartAbandoned(); };
    const auto step = [&stopped](const std::function<void()>& fn, const char* what) {
        if (!stopped())
            Step(fn, what);
    };
    const auto load = [&](const std::function<bool()>& read, const char* chunk) {
        if (stopped() || read())
            return;
        refused = true;
        AbandonLevelStart(std::string("the save game's ") + chunk + " could not be applied");
    };
    step(s.releasePartyObjects, "releasePartyObjects");
    step(s.resetLevelState, "resetLevelState");
    step(s.loadLevelIni, "loadLevelIni");
    // The level state reset overwrote what "[info]" holds.
    ApplySaveInfo(info);
    step(s.clearTriggers, "clearTriggers");
    step(s.loadLevelPlacements, "loadLevelPlacements");
    step(s.runLoadAtGameStart, "runLoadAtGameStart");
    step(g_bSameLevel ? s.applyTileActions : s.readLevelData, g_bSameLevel ? "applyTileActions" : "readLevelData");
    // The region maps come from the level's own map, as at a level start, where they are made
    // before anything is built: made over the saved map, whose buildings they would then hold,
    // they would send the loaded game's routes other ways than the saved game's.
    step(s.runPrepathing, "runPrepathing");
    load([&f] { return LoadMapChunk(f); }, "\"[map]\"");
    if (!dedicated)
        step(s.prepareMinTileColours, "prepareMinTileColours");
    load([&f] { return LoadPartiesChunk(f); }, "\"[parties]\"");
    bool partiesInUse[kPartyCount] = {};
    for (int party = 0; party < kPartyCount; ++party)
        partiesInUse[party] = g_Parties[party].bInUse;
    if (!dedicated)
        step(s.createLevelMiniMap, "createLevelMiniMap");
    step(s.createLevelGrids, "createLevelGrids");
    if (!g_bSameLevel && !dedicated)
        step(s.prepareObjectGfx, "prepareObjectGfx");
    load([&f] { return LoadObjectChunks(f); }, "\"[chunks]\"");
    load([&f] { return LoadBgridChunk(f); }, "\"[bgrid]\"");
    load([&f] { return LoadNetworksChunk(f); }, "\"[networks]\"");
    load([&f] { return LoadTriggersChunk(f); }, "\"[triggers]\"");
    load([&f] { return LoadSectorsChunk(f); }, "\"[sectors]\"");
    bool userInteraction = true;
    load([&f, &userInteraction] { return LoadMiscChunk(f, userInteraction); }, "\"[misc]\"");
    step(s.loadLevelShapes, "loadLevelShapes");
    // The shapes' step marks the parties by the level's placements; the loaded objects did not
    // come from there, and the parties take part as they did in the saved game (their fog of war
    // and the visibility of objects to them go on).
    for (int party = 0; party < kPartyCount; ++party)
        g_Parties[party].bInUse = partiesInUse[party];
    if (!dedicated)
        step(s.createMapObject, "createMapObject");
    // The same level's data is reused, but its script went with the level's end.
    if (!g_bSameLevel || !g_gameScript || !g_gameScript->isCompiled())
        step(s.compileLevelScript, "compileLevelScript");
    load([&f] { return LoadScriptStateChunk(f); }, "\"[scriptstate]\"");
    if (stopped())
        return false;
    Step(s.enterGameState, "enterGameState");
    Step(s.resetGroupSlots, "resetGroupSlots");
    const FrameHooks& frame = GetFrameHooks();
    if (frame.units.enableUserInteraction)
        frame.units.enableUserInteraction(userInteraction);
    Step(s.clearSelectionGroups, "clearSelectionGroups");
    Step(s.resetTerrainCache, "resetTerrainCache");
    g_lLevelStartTime = static_cast<uint32_t>(km::GetTimeMs());
    RestartMenuScriptAfterLoad();
    Step(s.clearCacheTextures, "clearCacheTextures");
    if (!dedicated)
        Step(s.precacheMinTiles, "precacheMinTiles");
    if (const auto& rebuild = GetSaveGameHooks().rebuildGameLog)
        rebuild(kGameLogRebuildFontDelta);
    RunMenuScriptLine("menu_onGameLoaded();");
    AnnounceLoadProgress(0);
    // The clock restarts its time base at tick 1, then goes on from the saved tick.
    UpdateGameClock(1);
    g_lGameTick = g_lPrevGameTick = info.gameTick;
    SavedWorldPhase phase;
    bool present = false;
    if (ReadWorldPhaseChunk(f, phase, present) && present)
        ApplyWorldPhase(phase, static_cast<uint32_t>(info.nextUid), info.nextGoid);
    g_lLevelReadyTime = static_cast<uint32_t>(km::GetTimeMs());
    TraceWorldStateAt("loaded");
    return true;
}

void ConnectSaveGames()
{
    GetFrameHooks().level.saveGame = [](const std::string& file, const std::string& description) {
        return SaveGame(file, description);
    };
    GetLevelStartHooks().readSaveGame = [](CChunkFile& file, const char* path) { return ReadSaveGame(file, path); };
}
