// The session's player table and its wire form.
#include "net/PlayerTable.h"

PlayerRecord gPlayers[kMaxPlayers];

void WritePlayerTable(uint8_t* out)
{
    // Record i starts at i x 72, so the last one, player 7, fills bytes 504 to 575.
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        kPlayerRecordLayout.write(gPlayers[i], out + static_cast<size_t>(i) * kPlayerRecordSize);
}

void ReadPlayerTable(const uint8_t* in)
{
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        kPlayerRecordLayout.read(gPlayers[i], in + static_cast<size_t>(i) * kPlayerRecordSize, kPlayerRecordSize);
        // Received names may fill all 34 bytes; without this, string reads would run on into
        // lSocket.
        TerminatePlayerName(gPlayers[i]);
    }
}

void TerminatePlayerName(PlayerRecord& record)
{
    record.strName[kPlayerNameSize - 1] = '\0';
}
