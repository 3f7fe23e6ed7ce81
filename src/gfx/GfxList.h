// The global sprite table GfxTab and the dynamic gfx lists that fill it from the sprite archives
// named in "DynGFX.ini".
#pragma once
#include "gfx/PureGfx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Three planes of sprite slots: plane 0 the sprites, plane 1 their shadows (+25600), plane 2 the
// alpha images (+51200). A slot owns its image: storing another frees the old one.
constexpr int32_t GFXTAB_PLANE_SIZE = 25600;
constexpr int32_t GFXTAB_PLANES = 3;
extern PureGfx* GfxTab[GFXTAB_PLANES * GFXTAB_PLANE_SIZE];

// True for an index inside one plane.
inline bool GfxTab_isIndex(int32_t index)
{
    return index >= 0 && index < GFXTAB_PLANE_SIZE;
}
// The image of a plane at an index; null outside the plane or for an empty slot.
PureGfx* GfxTab_get(int32_t plane, int32_t index);
// Stores the image (taken over) and frees what the slot held; an index outside frees the image.
void GfxTab_set(int32_t plane, int32_t index, PureGfx* image);
// Frees every image of the three planes.
void GfxTab_clear();

// Sprite index bases and treatments of "DynGFX.ini".
constexpr int32_t GFX_NO_ANIM = -255;
enum GfxTreatment : int16_t {
    GFXT_NO_SHADOW = 0,
    GFXT_FLYINGSHADOW = 1,
    GFXT_GROUNDSHADOW = 2,
    GFXT_RENDERSHADOW4 = 5,
    GFXT_ALPHA4 = 6,
    GFXT_DELTA2 = 7,
    GFXT_EXACTDELTA2_CONT = 8,
    GFXT_UNCOMPRESSED = 9,
    GFXT_ADDSUB_OPTIMIZED = 10,
    GFXT_CONVERT2_FOWSHAPE = 11,
    GFXT_LOAD_ON_3DCARD = 12,
    GFXT_LOAD_ON_3DCARD_NOBORDER = 13,
    GFXT_LOAD_ON_3DCARD_SINGLE = 14,
};
// -1 for a keyword not in the table.
int32_t GfxIndexBase(const char* keyword);
int32_t GfxTreatmentValue(const char* keyword);

// One "Load%d" line: a run of frames of one archive and where they go.
struct GfxListEntry
{
    std::string prefix; // upper case
    int16_t sFirst = 0;
    int16_t sLast = 0;
    int32_t lIndex = 0; // base + offset: may lie outside the table, which the loaders skip
    int16_t sAnimStep = 1;
    int16_t sAnimPeriod = 1;
    int16_t sFileStep = 1;
    int16_t sFilePeriod = 1;
    int16_t sDeltaStep = 0;
    int16_t sDeltaPeriod = 1;
    int32_t lShadow = 0;
    int16_t sShadowX = 0;
    int16_t sShadowY = 0;
    int32_t lFlying = 0;
    int32_t l3DLoadMode = -1;
    int32_t l3DLoadParam = 0;
    int16_t sType = 0;
    int32_t lSourceIndex = 0;
    int16_t sParam = 0;
};

// One archive of a list with its entries in the order the keys named them.
struct GfxListFile
{
    std::string name; // upper case
    std::vector<GfxListEntry> entries;
    // Keys of the entries, so that a repeated key adds nothing without a search.
    std::unordered_set<std::string> keys;
};

// The images CompactAnimTab4GFXList took over for a list: their GfxTab slots (plane x 25600 +
// index). They are freed with the list unless their slot was given another image since.
struct GfxListBlock
{
    uint32_t id = 0;
    std::vector<int32_t> slots;
};

struct GfxList
{
    std::unique_ptr<GfxListBlock> pMemBlock;
    int32_t lMemBlockSize = 0;
    std::vector<GfxListFile> files;
    std::unordered_map<std::string, size_t> fileIndex;

    // Drops block, archives and entries (the header's three fields become 0).
    void reset();
};

// Appends the entries of a section of "DynGFX.ini" in the current folder to the list. Reports
// nothing: a missing file, section or key gives fewer entries.
void LoadGFXList(GfxList& list, const char* section);
// The same from the given ini text (tests and fuzzing).
void LoadGFXListFromText(GfxList& list, const char* section, const std::string& iniText);
// Loads the frames of every entry of one archive of a list into GfxTab. A missing archive, a
// damaged table entry or a frame that does not decode is logged and skipped. Returns 0.
int32_t LoadNumberedGfxSet(const GfxListFile& file);
// Takes the images the list loaded into the list's block, logging the bytes they take.
void CompactAnimTab4GFXList(GfxList& list);
// Frees the list's block (with the images in it, whose slots are emptied) and its archives; without
// a block it only logs a warning.
void UnloadGFXList(GfxList& list);

// The frames of an entry in load order: calls fn(frameNumber, targetIndex, offsetK, deltaIndex).
// Periods below 1 count as 1; at most GFXTAB_PLANE_SIZE frames are walked.
template <class Fn> void GfxListEntry_walk(const GfxListEntry& entry, Fn fn)
{
    const int32_t animPeriod = entry.sAnimPeriod < 1 ? 1 : entry.sAnimPeriod;
    const int32_t filePeriod = entry.sFilePeriod < 1 ? 1 : entry.sFilePeriod;
    const int32_t deltaPeriod = entry.sDeltaPeriod < 1 ? 1 : entry.sDeltaPeriod;
    int32_t frame = entry.sFirst;
    int32_t index = entry.lIndex;
    int32_t k = 0;
    int32_t delta = entry.lSourceIndex;
    for (int32_t f = 1; frame <= entry.sLast && f <= GFXTAB_PLANE_SIZE; ++f) {
        fn(frame, index, k, delta);
        const int32_t step = f % animPeriod == 0 ? entry.sAnimStep : 1;
        index += step;
        k += step;
        frame += f % filePeriod == 0 ? entry.sFileStep : 1;
        if (f % deltaPeriod == 0)
            delta += entry.sDeltaStep;
    }
}

// The shadow minification of the settings; values below 1 count as 2.
void SetGfxShadowMinification(int32_t factor);
int32_t GetGfxShadowMinification();
