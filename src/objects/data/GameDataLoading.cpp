// Game data loading: the item data base with its handler names, texts, sounds and type meshes.
#include "objects/data/GameDataLoading.h"

#include "gfx/GameResources.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/SysHelpers.h"
#include "media/GameSoundManager.h"
#include "objects/store/ObjectHooks.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "services/PartyRecord.h"
#include "services/Settings.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

// Reads the item data base and turns its rows into what the game uses: handler numbers in place of
// "fn:" texts, per-type tables, sounds, and mesh sets with their textures. LoadItemDb comes first,
// because the sound, mesh and table functions all walk g_ItemDb. The per-type tables are vectors
// indexed by row number, and typeRowCount remembers the row count they were built for, so a reload
// rebuilds them when that count differs. Loaded meshes and textures go back into the data base as
// address cells, which do not own what they point to.
int16_t typeRowCount = 0;

namespace {

// LoadSounds puts this bit into the attributes of every sound it loads and passes the same bit to
// releaseGroup beforehand, so the sounds of an earlier load are addressed as one group.
constexpr uint32_t kSfxGroup = 0x10000000;

class ManagerSoundSink : public TypeSoundSink
{
public:
    void releaseGroup(uint32_t groupBits) override { GetGameSoundManager().releaseGroup(groupBits); }
    bool load(int32_t slot, const char* path, uint32_t attributes, int32_t copies, int32_t minimumDelay) override
    {
        return GetGameSoundManager().load(slot, path, attributes, copies, minimumDelay, 0);
    }
    void setBaseVolume(int32_t slot, float volume) override { GetGameSoundManager().setBaseVolume(slot, volume); }
};

// Not owned. While it is null LoadSounds uses its own ManagerSoundSink; a sink put here must
// outlive its use or be taken out again.
TypeSoundSink* s_soundSink = nullptr;

// Remembers a file's write time between calls. Each watched file needs its own instance, since the
// stored time carries no file name.
struct ChangeCheck
{
    bool seen = false;
    bool skipNext = false;
    uint64_t time = 0;

    bool changed(const char* file)
    {
        // The first call stores the time and goes on to the comparison below, which then finds
        // equal times and answers false unless the file is written in between.
        if (!seen) {
            time = km::GetFileWriteTime(file);
            seen = true;
        }
        if (skipNext) {
            skipNext = false;
            return false;
        }
        // Any difference counts, so a file replaced by an older copy is reported too. Storing the
        // new time at once makes one change answer true a single time.
        const uint64_t now = km::GetFileWriteTime(file);
        const bool differs = now != time;
        time = now;
        return differs;
    }
};

ChangeCheck s_itemDbCheck;
ChangeCheck s_textDbCheck;

// Indexed by row. A null entry is a row whose resource column is empty; it differs from a list
// whose three entries are null because no name was found.
std::vector<std::unique_ptr<TypeResourceList>> s_typeResources;
std::vector<std::string> s_complexRefNames;
// The mesh sets of column 170, owned here; a row's set is replaced with its cell.
std::vector<std::unique_ptr<CG3DMeshSet>> s_typeMeshes;

// Built anew at each call and shared by LoadItemDb and HasItemDbChanged, so the file loaded and
// the file watched follow the same current folder.
std::string ItemDbPath()
{
    return std::string(km::GetCurrentDir().c_str()) + "\\tkdb.idb";
}

const char* TypeName(int16_t row)
{
    const auto& hook = km::GetObjectHooks().types.typeName;
    return hook ? hook(row) : g_ItemDb.getRowName(row);
}

// The length is checked first because the three-character view would otherwise read past the end
// of a shorter text. Case is ignored, so "FN:fire" counts as well.
bool IsHandlerName(const char* text)
{
    return text && std::strlen(text) >= 3 && platform::EqualNoCase(std::string_view(text, 3), "fn:");
}

// Replaces each "fn:" text of one cell (or of one list element) by its handler number.
void BindCellHandlers(int16_t row, int16_t column, int32_t& unbound)
{
    km::CItemDbCell* cell = g_ItemDb.getCell(row, column);
    if (!cell)
        return;
    const auto& lookup = km::GetObjectHooks().types.handlerNumberOfName;
    // A plain cell is handled as a list of one element, so the loop and index 0 serve both forms.
    const int count = cell->isList() ? cell->getCount() : 1;
    for (int i = 0; i < count; ++i) {
        km::CItemDbCell* element = cell->isList() ? cell->getElement(static_cast<int16_t>(i)) : cell;
        const char* text = element ? element->getString(0) : nullptr;
        if (!IsHandlerName(text))
            continue;
        // The lookup gets the whole text, "fn:" included. A result of 0 counts as unbound, and the
        // cell still becomes the number 0, so no handler text is left behind.
        const int32_t number = lookup ? lookup(text) : 0;
        if (number == 0)
            ++unbound;
        // The text came from the element released here, so nothing may read it after this step.
        g_ItemDb.releaseCell(row, column, static_cast<int16_t>(i));
        auto* bound = new km::CItemDbIntCell(number);
        // Once setCell succeeds the data base owns the new cell; when it refuses, ownership stays
        // here and the cell must be deleted.
        if (!g_ItemDb.setCell(row, column, static_cast<int16_t>(i), bound))
            delete bound;
        // The release and the new element may have changed what stands at this place, so the cell
        // is fetched again before the next element is read.
        cell = g_ItemDb.getCell(row, column);
        if (!cell)
            return;
    }
}


// Combines the several flags of a column 154 list into one number by OR: 1, 4 and 8 become 13.
// Cells with a single value are passed over, as merging would give the same value.
void MergeFlagLists()
{
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row) {
        const km::CItemDbCell* cell = g_ItemDb.getCell(row, IDB_COL_FLAG_LIST);
        if (!cell || cell->getCount() <= 1)
            continue;
        int32_t merged = 0;
        for (int i = 0; i < cell->getCount(); ++i)
            merged |= cell->getInt(static_cast<int16_t>(i));
        g_ItemDb.releaseCell(row, IDB_COL_FLAG_LIST, 0);
        auto* value = new km::CItemDbIntCell(merged);
        if (!g_ItemDb.setCell(row, IDB_COL_FLAG_LIST, 0, value))
            delete value;
    }
}

// Rows that remain keep their entries and new rows start empty. Shrinking destroys the mesh sets
// of the rows cut off, so their addresses must not be used afterwards.
void ResizeTypeTables(int16_t rows)
{
    const size_t n = static_cast<size_t>(rows);
    s_typeResources.resize(n);
    s_complexRefNames.resize(n);
    s_typeMeshes.resize(n);
    for (const auto& resize : GetGameDataHooks().resizeTypeTables)
        if (resize)
            resize(rows);
    // New types may be built until a script says otherwise, as after a party reset.
    for (PartyRecord& party : g_Parties)
        party.enabledTypes.resize(n, true);
}

// Releasing an address cell does not free the object behind it, because the cell has no ownership.
// A null pointer may be stored; GetItemDbPointer then answers as if the cell were missing.
void PutPointerCell(int16_t row, int16_t column, void* pointer)
{
    g_ItemDb.releaseCell(row, column, 0);
    auto* cell = new CItemDbPointerCell(pointer);
    if (!g_ItemDb.setCell(row, column, 0, cell))
        delete cell;
}

// The row's texture: image 0 of a set registered in the list of graphics under its resource name.
PureGfx* RegisterMeshTexture(PureGfx* texture, const std::string& resourceName)
{
    auto set = std::make_unique<CGfxSet>();
    // Column 184 points at the texture for the whole run.
    set->setPermanent(true);
    set->set(0, texture);
    PureGfx* image = set->get(0);
    const GameResourceHooks& res = GetGameResourceHooks();
    // On success the list of graphics owns the set, so the unique_ptr lets go of it; otherwise the
    // new set is destroyed when the function returns.
    if (res.addGfx && res.addGfx(resourceName.c_str(), set.get())) {
        set.release();
        return image;
    }
    // The name is taken already (a second load): keep using the texture registered first.
    CGfxSet* existing = res.findGfx ? res.findGfx(resourceName.c_str()) : nullptr;
    // Printing starts at the second character because the resource name begins with a 0x01 byte.
    if (!res.addGfx)
        log_printf("[E] no list of graphics in this build: mesh texture '%s' is not kept\n", resourceName.c_str() + 1);
    return existing ? existing->get(0) : nullptr;
}

// Reads one row's meshes, scales them, finds their texture and stores both addresses in the row.
// Each early return comes before the first cell is written, so a file or section that cannot be
// read leaves the row's earlier mesh and texture in place. A texture that cannot be read costs
// just the texture; the meshes are still stored.
void LoadTypeGfxSection(int16_t row)
{
    const char* file = g_ItemDb.getString(row, IDB_COL_MESH_FILE);
    auto meshes = std::make_unique<CG3DMeshSet>();
    char path[600];
    std::snprintf(path, sizeof path, "%s\\gfx\\%s", km::GetCurrentDir().c_str(), file);
    // The file is opened through this resolved path; the one built above serves the log line.
    const std::optional<std::string> native =
        platform::ResolvePath(std::string("gfx\\") + file, "", platform::PathScope::Confined);
    CG3DChunkFile chunks;
    if (!native || !chunks.open(native->c_str(), km::CChunkFile::kMemoryImage)) {
        log_printf("[W] can't open .g3d-file: %s...\n", path);
        return;
    }
    std::string section = g_ItemDb.getString(row, IDB_COL_MESH_SECTION);
    // With no section named in the row, the first chunk below "[meshes]" is taken.
    if (section.empty()) {
        if (chunks.gotoChunkPath("[meshes]") && chunks.gotoSubChunk())
            section = chunks.getChunkName();
        if (section.empty()) {
            log_printf("[W] error retrieving first section in %s...\n", file);
            return;
        }
    }
    if (!g3d_readMeshes(chunks, *meshes, section.c_str())) {
        log_printf("[W] can't read section '%s' in file '%s'...\n", section.c_str(), file);
        return;
    }
    if (g_ItemDb.getCell(row, IDB_COL_MESH_SCALE))
        ScaleG3DMeshes(*meshes, g_ItemDb.getFloat(row, IDB_COL_MESH_SCALE));
    const char* textureName = g3d_readMeshInfo(section.c_str(), chunks);
    if (textureName && *textureName) {
        const std::string texName = textureName;
        if (PureGfx* texture = g3d_readTexture(texName.c_str(), chunks)) {
            // The name holds the file as well as the texture, divided by 0x01 bytes. Two rows with
            // the same file and texture therefore share one registered image, while equal texture
            // names in different files stay apart.
            const std::string resourceName =
                std::string("\x01") + "tex" + "\x01" + "gfx\\" + file + "\x01" + texName;
            if (PureGfx* kept = RegisterMeshTexture(texture, resourceName)) {
                PutPointerCell(row, IDB_COL_MESH_TEXTURE, kept);
                meshes->textureName = resourceName;
                for (auto& mesh : meshes->meshes)
                    mesh->textureName = resourceName;
            }
        } else {
            log_printf("[W] can't read section-texture (section: '%s') in file '%s'...\n", section.c_str(), file);
        }
    }
    // The cell gets the new address before the assignment below destroys the row's previous set,
    // so it does not point at a deleted one. Moving the unique_ptr leaves the address unchanged.
    PutPointerCell(row, IDB_COL_MESH_OBJECT, meshes.get());
    if (static_cast<size_t>(row) >= s_typeMeshes.size())
        s_typeMeshes.resize(static_cast<size_t>(row) + 1);
    s_typeMeshes[static_cast<size_t>(row)] = std::move(meshes);
}

} // namespace

// The checked cast gives null for a missing cell and for cells of another kind, so a number or
// text from the file is not taken for an address.
void* GetItemDbPointer(const km::CItemDb& db, int16_t row, int16_t column)
{
    const auto* cell = dynamic_cast<const CItemDbPointerCell*>(db.getCell(row, column));
    return cell ? cell->getPointer() : nullptr;
}

// Being a local static, the hooks are constructed on first use, so they can be filled during
// static initialisation whatever the order of the source files.
GameDataHooks& GetGameDataHooks()
{
    static GameDataHooks hooks;
    return hooks;
}

void SetTypeSoundSink(TypeSoundSink* sink)
{
    s_soundSink = sink;
}

void BindHandlerNames()
{
    int32_t unbound = 0;
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row)
        for (int16_t column = 0; column < g_ItemDb.getColumnCount(); ++column)
            BindCellHandlers(row, column, unbound);
    // The warning is for a build with no lookup at all. With a lookup installed, names it answers
    // with 0 are bound to 0 without a line here.
    if (!km::GetObjectHooks().types.handlerNumberOfName && unbound > 0)
        log_printf("[W] LoadItemDb: no handler name table in this build, %d handler names bound to 0\n", unbound);
}

bool LoadItemDb()
{
    const std::string path = ItemDbPath();
    // A failed load returns before typeRowCount, the per-type tables and the loaded checks are
    // touched.
    if (!g_ItemDb.load(path.c_str())) {
        const char* reason = g_ItemDb.getErrorText();
        log_printf("[E] LoadItemDb: the item data base '%s' could not be loaded: %s\n", path.c_str(),
                   reason && *reason ? reason : "unknown error");
        return false;
    }
    const GameDataHooks& hooks = GetGameDataHooks();
    g_ItemDb.setIntValueHook(hooks.intValueHook);
    g_ItemDb.setFloatValueHook(hooks.floatValueHook);
    g_ItemDb.setRandomHook(hooks.randomHook);
    BindHandlerNames();
    MergeFlagLists();
    const int16_t rows = g_ItemDb.getRowCount();
    // An equal row count keeps the tables and the lists already handed out by GetTypeResourceList.
    if (rows != typeRowCount) {
        FreeTypeResourceLists();
        // Names are cleared first because NameComplexRefs skips nameless rows, which would
        // otherwise keep an old name. Building and naming follow the resize because both walk the
        // tables at their new length.
        ClearComplexRefs();
        ResizeTypeTables(rows);
        BuildTypeResourceLists();
        NameComplexRefs();
        typeRowCount = rows;
    }
    for (const auto& check : hooks.loaded)
        if (check)
            check();
    return true;
}

void LoadTextDatabases()
{
    // A file that cannot be read is logged and the remaining ones are still tried.
    auto load = [](bool ok, const char* file) {
        if (!ok)
            log_printf("[W] text data base '%s' could not be read\n", file);
    };
    // Besides the fixed 20 characters of the longer path and the closing null, this leaves room
    // for a language name of 43 characters; snprintf cuts anything longer.
    char path[64];
    load(g_TextDb.parseTextFile("lng\\en\\tdb_general.txt", true), "lng\\en\\tdb_general.txt");
    std::snprintf(path, sizeof path, "lng\\%s\\tdb_general.txt", g_Settings.szLanguage);
    load(g_TextDb.parseTextFile_overwriteExisting(path, true), path);
    std::snprintf(path, sizeof path, "lng\\%s\\tdb_maps.txt", g_Settings.szLanguage);
    load(g_TextDb.parseTextFile_append(path, true), path);
}

void LoadSounds()
{
    static ManagerSoundSink manager;
    TypeSoundSink& sink = s_soundSink ? *s_soundSink : manager;
    log_printf("[i] Loading sounds...\n");
    sink.releaseGroup(kSfxGroup);
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row) {
        const km::CItemDbCell* cell = g_ItemDb.getCell(row, IDB_COL_SOUND_FILE);
        if (!cell || cell->getCount() < 1 || g_ItemDb.getInt(row, IDB_COL_NO_DATA) != 0)
            continue;
        const std::string path = std::string("SFX\\") + g_ItemDb.getString(row, IDB_COL_SOUND_FILE);
        // The resolved path serves as a test here; the sink receives the relative path.
        if (!platform::ResolvePath(path, "", platform::PathScope::Confined)) {
            log_printf("[E] LoadSounds: the sound '%s' of row %d lies outside the game folder, skipped\n",
                       path.c_str(), row);
            continue;
        }
        // A nonzero attribute cell adds bit 1 to the group, giving 0x10000001.
        const uint32_t attributes = g_ItemDb.getInt(row, IDB_COL_SOUND_ATTRIBUTE) != 0 ? kSfxGroup | 1 : kSfxGroup;
        sink.load(row, path.c_str(), attributes, g_ItemDb.getInt(row, IDB_COL_SOUND_COPIES),
                  g_ItemDb.getInt(row, IDB_COL_SOUND_MIN_DELAY));
        sink.setBaseVolume(row, g_ItemDb.getFloat(row, IDB_COL_SOUND_VOLUME));
    }
}

// A row that fails is logged by LoadTypeGfxSection and the loop goes on with the next one.
void LoadTypeGfxSections()
{
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row) {
        const char* file = g_ItemDb.getStringOrNull(row, IDB_COL_MESH_FILE);
        if (!file || !*file || g_ItemDb.getInt(row, IDB_COL_NO_DATA) != 0)
            continue;
        LoadTypeGfxSection(row);
    }
}

bool HasItemDbChanged()
{
    return s_itemDbCheck.changed(ItemDbPath().c_str());
}

bool HasTextDbChanged()
{
    char path[64];
    std::snprintf(path, sizeof path, "lng\\%s\\tdb_maps.txt", g_Settings.szLanguage);
    return s_textDbCheck.changed(path);
}

void SkipNextItemDbCheck()
{
    s_itemDbCheck.skipNext = true;
}

void SkipNextTextDbCheck()
{
    s_textDbCheck.skipNext = true;
}

// Position in the vector is the row number, so rows without an address are stored as null rather
// than left out.
void idb_saveColumnRefs(std::vector<void*>& values, int16_t column)
{
    values.clear();
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row)
        values.push_back(GetItemDbPointer(g_ItemDb, row, column));
}

// Addresses return by row number, so the reload in between must keep the rows in the same order.
// The INT16_MAX bound keeps the cast to a row number in range.
void idb_restoreColumnRefs(const std::vector<void*>& values, int16_t column)
{
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(INT16_MAX); ++i)
        PutPointerCell(static_cast<int16_t>(i), column, values[i]);
}

int32_t ReplaceTypeTexture(const CGfxSet& set, PureGfx* replacement)
{
    int32_t changed = 0;
    for (int16_t row = 0; row < g_ItemDb.getRowCount(); ++row) {
        void* held = GetItemDbPointer(g_ItemDb, row, IDB_COL_MESH_TEXTURE);
        // An empty row must be skipped, since its null would match an empty image place of the
        // set.
        if (!held)
            continue;
        for (int32_t i = 0; i < set.size(); ++i) {
            if (set.get(i) == held) {
                PutPointerCell(row, IDB_COL_MESH_TEXTURE, replacement);
                ++changed;
                // One match is enough: a row is counted once even if the set holds the image
                // twice.
                break;
            }
        }
    }
    return changed;
}

// The vector keeps its length, so rows stay valid indexes and answer null. Pointers from
// GetTypeResourceList end here.
void FreeTypeResourceLists()
{
    for (auto& list : s_typeResources)
        list.reset();
}

void ClearComplexRefs()
{
    for (std::string& name : s_complexRefNames)
        name.clear();
}

// An entry keeps the position of its name: if the second of three names is not found, the list is
// found, null, found. Without a findResource hook the list exists with three nulls.
void BuildTypeResourceLists()
{
    const auto& find = GetGameResourceHooks().findResource;
    for (size_t row = 0; row < s_typeResources.size(); ++row) {
        s_typeResources[row].reset();
        const auto r = static_cast<int16_t>(row);
        const km::CItemDbCell* cell = g_ItemDb.getCell(r, IDB_COL_RESOURCES);
        if (!cell || cell->getCount() < 1)
            continue;
        auto list = std::make_unique<TypeResourceList>();
        list->fill(nullptr);
        // Room for three entries per type; further names are not kept.
        for (int i = 0; i < cell->getCount() && i < 3; ++i) {
            const char* name = cell->getString(static_cast<int16_t>(i));
            (*list)[static_cast<size_t>(i)] = find && name ? find(name) : nullptr;
        }
        s_typeResources[row] = std::move(list);
    }
}

void NameComplexRefs()
{
    for (size_t row = 0; row < s_complexRefNames.size(); ++row) {
        const char* name = TypeName(static_cast<int16_t>(row));
        if (name && *name)
            s_complexRefNames[row] = std::string("Complex_") + name;
    }
}

const TypeResourceList* GetTypeResourceList(int16_t row)
{
    if (row < 0 || static_cast<size_t>(row) >= s_typeResources.size())
        return nullptr;
    return s_typeResources[static_cast<size_t>(row)].get();
}

// The pointer leads into the stored string, so it must be fetched again after the names are
// cleared or the table is resized.
const char* GetComplexRefName(int16_t row)
{
    if (row < 0 || static_cast<size_t>(row) >= s_complexRefNames.size())
        return "";
    return s_complexRefNames[static_cast<size_t>(row)].c_str();
}

// A row count of 0 makes the next load of a data base with rows rebuild the tables. Column 170 may
// still hold addresses of the mesh sets destroyed here, so those cells must not be read before the
// meshes are loaded again. The hooks stay installed.
void ResetGameDataLoading()
{
    s_itemDbCheck = ChangeCheck{};
    s_textDbCheck = ChangeCheck{};
    typeRowCount = 0;
    s_typeResources.clear();
    s_complexRefNames.clear();
    s_typeMeshes.clear();
    s_soundSink = nullptr;
}
