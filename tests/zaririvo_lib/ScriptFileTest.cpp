// Script files: text and binary modes, line counts, confined paths, exists and delete.
#include "zaririvo_lib/ScriptFile.h"

#include "zaririvo_lib/ScriptBasicTypes.h"

#include "zaririvo_lib/RegisteredCall.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Runs each test inside a scratch folder that stands for the game's folder.
class ScriptFileTest : public ::testing::Test
{
protected:
    // A fatal failure here makes googletest skip the test body, so no relative path is used before
    // the scratch folder has been entered.
    void SetUp() override { ASSERT_TRUE(m_dir.entered()); }

    std::string read(const std::string& name) { return m_dir.read(name); }

    testsupport::TempWorkDir m_dir;
};

} // namespace

TEST_F(ScriptFileTest, TextModeWritesLinesAndRefusesNumbers)
{
    CScriptFile file;
    ASSERT_TRUE(file.open("out.txt", "wt"));
    EXPECT_TRUE(file.isTextMode());
    EXPECT_FALSE(file.writeInt(5));
    EXPECT_TRUE(file.writeString("one\n"));
    EXPECT_TRUE(file.writeString("two"));
    // The count is 2 although the second text has no line end, so it is not simply the number of
    // newline characters written.
    EXPECT_EQ(file.getLineNo(), 2);
    file.close();
    // The refused writeInt must leave no trace in the file. The file is closed first so that
    // buffered text has reached the disk.
    EXPECT_EQ(read("out.txt"), "one\ntwo");
}

TEST_F(ScriptFileTest, TextModeReadsLinesWithoutLineEnds)
{
    // Holds three lines: one ended by CR LF, an empty one, and a last one without a line end. The
    // empty line must still read as a success, which sets it apart from the end of the file.
    m_dir.write("in.txt", "abc\r\n\r\nlast");
    CScriptFile file;
    // The file on disk is in.txt and the mode is normally written "rt", so this open succeeds only
    // if letter case is ignored in both.
    ASSERT_TRUE(file.open("IN.TXT", "rT"));
    std::string line;
    ASSERT_TRUE(file.readString(line));
    EXPECT_EQ(line, "abc");
    ASSERT_TRUE(file.readString(line));
    EXPECT_EQ(line, "");
    ASSERT_TRUE(file.readString(line));
    EXPECT_EQ(line, "last");
    EXPECT_EQ(file.getLineNo(), 3);
    // A read past the end returns false and empties the string, but does not advance the line
    // count.
    EXPECT_FALSE(file.readString(line));
    EXPECT_EQ(line, "");
    EXPECT_EQ(file.getLineNo(), 3);
    EXPECT_TRUE(file.isEof());
    // The preset 4 shows that a refused readInt leaves its output variable alone, unlike
    // readString, which empties it.
    int32_t v = 4;
    EXPECT_FALSE(file.readInt(v));
    EXPECT_EQ(v, 4);
}

TEST_F(ScriptFileTest, BinaryModeRoundTrip)
{
    CScriptFile file;
    ASSERT_TRUE(file.open("data.bin", "wb"));
    EXPECT_FALSE(file.isTextMode());
    EXPECT_TRUE(file.writeInt(-7));
    EXPECT_TRUE(file.writeFloat(2.5f));
    EXPECT_TRUE(file.writeString("hi"));
    EXPECT_EQ(file.getLineNo(), 0);
    file.close();
    // Numbers are little-endian: -7 is F9 FF FF FF and 2.5f (0x40200000) is 00 00 20 40. The
    // string has a two-byte length of 3, counting its closing zero, then "hi" and that zero. This
    // makes 4 + 4 + 2 + 3 = 13 bytes; the size is passed explicitly because the text contains
    // zeros.
    EXPECT_EQ(read("data.bin"), std::string("\xF9\xFF\xFF\xFF\x00\x00\x20\x40\x03\x00hi\x00", 13));

    ASSERT_TRUE(file.open("data.bin", "rb"));
    int32_t i = 0;
    float f = 0;
    std::string s;
    EXPECT_TRUE(file.readInt(i));
    EXPECT_TRUE(file.readFloat(f));
    EXPECT_TRUE(file.readString(s));
    EXPECT_EQ(i, -7);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(s, "hi");
    EXPECT_FALSE(file.readInt(i));
    EXPECT_EQ(i, -7);
    EXPECT_TRUE(file.isEof());
}

TEST_F(ScriptFileTest, BinaryStringReadIsBoundedByTheData)
{
    // The length field says 0x40 = 64 bytes, but only two follow. The literal is split because "a"
    // and "b" are hex digits and would otherwise join the \x00 escape.
    m_dir.write("bad.bin", std::string("\x40\x00"
                                       "ab",
                                       4));
    CScriptFile file;
    ASSERT_TRUE(file.open("bad.bin", "rb"));
    // Starts non-empty to show that a failed read clears the string instead of keeping old or
    // partial text.
    std::string s = "x";
    EXPECT_FALSE(file.readString(s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(file.hasError());
    file.clearError();
    EXPECT_FALSE(file.hasError());
}

TEST_F(ScriptFileTest, NeverOpenedReportsErrorAndEnd)
{
    CScriptFile file;
    EXPECT_TRUE(file.hasError());
    EXPECT_TRUE(file.isEof());
    file.clearError();
    // Closing a file that was never opened counts as success.
    EXPECT_TRUE(file.close());
}

TEST_F(ScriptFileTest, PathsStayInsideTheGameFolder)
{
    // The file sits beside the scratch folder and borrows its name: a folder "abc" gives
    // "abc-outside.txt".
    const std::string outside =
        m_dir.write("../" + std::filesystem::path(m_dir.path()).filename().string() + "-outside.txt");
    m_dir.write("sub/inside.txt", "in");
    // The link makes "root/etc/passwd" look like an inside path although it leads out, so checking
    // the text for ".." is not enough to refuse it.
    std::filesystem::create_directory_symlink("/", m_dir / "root");
    for (const char* name : {"/etc/passwd", "..\\outside.txt", "sub/../../x.txt", "root/etc/passwd", ""}) {
        CScriptFile file;
        EXPECT_FALSE(file.open(name, "rb")) << name;
        EXPECT_FALSE(ScriptFileExists(name)) << name;
        EXPECT_FALSE(ScriptFileDelete(name)) << name;
    }
    CScriptFile file;
    EXPECT_FALSE(file.open(outside.c_str(), "wb"));
    EXPECT_TRUE(std::filesystem::exists(outside));
    // This file lies outside the scratch folder, so the test removes it itself.
    std::filesystem::remove(outside);
    EXPECT_TRUE(ScriptFileExists("SUB\\Inside.txt"));
    EXPECT_TRUE(ScriptFileDelete("sub\\inside.txt"));
    EXPECT_FALSE(ScriptFileExists("sub\\inside.txt"));
    EXPECT_FALSE(ScriptFileDelete("sub\\inside.txt"));
}

TEST_F(ScriptFileTest, BoundMembers)
{
    CScriptContext context(0);
    CScriptFile file;
    EXPECT_EQ(RegisteredCall(context, "file.error", {}).result(&file), 1);
    EXPECT_EQ(RegisteredCall(context, "file.eof", {}).result(&file), 1);
    // Without an object, file.error answers 1 and file.getLineNo answers 0, so a script gets a
    // defined result.
    EXPECT_EQ(RegisteredCall(context, "file.error", {}).result(nullptr), 1);
    EXPECT_EQ(RegisteredCall(context, "file.getLineNo", {}).result(nullptr), 0);

    EXPECT_EQ(RegisteredCall(context, "file.open", {"lines.txt", "wt"}).result(&file), 1);
    EXPECT_EQ(RegisteredCall(context, "file.writeInt", {5}).result(&file), 0);
    EXPECT_EQ(RegisteredCall(context, "file.writeString", {"abc\r\n"}).result(&file), 1);
    // Only the accepted writeString counts; the refused writeInt before it does not.
    EXPECT_EQ(RegisteredCall(context, "file.getLineNo", {}).result(&file), 1);
    EXPECT_EQ(RegisteredCall(context, "file.close", {}).result(&file), 1);

    // Passed by address below, so the bound call can store the line it read in it.
    CScriptStringValue line;
    ASSERT_EQ(RegisteredCall(context, "file.open", {"lines.txt", "rt"}).result(&file), 1);
    EXPECT_EQ(RegisteredCall(context, "file.readString", {&line}).result(&file), 1);
    EXPECT_STREQ(line.getText(), "abc");
    file.close();

    CScriptIntValue i;
    CScriptFloatValue f;
    ASSERT_EQ(RegisteredCall(context, "file.open", {"data.bin", "wb"}).result(&file), 1);
    RegisteredCall(context, "file.writeInt", {-9}).run(&file);
    RegisteredCall(context, "file.writeFloat", {1.25f}).run(&file);
    file.close();
    ASSERT_EQ(RegisteredCall(context, "file.open", {"data.bin", "rb"}).result(&file), 1);
    EXPECT_EQ(RegisteredCall(context, "file.readInt", {&i}).result(&file), 1);
    EXPECT_EQ(RegisteredCall(context, "file.readFloat", {&f}).result(&file), 1);
    EXPECT_EQ(i.getValue(), -9);
    EXPECT_EQ(f.getFloatValue(), 1.25f);
    // The file holds one int and one float, 8 bytes in all, so this third read finds nothing left.
    EXPECT_EQ(RegisteredCall(context, "file.readInt", {&i}).result(&file), 0);
    EXPECT_EQ(RegisteredCall(context, "file.eof", {}).result(&file), 1);
    file.close();

    EXPECT_EQ(RegisteredCall(context, "file::exists", {"DATA.BIN"}).result(nullptr), 1);
    EXPECT_EQ(RegisteredCall(context, "file::delete", {"data.bin"}).result(nullptr), 1);
    EXPECT_EQ(RegisteredCall(context, "file::exists", {"data.bin"}).result(nullptr), 0);
    EXPECT_EQ(RegisteredCall(context, "file.open", {"../x.txt", "wb"}).result(&file), 0);

    EXPECT_STREQ(UsageOf(context, "file.open"), "(strFile, strMode)\t\t// mode = rb, wb, aso.");
    RegisteredCall openOne(context, "file.open", {"x"});
    // check() fails on the parameter count alone, and line() then holds the message.
    EXPECT_FALSE(openOne.check());
    EXPECT_STREQ(openOne.line().get(), "2 parameters expected...");
}
