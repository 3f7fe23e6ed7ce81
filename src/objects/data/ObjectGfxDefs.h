// The object types' own graphics: sprite sets from their TGA chunk files and the point meshes of
// their ".g3d" files, kept in per-type tables; and marking the parties a level uses.
#pragma once
#include <cstdint>
#include <span>

class CGfxSet;
class CG3DMeshSet;
namespace km {
struct TypePoint;
}

// Item data base columns of a type's graphics.
enum ObjectGfxColumn : int16_t {
    IDB_COL_SPRITE_FILE = 160,
    IDB_COL_SPRITE_SETS = 162, // five values per set, the first the set's chunk name
    IDB_COL_POINT_MESH_FILE = 190,
    IDB_COL_POINT_MESH_SCALE = 192,
};

// The six point-mesh tables, in their loading order.
enum TypeMeshTable : int16_t {
    TYPEMESH_SHOTPIVOT = 0, // "ShotPivot": a single vertex at the origin counts as none
    TYPEMESH_HITPTS,        // "HitPts"
    TYPEMESH_SMOKEDPS,      // "SmokeDps"
    TYPEMESH_SHOTDPS,       // "ShotDps"
    TYPEMESH_SHOTDPS_OM1,   // "ShotDps_om1"
    TYPEMESH_EMITTERDPS,    // "emitterDps"
    TYPEMESH_COUNT,
};

// The type's point meshes of a table; null when it has none. The mesh list owns the sets.
CG3DMeshSet* GetTypeMeshes(int16_t row, int16_t table);
// The table of a point-set key ("HitPts", "ShotDps", ...); -1 for any other text.
int16_t GetTypeMeshTableOfKey(const char* key);
// The points of a type's table: its first mesh's vertices (x, y, z in tenths of map units, after
// the type's mesh scale); empty when the type has none there.
std::span<const km::TypePoint> GetTypePoints(int16_t row, int16_t table);
// The same vertices with all six of their values (the muzzle boxes of the shot points) and their
// count; null when there are none.
using TypeMeshBox = float[6];
const TypeMeshBox* GetTypeBoxes(int16_t row, int16_t table, int32_t& count);
// Makes a model the type's point meshes of a table (the load script's group functions). The
// table holds the model without owning it: the list of 3D graphics does. Null clears the entry.
void SetTypeMeshes(int16_t row, int16_t table, CG3DMeshSet* set);
// Clears every table entry that holds the model (it is about to be deleted).
void ForgetTypeMeshes(const CG3DMeshSet* set);
// The type's sprite sets (column 162 / 5 of them); null where a set was not loaded. The list of
// graphics owns the sets.
int32_t GetTypeSpriteSetCount(int16_t row);
CGfxSet* GetTypeSpriteSet(int16_t row, int32_t set);

// Loads every row whose graphics-loaded flag is 0, in row order.
void LoadAllTypeGfx();
// Sprite sets (unless meshesOnly) and point meshes of one row; false when the row has no graphics
// (or column 250 says so) or a sprite set could not be read.
bool LoadObjectTypeGfx(int16_t row, bool meshesOnly);
// The point meshes of one row; with reload a mesh set already registered under the name is
// replaced, without it the first one loaded stays. False when the mesh file cannot be opened.
bool LoadObjectGfxDefs(int16_t row, bool reload);
// Parties 1-8 are in use when a level placement belongs to them; party 0 always is.
void MarkPartiesInUse();
// Empties the per-type tables (tests).
void ResetObjectGfxDefs();
