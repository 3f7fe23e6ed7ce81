// The receivers of the game's world messages and the host's requests fill each handler slot once:
// a second owner of a slot would silently replace the first.
#include "net/NetExecute.h"
#include "net/NetMsgCatalogue.h"
#include "units/HostRequests.h"
#include "units/WorldReceivers.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace {

using Slot = std::pair<bool, int16_t>;

std::map<Slot, int> Bindings()
{
    std::map<Slot, int> bindings;
    for (const NetMsgInfo& info : NetMsgCatalogue())
        for (bool host : {true, false})
            bindings[{host, info.id}] = net_handlerBindings(host, info.id);
    return bindings;
}

TEST(MessageReceivers, FillEverySlotTheyOwnOnce)
{
    const std::map<Slot, int> before = Bindings();
    km::InstallWorldReceivers();
    km::InstallHostRequests();
    const std::map<Slot, int> after = Bindings();
    int filled = 0;
    for (const auto& [slot, count] : after) {
        const int added = count - before.at(slot);
        EXPECT_LE(added, 1) << "message " << slot.second << (slot.first ? " on the host" : " on a client");
        filled += added;
    }
    EXPECT_GT(filled, 100);
}

} // namespace
