// The named resource lists the data loading finds and registers graphics in: sprite and glyph sets,
// mesh sets, and the game's resource lists that type rows name.
#pragma once
#include <functional>

class CGfxSet;
class CG3DMeshSet;
// An entry of one of the game's named resource lists; only its address is kept here.
struct ResPtrListEntry;

// The map subsystem's named lists fill these. An empty entry means there is no such list yet:
// lookups then find nothing and registrations fail (and the caller keeps or frees what it made).
// Filled by InstallGameResourceLists (gfx/GameResources.cpp).
struct GameResourceHooks
{
    // The list of graphics and fonts: sprite sets of the object types, glyph sets, mesh textures.
    std::function<CGfxSet*(const char* name)> findGfx;
    // Takes the set over when it answers true; false when the name is already held.
    std::function<bool(const char* name, CGfxSet* set)> addGfx;
    // The list of 3D graphics: the point meshes of the object types.
    std::function<CG3DMeshSet*(const char* name)> findMesh;
    std::function<bool(const char* name, CG3DMeshSet* set)> addMesh;
    // Removes every entry of the name and deletes its sets.
    std::function<void(const char* name)> removeMesh;
    // The first entry of that name in the game's named resource lists, searched in their order.
    std::function<ResPtrListEntry*(const char* name)> findResource;
};

GameResourceHooks& GetGameResourceHooks();

// Points the hooks at the program's lists of graphics and of 3D graphics (km::gResGfx,
// km::gResG3D). The game's resource lists that type rows name are not among them yet.
void InstallGameResourceLists();
