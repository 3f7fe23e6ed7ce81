// A client in a session on the unit world: the world receivers are installed, packages run through
// the client's package walk, and the network log is gathered for the checks.
#pragma once
#include "units/WorldReceivers.h"

#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/NetObjects.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "objects/store/ObjectStore.h"

#include "support/ByteBuilder.h"
#include "support/UnitWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace unittest {

// A package of the host's: its tick header, the messages, its end mark.
struct ClientPackage : testsupport::ByteBuilder<ClientPackage>
{
    ClientPackage() { i16(30).i32(0); }
    std::vector<uint8_t> done() { return i16(31).bytes; }
};

class ClientWorld : public UnitWorld
{
protected:
    void SetUp() override
    {
        UnitWorld::SetUp();
        net_clearHandlers();
        km::InstallWorldReceivers();
        net_setPackageProcessor(net_process);
        // A client in a session: the package walk goes on after each message only then.
        gIsClient = true;
        net_resetClientObjNrs();
        net_setUpdateHostObject(-1);
        NetShellHooks shell;
        shell.netLogOn = [] { return true; };
        shell.netLog = [this](const char* text) { netLog += text; };
        SetNetShellHooks(shell);
    }
    void TearDown() override
    {
        SetNetShellHooks(NetShellHooks{});
        net_setPackageProcessor(nullptr);
        gIsClient = false;
        net_clearHandlers();
        net_resetClientObjNrs();
        net_setUpdateHostObject(-1);
        UnitWorld::TearDown();
    }
    void Run(const std::vector<uint8_t>& package)
    {
        ASSERT_EQ(net_process(package.data(), static_cast<int32_t>(package.size()), 1), 1);
    }
    // The client object of a host number, or null.
    static km::_OBJECT* ClientOf(int16_t hostNr)
    {
        return gClientObjNrs[hostNr] >= 0 ? km::MainObject(gClientObjNrs[hostNr]) : nullptr;
    }

    std::string netLog;
};

} // namespace unittest
