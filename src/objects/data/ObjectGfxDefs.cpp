// Object graphics definitions: per-type sprite sets and point meshes, and the parties in use.
#include "objects/data/ObjectGfxDefs.h"

#include "objects/data/GameDataLoading.h"
#include "gfx/GameResources.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxSet.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "objects/store/ObjectHooks.h"
#include "platform/Paths.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/ShellRoutines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Loads the sprite sets and point meshes named in each item data base row and answers queries for
// them by row and table number. LoadAllTypeGfx runs LoadObjectTypeGfx for the rows to load, which
// reads the sprites first and then each mesh section through LoadObjectGfxDefs. Loaded sets are
// registered in the resource lists, which own them; s_types holds plain pointers, so an entry has
// to be cleared before its set is deleted. Mesh entries change through SetTable, which keeps the
// copied points in step. MarkPartiesInUse stands apart and works from the level's placements.
constexpr const char* kMeshSections[TYPEMESH_COUNT] = {"ShotPivot", "HitPts", "SmokeDps",
                                                      "ShotDps",   "ShotDps_om1", "emitterDps"};

struct TypeGfx
{
    std::vector<CGfxSet*> spriteSets;
    std::array<CG3DMeshSet*, TYPEMESH_COUNT> meshes{};
    // The first mesh's vertices of each table, copied when the table's entry changes, so that a
    // point query costs no conversion.
    std::array<std::vector<km::TypePoint>, TYPEMESH_COUNT> points;
    // Holds as many boxes as the points vector of the same table has entries; GetTypeBoxes takes
    // its count from there.
    std::array<std::unique_ptr<TypeMeshBox[]>, TYPEMESH_COUNT> boxes;
};

std::vector<TypeGfx> s_types;

// Grows the table on demand. The row must not be negative, as the cast would turn -1 into a huge
// index. A later call for a higher row may move the entries, so the reference should not be kept
// across it.
TypeGfx& TypeOf(int16_t row)
{
    if (static_cast<size_t>(row) >= s_types.size())
        s_types.resize(static_cast<size_t>(row) + 1);
    return s_types[static_cast<size_t>(row)];
}

// The old copies go first, so a null set, or one without a first mesh, leaves the table with no
// points. Vertices are copied at this moment: scaling done to the set afterwards would not reach
// the points or boxes.
void SetTable(TypeGfx& type, int16_t table, CG3DMeshSet* set)
{
    const size_t t = static_cast<size_t>(table);
    type.meshes[t] = set;
    type.points[t].clear();
    type.boxes[t].reset();
    if (!set || set->meshes.empty() || !set->meshes[0])
        return;
    const std::vector<G3DVertex>& vertices = set->meshes[0]->vertices;
    type.boxes[t] = std::make_unique<TypeMeshBox[]>(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        const G3DVertex& v = vertices[i];
        type.points[t].push_back({v.x, v.y, v.z});
        // A box is one vertex read as six numbers, position first and then u, v and w.
        const float values[6] = {v.x, v.y, v.z, v.u, v.v, v.w};
        std::copy(values, values + 6, type.boxes[t][i]);
    }
}

const char* TypeName(int16_t row)
{
    const auto& hook = km::GetObjectHooks().types.typeName;
    return hook ? hook(row) : g_ItemDb.getRowName(row);
}

// A name that does not resolve inside the game folder gives false, just like a file that cannot be
// opened.
bool OpenGfxChunkFile(km::CChunkFile& file, const char* name)
{
    const std::optional<std::string> path =
        platform::ResolvePath(std::string("gfx\\") + name, "", platform::PathScope::Confined);
    return path && file.open(path->c_str(), km::CChunkFile::kMemoryImage);
}

// The named set of the list of graphics, made empty and registered when the list lacks it.
CGfxSet* SpriteSetNamed(const std::string& name)
{
    const GameResourceHooks& res = GetGameResourceHooks();
    if (CGfxSet* found = res.findGfx ? res.findGfx(name.c_str()) : nullptr)
        return found;
    auto set = std::make_unique<CGfxSet>();
    // The per-type tables point at the sets for the whole run: a level end must not take them.
    set->setPermanent(true);
    // Registration hands the set to the list. If it fails, the unique_ptr destroys the set and the
    // caller gets null.
    if (res.addGfx && res.addGfx(name.c_str(), set.get()))
        return set.release();
    log_printf("[E] sprite set '%s' cannot be registered: no list of graphics in this build\n", name.c_str());
    return nullptr;
}

bool LoadSpriteSets(int16_t row)
{
    km::CChunkFile file;
    const char* spriteFile = g_ItemDb.getString(row, IDB_COL_SPRITE_FILE);
    // A sprite file that cannot be opened is passed over.
    if (!OpenGfxChunkFile(file, spriteFile))
        return true;
    TypeGfx& type = TypeOf(row);
    // Each sprite set takes five list values with its name first: 10 values give two sets, named
    // at 0 and 5. Values left over after the last full five are ignored.
    const int32_t n = g_ItemDb.getCount(row, IDB_COL_SPRITE_SETS) / 5;
    // The full number of places exists from the start, so after a failure GetTypeSpriteSetCount
    // still reports it and the places not reached are null.
    type.spriteSets.assign(static_cast<size_t>(n), nullptr);
    const char* typeName = TypeName(row);
    for (int32_t i = 0; i < n; ++i) {
        const char* setName = g_ItemDb.getString(row, IDB_COL_SPRITE_SETS, static_cast<int16_t>(5 * i));
        char resourceName[512];
        // The prefix keeps equal set names of different types apart; a type without a name uses
        // its row number, as in "7_walk".
        if (typeName && *typeName)
            std::snprintf(resourceName, sizeof resourceName, "%s_%s", typeName, setName);
        else
            std::snprintf(resourceName, sizeof resourceName, "%d_%s", row, setName);
        CGfxSet* set = SpriteSetNamed(resourceName);
        type.spriteSets[static_cast<size_t>(i)] = set;
        // The file is searched by the plain set name, while the list knows the set by the prefixed
        // one.
        if (!set || !LoadTGAsChunk(file, *set, setName, false)) {
            file.close();
            return false;
        }
    }
    file.close();
    return true;
}

void LoadMeshSection(km::CChunkFile& file, int16_t row, int16_t table, bool reload)
{
    const char* section = kMeshSections[table];
    char resourceName[512];
    std::snprintf(resourceName, sizeof resourceName, "%s_%s", TypeName(row) ? TypeName(row) : "", section);
    const GameResourceHooks& res = GetGameResourceHooks();
    if (res.findMesh && res.findMesh(resourceName)) {
        // Without reload a registered set is kept and the table entry stays as it is.
        if (!reload)
            return;
        TypeGfx& type = TypeOf(row);
        // The entry must be cleared before removeMesh takes the set away. An entry holding a
        // different set, put there by SetTypeMeshes, is not cleared here.
        if (type.meshes[static_cast<size_t>(table)] == res.findMesh(resourceName))
            SetTable(type, table, nullptr);
        if (res.removeMesh)
            res.removeMesh(resourceName);
    }
    auto set = std::make_unique<CG3DMeshSet>();
    // A file need not contain every section; a missing one returns without a log line and
    // registers nothing.
    if (!g3d_readMeshes(file, *set, section) || set->meshes.empty())
        return;
    // A pivot of one vertex at the origin is treated as no pivot, so the table gets no entry for
    // it.
    if (table == TYPEMESH_SHOTPIVOT && set->meshes.size() == 1 && set->meshes[0]->vertices.size() == 1) {
        const G3DVertex& v = set->meshes[0]->vertices[0];
        if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
            return;
    }
    // Scaling has to come before SetTable, which copies the vertices.
    ScaleG3DMeshes(*set, g_ItemDb.getFloat(row, IDB_COL_POINT_MESH_SCALE));
    set->setPermanent(true);
    if (!res.addMesh || !res.addMesh(resourceName, set.get())) {
        log_printf("[E] mesh set '%s' cannot be registered in the list of 3D graphics\n", resourceName);
        return;
    }
    SetTable(TypeOf(row), table, set.release());
}

} // namespace

CG3DMeshSet* GetTypeMeshes(int16_t row, int16_t table)
{
    if (row < 0 || static_cast<size_t>(row) >= s_types.size() || table < 0 || table >= TYPEMESH_COUNT)
        return nullptr;
    return s_types[static_cast<size_t>(row)].meshes[static_cast<size_t>(table)];
}

// The position in kMeshSections is the table number, so the names must stay in the order of the
// TYPEMESH constants. Case matters: "shotpivot" gives -1, as does a null key.
int16_t GetTypeMeshTableOfKey(const char* key)
{
    for (int16_t table = 0; key && table < TYPEMESH_COUNT; ++table)
        if (std::strcmp(key, kMeshSections[table]) == 0)
            return table;
    return -1;
}

// The span looks into the stored copy and ends when the table gets another set or is forgotten.
std::span<const km::TypePoint> GetTypePoints(int16_t row, int16_t table)
{
    if (row < 0 || static_cast<size_t>(row) >= s_types.size() || table < 0 || table >= TYPEMESH_COUNT)
        return {};
    return s_types[static_cast<size_t>(row)].points[static_cast<size_t>(table)];
}

// The count is set to 0 before the checks, so a null result comes with a count of 0.
const TypeMeshBox* GetTypeBoxes(int16_t row, int16_t table, int32_t& count)
{
    count = 0;
    if (row < 0 || static_cast<size_t>(row) >= s_types.size() || table < 0 || table >= TYPEMESH_COUNT)
        return nullptr;
    const TypeGfx& type = s_types[static_cast<size_t>(row)];
    count = static_cast<int32_t>(type.points[static_cast<size_t>(table)].size());
    return count > 0 ? type.boxes[static_cast<size_t>(table)].get() : nullptr;
}

int32_t GetTypeSpriteSetCount(int16_t row)
{
    if (row < 0 || static_cast<size_t>(row) >= s_types.size())
        return 0;
    return static_cast<int32_t>(s_types[static_cast<size_t>(row)].spriteSets.size());
}

// A bad row has a count of 0 and is refused by the same test. The result may also be null for a
// place whose set was not made.
CGfxSet* GetTypeSpriteSet(int16_t row, int32_t set)
{
    if (set < 0 || set >= GetTypeSpriteSetCount(row))
        return nullptr;
    return s_types[static_cast<size_t>(row)].spriteSets[static_cast<size_t>(set)];
}

void LoadAllTypeGfx()
{
    const uint8_t* flags = GetTypeGfxFlags();
    const int32_t flagCount = GetTypeGfxFlagCount();
    // A nonzero flag leaves the row out. Rows beyond the flag array, or all rows when there is
    // none, are loaded.
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row)
        if (!flags || row >= flagCount || flags[row] == 0)
            LoadObjectTypeGfx(row, false);
}

// False means the row names no file, is marked as having no data, or its sprites failed, in which
// case the meshes are not tried. A point mesh file that cannot be opened is logged but still gives
// true.
bool LoadObjectTypeGfx(int16_t row, bool meshesOnly)
{
    const char* sprites = g_ItemDb.getStringOrNull(row, IDB_COL_SPRITE_FILE);
    const char* meshes = g_ItemDb.getStringOrNull(row, IDB_COL_POINT_MESH_FILE);
    const bool hasSprites = sprites && *sprites;
    const bool hasMeshes = meshes && *meshes;
    if ((!hasSprites && !hasMeshes) || g_ItemDb.getInt(row, IDB_COL_NO_DATA) != 0)
        return false;
    if (!meshesOnly && hasSprites && !LoadSpriteSets(row))
        return false;
    LoadObjectGfxDefs(row, false);
    return true;
}

// A row without a mesh file counts as success. One open file serves all the tables.
bool LoadObjectGfxDefs(int16_t row, bool reload)
{
    const char* meshFile = g_ItemDb.getStringOrNull(row, IDB_COL_POINT_MESH_FILE);
    if (!meshFile || !*meshFile)
        return true;
    km::CChunkFile file;
    if (!OpenGfxChunkFile(file, meshFile)) {
        log_printf("[W] couldn't load .g3d: gfx\\%s...\n", meshFile);
        return false;
    }
    for (int16_t table = 0; table < TYPEMESH_COUNT; ++table)
        LoadMeshSection(file, row, table, reload);
    file.close();
    return true;
}

void MarkPartiesInUse()
{
    // Flags are cleared first so that parties of an earlier level drop out; party 0 is left out
    // because it is set at the end whatever the placements say.
    for (int party = 1; party < kPartyCount; ++party)
        g_Parties[party].bInUse = false;
    const GameDataHooks& hooks = GetGameDataHooks();
    const int32_t count = hooks.placementCount ? hooks.placementCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const int16_t party = hooks.placementParty ? hooks.placementParty(i) : -1;
        // A party number from a level file outside 0-8 marks nothing.
        if (party >= 0 && party < kPartyCount)
            g_Parties[party].bInUse = true;
    }
    g_Parties[0].bInUse = true;
}

// The set stays with whoever owns it, and null empties the table.
void SetTypeMeshes(int16_t row, int16_t table, CG3DMeshSet* set)
{
    if (row < 0 || table < 0 || table >= TYPEMESH_COUNT)
        return;
    // A model the scripts name may be temporary: the table forgets it when the list deletes it.
    SetMeshSetReleaseHook(ForgetTypeMeshes);
    SetTable(TypeOf(row), table, set);
}

// Compares addresses without looking into the set, and goes through all tables because several may
// share one set.
void ForgetTypeMeshes(const CG3DMeshSet* set)
{
    for (TypeGfx& type : s_types)
        for (int16_t table = 0; table < TYPEMESH_COUNT; ++table)
            if (type.meshes[static_cast<size_t>(table)] == set)
                SetTable(type, table, nullptr);
}

// Empties the tables here; the registered sets stay with their lists.
void ResetObjectGfxDefs()
{
    s_types.clear();
}
