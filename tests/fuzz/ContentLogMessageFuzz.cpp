// Fuzz target: a client's package of panel messages (rows, speakers, clearing, dismissing and
// freezing). Whatever arrives, every panel keeps one timer, height and start per row, and rows
// come only from texts that end inside their messages.
#include "FuzzTarget.h"
#include "gui/GameLogPanels.h"
#include "gui/GameLogReceivers.h"
#include "gui/HudText.h"
#include "kmgen_lib/ByteCodec.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_frame.h"
#include "net/Multiplayer.h"
#include "net/NetExecute.h"
#include "net/Session.h"
#include "services/NetMsgIds.h"

#include <string>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

struct Package
{
    std::string bytes;
    Package() { i16(30).i32(0); }
    Package& i16(int16_t v)
    {
        uint8_t b[2];
        km::bytes::putI16(b, v);
        bytes.append(reinterpret_cast<const char*>(b), 2);
        return *this;
    }
    Package& i32(int32_t v)
    {
        uint8_t b[4];
        km::bytes::putI32(b, v);
        bytes.append(reinterpret_cast<const char*>(b), 4);
        return *this;
    }
    Package& row(int16_t panel, const std::string& text)
    {
        i16(NETMSG_CONTENTLOG_ADDROW).i16(panel).i16(static_cast<int16_t>(text.size() + 1));
        bytes.append(text);
        bytes.push_back('\0');
        return *this;
    }
};

bool Consistent(const km::CGameLog& log)
{
    const size_t n = log.rows.size();
    return log.rowTimers.size() == n && log.rowHeights.size() == n && log.rowStarts.size() == n;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    const std::string row = "<sfh custom=Gf><cf>[i:3010] one [u]two[/u]</cf></sfh>";
    // The messages only: the runner wraps them in a package.
    auto messages = [](Package& p) { return p.i16(31).bytes.substr(6); };
    Package a, b, c;
    seeds.push_back(messages(a.row(0, row).row(5, row).row(2, row)));
    seeds.push_back(messages(b.row(1, row).i16(NETMSG_DIALOG_SETICON).i16(2).i16(NETMSG_DIALOG_END)));
    seeds.push_back(messages(c.row(0, row)
                                 .i16(NETMSG_CONTENTLOG_FREEZE)
                                 .i16(0)
                                 .i16(1)
                                 .i16(NETMSG_CONTENTLOG_DISMISS)
                                 .i16(0)
                                 .i16(NETMSG_CONTENTLOG_CLEAR)
                                 .i16(1)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    km::_exception::setErrorHook(IgnoreRaise);
    km::_frame::contentFactory_set(km::CreateHudTextContent);
    static bool installed = false;
    if (!installed) {
        net_clearHandlers();
        km::InstallGameLogReceivers();
        installed = true;
    }
    gIsClient = true;
    km::ClearGameLogPanels();
    // The session layer hands over only packages whose messages fit: the fuzzed messages go
    // behind a package header, and a walk that does not reach an end mark inside them is dropped
    // as the receiver drops it.
    std::string package = Package().bytes;
    package.append(reinterpret_cast<const char*>(data), size);
    const int32_t end = net_findPackageEnd(static_cast<int32_t>(size), data);
    if (end > 0)
        net_process(reinterpret_cast<const uint8_t*>(package.data()), 6 + end, 1);
    for (const km::CGameLog* log : {static_cast<const km::CGameLog*>(&km::g_GameLog),
                                    static_cast<const km::CGameLog*>(&km::g_GameLogPersistent),
                                    static_cast<const km::CGameLog*>(&km::g_MapProgress),
                                    static_cast<const km::CGameLog*>(&km::g_GameDialog)})
        KM_FUZZ_CHECK(Consistent(*log));
    km::UpdateGameLogPanels(5000);
    km::ClearGameLogPanels();
    km::g_GameLog.bFrozen = km::g_MapProgress.bFrozen = km::g_GameDialog.bFrozen = 0;
    return 0;
}
