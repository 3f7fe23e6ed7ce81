// Dynamic gfx lists: "DynGFX.ini" sections into lists, archives into GfxTab, packing and unloading.
#include "gfx/GfxList.h"

#include "gfx/GfxUtility.h"
#include "gfx/MtuArchive.h"
#include "gfx/TGAUtility.h"
#include "kmgen_lib/SysHelpers.h"
#include "platform/FileReplace.h"
#include "platform/Paths.h"
#include "platform/TextCase.h"
#include "services/Log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

PureGfx* GfxTab[GFXTAB_PLANES * GFXTAB_PLANE_SIZE] = {};

namespace {

// The block that owns each slot's image (0: none), so that unloading a list frees exactly the
// images it packed, even when a freed address comes back for a newer image.
uint32_t s_slotBlock[GFXTAB_PLANES * GFXTAB_PLANE_SIZE] = {};
uint32_t s_nextBlockId = 1;
int32_t s_shadowMinification = 2;

struct Keyword
{
    const char* name;
    int32_t value;
};

constexpr Keyword kIndexBases[] = {
    {"NO_ANIM", -255},        {"ANIM_CHARS", 17920},          {"ANIM_UIS", 6656},
    {"ANIM_MENU", 6912},      {"ANIM_TEXTURES", 512},         {"ANIM_MOUSE", 768},
    {"ANIM_EXPL", 1280},      {"ANIM_LASER", 1536},           {"ANIM_AIRFORCE", 1792},
    {"ANIM_SHIELD", 2048},    {"ANIM_TANK", 15360},           {"ANIM_DEBRIS", 2560},
    {"ANIM_SHOTS2", 13056},   {"ANIM_BIGCHARS", 18432},       {"ANIM_MIDCHARS", 18176},
    {"ANIM_STATICDEFENSE", 3328}, {"ANIM_BUILDINGS", 3840},   {"ANIM_TANK2", 15616},
    {"ANIM_TANK3", 15872},    {"ANIM_TANK4", 16128},          {"ANIM_STATICDEFENSE2", 5120},
    {"ANIM_SHOTS3", 13312},   {"ANIM_SHOTS4", 13568},         {"ANIM_BUILDINGS2", 5888},
    {"ANIM_SHOTS5", 13824},   {"ANIM_ATTACKINFO", 6400},      {"ANIM_BGOBJECTS", 0},
    {"ANIM_PARTICLEANIMATIONS", 7168}, {"ANIM_BOTS", 9216},   {"ANIM_SHOTS", 12800},
    {"ANIM_TANKS", 15360},    {"ANIM_PARTYDELTA", 23040},     {"ANIM_MAP", 1024},
};

constexpr Keyword kTreatments[] = {
    {"NO_SHADOW", 0},         {"FLYINGSHADOW", 1},      {"GROUNDSHADOW", 2},
    {"RENDERSHADOW4", 5},     {"ALPHA4", 6},            {"DELTA2", 7},
    {"EXACTDELTA2_CONT", 8},  {"UNCOMPRESSED", 9},      {"ADDSUB_OPTIMIZED", 10},
    {"CONVERT2_FOWSHAPE", 11}, {"LOAD_ON_3DCARD", 12},  {"LOAD_ON_3DCARD_NOBORDER", 13},
    {"LOAD_ON_3DCARD_SINGLE", 14},
};

constexpr Keyword kLoadModes[] = {
    {"LM3D_NORMAL", 0},          {"LM3D_SETGROUP_PIVOT", 1}, {"LM3D_SETGROUP_SHOTDETACH", 2},
    {"LM3D_SETGROUP_BANNERS", 3}, {"LM3D_SETGROUP_SMOKE", 4},
};

template <size_t N> int32_t Lookup(const Keyword (&table)[N], std::string_view word, int32_t missing)
{
    for (const Keyword& k : table)
        if (platform::EqualNoCase(k.name, word))
            return k.value;
    return missing;
}

std::string Upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && platform::EqualNoCase(text.substr(text.size() - tail.size()), tail);
}

std::vector<std::string> Split(std::string_view text, std::string_view separators)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && separators.find(text[i]) != std::string_view::npos)
            ++i;
        size_t j = i;
        while (j < text.size() && separators.find(text[j]) == std::string_view::npos)
            ++j;
        if (j > i)
            out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// A number as atoi reads it, saturated to the 16-bit field it goes into.
int16_t Number16(const std::string& token)
{
    long value = std::strtol(token.c_str(), nullptr, 10);
    value = std::clamp<long>(value, INT16_MIN, INT16_MAX);
    return static_cast<int16_t>(value);
}

int32_t Number32(const std::string& token)
{
    long long value = std::strtoll(token.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool LooksNumeric(const std::string& token)
{
    const char* p = token.c_str();
    if (*p == '-')
        ++p;
    return std::isdigit(static_cast<unsigned char>(*p)) != 0;
}

// The keys of the first section of the name, each key's first value, as profile reads give them.
class IniSection
{
public:
    IniSection(const std::string& text, std::string_view section)
    {
        bool inSection = false;
        bool seen = false;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string_view line(text.data() + pos, end - pos);
            pos = end + 1;
            line = Trim(line);
            if (!line.empty() && line.front() == '[') {
                if (inSection)
                    break;
                const size_t close = line.find(']');
                const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
                inSection = !seen && platform::EqualNoCase(name, section);
                seen = seen || inSection;
                continue;
            }
            if (!inSection)
                continue;
            const size_t eq = line.find('=');
            if (eq == std::string_view::npos)
                continue;
            std::string key = Upper(Trim(line.substr(0, eq)));
            std::string_view value = Trim(line.substr(eq + 1));
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            // Values are read with a limit of 255 characters.
            values.emplace(std::move(key), std::string(value.substr(0, 255)));
        }
    }
    const std::string& get(const char* key) const
    {
        static const std::string empty;
        auto it = values.find(Upper(key));
        return it == values.end() ? empty : it->second;
    }

private:
    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
            s.remove_suffix(1);
        return s;
    }
    std::unordered_map<std::string, std::string> values;
};

void ApplySteps(GfxListEntry& entry, const std::string& data)
{
    // Blanks around the separators are not part of a token.
    const std::vector<std::string> tokens = Split(data, ",: \t");
    for (size_t i = 0; i < tokens.size(); i += 3) {
        const bool hasPeriod = i + 1 < tokens.size();
        const bool hasStep = i + 2 < tokens.size();
        int16_t* period = nullptr;
        int16_t* step = nullptr;
        const std::string upper = Upper(tokens[i]);
        const int32_t kind = upper == "FILENR" ? 0 : upper == "ANIMNR" ? 1 : upper == "DELTAANIMNR" ? 2 : -1;
        if (kind == 0) {
            period = &entry.sFilePeriod;
            step = &entry.sFileStep;
        } else if (kind == 1) {
            period = &entry.sAnimPeriod;
            step = &entry.sAnimStep;
        } else if (kind == 2) {
            period = &entry.sDeltaPeriod;
            step = &entry.sDeltaStep;
        } else {
            continue;
        }
        if (hasPeriod)
            *period = Number16(tokens[i + 1]);
        if (hasStep)
            *step = Number16(tokens[i + 2]);
    }
}

std::string EntryKey(const GfxListEntry& e)
{
    char key[160];
    std::snprintf(key, sizeof key, "|%d|%d|%d|%d|%d|%d|%d|%d|%d", e.sFirst, e.sLast, e.lIndex, e.sAnimStep,
                  e.sAnimPeriod, e.sFileStep, e.sFilePeriod, e.sDeltaStep, e.sDeltaPeriod);
    return e.prefix + key;
}

// One "Load%d" value with the steps of its "Data%d" value; false when it names no archive.
bool ParseLoadLine(const std::string& load, const std::string& data, std::string& fileName, GfxListEntry& entry)
{
    const std::vector<std::string> t = Split(load, " ,\t+");
    if (t.empty())
        return false;
    auto token = [&](size_t i) -> const std::string& {
        static const std::string empty;
        return i < t.size() ? t[i] : empty;
    };
    fileName = Upper(t[0]);
    entry.prefix = Upper(token(1));
    entry.sFirst = Number16(token(2));
    entry.sLast = Number16(token(3));
    const int32_t base = Lookup(kIndexBases, token(4), -1);
    entry.lIndex = base + Number16(token(5));
    entry.sType = static_cast<int16_t>(Lookup(kTreatments, token(6), -1));
    size_t next = 7;
    switch (entry.sType) {
    case GFXT_FLYINGSHADOW:
    case GFXT_GROUNDSHADOW:
        entry.lShadow = 1;
        entry.lFlying = entry.sType == GFXT_FLYINGSHADOW ? 1 : 0;
        entry.sShadowX = Number16(token(next));
        entry.sShadowY = Number16(token(next + 1));
        next += 2;
        break;
    case GFXT_RENDERSHADOW4:
    case GFXT_EXACTDELTA2_CONT:
        entry.lSourceIndex = Lookup(kIndexBases, token(next), -1) + Number16(token(next + 1));
        next += 2;
        break;
    case GFXT_ALPHA4:
    case GFXT_DELTA2:
        entry.lSourceIndex = Lookup(kIndexBases, token(next), -1) + Number16(token(next + 1));
        next += 2;
        entry.sParam = entry.sType == GFXT_ALPHA4 ? 100 : 3;
        if (LooksNumeric(token(next)))
            entry.sParam = Number16(token(next++));
        break;
    default:
        break;
    }
    const std::string& mode = token(next);
    if (!mode.empty() && mode.rfind("//", 0) != 0) {
        entry.l3DLoadMode = Lookup(kLoadModes, mode, -1);
        entry.l3DLoadParam = Number32(token(next + 1));
    }
    ApplySteps(entry, data);
    return true;
}

void AddEntry(GfxList& list, const std::string& fileName, GfxListEntry entry)
{
    auto [it, added] = list.fileIndex.emplace(fileName, list.files.size());
    if (added) {
        list.files.emplace_back();
        list.files.back().name = fileName;
    }
    GfxListFile& file = list.files[it->second];
    if (file.keys.insert(EntryKey(entry)).second)
        file.entries.push_back(std::move(entry));
}

PureGfx* DecodeFrame(const CMtuArchive& archive, const GfxListFile& file, const GfxListEntry& entry, int32_t number,
                     uint32_t options)
{
    char name[300];
    std::snprintf(name, sizeof name, "%s%04d", entry.prefix.c_str(), number);
    const int32_t at = archive.findFrame(Upper(name));
    size_t size = 0;
    const uint8_t* data = archive.entryData(at, &size);
    if (!data) {
        log_printf("[E] sprite archive '%s': frame '%s' has no readable entry, skipped\n", file.name.c_str(), name);
        return nullptr;
    }
    PureGfx* image = pureGfx_create(0, 0, 0, nullptr);
    if (pureGfx_decodeTGA(image, data, size, options))
        return image;
    log_printf("[E] sprite archive '%s': entry %d ('%s') for frame '%s' does not decode: %s\n", file.name.c_str(), at,
               archive.entryName(at), name, pureGfx_getTGAError());
    pureGfx_free(image);
    return nullptr;
}

// Logs once per entry that a frame's slot lies outside the table.
struct RangeReport
{
    const GfxListFile& file;
    const GfxListEntry& entry;
    bool reported = false;

    bool check(int32_t index)
    {
        if (GfxTab_isIndex(index))
            return true;
        if (!reported)
            log_printf("[E] sprite archive '%s': entry '%s' %d-%d targets index %d outside the sprite table, those "
                       "frames are skipped\n",
                       file.name.c_str(), entry.prefix.c_str(), entry.sFirst, entry.sLast, index);
        reported = true;
        return false;
    }
};

void ShadowFinish(PureGfx* shadow)
{
    pureGfx_shrink(shadow, GetGfxShadowMinification());
    pureGfx_addBorder(shadow);
    pureGfx_convertToDeviceFormat(shadow);
}

bool IsCompactType(int16_t type)
{
    return (type >= 0 && type <= 4) || (type >= 7 && type <= 10);
}

} // namespace

PureGfx* GfxTab_get(int32_t plane, int32_t index)
{
    if (plane < 0 || plane >= GFXTAB_PLANES || !GfxTab_isIndex(index))
        return nullptr;
    return GfxTab[plane * GFXTAB_PLANE_SIZE + index];
}

void GfxTab_set(int32_t plane, int32_t index, PureGfx* image)
{
    if (plane < 0 || plane >= GFXTAB_PLANES || !GfxTab_isIndex(index)) {
        pureGfx_free(image);
        return;
    }
    const int32_t slot = plane * GFXTAB_PLANE_SIZE + index;
    if (GfxTab[slot] != image)
        pureGfx_free(GfxTab[slot]);
    GfxTab[slot] = image;
    s_slotBlock[slot] = 0;
}

void GfxTab_clear()
{
    for (int32_t slot = 0; slot < GFXTAB_PLANES * GFXTAB_PLANE_SIZE; ++slot) {
        pureGfx_free(GfxTab[slot]);
        GfxTab[slot] = nullptr;
        s_slotBlock[slot] = 0;
    }
}

int32_t GfxIndexBase(const char* keyword)
{
    return keyword ? Lookup(kIndexBases, keyword, -1) : -1;
}

int32_t GfxTreatmentValue(const char* keyword)
{
    return keyword ? Lookup(kTreatments, keyword, -1) : -1;
}

void GfxList::reset()
{
    pMemBlock.reset();
    lMemBlockSize = 0;
    files.clear();
    fileIndex.clear();
}

void LoadGFXList(GfxList& list, const char* section)
{
    std::string text;
    const std::string path = platform::NativePath(std::string(km::GetCurrentDir().c_str()) + "\\DynGFX.ini");
    if (!platform::ReadWholeFile(path, text))
        return;
    LoadGFXListFromText(list, section, text);
}

void LoadGFXListFromText(GfxList& list, const char* section, const std::string& iniText)
{
    const IniSection keys(iniText, section ? section : "");
    int32_t number = 1;
    bool blockStart = true;
    char name[32];
    for (;;) {
        std::snprintf(name, sizeof name, "Load%d", number);
        const std::string& load = keys.get(name);
        const std::vector<std::string> first = Split(load, " ,\t+");
        const bool refused = first.empty() || (blockStart && !EndsWithNoCase(first[0], ".MTU"));
        if (refused) {
            // Blocks of twenty: 1-19, 20-39, ...; a jump goes on at the next block while there is one.
            const int32_t next = (number / 20 + 1) * 20;
            if (next > 254)
                break;
            number = next;
            blockStart = true;
            continue;
        }
        std::snprintf(name, sizeof name, "Data%d", number);
        std::string fileName;
        GfxListEntry entry;
        if (ParseLoadLine(load, keys.get(name), fileName, entry))
            AddEntry(list, fileName, std::move(entry));
        blockStart = false;
        ++number;
    }
}

int32_t LoadNumberedGfxSet(const GfxListFile& file)
{
    const std::string relative = std::string(GetImageFolder()) + file.name;
    const std::optional<std::string> path = platform::ResolvePath(relative, "", platform::PathScope::Confined);
    CMtuArchive archive;
    if (!path) {
        log_printf("[E] sprite archive '%s' does not name a file inside the game folder, its frames are skipped\n",
                   file.name.c_str());
        return 0;
    }
    if (!archive.load(*path, file.name.c_str()))
        return 0;
    // Slots this call filled in the first pass and the third pass still has to crop.
    std::vector<PureGfx*> fresh(GFXTAB_PLANE_SIZE, nullptr);
    for (const GfxListEntry& entry : file.entries) {
        RangeReport range{file, entry};
        switch (entry.sType) {
        case GFXT_ALPHA4:
        case GFXT_CONVERT2_FOWSHAPE:
            break;
        case GFXT_DELTA2:
            log_printf("[E] sprite archive '%s': entry '%s' %d-%d uses DELTA2, which this program does not load, "
                       "skipped\n",
                       file.name.c_str(), entry.prefix.c_str(), entry.sFirst, entry.sLast);
            break;
        case GFXT_RENDERSHADOW4:
            GfxListEntry_walk(entry, [&](int32_t number, int32_t, int32_t k, int32_t) {
                const int32_t at = entry.lSourceIndex + k;
                if (!range.check(at))
                    return;
                PureGfx* picture = DecodeFrame(archive, file, entry, number, TGA_24TO16);
                if (!picture)
                    return;
                PureGfx* shadow = CGfxUtility::pureGfx_createRenderShadow555(picture, GfxTab_get(0, at), true, 0);
                pureGfx_free(picture);
                if (!shadow)
                    return;
                ShadowFinish(shadow);
                GfxTab_set(1, at, shadow);
            });
            break;
        default:
            GfxListEntry_walk(entry, [&](int32_t number, int32_t index, int32_t, int32_t) {
                if (!range.check(index))
                    return;
                PureGfx* image = DecodeFrame(archive, file, entry, number, TGA_24TO16 | TGA_TODEVICEFORMAT);
                if (!image)
                    return;
                GfxTab_set(0, index, image);
                fresh[static_cast<size_t>(index)] = image;
            });
            break;
        }
    }
    for (const GfxListEntry& entry : file.entries) {
        if (entry.sType != GFXT_ALPHA4)
            continue;
        RangeReport range{file, entry};
        GfxListEntry_walk(entry, [&](int32_t number, int32_t, int32_t k, int32_t) {
            const int32_t at = entry.lSourceIndex + k;
            if (!range.check(at))
                return;
            PureGfx* alpha = DecodeFrame(archive, file, entry, number, TGA_24TO16 | TGA_TODEVICEFORMAT);
            if (!alpha)
                return;
            if (alpha->sBpp == 2)
                pureGfx_compress(alpha);
            GfxTab_set(2, at, alpha);
        });
    }
    for (const GfxListEntry& entry : file.entries) {
        if (!IsCompactType(entry.sType) || entry.sType == GFXT_DELTA2)
            continue;
        GfxListEntry_walk(entry, [&](int32_t, int32_t index, int32_t, int32_t) {
            if (!GfxTab_isIndex(index))
                return;
            PureGfx* image = fresh[static_cast<size_t>(index)];
            if (!image || GfxTab_get(0, index) != image)
                return;
            fresh[static_cast<size_t>(index)] = nullptr;
            if (entry.lShadow) {
                if (PureGfx* mask = pureGfx_createMask(image)) {
                    ShadowFinish(mask);
                    GfxTab_set(1, index, mask);
                }
            }
            if (entry.sType != GFXT_UNCOMPRESSED && image->sBpp == 2) {
                pureGfx_cropToContent(image);
                pureGfx_compress(image);
            }
        });
    }
    return 0;
}

void CompactAnimTab4GFXList(GfxList& list)
{
    constexpr size_t kAlign = alignof(std::max_align_t);
    auto roundUp = [](size_t n, size_t a) { return (n + a - 1) / a * a; };
    if (!list.pMemBlock) {
        list.pMemBlock = std::make_unique<GfxListBlock>();
        list.pMemBlock->id = s_nextBlockId++;
    }
    GfxListBlock& block = *list.pMemBlock;
    uint64_t total = 0;
    for (const GfxListFile& file : list.files)
        for (const GfxListEntry& entry : file.entries) {
            if (entry.lIndex == GFX_NO_ANIM)
                continue;
            GfxListEntry_walk(entry, [&](int32_t, int32_t index, int32_t, int32_t) {
                for (int32_t plane = 0; plane < GFXTAB_PLANES; ++plane) {
                    PureGfx* image = GfxTab_get(plane, index);
                    const int32_t slot = plane * GFXTAB_PLANE_SIZE + index;
                    if (!image || s_slotBlock[slot] == block.id)
                        continue;
                    total += roundUp(sizeof(PureGfx), kAlign);
                    if (image->pData)
                        total += roundUp(static_cast<size_t>(image->lSize), kAlign);
                    s_slotBlock[slot] = block.id;
                    block.slots.push_back(slot);
                }
            });
        }
    const int32_t needs = static_cast<int32_t>(std::min<uint64_t>(total, INT32_MAX));
    log_printf("CompactAnimTab4GFXList needs: %d\n", needs);
    list.lMemBlockSize = static_cast<int32_t>(std::min<uint64_t>(uint64_t(list.lMemBlockSize) + total, INT32_MAX));
}

void UnloadGFXList(GfxList& list)
{
    if (!list.pMemBlock) {
        log_printf("[W] UnloadGFXList : no memblock to free...\n");
        return;
    }
    log_printf("UnloadGFXList frees : %d\n", list.lMemBlockSize);
    log_printf("... Accumulated size: %d\n", 0);
    for (int32_t slot : list.pMemBlock->slots)
        if (s_slotBlock[slot] == list.pMemBlock->id) {
            pureGfx_free(GfxTab[slot]);
            GfxTab[slot] = nullptr;
            s_slotBlock[slot] = 0;
        }
    list.reset();
}

void SetGfxShadowMinification(int32_t factor)
{
    s_shadowMinification = factor < 1 ? 2 : factor;
}

int32_t GetGfxShadowMinification()
{
    return s_shadowMinification;
}
