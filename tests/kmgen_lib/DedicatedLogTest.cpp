// Dedicated server log: the banner, dropping whole oldest lines, hidden lines, oversized texts.
#include "kmgen_lib/DedicatedLog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class DedicatedLog : public ::testing::Test
{
protected:
    // A log of the given capacity with the banner dropped, in a window of 100 lines.
    void createEmpty(int16_t capacity)
    {
        km::DedicatedLogSetVisibleLines(100);
        km::DedicatedLogCreate(capacity);
        while (*km::DedicatedLogGetText())
            km::DedicatedLogDropLine();
    }
    void TearDown() override
    {
        km::DedicatedLogSetVisibleLines(0);
        km::DedicatedLogFree();
    }
    static std::string text()
    {
        const char* t = km::DedicatedLogGetText();
        return t ? t : "(null)";
    }
};

} // namespace

TEST_F(DedicatedLog, StartsWithTheBanner)
{
    km::DedicatedLogCreate();
    const std::string banner = text();
    EXPECT_EQ(banner.rfind("Tarvok: started dedicated server...\n", 0), 0u);
    EXPECT_NE(banner.find("\n" + std::string(49, '-') + "\n\n"), std::string::npos);
    EXPECT_EQ(banner.back(), '\n');
    EXPECT_EQ(km::DedicatedLogCountLines(), 6);
}

TEST_F(DedicatedLog, AppendDropsWholeOldestLinesUntilTheTextFits)
{
    createEmpty(20);
    km::DedicatedLogAppend("aaaa\n");
    km::DedicatedLogAppend("bbbb\n");
    km::DedicatedLogAppend("cccc\n");
    EXPECT_EQ(text(), "aaaa\nbbbb\ncccc\n");
    km::DedicatedLogAppend("dddd\n"); // 15 + 5 reaches the capacity: one line goes
    EXPECT_EQ(text(), "bbbb\ncccc\ndddd\n");
    km::DedicatedLogAppend("eeeeeeeeee\n"); // needs two more lines dropped
    EXPECT_EQ(text(), "dddd\neeeeeeeeee\n");
}

TEST_F(DedicatedLog, TextLongerThanTheWholeLogKeepsItsNewestPart)
{
    createEmpty(20);
    km::DedicatedLogAppend("old\n");
    km::DedicatedLogAppend("0123456789abcdefghijKLMNOPQRST");
    EXPECT_EQ(text(), "bcdefghijKLMNOPQRST");
}

TEST_F(DedicatedLog, HiddenLinesScrollOffTheTop)
{
    createEmpty(5000);
    km::DedicatedLogSetVisibleLines(10);
    km::DedicatedLogAppend("L01\nL02\nL03\nL04\nL05\nL06\nL07\nL08\nL09\nL10\nL11\nL12");
    EXPECT_EQ(km::DedicatedLogCountLines(), 12);
    EXPECT_EQ(km::DedicatedLogHiddenLines(), 2);
    EXPECT_EQ(text().substr(0, 4), "L03\n");

    // Dropping a line lowers the hidden count, and not below 0.
    km::DedicatedLogDropLine();
    km::DedicatedLogDropLine();
    km::DedicatedLogDropLine();
    EXPECT_EQ(km::DedicatedLogHiddenLines(), 0);
    EXPECT_EQ(text().substr(0, 4), "L04\n");

    // A line without a newline empties the log when dropped.
    createEmpty(100);
    km::DedicatedLogAppend("no newline");
    km::DedicatedLogDropLine();
    EXPECT_EQ(text(), "");
}
