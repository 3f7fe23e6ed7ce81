// Tile groups of a tile set: the group tree, its chunks, lookups, boxes and the group commands.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/NamedRef.h"
#include "map/Tiles.h"

namespace km {

class _enumTable;
struct _OBJECT;
class CMapLayers;
class CTileGroupList;

// Group box in map pixels.
struct TileGroupBox
{
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

enum : int16_t {
    TGF_SELECTED = 0x0004,
    TGF_HIDDEN = static_cast<int16_t>(0x8000),
};

class CTileGroup
{
public:
    CTileGroup() = default;
    virtual ~CTileGroup();
    CTileGroup(const CTileGroup&) = delete;
    CTileGroup& operator=(const CTileGroup&) = delete;

    std::optional<std::string> name;
    std::vector<_TILE*> members; // records of the slot's tile list, each at most once
    int16_t flags = 0;
    int16_t diagramX = 0;
    int16_t diagramY = 0;
    int16_t diagramWidth = 0;
    int16_t diagramHeight = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t id = -1;
    CTileGroup* parent = nullptr;
    std::vector<CTileGroup*> subGroups;
    // While loading only.
    std::vector<int32_t> loadSubIds;
    int32_t loadParentId = -1;

    bool isHidden() const { return flags < 0; }
    bool hasName(const char* text) const;

    // Reads the current "[TileGroup.v]" or "[TileGroup]" chunk; members missing from the list are
    // dropped. False, with the group empty, when the data does not hold what it announces.
    bool load(CChunkFile& file, const CTiles* tiles, const char* path);
    bool save(CChunkFile& file) const;

    CTileGroup* findSubGroup(const char* text, bool recursive) const;
    CTileGroup* findInChain(const char* text) const;
    CTileGroup* findPath(const char* path) const;
    void getBoundingBox(TileGroupBox& box, bool startEmpty, bool recursive) const;
    void getOffsetTo(const CTileGroup& other, bool recursiveThis, bool recursiveOther, bool centre,
                     int32_t& dx, int32_t& dy) const;

    // The command lines held in the names of the sub-groups, run inside the time window.
    bool runCommands(int32_t value, int32_t start, int32_t window, CTileGroup* target);
    bool runCommand(const char* line, CTileGroup* group, int32_t value);

    // Every member tile (not those of sub-groups) at its own position shifted by (x, y), in screen
    // pixels, through the installed map draw target; the tiles are those of the group's tile set.
    void draw(const CTiles* tiles, int32_t x, int32_t y, int32_t flags) const;

    // Editing.
    void addTile(_TILE* tile);
    void removeTile(_TILE* tile);
    bool allMembersSelected() const;
    void setMemberFlags(uint32_t mask, bool set);
};

class CTileGroupList
{
public:
    CTileGroupList() = default;
    virtual ~CTileGroupList();
    CTileGroupList(const CTileGroupList&) = delete;
    CTileGroupList& operator=(const CTileGroupList&) = delete;

    std::vector<std::unique_ptr<CTileGroup>> groups; // every group of every level, in file order
    int32_t nextId = 0;

    bool load(const char* path, const CTiles* tiles);
    bool save(CChunkFile& file) const;
    // Takes the group; with newId (or a clashing id) it gets the next free id.
    CTileGroup* add(std::unique_ptr<CTileGroup> group, bool newId);
    void clear();
    CTileGroup* find(const char* text) const;
    CTileGroup* findById(int32_t id) const;
    void moveTo(CTileGroupList& other);

    // Editing.
    void reparent(CTileGroup* group, CTileGroup* newParent);
    void mergeFrom(CTileGroupList& other);
    void replaceId(int32_t oldId, int32_t newId);
    void renumberIds(int32_t base);
    void deleteSelected();
    void removeTileFromAll(_TILE* tile);

private:
    void link();
};

extern CTileGroupList gTileGroupLists[kTileSetSlots];
// Goes up whenever a list lets its groups go (a clear, a load, a move): a pointer to a group kept
// from an earlier count may point at a group that is gone.
uint32_t TileGroupsGeneration();

// The registry of references resolved to tile groups (ResolveTileGroup).
class CTileGroupRefList : public CNamedRefList
{
};
extern CTileGroupRefList gTileGroupRefs;

// The first group of that name in slots 0-62; the slot goes to slot when given.
CTileGroup* FindTileGroupByName(const char* name, int16_t* slot = nullptr);
// The reference's tile group: the tile group lists searched in slot order, the reference's index
// becomes the slot.
CTileGroup* ResolveTileGroup(CNamedRef& ref, CNamedRefList* registry, bool registerIt);

// The group command context, set by the object logic around one runCommands.
struct TileCommandContext
{
    int32_t x = 0;
    int32_t y = 0;
    _OBJECT* object = nullptr;
    int16_t objectNumber = 0; // the object's number, which the build grid records
    int16_t createdObjects = 0;
    int16_t party = 0;
};

// The tile request handed to the running object.
struct TileRequest
{
    int16_t state = 0; // 2 = a group was handed over
    CTileGroup* group = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t value = 0;
};

extern TileCommandContext gTileCommandContext;
extern TileRequest gTileRequest;

void SetTileCommandObject(_OBJECT* object, int16_t objectNumber);
void SetTileCommandOffset(int32_t x, int32_t y);
void SetTileCommandParty(int16_t party);
void DispatchTileRequest();

// Group command numbers (the GROUPCMD name table).
enum TileGroupCommand : int32_t {
    TGC_EXPLOSION = 0,
    TGC_REMOVEGROUP,
    TGC_INSERTGROUP,
    TGC_INSERTGROUPBUILD,
    TGC_FADEOUTGROUP,
    TGC_INSERTTHISGROUP,
    TGC_ADDOBJECTS,
    TGC_INSERTINTOBUILDGRID,
    TGC_DELETEFROMBUILDGRID,
    TGC_INVERTGROUP,
    TGC_INVERTGROUPCUSTOMCOLOR,
    TGC_INSERTGROUPCUSTOMCOLOR,
    TGC_PARTICLEEXPLOSION,
    TGC_FLASH,
    TGC_SHOCKWAVE,
};
// The command words by name; the runner looks names up ignoring case.
const _enumTable& TileGroupCmdNames();
// The value of a command name (any case), -1 when it is none.
int32_t GetTileGroupCommand(const char* name);

} // namespace km
