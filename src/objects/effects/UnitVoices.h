// Unit and party voices: the voice files listed in the misc text data base, loaded into sound slots
// in the voice language, and the weighted lists units and the party announcer pick from.
#pragma once
#include "objects/record/Object.h"
#include "services/FrameHooks.h"

#include <cstdint>

namespace km {

class CItemDb;

// Unit events that speak, and the voice list each selects.
constexpr int32_t kVoiceEvents[4] = {293, 306, 536, 295};
constexpr int32_t kVoiceEntries = 10;
constexpr int32_t kPartyVoiceRecords = 60;
constexpr int32_t kFirstUnitVoiceSlot = 2500;
constexpr int32_t kFirstPartyVoiceSlot = 3000;

struct UnitVoiceRecord
{
    WeightedSoundSet lists[4];
};

// Row 1 of the misc text data base: groups of ten columns (voice folder and type index, then four
// lists of file and weight pairs). Releases the unit voices first and numbers slots from 2500.
void LoadUnitVoices(const CItemDb& db, int16_t row, const char* language, int32_t typeCount);
// Row 2: columns 0-59, one list of file and weight pairs each; slots from 3000.
void LoadPartyVoices(const CItemDb& db, int16_t row, const char* language);

// The record of a unit type, null when the type has none.
const UnitVoiceRecord* GetUnitVoiceRecord(int32_t typeIndex);
// The party voice record of a message column, null when it has none.
const WeightedSoundSet* GetPartyVoiceRecord(int32_t index);

// Plays a weighted pick of the type's voice list for the event (the death at the unit, the others
// without position); true when a voice was chosen, also when the object is silent.
bool PlayUnitVoice(int32_t typeIndex, int32_t event, _OBJECT* obj);

} // namespace km
