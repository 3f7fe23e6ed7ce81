// The named resource lists the data loading reaches through hooks.
#include "gfx/GameResources.h"

#include "gfx/G3DMeshSet.h"
#include "gfx/GfxSet.h"
#include "gfx/ResPtrList.h"
#include "platform/TextCase.h"

#include <vector>

// Keeps one shared set of hooks, built on the first call, through which callers reach the two
// global resource lists without naming them. InstallGameResourceLists must run before the hooks
// are used; it leaves findResource empty. An entry of another resource type is reported as not
// found.
GameResourceHooks& GetGameResourceHooks()
{
    static GameResourceHooks hooks;
    return hooks;
}

void InstallGameResourceLists()
{
    GameResourceHooks& hooks = GetGameResourceHooks();
    hooks.findGfx = [](const char* name) -> CGfxSet* {
        km::ResPtrEntry* entry = km::gResGfx.find(name);
        return entry ? dynamic_cast<CGfxSet*>(entry->resource) : nullptr;
    };
    hooks.addGfx = [](const char* name, CGfxSet* set) { return km::gResGfx.add(name, set, 0); };
    hooks.findMesh = [](const char* name) -> CG3DMeshSet* {
        km::ResPtrEntry* entry = km::gResG3D.find(name);
        return entry ? dynamic_cast<CG3DMeshSet*>(entry->resource) : nullptr;
    };
    hooks.addMesh = [](const char* name, CG3DMeshSet* set) { return km::gResG3D.add(name, set, 0); };
    hooks.removeMesh = [](const char* name) {
        std::vector<km::CResource*> sets;
        if (!name)
            return;
        for (const km::ResPtrEntry& entry : km::gResG3D.entries())
            if (entry.resource && platform::EqualNoCase(entry.name, name))
                sets.push_back(entry.resource);
        // The sets are collected first, because the entries that point to them go here. Deleting
        // them afterwards keeps the list from holding dead pointers.
        km::gResG3D.remove(name);
        for (km::CResource* set : sets)
            delete set;
    };
}
