// The script class "illo": a picture loaded into tiles with its size, the members and their reset,
// scrolling that stops at the edge or wraps, the saved form, shared tiles after an assignment, and
// paths that must stay inside the game folder.
#include "GameFlowTestSupport.h"

#include "gamescript/ScriptVarIllo.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxTestSupport.h"
#include "gfx/TGAUtility.h"
#include "gui/Illustrations.h"
#include "kmgen_lib/_file.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace gameflowtest;

// The function returns void because ASSERT_TRUE leaves it with a plain return. A failure there
// ends only this helper; the calling test goes on.
void WritePicture(const char* name, int16_t width, int16_t height)
{
    gfxtest::ImagePtr picture =
        gfxtest::image16(width, height, std::vector<uint16_t>(static_cast<size_t>(width * height), 0x1234));
    km::_file file;
    ASSERT_TRUE(file.open(name, "wb"));
    ASSERT_TRUE(pureGfx_writeTGA(picture.get(), file));
}

// g_Illustrations is global and the tests compare its exact size, so it is emptied both before and
// after each test.
class IlloTest : public GameFlowTest
{
protected:
    void SetUp() override
    {
        GameFlowTest::SetUp();
        ClearIllustrations();
        WritePicture("pic.tga", 256, 128);
    }
    void TearDown() override
    {
        GameFlowTest::TearDown();
        ClearIllustrations();
    }
};

TEST_F(IlloTest, APictureLoadsIntoTilesAndGivesItsSize)
{
    // Loading sets the size and puts sX and bVisible back to 0, but keeps the sFrameWidth of 4
    // given before. Unloading clears the size and the scroll offset and again leaves sFrameWidth
    // and lColor alone. A missing file answers 0 and leaves the size 0.
    EXPECT_EQ(Run("illo a;\nprint(a.sFrameWidth, a.lColor, a.bVisible, a.sW);\n"
                  "a.sFrameWidth = 4; a.sX = 70000; a.bVisible = 9;\n"
                  "print(a.load(\"pic.tga\"), a.sW, a.sH, a.sX, a.sFrameWidth, a.bVisible);\n"
                  "a.sXOfs = 10; print(a.sXOfs);\n"
                  "print(a.unload(), a.sW, a.sXOfs, a.sFrameWidth, a.lColor);\n"
                  "print(a.load(\"missing.tga\"), a.sW, a.sH);"),
              "0 -1 0 0 1 256 128 0 4 0 10 1 0 0 4 -1 0 0 0 ");
    // The log is emptied first so that the search below can only find what the two refused paths
    // wrote.
    CapturedLog().clear();
    // The path is escaped twice, once for C++ and once for the script, so load() receives
    // ..\pic.tga with a single backslash.
    EXPECT_EQ(Run("illo a; print(a.load(\"..\\\\pic.tga\"), a.load(\"/etc/passwd\"));"), "0 0 ");
    EXPECT_NE(CapturedLog().find("[E] illo.load: '..\\pic.tga' lies outside the game folder"), std::string::npos)
        << CapturedLog();
}

TEST_F(IlloTest, ScrollingStopsAtTheEdgeOrWrapsAround)
{
    CScriptVarIllo illo;
    ASSERT_TRUE(illo.loadImage("pic.tga", false));
    // 256 by 128 pixels in 8 by 4 tiles makes 32 by 32 pixels for each tile.
    ASSERT_EQ(illo.record().image->size(), 8 * 4);
    illo.setMemberValue(2, 156);  // sW: 100 pixels of scroll left
    illo.setMemberValue(11, 100); // sDxOfs: 100 pixels a second
    struct Step
    {
        int32_t ms;
        int32_t xOfs;
    };
    // Half a second at 100 pixels a second is 50 pixels. The second step reaches the limit of 256
    // - 156 = 100, and the third must stay there.
    for (const Step& s : {Step{500, 50}, Step{500, 100}, Step{500, 100}}) {
        Illo_advanceScroll(illo, s.ms);
        EXPECT_EQ(illo.getMemberValue(4), s.xOfs);
    }
    // Set by the script, the offset goes on from there.
    illo.setMemberValue(4, 10);
    Illo_advanceScroll(illo, 500);
    // 10 set by the script plus 50 for the half second.
    EXPECT_EQ(illo.getMemberValue(4), 60);

    // A repeating picture wraps by its width instead of growing without end.
    illo.setMemberValue(10, 1);
    // A hundred seconds at this speed come to 3000000 pixels, far more than 16 bits hold, so the
    // offset has to be wrapped on the way and not just at the end.
    illo.setMemberValue(11, 30000);
    for (int i = 0; i < 100; ++i)
        Illo_advanceScroll(illo, 1000);
    EXPECT_GE(illo.getMemberValue(4), 0);
    EXPECT_LT(illo.getMemberValue(4), 256);
    // 60 + 3000000 leaves 252 when divided by the width of 256.
    EXPECT_EQ(illo.getMemberValue(4), (60 + 100 * 30000) % 256);
}

TEST_F(IlloTest, ASavedIlloLoadsBackListedOnceWithItsPicture)
{
    CScriptVarIllo saved;
    ASSERT_TRUE(saved.loadImage("pic.tga", false));
    const int32_t values[CScriptVarIllo::kMemberCount] = {5, -6, 100, 64, 12, 3, 2, 7, -16776961, 1, 1, 20, -4};
    // The members are set after loadImage because loading resets some of them. Most values differ,
    // so two fields swapped in the saved form would be noticed.
    for (int32_t m = 0; m < CScriptVarIllo::kMemberCount; ++m)
        saved.setMemberValue(m, values[m]);
    km::_datastream out(64);
    ASSERT_TRUE(saved.save(out));
    // The saved form takes 44 bytes: ten shorts, two floats, two bools, a long, the path as its
    // seven letters with 2 more bytes, and a final byte. The record written by hand further down
    // follows the same order.
    EXPECT_EQ(out.getPos(), 20 + 8 + 2 + 4 + 2 + 7 + 1);

    CScriptVarIllo loaded;
    // Constructing an illo already lists it, so there are two before anything is loaded.
    EXPECT_EQ(g_Illustrations.size(), 2u);
    km::_datastream in(out.getBuffer(), out.getPos());
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(g_Illustrations.size(), 2u) << "loading lists nothing again";
    for (int32_t m = 0; m < CScriptVarIllo::kMemberCount; ++m)
        EXPECT_EQ(loaded.getMemberValue(m), values[m]) << m;
    EXPECT_EQ(loaded.path(), "pic.tga");
    ASSERT_NE(loaded.record().image, nullptr) << "the picture is loaded again";
    EXPECT_EQ(loaded.record().image->size(), 32);

    // Cut anywhere, the record changes nothing.
    for (int32_t cut = 0; cut < out.getPos(); cut += 3) {
        SCOPED_TRACE(cut);
        CScriptVarIllo other;
        other.setMemberValue(0, 99);
        km::_datastream part(out.getBuffer(), cut);
        EXPECT_FALSE(other.load(part));
        EXPECT_EQ(other.getMemberValue(0), 99);
    }
    // A saved path outside the game folder loads no picture; the members stand.
    km::_datastream evil(64);
    for (int i = 0; i < 10; ++i)
        evil.writeShort(1);
    evil.writeFloat(0).writeFloat(0).writeBool(true).writeBool(false).writeLong(-1).writeString("../pic.tga").writeUChar(0);
    km::_datastream evilIn(evil.getBuffer(), evil.getPos());
    ASSERT_TRUE(loaded.load(evilIn));
    // The illo still held the tiles of pic.tga, so null shows that the old picture is dropped and
    // not kept beside the new members.
    EXPECT_EQ(loaded.record().image, nullptr);
    EXPECT_EQ(loaded.getMemberValue(0), 1);
}

TEST_F(IlloTest, AssignedIllosShareTheirTilesAndEachIsListedOnce)
{
    EXPECT_EQ(Run("illo a; illo b; print(b.load(\"pic.tga\")); a = b; print(a.sW);"), "1 256 ");
    // The count is taken after the script has run, because the script's own illos may still be
    // listed. The checks below compare with it and not with 0.
    const size_t scriptIllos = g_Illustrations.size();
    {
        CScriptVarIllo first;
        {
            // The source lives in an inner block so that it is destroyed first; the tiles must
            // then be held by the other illo alone.
            CScriptVarIllo second;
            ASSERT_TRUE(second.loadImage("pic.tga", false));
            second.setMemberValue(9, 1);
            ASSERT_TRUE(first.assignFrom(&second));
            // Both records point to the same tiles: the assignment shares the picture and does not
            // load it a second time.
            EXPECT_EQ(first.record().image, second.record().image);
            EXPECT_EQ(first.getMemberValue(3), 128);
            EXPECT_EQ(g_Illustrations.size(), scriptIllos + 2);
        }
        EXPECT_EQ(g_Illustrations.size(), scriptIllos + 1);
        ASSERT_NE(first.record().image, nullptr) << "the tiles live on with the other";
        EXPECT_EQ(first.record().image->size(), 32);
    }
    EXPECT_EQ(g_Illustrations.size(), scriptIllos);
}

} // namespace
