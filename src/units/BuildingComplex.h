// Building complexes and research: a complex started by its model's build commands (on the host
// also told to the clients), a building replaced by an upgrade at its place, the research of an
// upgrade in a lab, and what the host does with the clients' requests for them.
#pragma once
#include "objects/record/Object.h"
#include "services/NetMsgIds.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <int16_t Id>
struct NetMsg;

namespace km {

// The variant code of complexes that players order.
constexpr const char* kOrderedComplexCode = "01";
// The replacement of an upgraded building stands this far below the old one's point.
constexpr int32_t kReplacementDrop = 32;
constexpr int16_t kResearchActionMode = 1014;
constexpr int32_t EVENT_RESEARCH_STARTED = 388;
// The status effect kind and time of a complex made for a build order.
constexpr int32_t kBuildOrderEffectKind = 13;
constexpr int32_t kBuildOrderEffectMs = 60000;

// Message 46: the complex the host built, with the point it was asked for (not snapped).
constexpr size_t kBuildComplexNameBytes = 128;
constexpr size_t kBuildComplexCodeBytes = 3;
constexpr size_t kBuildComplexMsgBytes = 145; // with the message id
struct BuildComplexMsg
{
    int16_t row = 0;
    char name[kBuildComplexNameBytes] = {};
    char code[kBuildComplexCodeBytes] = {};
    int16_t party = 0;
    int32_t x = 0;
    int32_t y = 0;
};
// The fields after the id; false (with an "[E]" line) for a short body, a type row outside the
// data base, a party outside 0-8, a name without its terminator within 128 bytes or a code
// without one within 3.
bool ReadBuildComplexMsg(const uint8_t* body, size_t size, BuildComplexMsg& out);
// The same checks on a received message.
bool ReadBuildComplexMsg(const NetMsg<NETMSG_BUILDCOMPLEX>& m, BuildComplexMsg& out);
// Appends the 145 bytes (id included) as the host queues them.
void AppendBuildComplexMsg(const BuildComplexMsg& msg, std::vector<uint8_t>& out);

// Starts the complex of the type from the named model's variant at the point: the tile set's
// slot, the snapped cell, the placement test (not on a client), the complex origin, then the
// variant's "c_initbuild" (or the tile set's "c_default" one with the variant's "c_controls").
// The host queues message 46. False when nothing was started. The objects it made are the
// placement's list (ComplexBuildObjects).
bool BuildComplex(int16_t row, const char* name, const char* code, int16_t party, int32_t x, int32_t y,
                  bool checkPlacement);
// A build order's complex: its object of the type, marked as ordered; null when refused.
_OBJECT* do_complex_createForBuild(int32_t x, int32_t y, int16_t party, const char* name, const char* code,
                                   int16_t row);
// Turns the building into one of the new type at its place, paid by a free unit of the party or
// by its network; false outside any network or, without a free unit, when the network cannot pay.
bool ReplaceBuildingComplex(int16_t row, _OBJECT* building);
// Starts researching the upgrade in the lab; false when it is researched or in research, when the
// lab researches already or, with check, when its network cannot pay.
bool ResearchUpgrade(int16_t upgrade, _OBJECT* lab, bool check);

// What the receivers call.
// A client: the host built a complex (message 46).
bool OnBuildComplexMsg(const BuildComplexMsg& msg);
// The host: a client asks to upgrade its building (48: host object number, uid, new type row);
// a client: the host replaced one (only its "c_delete" node runs). False for an unknown object
// or type row or another party's building.
bool OnUpgradeSlotMsg(int16_t objNr, uint32_t uid, int16_t row, int16_t senderParty);
// The host: a client asks to research the upgrade in its lab. A refusal sends the party's own
// state of the upgrade back, which undoes the client's prediction.
bool OnBuyUpgradeRequest(int16_t labObjNr, uint32_t uid, int16_t upgrade, int16_t senderParty);

// Fills the object model's build-order and upgrade seams.
void InstallBuildingComplexes();

} // namespace km
