// The session's level by its index in the level list: a client may ask the host for it (162), the
// host answers with its level (161), and a client in the lobby reads that level's placements to
// show the parties it uses. Only the host chooses the level: a client's 161 is refused.
#pragma once
#include <cstdint>

namespace km {

// The index the settings file keeps as the session's level ("CurrLevel" of section
// "MultiplayerLevels" of "Tarvok.ini" in the working folder); -1 when it names no listed level.
int32_t CurrentLevelIndex();

// Registers the host's and the client's receivers of 161 and 162.
void InstallLevelReceivers();

} // namespace km
