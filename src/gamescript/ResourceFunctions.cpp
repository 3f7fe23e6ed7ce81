// Script functions that fill the named resource lists: sprite sets, fonts and 3D models, the
// permanent flag that keeps them over a level's end, the dummy-point meshes of a type row, image
// export, the min-tile transparency and the console's model reload. Every file name stays inside
// the game folder.
#include "gamescript/ConsoleCommands.h"
#include "gamescript/GameScriptBinding.h"
#include "gamescript/GameScriptContext.h"
#include "gamescript/GameScriptFunctions.h"
#include "gamescript/ResourceFunctions.h"

#include "objects/data/GameDataLoading.h"
#include "objects/data/ObjectGfxDefs.h"
#include "gfx/G3DChunkFile.h"
#include "gfx/G3DMeshSet.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxUtility.h"
#include "gfx/TGAUtility.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/ChunkFile.h"
#include "map/MinTiles.h"
#include "gfx/NamedRef.h"
#include "gfx/ResPtrList.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "services/Log.h"
#include "zaririvo_lib/ScriptBinding.h"
#include "zaririvo_lib/ScriptLine.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace {

const char* Text(const char* text)
{
    return text ? text : "";
}

// The set of that name in the list of graphics, made empty and entered when there is none; null
// when the name holds something that is no image set.
CGfxSet* GfxSetNamed(const char* name)
{
    if (km::ResPtrEntry* entry = km::gResGfx.find(name))
        return dynamic_cast<CGfxSet*>(entry->resource);
    auto set = std::make_unique<CGfxSet>();
    if (!km::gResGfx.add(name, set.get(), 0))
        return nullptr;
    return set.release();
}

CG3DMeshSet* ModelNamed(const char* name)
{
    km::ResPtrEntry* entry = km::gResG3D.find(name);
    return entry ? dynamic_cast<CG3DMeshSet*>(entry->resource) : nullptr;
}

// Opens a script-named file read whole into memory; false (with a log line for a refused name)
// when it is outside the game folder or cannot be read.
bool OpenResourceFile(const char* function, const char* name, km::CChunkFile& file)
{
    const std::optional<std::string> native =
        name && *name ? platform::ResolvePath(name, "", platform::PathScope::Confined) : std::nullopt;
    if (!native) {
        log_printf("[E] %s: '%s' is not a file inside the game's folder\n", function, Text(name));
        return false;
    }
    return file.open(native->c_str(), km::CChunkFile::kMemoryImage);
}

int16_t CurrentGroup(CScriptContext* context)
{
    // A level script reaches these functions through its parent; the row is 0 either way until
    // something chooses another one.
    auto* game = dynamic_cast<CGameScriptContext*>(context);
    return game ? game->sCurrentGroup : 0;
}

// One font glyph: the image under the character set cursor stored at the code under the index
// cursor. False when either cannot be read.
bool ReadGlyph(km::CChunkFile& file, const km::ChunkHeader& glyph, const km::ChunkHeader& index, CGfxSet& set)
{
    if (!file.restoreChunk(index) || !file.gotoSubChunk())
        return false;
    uint16_t code = 0;
    if (!file.readUInt16(code))
        return false;
    if (!file.restoreChunk(glyph))
        return false;
    PureGfx* image = pureGfx_create(0, 0, 0, nullptr);
    if (!pureGfx_readChunk(file, image, file.getChunkDataSize(), 0)) {
        pureGfx_free(image);
        return false;
    }
    // Glyphs are stored 0555.
    pureGfx_convertToDeviceFormat(image);
    if (image->sBpp == 2 && !image->isCompressed())
        pureGfx_compress(image);
    // A code met twice keeps its first glyph.
    if (!set.set(code, image))
        pureGfx_free(image);
    return true;
}

// Steps a cursor to its next sibling; false at the end of the row (the chunk file refuses links
// that lead back, so the walk ends).
bool NextChunk(km::CChunkFile& file, km::ChunkHeader& cursor)
{
    if (!file.restoreChunk(cursor) || !file.gotoNextChunk())
        return false;
    file.saveChunk(cursor);
    return true;
}

// The file name of image i for gfx::saveGfx; empty (with an "[E]" line) for a format that is not
// one integer conversion with flags and width, or whose result does not fit.
std::string SaveGfxFileName(const char* format, int32_t index)
{
    int conversions = 0;
    bool valid = format != nullptr;
    for (const char* p = format; valid && p && *p; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        if (!*p || !std::strchr("diuxXo", *p))
            valid = false;
        ++conversions;
    }
    if (!valid || conversions != 1) {
        log_printf("[E] gfx::saveGfx: '%s' is no file name format with one integer conversion, nothing written\n",
                   Text(format));
        return {};
    }
    char name[256];
    const int written = std::snprintf(name, sizeof name, format, index);
    if (written < 0 || static_cast<size_t>(written) >= sizeof name) {
        log_printf("[E] gfx::saveGfx: the file name of image %d is too long, nothing written\n", index);
        return {};
    }
    return name;
}

// Writes beside the target and renames, so the target is the old file or the whole new one.
bool WriteTgaFile(const PureGfx* image, const std::string& target)
{
    const std::string temp = platform::MakeTempFile(target, true);
    if (temp.empty())
        return false;
    km::_file file;
    bool ok = file.open(temp.c_str(), "wb") && pureGfx_writeTGA(image, file);
    file.close();
    ok = ok && platform::MoveFileOver(temp, target);
    if (!ok)
        platform::RemoveFile(temp);
    return ok;
}

// Reads the model and, unless the list of graphics holds it already, its texture set, and enters
// both. False, with the error box naming boxName and the file, when the file cannot be opened or
// holds no model of that section.
bool ReadG3DModel(const char* function, const char* file, const char* section, const char* resourceName,
                  const char* boxName, float scale)
{
    auto model = std::make_unique<CG3DMeshSet>();
    CG3DChunkFile chunks;
    if (!OpenResourceFile(function, file, chunks) || !g3d_readMeshes(chunks, *model, Text(section))) {
        chunks.close();
        km::ErrorBox("funcLoadG3D: error while loading '%s' from file '%s'...", boxName, Text(file));
        return false;
    }
    std::unique_ptr<CGfxSet> textureSet;
    std::string key;
    const char* textureName = g3d_readMeshInfo(Text(section), chunks);
    if (textureName && *textureName) {
        const std::string texture = textureName; // the reader's buffer is reused below
        key = G3DTextureKey(file, texture.c_str());
        model->textureName = key;
        for (auto& mesh : model->meshes)
            mesh->textureName = key;
        if (!km::gResGfx.find(key.c_str())) {
            if (PureGfx* image = g3d_readTexture(texture.c_str(), chunks)) {
                textureSet = std::make_unique<CGfxSet>();
                if (!textureSet->set(0, image))
                    pureGfx_free(image);
            }
        }
    }
    chunks.close();
    CG3DMeshSet* kept = model.get();
    if (!km::gResG3D.add(resourceName, model.get(), 0))
        return false;
    model.release();
    if (scale != 1.0f)
        ScaleG3DMeshes(*kept, scale);
    if (textureSet && km::gResGfx.add(key.c_str(), textureSet.get(), 0))
        textureSet.release();
    return true;
}

} // namespace

std::string G3DTextureKey(const char* file, const char* textureName)
{
    return std::string("\x01") + "tex" + "\x01" + Text(file) + "\x01" + Text(textureName);
}

bool LoadGfxSection(const char* file, const char* section, const char* resourceName, bool greenAsTransparent)
{
    CGfxSet* set = GfxSetNamed(resourceName);
    km::CChunkFile chunks;
    const bool loaded = set && OpenResourceFile("gfx::loadGfx", file, chunks) &&
                        LoadTGAsChunk(chunks, *set, Text(section), greenAsTransparent);
    chunks.close();
    if (!loaded)
        km::ErrorBox("funcLoadGfx: error while loading '%s' from file '%s'...", Text(section), Text(file));
    return loaded;
}

bool LoadFontFile(const char* file, const char* resourceName)
{
    CGfxSet* set = GfxSetNamed(resourceName);
    km::CChunkFile chunks;
    bool ok = set && OpenResourceFile("gfx::loadFont", file, chunks);
    // Two cursors over one reading of the file: the glyph images and their character codes.
    km::ChunkHeader glyph, index;
    if (ok) {
        ok = chunks.gotoChunkAtPos(4) && chunks.findChunk("[TGAs]") && chunks.gotoSubChunk() &&
             chunks.findChunk("[CharSet]") && chunks.gotoSubChunk();
        chunks.saveChunk(glyph);
    }
    if (ok) {
        ok = chunks.gotoChunkAtPos(4) && chunks.findChunk("[TGAs]") && chunks.gotoSubChunk() &&
             chunks.findChunk("[ftIdx]");
        chunks.saveChunk(index);
    }
    while (ok) {
        ok = ReadGlyph(chunks, glyph, index, *set);
        if (!ok)
            break;
        // The shorter of the two rows ends the font.
        if (!NextChunk(chunks, glyph) || !NextChunk(chunks, index))
            break;
    }
    const bool damaged = chunks.linkDamaged();
    chunks.close();
    if (!ok || damaged) {
        km::ErrorBox("funcLoadFont: error while loading font from file '%s'...", Text(file));
        return false;
    }
    return true;
}

bool LoadG3DModel(const char* file, const char* section, const char* resourceName, float scale)
{
    if (km::gResG3D.find(resourceName))
        return true;
    return ReadG3DModel("gfx::loadG3D", file, section, resourceName, Text(section), scale);
}

bool ReloadG3DModel(const char* file, const char* section, const char* resourceName, float scale)
{
    std::string textureKey;
    bool modelPermanent = false;
    if (km::ResPtrEntry* entry = km::gResG3D.find(resourceName)) {
        const std::unique_ptr<km::CResource> old(entry->resource);
        if (auto* model = dynamic_cast<CG3DMeshSet*>(old.get()))
            textureKey = model->textureName;
        modelPermanent = old && old->isPermanent();
        km::gG3DRefs.resetByName(resourceName);
        km::gResG3D.remove(resourceName);
    }
    // The old texture set lives on until the type rows that show it have been given the new one.
    std::unique_ptr<km::CResource> oldTexture;
    if (km::ResPtrEntry* entry = textureKey.empty() ? nullptr : km::gResGfx.find(textureKey.c_str())) {
        oldTexture.reset(entry->resource);
        km::gGfxRefs.resetByName(textureKey.c_str());
        km::gResGfx.remove(textureKey.c_str());
    }

    const bool loaded = ReadG3DModel("dbgReloadG3D", file, section, resourceName, Text(resourceName), scale);
    // What survived the level's end before does so after the reload; a type row's texture must.
    if (CG3DMeshSet* model = loaded && modelPermanent ? ModelNamed(resourceName) : nullptr)
        model->setPermanent(true);
    km::ResPtrEntry* replaced = textureKey.empty() ? nullptr : km::gResGfx.find(textureKey.c_str());
    CGfxSet* newTexture = replaced ? dynamic_cast<CGfxSet*>(replaced->resource) : nullptr;
    if (auto* old = dynamic_cast<CGfxSet*>(oldTexture.get())) {
        if (newTexture && old->isPermanent())
            newTexture->setPermanent(true);
        ReplaceTypeTexture(*old, newTexture ? newTexture->get(0) : nullptr);
    }
    return loaded;
}

namespace {

int32_t LoadGfx(const char* file, const char* section, const char* resourceName, std::optional<int32_t> green)
{
    return LoadGfxSection(file, section, resourceName, green && *green != 0) ? 1 : 0;
}

int32_t SaveGfx(const char* resourceName, const char* format)
{
    km::ResPtrEntry* entry = km::gResGfx.find(resourceName);
    auto* set = entry ? dynamic_cast<CGfxSet*>(entry->resource) : nullptr;
    if (!set || SaveGfxFileName(format, 0).empty())
        return 1;
    for (int32_t i = 0; i < set->size(); ++i) {
        const PureGfx* image = set->get(i);
        if (!image)
            continue;
        const std::string name = SaveGfxFileName(format, i);
        const std::optional<std::string> target =
            name.empty() ? std::nullopt : platform::ResolvePath(name, "", platform::PathScope::Confined);
        if (!target) {
            log_printf("[E] gfx::saveGfx: '%s' is not a file inside the game's folder, image %d not written\n",
                       name.c_str(), i);
            continue;
        }
        if (image->isCompressed()) {
            log_printf("[E] gfx::saveGfx: image %d is compressed, '%s' not written\n", i, name.c_str());
            continue;
        }
        if (!WriteTgaFile(image, *target))
            log_printf("[E] gfx::saveGfx: can't write '%s', image %d skipped\n", name.c_str(), i);
    }
    return 1;
}

// The model loaders: file, section, resource name [, scale in percent].
template <bool (*Load)(const char*, const char*, const char*, float)>
int32_t LoadModel(const char* file, const char* section, const char* resourceName, std::optional<int32_t> percent)
{
    const float scale = percent ? static_cast<float>(*percent) / 100.0f : 1.0f;
    return Load(file, section, resourceName, scale) ? 1 : 0;
}

int32_t LoadFont(const char* file, const char* resourceName)
{
    return LoadFontFile(file, resourceName) ? 1 : 0;
}

int32_t SetResourcePermanent(const char* name)
{
    km::ResPtrEntry* gfx = km::gResGfx.find(name);
    km::ResPtrEntry* g3d = km::gResG3D.find(name);
    if (gfx && gfx->resource)
        gfx->resource->setPermanent(true);
    if (g3d && g3d->resource) {
        g3d->resource->setPermanent(true);
        if (auto* model = dynamic_cast<CG3DMeshSet*>(g3d->resource))
            if (km::ResPtrEntry* texture = km::gResGfx.find(model->textureName.c_str()))
                if (texture->resource)
                    texture->resource->setPermanent(true);
    }
    if (!gfx && !g3d) {
        km::ErrorBox("funcSetResourcePermanent: can't find resource '%s'...", Text(name));
        return 0;
    }
    return 1;
}

// A point table of the type rows and the name its function reports under.
struct GroupPoints
{
    int16_t table;
    const char* function;
};
constexpr GroupPoints kPivot{TYPEMESH_SHOTPIVOT, "funcSetGroupPivot"};
constexpr GroupPoints kShotPoints{TYPEMESH_SHOTDPS, "funcSetGroupShotDPs"};
constexpr GroupPoints kShotPointsMode1{TYPEMESH_SHOTDPS_OM1, "funcSetGroupShotDPs_om1"};
constexpr GroupPoints kHitPoints{TYPEMESH_HITPTS, "funcSetGroupHitPoints"};
constexpr GroupPoints kSmokePoints{TYPEMESH_SMOKEDPS, "funcSetSmokePoints"};

// The model of that name becomes the points of the table at the current row.
template <const GroupPoints& Points> int32_t SetGroupPoints(const GameScriptCall& call, const char* name)
{
    if (CG3DMeshSet* model = ModelNamed(name)) {
        SetTypeMeshes(CurrentGroup(call.context), Points.table, model);
        return 1;
    }
    km::ErrorBox("%s: can't find resource '%s'...", Points.function, Text(name));
    return 0;
}

// Modes 0 to 3 split the min-tile caches; any other value would be cut to 16 bits and split as 0.
int32_t SetTileTransparency(int32_t transparency)
{
    if (transparency < 0 || transparency > 3) {
        log_printf("[E] gfx::setTileTransparency: mode %d is not 0 to 3, mode %d kept\n", transparency,
                   km::sMinTileTransparency);
        return 0;
    }
    km::sMinTileTransparency = static_cast<int16_t>(transparency);
    return 1;
}

} // namespace

GAME_SCRIPT_FUNCTION(gsf_gfx_loadGfx, LoadGfx, "(strFile, strSection, strResName, [bGreenAsTransparent=false])",
                     "string,string,string", "string,string,string,*")
GAME_SCRIPT_FUNCTION(gsf_gfx_saveGfx, SaveGfx, nullptr, "string,string")
GAME_SCRIPT_FUNCTION(gsf_gfx_loadG3D, LoadModel<LoadG3DModel>, nullptr, "string,string,string",
                     "string,string,string,*")
// The console's reload shares the loader's argument forms.
GAME_SCRIPT_FUNCTION(gsf_dbgReloadG3D, LoadModel<ReloadG3DModel>, nullptr, "string,string,string",
                     "string,string,string,*")
GAME_SCRIPT_FUNCTION(gsf_gfx_loadFont, LoadFont, nullptr, "string,string")
GAME_SCRIPT_FUNCTION(gsf_gfx_setResourcePermanent, SetResourcePermanent, nullptr, "string")
GAME_SCRIPT_FUNCTION(gsf_gfx_setGroupPivot, SetGroupPoints<kPivot>, nullptr, "string")
GAME_SCRIPT_FUNCTION(gsf_gfx_setGroupShotDPs, SetGroupPoints<kShotPoints>, nullptr, "string")
GAME_SCRIPT_FUNCTION(gsf_gfx_setGroupShotDPs_om1, SetGroupPoints<kShotPointsMode1>, nullptr, "string")
GAME_SCRIPT_FUNCTION(gsf_gfx_setGroupHitPoints, SetGroupPoints<kHitPoints>, nullptr, "string")
GAME_SCRIPT_FUNCTION(gsf_gfx_setGroupSmokeDPs, SetGroupPoints<kSmokePoints>, nullptr, "string")
GAME_SCRIPT_FUNCTION(gsf_gfx_setTileTransparency, SetTileTransparency, "(sMinTileTransparency)", "value")
