// Unit and party voices: loading the listed files into their slots and picking one for an event.
#include "objects/effects/UnitVoices.h"
#include "kmgen_lib/ProjectRand.h"
#include "kmgen_lib/itemDb.h"
#include "media/GameSoundManager.h"
#include "objects/ops/ObjectOps.h"
#include "services/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace km {

namespace {

// Loads voice files from the language folder into numbered sound slots and later plays one of them
// for an event. The loaders read file and weight pairs from a data base row into weighted sets,
// one table indexed by unit type and one by party message. PlayUnitVoice finds the type's record,
// turns the event into one of its lists and lets a weighted random pick choose the slot. Each
// loader first releases its own sound group and starts numbering again, so records and slots must
// be filled together; before a load the lookups answer null.
constexpr int32_t kColumnsPerType = 10;
constexpr int32_t kDeathEvent = 295;
constexpr uint32_t kUnitVoiceGroup = 6;
constexpr uint32_t kPartyVoiceGroup = 7;
constexpr int32_t kVoiceMinDelayMs = 500;

// Indexed by type and message number. A null entry means no voices, and the tables own their
// records.
std::vector<std::unique_ptr<UnitVoiceRecord>> s_unitVoices;
std::vector<std::unique_ptr<WeightedSoundSet>> s_partyVoices;

// A whole decimal number, else false.
bool ParseDecimal(const char* text, int32_t& out)
{
    if (!text || !*text)
        return false;
    // strtol sets errno on failure but does not clear it on success, so an old error would
    // otherwise look like an overflow.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Text after the number, as in "12a", is refused. The range test matters where long is wider
    // than 32 bits.
    if (errno != 0 || *end != 0 || v < INT32_MIN || v > INT32_MAX)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// Loads one voice file; the slot is taken whether it loads or not, so the lists keep their numbers.
void LoadVoice(CSoundManager& manager, const std::string& path, int32_t slot, uint32_t group,
               const char* errorFormat)
{
    std::string native;
    bool loaded = false;
    if (ConfineSoundFileName(path.c_str(), &native)) {
        loaded = manager.load(slot, native.c_str(), SndGroupBits(group), 1, kVoiceMinDelayMs, 0);
        // A successful load call is not enough: the slot must also hold a set with at least one
        // playable copy, or the file counts as not loaded.
        const auto* set = dynamic_cast<const CSoundCopySet*>(manager.getSlot(slot));
        loaded = loaded && set && set->getCopyCount() > 0;
    }
    // With sound off every load is refused by design: that is no missing file.
    if (!loaded && !(manager.m_lFlags & CSoundManager::kFlagNoSound))
        log_printf(errorFormat, path.c_str());
}

// Reads the (file, weight) pairs of a list cell into the set; the first ten pairs only.
void ReadList(CSoundManager& manager, const CItemDb& db, int16_t row, int16_t column,
              const std::string& folder, int32_t& nextSlot, uint32_t group, const char* errorFormat,
              WeightedSoundSet& set)
{
    const int32_t count = db.getCount(row, column);
    // Rounding up keeps a last file that has no weight: seven elements make four pairs, the last
    // with weight 0.
    const int32_t pairs = std::min((count + 1) / 2, kVoiceEntries);
    for (int32_t pair = 0; pair < pairs; ++pair) {
        const char* file = db.getString(row, column, static_cast<int16_t>(2 * pair));
        // An empty name uses up its pair but no slot, so later files keep their place in the list.
        if (!file || !*file)
            continue;
        int32_t weight = 0;
        // A missing or unreadable weight becomes 0: the file is loaded and has a slot, but Pick
        // passes over it.
        if (!ParseDecimal(db.getString(row, column, static_cast<int16_t>(2 * pair + 1)), weight))
            weight = 0;
        LoadVoice(manager, folder + file, nextSlot, group, errorFormat);
        // The clamp keeps the weight within int16_t; ten weights of 32767 add up to 327670, which
        // fits the 32-bit sum in Pick.
        set.weight[pair] = static_cast<int16_t>(std::clamp(weight, 0, 0x7FFF));
        set.sound[pair] = static_cast<int16_t>(nextSlot);
        ++nextSlot;
    }
}

std::string LanguageFolder(const char* language)
{
    return std::string("sfx\\lng\\") + (language ? language : "") + "\\";
}

// r in 0..sum-1 picks the entry at which the running total of positive weights first exceeds r.
int32_t Pick(const WeightedSoundSet& set)
{
    int32_t sum = 0;
    for (int32_t i = 0; i < kVoiceEntries; ++i)
        sum += std::max<int32_t>(set.weight[i], 0);
    // Checked before the random number is drawn, which also prevents a modulo by zero.
    if (sum <= 0)
        return -1;
    // The drawing sequence: a machine that loads no voices must not shift the game's numbers.
    const int32_t r = DrawRand() % sum;
    // With weights 3, 0, 5 the sum is 8: r from 0 to 2 picks entry 0 and r from 3 to 7 picks entry
    // 2.
    int32_t running = 0;
    for (int32_t i = 0; i < kVoiceEntries; ++i) {
        if (set.weight[i] <= 0)
            continue;
        running += set.weight[i];
        if (running > r)
            return i;
    }
    return -1;
}

int32_t Trunc(float v)
{
    // Converting a float outside the int32_t range is undefined in C++, so such values, and those
    // that are not a number, become 0.
    return v > -2147483648.0f && v < 2147483648.0f ? static_cast<int32_t>(v) : 0;
}

} // namespace

void LoadUnitVoices(const CItemDb& db, int16_t row, const char* language, int32_t typeCount)
{
    CSoundManager& manager = GetGameSoundManager();
    manager.releaseGroup(SndGroupBits(kUnitVoiceGroup));
    // Clearing first drops every old record; resize alone would keep those within the new size.
    s_unitVoices.clear();
    s_unitVoices.resize(static_cast<size_t>(std::max(typeCount, 0)));
    int32_t nextSlot = kFirstUnitVoiceSlot;
    // A type takes a block of ten columns. The first holds the folder (element 0) and the type
    // index (element 1), the next four its lists; the other five are not read here.
    for (int32_t c = 0; c < db.getColumnCount(); c += kColumnsPerType) {
        const int16_t column = static_cast<int16_t>(c);
        const char* folder = db.getString(row, column, 0);
        if (!folder || !*folder)
            continue;
        int32_t type = -1;
        // A type index that is no number or names no unit type has nowhere to go.
        if (!ParseDecimal(db.getString(row, column, 1), type) || type < 0 ||
            static_cast<size_t>(type) >= s_unitVoices.size())
            continue;
        auto record = std::make_unique<UnitVoiceRecord>();
        // Folder and file name are joined without a separator, so the folder text has to bring its
        // own.
        const std::string path = LanguageFolder(language) + folder;
        // nextSlot runs on through all lists and types, so no two voices share a slot.
        for (int16_t list = 0; list < 4; ++list)
            ReadList(manager, db, row, static_cast<int16_t>(column + 1 + list), path, nextSlot,
                     kUnitVoiceGroup, "[E] could not load unit voice: '%s'\n", record->lists[list]);
        // If two blocks name the same type, the later one replaces the earlier record.
        s_unitVoices[static_cast<size_t>(type)] = std::move(record);
    }
}

void LoadPartyVoices(const CItemDb& db, int16_t row, const char* language)
{
    CSoundManager& manager = GetGameSoundManager();
    manager.releaseGroup(SndGroupBits(kPartyVoiceGroup));
    s_partyVoices.clear();
    s_partyVoices.resize(kPartyVoiceRecords);
    int32_t nextSlot = kFirstPartyVoiceSlot;
    for (int16_t column = 0; column < kPartyVoiceRecords; ++column) {
        // An empty column keeps a null record, so the index still equals the column number.
        if (db.getCount(row, column) <= 0)
            continue;
        auto record = std::make_unique<WeightedSoundSet>();
        ReadList(manager, db, row, column, LanguageFolder(language), nextSlot, kPartyVoiceGroup,
                 "[E] could not load party voice message: '%s'\n", *record);
        s_partyVoices[static_cast<size_t>(column)] = std::move(record);
    }
}

const UnitVoiceRecord* GetUnitVoiceRecord(int32_t typeIndex)
{
    if (typeIndex < 0 || static_cast<size_t>(typeIndex) >= s_unitVoices.size())
        return nullptr;
    // The pointer belongs to the table and ends with the next LoadUnitVoices.
    return s_unitVoices[static_cast<size_t>(typeIndex)].get();
}

const WeightedSoundSet* GetPartyVoiceRecord(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= s_partyVoices.size())
        return nullptr;
    return s_partyVoices[static_cast<size_t>(index)].get();
}

// False means there was no voice to choose; true means one was chosen, even if it stays silent.
bool PlayUnitVoice(int32_t typeIndex, int32_t event, _OBJECT* obj)
{
    const UnitVoiceRecord* record = GetUnitVoiceRecord(typeIndex);
    if (!record)
        return false;
    const int32_t* found = std::find(std::begin(kVoiceEvents), std::end(kVoiceEvents), event);
    if (found == std::end(kVoiceEvents))
        return false;
    // The event's place in kVoiceEvents is the list number, so that array and the order of the
    // list columns must agree.
    const WeightedSoundSet& list = record->lists[found - std::begin(kVoiceEvents)];
    const int32_t entry = Pick(list);
    if (entry < 0)
        return false;
    // An inactive object is silent, but the pick has already drawn its random number.
    if (obj && (obj->lAttrs3 & ATTR3_INACTIVE))
        return true;
    CGameSoundManager& manager = GetGameSoundManager();
    // A death voice sounds at the object's place, with the height-adjusted screen y; other voices
    // play without a position.
    if (event == kDeathEvent && obj)
        manager.playAt(list.sound[entry], Trunc(obj->fX), Trunc(do_obj_getScreenY(obj)), obj->sObjNr);
    else
        manager.play(list.sound[entry]);
    return true;
}

} // namespace km
