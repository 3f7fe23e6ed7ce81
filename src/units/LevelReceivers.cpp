// The session's level on both sides: the host answers a request with its level, a client in the
// lobby loads the level the host names.
#include "units/LevelReceivers.h"

#include "kmgen_lib/SysHelpers.h"
#include "map/Level.h"
#include "map/LevelObjects.h"
#include "net/Lobby.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetMessages.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "objects/data/ObjectGfxDefs.h"
#include "platform/Paths.h"
#include "platform/ProfileFile.h"
#include "services/NetMsgIds.h"
#include "services/ShellState.h"
#include "units/ReceiverSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace km {

namespace {

using receivers::Skip;

// A level travels as an index into the level list, and the settings file is the state both roles
// use. On the host, a request makes CurrentLevelIndex read the index from that file and send it
// out. On the client, OnSetLevel checks the received index, loads the placements, marks the
// parties and stores the index under the same section and key. The list must be filled before
// either role runs, since an unlisted index is refused.
constexpr const char* kSection = "MultiplayerLevels";
constexpr const char* kKey = "CurrLevel";

std::string SettingsFile()
{
    return platform::NativePath(std::string(GetCurrentDir().c_str()) + "\\Tarvok.ini");
}

// The bounds are tested before gLevelIds is read, so an index straight from a message may be
// passed in. An empty slot counts as not listed, which lets OnSetLevel append the entry to a path.
bool ListedLevel(int32_t index)
{
    return index >= 0 && index < gLevelCount && index < kMaxLevels && gLevelIds[index];
}

// Host: a client's choice would change the level of every player; the host alone chooses it.
void OnHostSetLevel(const NetMsgContext& context, const NetMsg<NETMSG_SETLEVEL>& m)
{
    GameLogPrintf("[E] NETMSG_SETLEVEL: level %d from player %d refused, only the host chooses the level\n",
                  m.index, context.player);
}

void OnHostRequestLevel(const NetMsgContext& context, const NetMsg<NETMSG_REQUESTLEVEL>&)
{
    const int32_t index = CurrentLevelIndex();
    if (index < 0) {
        NetLogPrintf("NETMSG_REQUESTLEVEL from player %d: no level chosen\n", context.player);
        return;
    }
    net_sendImm(NetMsg<NETMSG_SETLEVEL>{.index = index});
    SendImmediatePackage();
}

// The refusals come before the parties are marked and the file is written, so a refused message
// leaves both alone.
void OnSetLevel(const NetMsgContext&, const NetMsg<NETMSG_SETLEVEL>& m)
{
    const int32_t index = m.index;
    if (!ListedLevel(index))
        return Skip(NETMSG_SETLEVEL, "level", index);
    // The placements table belongs to the running level: another level's would replace it.
    if (!g_strLevelName.empty())
        return Skip(NETMSG_SETLEVEL, "level while a level runs, level", index);
    const std::string path = std::string("Levels\\") + gLevelIds[index];
    if (LoadLevelObjects(path.c_str(), &gOpsTable, 0) != 0)
        return Skip(NETMSG_SETLEVEL, "level whose objects cannot be read, level", index);
    MarkPartiesInUse();
    char text[16];
    std::snprintf(text, sizeof text, "%d", index);
    // A failed write is logged and no more: the level's objects are loaded by now, and the
    // player's data is still sent.
    if (!platform::ProfileWriteString(SettingsFile(), kSection, kKey, text))
        GameLogPrintf("[E] NETMSG_SETLEVEL: \"%s\" could not be written\n", kKey);
    net_sendSinglePlayer(sThisPlayer);
}

} // namespace

int32_t CurrentLevelIndex()
{
    const std::string text = platform::ProfileReadString(SettingsFile(), kSection, kKey, "-1");
    char* end = nullptr;
    const long index = std::strtol(text.c_str(), &end, 10);
    // Text without digits leaves end at the start and gives -1, while "7abc" reads as 7. The range
    // is tested on the long, before the cast could cut a large number down to a listed index.
    if (end == text.c_str() || index < 0 || index >= kMaxLevels || !ListedLevel(static_cast<int32_t>(index)))
        return -1;
    return static_cast<int32_t>(index);
}

void InstallLevelReceivers()
{
    // The first argument picks the role, true for the host. NETMSG_SETLEVEL is registered for
    // both: the host's receiver refuses it, the client's acts on it.
    net_on<NETMSG_SETLEVEL>(true, OnHostSetLevel);
    net_on<NETMSG_REQUESTLEVEL>(true, OnHostRequestLevel);
    net_on<NETMSG_SETLEVEL>(false, OnSetLevel);
}

} // namespace km
