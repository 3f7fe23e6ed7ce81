// The input mode of each player with its time-out, and centring a party's view on a map point.
#include "objects/ops/PlayerInputMode.h"

#include "kmgen_lib/NetServices.h"
#include "map/MapLayers.h"
#include "net/NetMessages.h"
#include "net/PlayerTable.h"
#include "objects/store/ObjectHooks.h"
#include "objects/store/ObjectStore.h"
#include "services/LocalParty.h"
#include "services/NetMsgIds.h"
#include "services/NetMsgTypes.h"
#include "services/ShellServices.h"

#include <algorithm>

namespace km {

namespace {

// Keeps a timed input mode for each player and moves the local party's view to a map point. A
// time-out goes through SetPlayerInputMode, so on a client it sends the same message as a direct
// change. LocalPlayerIndex takes the party from the net session, or 0 without one, while
// SetScrollCenterPos compares with ObjLocalParty.
int16_t LocalParty()
{
    const NetServices* s = GetNetServices();
    return s ? s->localParty() : int16_t(0);
}

} // namespace

void SetPlayerInputMode(int32_t player, int16_t mode)
{
    if (player < 0 || player >= kMaxPlayers)
        return;
    PlayerRecord& p = gPlayers[player];
    p.sInputMode = mode;
    if (mode == 1)
        p.lInputModeTime = 0;
    if (ObjIsClient()) {
        NetMsg<NETMSG_SETINPUTMODE>{.player = static_cast<int16_t>(player), .mode = mode}.write(
            GetShellNet().immediate());
    }
}

void UpdatePlayerInputModeTimer(int32_t player, int32_t elapsedMs)
{
    if (player < 0 || player >= kMaxPlayers)
        return;
    PlayerRecord& p = gPlayers[player];
    if (p.lInputModeTime > kInputModeTimeout)
        return;
    // Summed in 64 bits so that a large step cannot overflow; a negative step counts as 0. From
    // 29990 a step of 16 gives 30006, held at 30000.
    const int64_t grown = static_cast<int64_t>(p.lInputModeTime) + std::max(elapsedMs, 0);
    p.lInputModeTime = static_cast<int32_t>(std::min<int64_t>(grown, kInputModeTimeout));
    if (p.lInputModeTime == kInputModeTimeout && p.sInputMode == 1)
        SetPlayerInputMode(player, 0);
}

int32_t CentredViewOrigin(int32_t centre, int32_t view, int32_t map)
{
    // The outer max wins, which covers a view larger than the map. With a view of 800 on a map of
    // 4096, centre 100 gives -300 and so 0, and centre 4000 gives 3600, held at 3296.
    return std::max(0, std::min(centre - view / 2, map - view));
}

int32_t LocalPlayerIndex()
{
    const int16_t party = LocalParty();
    for (int32_t i = 0; i < kMaxPlayers; ++i)
        if (gPlayers[i].sParty == party)
            return i;
    return 0;
}

void SetScrollCenterPos(int32_t x, int16_t party, int32_t y)
{
    if (!IsValidParty(party))
        return;
    if (ObjIsHost()) {
        net_post(NetMsg<NETMSG_SETSCROLLCENTERPOS>{.party = party, .x = x, .y = y});
    }
    const ObjectShellHooks& shell = GetObjectHooks().shell;
    // The player's party, also in a single-player game, where the session has no local party.
    if (party != ObjLocalParty() || !shell.getView || !shell.setViewOrigin)
        return;
    const ObjectViewRect view = shell.getView();
    shell.setViewOrigin(CentredViewOrigin(x, view.w, gMapLayers.width), CentredViewOrigin(y, view.h, gMapLayers.height));
}

} // namespace km
