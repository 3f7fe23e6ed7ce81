// Named references: a name resolved once into a sprite set, mesh set or tile group, and the
// registries through which resolved references are made unresolved again. The tile groups belong
// to the map: their registry, their lookup and ResolveTileGroup live in map/TileGroups.
#pragma once
#include <cstdint>
#include <vector>

namespace km {

class CChunkFile;
class CNamedRefList;
class CResource;
class CTileGroup;

class CNamedRef
{
public:
    static constexpr uint32_t kNotFound = 0x1;
    // The longest name a "[resString]" chunk may hold.
    static constexpr int32_t kMaxResString = 1023;

    CNamedRef();
    explicit CNamedRef(const char* name);
    virtual ~CNamedRef();
    CNamedRef(const CNamedRef&) = delete;
    CNamedRef& operator=(const CNamedRef&) = delete;

    // The resolved resource; null while unresolved and, without searching again, after a search
    // failed (until a reset). With registerIt a found reference enters the registry.
    CResource* resolveGfx(CNamedRefList* registry, bool registerIt);
    CResource* resolveG3D(CNamedRefList* registry, bool registerIt);
    // A 3D shape set: the graphics list first, then the 3D list (where the mesh files put theirs);
    // registered in the registry of the list it was found in, so either list's reset reaches it.
    CResource* resolveShapeSet();

    void registerIn(CNamedRefList* list);
    void unregister(CNamedRefList* list);
    // Back to unresolved: nothing resolved, both indexes -1, flags 0.
    void reset();

    // Reads the name from the "[resString]" sub-chunk of the current chunk and returns to it.
    // False, with the name unchanged, without sub-chunks, without "[resString]" or for a text
    // longer than kMaxResString characters.
    bool readResString(CChunkFile& file);

    const char* getName() const { return pName; }
    bool isNotFound() const { return (flags & kNotFound) != 0; }
    CNamedRefList* getRegistry() const { return pRegistry; }
    // Resolves through the lookup (a found pointer or null) on the first call; the kinds of the
    // folders above (the map's tile groups) resolve through it too.
    template <class Lookup> void* resolve(CNamedRefList* registry, bool registerIt, Lookup lookup);

    char* pName = nullptr;
    void* pResolved = nullptr;
    int16_t sIndex = -1;
    int16_t sIndex2 = -1;
    uint32_t flags = 0;

private:
    friend class CNamedRefList;

    CNamedRefList* pRegistry = nullptr;
};

// A registry of references (not owned). References that outlive it forget it.
class CNamedRefList
{
public:
    CNamedRefList() = default;
    virtual ~CNamedRefList();
    CNamedRefList(const CNamedRefList&) = delete;
    CNamedRefList& operator=(const CNamedRefList&) = delete;

    // Every registered reference back to unresolved; they stay registered.
    void resetAll();
    // References of that name (any letter case) back to unresolved and out of the registry.
    void resetByName(const char* name);
    // Every reference back to unresolved and out of the registry.
    void resetAndEmpty();

    const std::vector<CNamedRef*>& refs() const { return m_refs; }

private:
    friend class CNamedRef;
    std::vector<CNamedRef*> m_refs;
};

class CGfxRefList : public CNamedRefList
{
};
class CG3DRefList : public CNamedRefList
{
};

extern CGfxRefList gGfxRefs;
extern CG3DRefList gG3DRefs;

CResource* FindGfxByName(const char* name);
CResource* FindG3DByName(const char* name);
// The graphics list's resource of that name, else the 3D list's; null when neither has it.
CResource* FindShapeSetByName(const char* name);

// The first resolution remembers the found pointer, or that nothing was found, until a reset.
template <class Lookup> void* CNamedRef::resolve(CNamedRefList* registry, bool registerIt, Lookup lookup)
{
    if (pResolved)
        return pResolved;
    if (flags & kNotFound)
        return nullptr;
    void* found = pName ? lookup() : nullptr;
    if (!found) {
        flags |= kNotFound;
        return nullptr;
    }
    pResolved = found;
    if (registerIt && registry && pRegistry != registry)
        registerIn(registry);
    return found;
}

} // namespace km
