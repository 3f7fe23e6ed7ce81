// The game's data from the item data base and the text data bases: handler binding, per-type
// tables, sounds, type meshes and textures, and the checks for changed files.
#pragma once
#include "kmgen_lib/itemDb.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ResPtrListEntry;
class CGfxSet;
struct PureGfx;

// Item data base columns read or written here.
enum GameDataColumn : int16_t {
    IDB_COL_SOUND_FILE = 77,
    IDB_COL_SOUND_VOLUME = 78,
    IDB_COL_SOUND_MIN_DELAY = 79,
    IDB_COL_SOUND_COPIES = 118,
    IDB_COL_SOUND_ATTRIBUTE = 119,
    IDB_COL_FLAG_LIST = 154,
    IDB_COL_MESH_SCALE = 166,
    IDB_COL_MESH_SECTION = 168,
    IDB_COL_MESH_FILE = 169,
    IDB_COL_MESH_OBJECT = 170,
    IDB_COL_MESH_TEXTURE = 184,
    IDB_COL_NO_DATA = 250,
    IDB_COL_RESOURCES = 351,
};

// A cell that holds an address (a loaded mesh set or texture). It never comes from a file; the
// loading puts it there and readers take it with GetItemDbPointer.
class CItemDbPointerCell : public km::CItemDbCell
{
public:
    explicit CItemDbPointerCell(void* pointer) : pointer(pointer) {}
    int getCount() const override { return 1; }
    void* getPointer() const { return pointer; }

private:
    void* pointer;
};
// The address in (row, column); null when the cell is missing or holds no address.
void* GetItemDbPointer(const km::CItemDb& db, int16_t row, int16_t column);

// Loads "\\tkdb.idb" of the current folder into g_ItemDb, installs the event-line value hooks, binds
// the "fn:" handler names, merges column 154 and rebuilds the per-type tables when the row count
// changed. False (with the data base's reason in an "[E]" line) when the file could not be loaded.
bool LoadItemDb();
// Turns every "fn:" text of the loaded data base into its handler number (0 for a name the handler
// registry lacks); the last step of LoadItemDb.
void BindHandlerNames();
// The general text data base of the settings' language again (English first, then the language,
// then its map texts).
void LoadTextDatabases();
// Sounds of every row that names one (column 77) into the slot of its row number.
void LoadSounds();
// Meshes and mesh textures of the rows that name a ".g3d" file (column 169).
void LoadTypeGfxSections();

// True when the file was written since the last check; the first call only remembers its time.
bool HasItemDbChanged();
bool HasTextDbChanged();
// The next check answers false (set after a reload that wrote the file itself).
void SkipNextItemDbCheck();
void SkipNextTextDbCheck();

// Keep the address cells of one column across a reload of the data base.
void idb_saveColumnRefs(std::vector<void*>& values, int16_t column);
void idb_restoreColumnRefs(const std::vector<void*>& values, int16_t column);
// The rows whose texture cell (column 184) holds an image of the set get the replacement instead
// (null empties them): the set is about to be deleted. Returns the number of rows changed.
int32_t ReplaceTypeTexture(const CGfxSet& set, PureGfx* replacement);

// The row count seen by the last LoadItemDb (0 before the first).
extern int16_t typeRowCount;
void FreeTypeResourceLists();
void ClearComplexRefs();
void BuildTypeResourceLists();
void NameComplexRefs();
// A type's resource list: up to three entries of the named resource lists (null where none).
using TypeResourceList = std::array<ResPtrListEntry*, 3>;
// Null when the row has none.
const TypeResourceList* GetTypeResourceList(int16_t row);
// "Complex_<type name>", or "" when the type has no name.
const char* GetComplexRefName(int16_t row);

// Hooks of the other subsystems.
// Filled by InstallPlacedObjects (objects/PlacedObjects.cpp), ConnectFrameHooksToSubsystems
// (app/FrameHooksConnect.cpp).
struct GameDataHooks
{
    // The event lines' value hooks (object model), installed in the data base at every load.
    km::CItemDb::IntValueHook intValueHook = nullptr;
    km::CItemDb::FloatValueHook floatValueHook = nullptr;
    km::CItemDb::RandomHook randomHook = nullptr;
    // Per-type tables of other subsystems, resized (new entries 0) when the row count changes.
    std::vector<std::function<void(int16_t rows)>> resizeTypeTables;
    // The level's object placements (map subsystem): their count and the party of one.
    std::function<int32_t()> placementCount;
    std::function<int16_t(int32_t index)> placementParty;
    // Checks of other subsystems over the loaded rows (their "[W]" lines), after every load.
    std::vector<std::function<void()>> loaded;
};
GameDataHooks& GetGameDataHooks();

// Where LoadSounds hands the sounds: the game sound manager unless a test puts another in place.
class TypeSoundSink
{
public:
    virtual ~TypeSoundSink() = default;
    virtual void releaseGroup(uint32_t groupBits) = 0;
    virtual bool load(int32_t slot, const char* path, uint32_t attributes, int32_t copies, int32_t minimumDelay) = 0;
    virtual void setBaseVolume(int32_t slot, float volume) = 0;
};
// Null restores the game sound manager.
void SetTypeSoundSink(TypeSoundSink* sink);

// Forgets the change-check times, the row count and the per-type tables (tests).
void ResetGameDataLoading();
