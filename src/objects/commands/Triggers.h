// Triggers and sub-missions: the two level-state tables mission scripts coordinate with, and their
// save forms.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class SaveReader;
class SaveWriter;

namespace km {

// A numbered one-shot signal and the number of commands waiting for it.
class CTriggerEntry
{
public:
    virtual ~CTriggerEntry() = default;
    int16_t id = 0;
    int16_t waiters = 0;
    uint8_t fired = 0;
};

class CTriggerList
{
public:
    virtual ~CTriggerList() = default;

    // A new trigger; -1 (with an "[E]" line) once the ids are used up.
    int16_t create();
    CTriggerEntry* find(int16_t id);
    bool remove(int16_t id);
    // Adds to the waiter count; the entry goes when the count reaches 0.
    void addToCount(int16_t id, int16_t delta);
    void erase(size_t first, size_t last);
    void clear();
    // Sets the fired flag when the trigger exists.
    void fire(int16_t id);
    // The fired flag; 1 for a trigger that does not exist (its waiters never block).
    bool isFired(int16_t id);

    // Save form: u32 count, i16 next id, per entry i16 id, i16 waiters, u8 fired.
    void write(SaveWriter& out) const;
    // False, list unchanged, for a damaged form; apply false only checks.
    bool read(SaveReader& in, bool apply);

    std::vector<CTriggerEntry> entries;
    int16_t nextId = 0;
};

// Integer parameters and results a campaign hands to a sub-mission and reads back.
class CSubMission
{
public:
    virtual ~CSubMission() = default;
    std::vector<int32_t> parameters;
    std::vector<int32_t> results;
};

class CSubMissionList
{
public:
    virtual ~CSubMissionList() = default;

    static constexpr int32_t kMaxIndex = 32767;
    // The record at the index, made (and the table grown with empty entries) when missing; null
    // for an index outside 0-32767.
    CSubMission* get(int32_t index);
    void clear();

    // Save form: i32 current, u32 table size, per entry u8 present and, when present, u32
    // count and the parameters, u32 count and the results.
    void write(SaveWriter& out) const;
    bool read(SaveReader& in, bool apply);

    std::vector<std::unique_ptr<CSubMission>> records;
    int32_t current = 0;
};

extern CTriggerList gTriggers;
extern CSubMissionList gSubMissions;

// Both emptied (level start, game load).
void ClearTriggersAndSubMissions();

} // namespace km
