// Named references: lazy resolution by name, registries, and the name read from a level object file.
#include "gfx/NamedRef.h"

#include "kmgen_lib/ChunkFile.h"
#include "kmgen_lib/StrDupMem.h"
#include "gfx/ResPtrList.h"
#include "platform/TextCase.h"

#include <algorithm>
#include <cstring>

namespace km {

// Keeps named references that look up their resource once, remember the outcome, and can be made
// to search again through the registry that lists them. Resolving goes through the resolve()
// template, which calls one of the lookups at the end and may enter a found reference in a
// registry. Reference and registry point at each other, so registering, unregistering and both
// destructors must keep the two sides in step.
CGfxRefList gGfxRefs;
CG3DRefList gG3DRefs;

CNamedRef::CNamedRef() = default;

CNamedRef::CNamedRef(const char* name)
{
    StrDupMemReplace(name, pName);
}

CNamedRef::~CNamedRef()
{
    // Leaving the registry here keeps it from holding a pointer to a destroyed reference.
    if (pRegistry)
        unregister(pRegistry);
    StrDupMemReplace(nullptr, pName);
}

CResource* CNamedRef::resolveGfx(CNamedRefList* registry, bool registerIt)
{
    return static_cast<CResource*>(resolve(registry, registerIt, [&] { return static_cast<void*>(FindGfxByName(pName)); }));
}

CResource* CNamedRef::resolveG3D(CNamedRefList* registry, bool registerIt)
{
    return static_cast<CResource*>(resolve(registry, registerIt, [&] { return static_cast<void*>(FindG3DByName(pName)); }));
}

CResource* CNamedRef::resolveShapeSet()
{
    // A settled or nameless reference takes this path too: resolve() then returns the remembered
    // pointer, even one from the 3D list, or null.
    if (pResolved || isNotFound() || !pName || FindGfxByName(pName))
        return resolveGfx(&gGfxRefs, true);
    return resolveG3D(&gG3DRefs, true);
}

void CNamedRef::registerIn(CNamedRefList* list)
{
    if (!list)
        return;
    // A reference lives in one registry at a time, so a reset never reaches it through a stale one.
    if (pRegistry && pRegistry != list)
        unregister(pRegistry);
    // No duplicate test is made here; resolve() calls this only when the reference is not already
    // in that registry.
    list->m_refs.push_back(this);
    pRegistry = list;
}

void CNamedRef::unregister(CNamedRefList* list)
{
    if (!list)
        return;
    auto it = std::find(list->m_refs.begin(), list->m_refs.end(), this);
    if (it != list->m_refs.end())
        list->m_refs.erase(it);
    if (pRegistry == list)
        pRegistry = nullptr;
}

// Name and registry membership stay; clearing the flags drops kNotFound, so the next resolve
// searches again.
void CNamedRef::reset()
{
    pResolved = nullptr;
    sIndex = -1;
    sIndex2 = -1;
    flags = 0;
}

bool CNamedRef::readResString(CChunkFile& file)
{
    const ChunkHeader parent = file.getChunkHeader();
    if (!file.gotoSubChunk())
        return false;
    bool ok = false;
    if (file.findChunk("[resString]")) {
        const int32_t size = file.getChunkDataSize();
        // An accepted chunk has at most 1024 bytes, so the zero written at text[size] lands at
        // index 1024 at the furthest, the last of 1025.
        char text[kMaxResString + 2] = {};
        // The text ends at its zero byte or at the chunk's end, whichever comes first.
        if (size > 0 && size <= kMaxResString + 1 && file.readChunkData(size, text)) {
            text[size] = '\0';
            // Catches a chunk of 1024 bytes with no zero byte, whose text would be one character
            // too long.
            if (std::strlen(text) <= static_cast<size_t>(kMaxResString)) {
                StrDupMemReplace(text, pName);
                ok = true;
            }
        }
    }
    file.restoreChunk(parent);
    return ok;
}

// ---- registries ----

CNamedRefList::~CNamedRefList()
{
    // Otherwise a reference destroyed later would try to unregister from a list that is gone.
    for (CNamedRef* ref : m_refs)
        ref->pRegistry = nullptr;
}

void CNamedRefList::resetAll()
{
    for (CNamedRef* ref : m_refs)
        ref->reset();
}

void CNamedRefList::resetByName(const char* name)
{
    if (!name)
        return;
    std::erase_if(m_refs, [&](CNamedRef* ref) {
        if (!ref->pName || !platform::EqualNoCase(ref->pName, name))
            return false;
        ref->reset();
        // Cleared directly, since unregister() would erase from m_refs while erase_if is still
        // walking it.
        ref->pRegistry = nullptr;
        return true;
    });
}

void CNamedRefList::resetAndEmpty()
{
    for (CNamedRef* ref : m_refs) {
        ref->reset();
        ref->pRegistry = nullptr;
    }
    m_refs.clear();
}

// ---- lookups without a reference ----

CResource* FindGfxByName(const char* name)
{
    ResPtrEntry* entry = gResGfx.find(name);
    return entry ? entry->resource : nullptr;
}

CResource* FindG3DByName(const char* name)
{
    ResPtrEntry* entry = gResG3D.find(name);
    return entry ? entry->resource : nullptr;
}

CResource* FindShapeSetByName(const char* name)
{
    CResource* found = FindGfxByName(name);
    return found ? found : FindG3DByName(name);
}

} // namespace km
