// The table of the (at most 8) players of a session: the records that travel whole between host and clients.
#pragma once
#include "kmgen_lib/StoredRecord.h"

#include <cstddef>
#include <cstdint>

constexpr int32_t kMaxPlayers = 8;
constexpr size_t kPlayerNameSize = 34;

struct PlayerRecord
{
    int16_t sParty = 1;
    char strName[kPlayerNameSize] = {};
    int32_t lSocket = -1; // the player's connection on the host (an index, never a descriptor), -1 none
    uint8_t bUsed = 0;
    uint8_t bTakenOver = 0; // cleared whenever the host takes over a record sent by its player
    uint8_t bInGame = 0;
    uint8_t bReady = 0;
    uint8_t bClientReady = 0;
    uint8_t bInMenu = 0;
    int32_t rcView[4] = {};
    int16_t sTargetHostObjNr = 0;
    int16_t sInputMode = 0;
    int32_t lInputModeTime = 0;
};

inline constexpr auto kPlayerRecordLayout = km::rec::record<PlayerRecord>(
    "player", km::rec::field("sParty", &PlayerRecord::sParty), km::rec::field("strName", &PlayerRecord::strName),
    km::rec::field("lSocket", &PlayerRecord::lSocket), km::rec::field("bUsed", &PlayerRecord::bUsed),
    km::rec::field("bTakenOver", &PlayerRecord::bTakenOver), km::rec::field("bInGame", &PlayerRecord::bInGame),
    km::rec::field("bReady", &PlayerRecord::bReady), km::rec::field("bClientReady", &PlayerRecord::bClientReady),
    km::rec::field("bInMenu", &PlayerRecord::bInMenu), km::rec::pad<2>(),
    km::rec::field("rcView", &PlayerRecord::rcView),
    km::rec::field("sTargetHostObjNr", &PlayerRecord::sTargetHostObjNr),
    km::rec::field("sInputMode", &PlayerRecord::sInputMode),
    km::rec::field("lInputModeTime", &PlayerRecord::lInputModeTime));
static_assert(kPlayerRecordLayout.size == 72);

constexpr size_t kPlayerRecordSize = kPlayerRecordLayout.size;
constexpr size_t kPlayerTableSize = kPlayerRecordSize * kMaxPlayers;
static_assert(kPlayerTableSize == 576);

// The session's player table (main thread only).
extern PlayerRecord gPlayers[kMaxPlayers];

// Codes the whole table into out[0 .. 576).
void WritePlayerTable(uint8_t* out);
// Reads a table of 576 bytes over gPlayers; every name is cut inside its field.
void ReadPlayerTable(const uint8_t* in);
// The record's name with a terminator inside its field.
void TerminatePlayerName(PlayerRecord& record);
