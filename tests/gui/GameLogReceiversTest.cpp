// The client's receivers of the panel messages: rows to the panel each index names, speakers,
// clearing, dismissing and freezing; bad indices and row texts are skipped with one log line.
#include "HudTextFixture.h"

#include "gfx/GfxEngine.h"
#include "gui/GameLogPanels.h"
#include "gui/GameLogReceivers.h"
#include "net/NetExecute.h"
#include "net/NetShell.h"
#include "net/Session.h"
#include "services/NetMsgIds.h"
#include "support/ByteBuilder.h"

namespace {

// Builds a package by chained calls: the constructor writes the opening 30 and a 32-bit 0, and
// done() appends the closing 31. Because done() changes the builder, it belongs at the end of the
// chain, once.
struct Package : testsupport::ByteBuilder<Package>
{
    Package() { i16(30).i32(0); }
    std::vector<uint8_t> done() { return i16(31).bytes; }
    // A row message whose length field says length (the text's bytes follow as given).
    Package& row(int16_t panel, const std::string& bytesWithZero, int16_t length)
    {
        // The length is written as given and not checked against the bytes, which lets a test send
        // a row whose length and text disagree.
        i16(NETMSG_CONTENTLOG_ADDROW).i16(panel).i16(length);
        bytes.insert(bytes.end(), bytesWithZero.begin(), bytesWithZero.end());
        return *this;
    }
    Package& row(int16_t panel, const std::string& text)
    {
        // The terminating zero counts towards the length: the 22 characters of kSentRow are sent
        // with length 23.
        return row(panel, text + std::string(1, '\0'), static_cast<int16_t>(text.size() + 1));
    }
};

constexpr const char* kSentRow = "<sfh><cf>hi</cf></sfh>";

// Feeds whole packages to net_process and reads the effect from the global panels. Since panels,
// handlers and hooks are all global, SetUp starts them from a known state and TearDown undoes
// them.
class GameLogReceivers : public guitest::HudTextWorld
{
protected:
    void SetUp() override
    {
        HudTextWorld::SetUp();
        km::ClearGameLogPanels();
        // Handlers left by an earlier test are removed before the receivers under test are
        // installed.
        net_clearHandlers();
        km::InstallGameLogReceivers();
        net_setPackageProcessor(net_process);
        gIsClient = true;
        NetShellHooks shell;
        shell.netLogOn = [] { return true; };
        shell.netLog = [this](const char* text) { netLog += text; };
        SetNetShellHooks(shell);
    }
    void TearDown() override
    {
        // The log hook holds a pointer to this fixture, so it has to be replaced before the
        // fixture is destroyed.
        SetNetShellHooks(NetShellHooks{});
        net_setPackageProcessor(nullptr);
        gIsClient = false;
        net_clearHandlers();
        km::ClearGameLogPanels();
        // The panels outlive the test, and a flag left set would stop the timers and scrolling of
        // later tests.
        km::g_GameLog.bFrozen = 0;
        km::g_MapProgress.bFrozen = 0;
        HudTextWorld::TearDown();
    }
    void Run(const std::vector<uint8_t>& package)
    {
        // The expected result is 1 even for a package with a skipped message: one bad message does
        // not fail the package.
        ASSERT_EQ(net_process(package.data(), static_cast<int32_t>(package.size()), 1), 1);
    }

    // The lines of skipped messages in the network log (which also traces every package).
    int skipped() const
    {
        // Counts occurrences of the phrase, not log lines, because the package traces share the
        // same string.
        int n = 0;
        for (size_t at = netLog.find("message skipped"); at != std::string::npos;
             at = netLog.find("message skipped", at + 1))
            ++n;
        return n;
    }

    std::string netLog;
};

TEST_F(GameLogReceivers, RowsGoToThePanelTheirIndexNames)
{
    // The indices are not contiguous: 0 to 2 and 5 take rows, while 3 is refused in the next test.
    // The second row for 5 must be appended, not replace the first.
    Run(Package().row(0, kSentRow).row(1, kSentRow).row(2, kSentRow).row(5, kSentRow).row(5, kSentRow).done());
    EXPECT_EQ(km::g_GameLog.rows.size(), 1u);
    EXPECT_EQ(km::g_GameDialog.rows.size(), 1u);
    EXPECT_EQ(km::g_MapProgress.rows.size(), 1u);
    EXPECT_EQ(km::g_GameLogPersistent.rows.size(), 2u);
    EXPECT_EQ(km::g_GameLog.rows[0], kSentRow);
    EXPECT_EQ(skipped(), 0) << netLog;
}

TEST_F(GameLogReceivers, BadPanelsAndTextsAreSkippedWithOneLine)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> package;
    };
    const std::string text = std::string(kSentRow);
    // Index 5 is valid for rows but not for clearing. The text without a zero has length 22,
    // exactly its characters, so the terminator falls outside the length.
    const Case cases[] = {
        {"panel 3", Package().row(3, kSentRow).done()},
        {"panel -1", Package().row(-1, kSentRow).done()},
        {"no zero inside the length", Package().row(0, text, static_cast<int16_t>(text.size())).done()},
        {"length 0", Package().row(0, "", 0).done()},
        {"clear of panel 5", Package().i16(NETMSG_CONTENTLOG_CLEAR).i16(5).done()},
        {"dismiss of panel 4", Package().i16(NETMSG_CONTENTLOG_DISMISS).i16(4).done()},
        {"freeze of panel 9", Package().i16(NETMSG_CONTENTLOG_FREEZE).i16(9).i16(1).done()},
    };
    // A row already in place reveals a bad message that wrongly clears, dismisses or adds to panel
    // 0. Its timer stays at 30000 because no update runs.
    km::g_GameLog.addText(kSentRow);
    for (const Case& c : cases) {
        netLog.clear();
        Run(c.package);
        EXPECT_EQ(skipped(), 1) << c.what << ": " << netLog;
        EXPECT_EQ(km::g_GameLog.rows.size(), 1u) << c.what;
        EXPECT_EQ(km::g_GameLog.rowTimers[0], 30000) << c.what;
        EXPECT_EQ(km::g_GameLog.bFrozen, 0) << c.what;
    }
    EXPECT_FALSE(km::g_GameLogPersistent.hasRows() || km::g_MapProgress.hasRows() ||
                 km::g_GameDialog.hasRows());
}

TEST_F(GameLogReceivers, SpeakersEndingClearingDismissingAndFreezing)
{
    Run(Package().row(1, kSentRow).i16(NETMSG_DIALOG_SETICON).i16(3).done());
    EXPECT_EQ(km::g_GameDialog.sSpeaker, 3);
    // Ending moves the speaker to the leaving slot and expires the rows, which stay in the panel
    // until updates scroll them out.
    Run(Package().i16(NETMSG_DIALOG_END).done());
    EXPECT_EQ(km::g_GameDialog.sSpeaker, -1);
    EXPECT_EQ(km::g_GameDialog.sPrevSpeaker, 3);
    EXPECT_EQ(km::g_GameDialog.rowTimers, (std::vector<int32_t>{0}));

    Run(Package().i16(NETMSG_DIALOG_SETICON).i16(4).i16(NETMSG_CONTENTLOG_CLEAR).i16(1).done());
    EXPECT_FALSE(km::g_GameDialog.hasRows());
    EXPECT_EQ(km::g_GameDialog.sSpeaker, -1) << "clearing the dialog resets both speakers";
    EXPECT_EQ(km::g_GameDialog.sPrevSpeaker, -1);

    // Dismissing sets the timers to 0 but removes nothing yet. The row sent to panel 2 is there
    // for the clear further down.
    Run(Package().row(0, kSentRow).row(0, kSentRow).row(2, kSentRow).i16(NETMSG_CONTENTLOG_DISMISS).i16(0).done());
    EXPECT_EQ(km::g_GameLog.rowTimers, (std::vector<int32_t>{0, 0}));
    // A flag of 7 is stored as 1, so bFrozen holds only 0 or 1 whatever non-zero value is sent.
    Run(Package().i16(NETMSG_CONTENTLOG_FREEZE).i16(2).i16(7).done());
    EXPECT_EQ(km::g_MapProgress.bFrozen, 1);
    Run(Package().i16(NETMSG_CONTENTLOG_FREEZE).i16(2).i16(0).i16(NETMSG_CONTENTLOG_CLEAR).i16(2).done());
    EXPECT_EQ(km::g_MapProgress.bFrozen, 0);
    EXPECT_FALSE(km::g_MapProgress.hasRows());
    EXPECT_EQ(skipped(), 0) << netLog;
}

} // namespace
