// The harvest cycle: extractors fill up at a resource, unload at a station into the party's
// resource network and step aside while the network is full; stations make their first extractor,
// resources regrow and open for passing units, and the AI worker harvests and takes hostile
// buildings apart.
#pragma once
#include "objects/record/Object.h"
#include "objects/store/ObjectRoutines.h"
#include "services/Price.h"

#include <cstdint>

namespace km {

// Type rows the cycle names.
constexpr int16_t GROUP_HU_EXTRACTOR = 3;
constexpr int16_t GROUP_HU_EXTRACTORSTATION = 19;
constexpr int16_t GROUP_AI_WORKER = 324;
constexpr int16_t GROUP_AI_STATION = 334;

// Item data base cells of the cycle.
constexpr int16_t COL_HARVEST = 346;        // capacity a kind, taken a tick, unloaded a tick (float), slow-down
constexpr int16_t COL_DECONSTRUCTION = 348; // damage a tick, amount gained a kind
constexpr int16_t COL_STATION_ROW = 390;
constexpr int16_t COL_RESOURCE_KIND = 399;
constexpr int16_t COL_EXTRACTION_FACTORS = 376; // of the settings row: element 1 at an exhausted resource
constexpr int16_t COL_REGROWTH = 377;           // of the settings row: energy a second

// Action modes of a harvester.
constexpr int16_t ACTIONMODE_IDLE = 1;
constexpr int16_t ACTIONMODE_EXTRACT = 10;
constexpr int16_t ACTIONMODE_UNLOAD = 11;
constexpr int16_t ACTIONMODE_DECONSTRUCT = 20;

// Events the cycle raises on its own object.
constexpr int32_t EVENT_UNLOAD_BEGINS = 310;
constexpr int32_t EVENT_EXTRACT_ENDS = 311;
constexpr int32_t EVENT_EXTRACT_BEGINS = 312;
constexpr int32_t EVENT_UNLOAD_ENDS = 314;
constexpr int32_t EVENT_DECONSTRUCT_ENDS = 315;
constexpr int32_t EVENT_DECONSTRUCT_BEGINS = 316;

// The load of resource kind k (0-3) is counter k + 3, sCnt[k + 2]; request 9 mirrors exactly
// these four words to clients.
constexpr int32_t kLoadCounterBase = 2;
constexpr int32_t kLoadCounterMask = 0x3c;

// The load words as a price (kind 1, 3, 0, 2 in price order) and back, rounded.
CPrice ExtractorLoadAsPrice(const _OBJECT* obj);
void SetExtractorLoadFromPrice(_OBJECT* obj, const CPrice& load);

// The fill fraction, in the party's main network, of each kind the extractor carries; true when
// one of them is below 1.0 (the extractor can deliver). False without a main network.
bool do_extractor_getNetworkFill(const _OBJECT* obj);
// The same question by the name the object utilities use: the extractor has resources its
// network still needs.
inline bool do_extractor_needsResources(const _OBJECT* obj)
{
    return do_extractor_getNetworkFill(obj);
}
// The four loads divided by the capacity (column 346 element 0); a capacity of 0 counts as full.
void do_extractor_getLoadFractions(const _OBJECT* obj, float fractions[4]);
// The extractor lets go of its station: it leaves the station's collection of extractors (the
// host tells the clients) and forgets the station. The station kept while it waits aside stays.
void do_obj_releaseStation(_OBJECT* obj);
// Moves the idle extractor 128 toward the map centre and waits there on timer 6, keeping its
// resource and station.
void do_extractor_findStation(_OBJECT* obj);

bool evtHuExtractor(_OBJECT* obj, int32_t event);
RequestResult reqHuExtractor(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtHuExtractorStation(_OBJECT* obj, int32_t event);
RequestResult reqHuExtractorStation(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
RequestResult reqAiStation(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtResource(_OBJECT* obj, int32_t event);
RequestResult reqResource(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);
bool evtAiWorker(_OBJECT* obj, int32_t event);
RequestResult reqAiWorker(_OBJECT* self, _OBJECT* other, int32_t code, intptr_t param);

// The build bot's part of the AI worker (the Human units install it).
// Filled by InstallHumanUnits (units/HumanUnits.cpp).
struct HarvestHooks
{
    EventRoutine buildBotEvent = nullptr;
};
HarvestHooks& GetHarvestHooks();

// Registers the routines under their names (the data base binds them through columns 326 and 362).
void InstallHarvesting();

} // namespace km
