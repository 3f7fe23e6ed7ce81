// The generated graphics load through the game's own readers: the sprite archive through the
// "DynGFX.ini" lines the documentation gives, the cursor sets through LoadTGAsChunk, the GUI's
// pictures through LoadImageFile and the fonts as the font loader walks them.
#include "tools/DemoFont.h"
#include "tools/DemoSprites.h"

#include "gamescript/ResourceFunctions.h"
#include "gfx/GfxList.h"
#include "gfx/GfxSet.h"
#include "gfx/GfxUtility.h"
#include "gfx/MtuArchive.h"
#include "gfx/TGAUtility.h"
#include "gfx/TGAUtilityChunkFile.h"
#include "kmgen_lib/ChunkFile.h"
#include "gfx/Font.h"
#include "gfx/ResPtrList.h"
#include "services/Log.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <tuple>

#include "TestSourceDir.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Opaque pixels of an uncompressed 16-bit image.
int Opaque(const PureGfx& image)
{
    int n = 0;
    for (int y = 0; y < image.sHeight; ++y)
        for (int x = 0; x < image.sWidth; ++x)
            n += image.pixels16()[y * image.sRowLen + x] != 0;
    return n;
}

class DemoGraphics : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.entered());
        SetGfxPixelFormat(3); // keep 0555 as written
    }
    void TearDown() override
    {
        GfxTab_clear();
        SetImageFolder("");
        SetGfxPixelFormat(2);
    }

    testsupport::TempWorkDir dir;
    std::string error;
};

TEST_F(DemoGraphics, ArchiveFramesReachTheSpriteTableThroughTheDocumentedLines)
{
    ASSERT_TRUE(demo::WriteStandardArchive(dir.path(), &error)) << error;
    // The lines of docs/DEMO-DATA.md.
    const std::string ini = "[STANDARD_GFX]\n"
                            "Load1=STANDARD.MTU MOUSE 24 31 ANIM_MOUSE 24 NO_SHADOW\n"
                            "Load2=STANDARD.MTU MOUSE 164 195 ANIM_MOUSE 164 NO_SHADOW\n"
                            "Load3=STANDARD.MTU MENU 0 15 ANIM_MENU 0 NO_SHADOW\n"
                            "Load4=STANDARD.MTU CHARM 32 126 ANIM_MIDCHARS 32 NO_SHADOW\n"
                            "Load5=STANDARD.MTU CHARB 32 126 ANIM_BIGCHARS 32 NO_SHADOW\n"
                            "Load6=STANDARD.MTU DEBUG 0 3 ANIM_ATTACKINFO 0 NO_SHADOW\n"
                            "Load7=STANDARD.MTU TEX 0 1 ANIM_TEXTURES 0 LOAD_ON_3DCARD\n";
    GfxList list;
    LoadGFXListFromText(list, "STANDARD_GFX", ini);
    SetImageFolder("GFX\\");
    GfxTab_clear();
    for (const GfxListFile& file : list.files)
        LoadNumberedGfxSet(file);
    for (int index : {768 + 24, 768 + 31, 768 + 164, 768 + 195, 6912, 6912 + 15, 18176 + 'A', 18432 + '~',
                      6400 + 3, 512, 513})
        EXPECT_NE(GfxTab_get(0, index), nullptr) << index;
    // Cursors are drawn centred on the pointer: 40 x 40 frames.
    const PureGfx* pointer = GfxTab_get(0, 768 + 24);
    ASSERT_NE(pointer, nullptr);
    EXPECT_LE(pointer->sWidth, 40);
    // A bold big glyph is wider than its middle-sized one.
    EXPECT_GT(GfxTab_get(0, 18432 + 'M')->sWidth, GfxTab_get(0, 18176 + 'M')->sWidth);
    const PureGfx* texture = GfxTab_get(0, 512);
    EXPECT_EQ(texture->sWidth, 64);
    EXPECT_FALSE(texture->isCompressed());
}

TEST_F(DemoGraphics, ArchiveNamesEveryFrameOnceAndEndsWithThePlainPointer)
{
    ASSERT_TRUE(demo::WriteStandardArchive(dir.path(), &error)) << error;
    CMtuArchive archive;
    ASSERT_TRUE(archive.load(dir / "GFX/STANDARD.MTU", "STANDARD.MTU"));
    EXPECT_EQ(archive.validCount(), archive.storedCount());
    std::set<int32_t> seen;
    for (const demo::ArchiveRun& run : demo::StandardArchiveRuns())
        for (int n = run.first; n <= run.last; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%04d", run.prefix, n);
            const int32_t entry = archive.findFrame(name);
            EXPECT_LT(entry, archive.storedCount() - 1) << name;
            EXPECT_TRUE(seen.insert(entry).second) << name;
            size_t size = 0;
            const uint8_t* data = archive.entryData(entry, &size);
            demo::ImagePtr image(pureGfx_create(0, 0, 0, nullptr));
            ASSERT_TRUE(pureGfx_decodeTGA(image.get(), data, size, TGA_24TO16)) << name;
            // Only the space glyph is empty.
            EXPECT_EQ(Opaque(*image) > 0, n != ' ' || std::string(run.prefix).rfind("CHAR", 0) != 0) << name;
        }
    // A frame the archive lacks falls back to the last entry: a whole pointer, not a glyph.
    EXPECT_EQ(archive.findFrame("MOUSE0000"), archive.storedCount() - 1);
    EXPECT_STREQ(archive.entryName(archive.storedCount() - 1), "FALLBACK.tga");
}

TEST_F(DemoGraphics, CursorSetsHoldEveryFrameAtTheirSize)
{
    ASSERT_TRUE(demo::WriteCursorSets(dir.path(), &error)) << error;
    for (const auto& [name, size] : {std::pair{"GUI_BigCursors", 80}, std::pair{"GUI_Cursors", 40}}) {
        SCOPED_TRACE(name);
        km::CChunkFile file;
        ASSERT_TRUE(file.open((dir / "GFX/GUI.tgc").c_str(), km::CChunkFile::kMemoryImage));
        CGfxSet set;
        ASSERT_TRUE(LoadTGAsChunk(file, set, name, false)) << file.getErrorText();
        ASSERT_EQ(set.size(), demo::kBigCursorFrames);
        for (int i = 0; i < set.size(); ++i) {
            ASSERT_NE(set.get(i), nullptr) << i;
            EXPECT_EQ(set.get(i)->sWidth, size) << i;
            EXPECT_EQ(set.get(i)->sHeight, size) << i;
        }
    }
    // The order menu's icon sets: frame 0 gives every button its size.
    for (const auto& [name, width, height, frames] :
         {std::tuple{"GUI_HU_Icons", 128, 64, 6}, std::tuple{"GUI_HB_Icons", 128, 64, 5},
          std::tuple{"GUI_HUp_Icons", 64, 64, 1}, std::tuple{"GUI_AU_Icons", 128, 64, 1},
          std::tuple{"GUI_AB_Icons", 128, 64, 1}, std::tuple{"GUI_CU_Icons", 128, 64, 1},
          std::tuple{"GUI_CB_Icons", 128, 64, 4}, std::tuple{"GUI_CharIcons", 64, 80, 2},
          std::tuple{"GUI_MapMisc", 16, 16, 4}, std::tuple{"GUI_Tutorial", 32, 32, 2},
          std::tuple{"GUI_sgmisc", 16, 16, 13}, std::tuple{"GUI_DestinationDots", 40, 40, 4}}) {
        SCOPED_TRACE(name);
        km::CChunkFile file;
        ASSERT_TRUE(file.open((dir / "GFX/GUI.tgc").c_str(), km::CChunkFile::kMemoryImage));
        CGfxSet set;
        ASSERT_TRUE(LoadTGAsChunk(file, set, name, false)) << file.getErrorText();
        ASSERT_EQ(set.size(), frames);
        for (int i = 0; i < set.size(); ++i) {
            ASSERT_NE(set.get(i), nullptr) << i;
            EXPECT_EQ(set.get(i)->sWidth, width) << i;
            EXPECT_EQ(set.get(i)->sHeight, height) << i;
        }
    }
    // The menu's pointer (frame 20) is drawn 38 pixels up and left of the mouse: its tip is there.
    const demo::Canvas pointer = demo::BigCursor(20);
    EXPECT_GE(pointer.at(39, 41) >> 24, 128u);
    EXPECT_EQ(pointer.at(30, 30) >> 24, 0u);
    EXPECT_EQ(pointer.at(70, 20) >> 24, 0u);
    // The edge-scrolling cursor (frame 23) points out toward all four edges, beyond the ring the
    // aiming cursors draw.
    const demo::Canvas scroll = demo::BigCursor(23);
    for (const auto& [x, y] : {std::pair{67, 40}, {13, 40}, {40, 67}, {40, 13}})
        EXPECT_GE(scroll.at(x, y) >> 24, 128u) << x << ", " << y;
    EXPECT_EQ(scroll.at(58, 58) >> 24, 0u);
}

TEST_F(DemoGraphics, GuiPicturesLoadAsTheMarkUpLoadsThem)
{
    ASSERT_TRUE(demo::WriteGuiPictures(dir.path(), &error)) << error;
    const struct
    {
        const char* file;
        int width, height;
        bool seeThrough; // has transparent pixels
    } cases[] = {{"GUI\\logo.tga", 640, 200, true},
                 {"GUI\\background_4_3.tga", 1024, 768, false},
                 {"GUI\\background_16_10.tga", 1280, 800, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        demo::ImagePtr image(pureGfx_create(0, 0, 0, nullptr));
        ASSERT_TRUE(LoadImageFile(c.file, image.get(), TGA_TODEVICEFORMAT | TGA_24TO16))
            << pureGfx_getTGAError();
        EXPECT_EQ(image->sWidth, c.width);
        EXPECT_EQ(image->sHeight, c.height);
        const int opaque = Opaque(*image);
        EXPECT_GT(opaque, c.width * c.height / 50);
        EXPECT_EQ(opaque < c.width * c.height, c.seeThrough);
    }
}

// Reads a font file the way the font loader does: one cursor on the glyph images of "[CharSet]",
// one on the "[ftIdx]" chunks beside it, stepped together.
std::map<uint16_t, demo::ImagePtr> ReadFont(const std::string& path)
{
    std::map<uint16_t, demo::ImagePtr> glyphs;
    km::CChunkFile a, b;
    EXPECT_TRUE(a.open(path.c_str(), km::CChunkFile::kMemoryImage));
    EXPECT_TRUE(b.open(path.c_str(), km::CChunkFile::kMemoryImage));
    EXPECT_TRUE(a.findChunk("[TGAs]") && a.gotoSubChunk() && a.findChunk("[CharSet]") && a.gotoSubChunk());
    EXPECT_TRUE(b.findChunk("[TGAs]") && b.gotoSubChunk() && b.findChunk("[ftIdx]"));
    for (int guard = 0; guard < 1000; ++guard) {
        uint16_t code = 0;
        EXPECT_TRUE(b.gotoSubChunk() && b.readUInt16(code) && b.gotoParentChunk());
        demo::ImagePtr image(pureGfx_create(0, 0, 0, nullptr));
        EXPECT_TRUE(pureGfx_readChunk(a, image.get(), a.getChunkDataSize(), 0));
        glyphs[code] = std::move(image);
        if (!a.gotoNextChunk() || !b.gotoNextChunk())
            break;
    }
    EXPECT_FALSE(a.linkDamaged() || b.linkDamaged());
    return glyphs;
}

TEST_F(DemoGraphics, FontFilesHoldEveryGlyphAtTheirFontsScale)
{
    ASSERT_TRUE(demo::WriteDemoFonts(dir.path(), &error)) << error;
    ASSERT_EQ(demo::DemoFonts().size(), 23u);
    for (const demo::DemoFontFile& font : demo::DemoFonts()) {
        SCOPED_TRACE(font.name);
        auto glyphs = ReadFont(dir / (std::string("GFX/fonts/") + font.name + ".fnt"));
        ASSERT_EQ(glyphs.size(), static_cast<size_t>(demo::kLastGlyph - demo::kFirstGlyph + 1));
        EXPECT_EQ(glyphs.begin()->first, demo::kFirstGlyph);
        EXPECT_EQ(glyphs.rbegin()->first, demo::kLastGlyph);
        // Digits line up: all as wide as '0'.
        for (uint16_t d = '1'; d <= '9'; ++d)
            EXPECT_EQ(glyphs[d]->sWidth, glyphs['0']->sWidth) << static_cast<char>(d);
        // The font the shell binds to this glyph set measures text by the glyphs' widths.
        CGfxSet set;
        for (auto& [code, image] : glyphs) {
            EXPECT_EQ(image->sHeight, demo::kGlyphRows * font.style.scaleY);
            ASSERT_TRUE(set.set(code, image.release()));
        }
        km::CFont bound(&set);
        EXPECT_EQ(bound.sMaxHeight, demo::kGlyphRows * font.style.scaleY);
        // Proportional: "MM" is wider than "ii", and a longer text is wider.
        EXPECT_GT(bound.getTextWidth(2, "MM"), bound.getTextWidth(2, "ii"));
        EXPECT_GT(bound.getTextWidth(3, "iii"), bound.getTextWidth(2, "ii"));
    }
}

TEST_F(DemoGraphics, TheScriptLoadersTakeTheFontsAndCursorSets)
{
    ASSERT_TRUE(demo::WriteDemoFonts(dir.path(), &error)) << error;
    ASSERT_TRUE(demo::WriteCursorSets(dir.path(), &error)) << error;
    km::gResGfx.clear();
    // As "scripts\loadGfx.script" loads them.
    EXPECT_TRUE(LoadFontFile("GFX\\fonts\\fnt_ig1.fnt", "fnt_ig1"));
    EXPECT_TRUE(LoadGfxSection("GFX\\GUI.tgc", "GUI_BigCursors", "GUI_BigCursors", false));
    EXPECT_TRUE(LoadGfxSection("GFX\\GUI.tgc", "GUI_Cursors", "GUI_Cursors", false));
    auto* font =
        dynamic_cast<CGfxSet*>(km::gResGfx.find("fnt_ig1") ? km::gResGfx.find("fnt_ig1")->resource : nullptr);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->size(), demo::kLastGlyph + 1);
    EXPECT_EQ(font->get('A')->sHeight, demo::kGlyphRows * 2);
    EXPECT_EQ(font->get(31), nullptr);
    auto* big = dynamic_cast<CGfxSet*>(km::gResGfx.find("GUI_BigCursors")->resource);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->size(), demo::kBigCursorFrames);
    km::gResGfx.clear();
}

TEST(DemoFontDesign, EveryGlyphIsWellFormedAndDistinct)
{
    std::string error;
    EXPECT_TRUE(demo::CheckGlyphDesign(&error)) << error;
    std::set<std::string> shapes;
    for (int code = demo::kFirstGlyph + 1; code <= demo::kLastGlyph; ++code) {
        std::string shape;
        for (int r = 0; r < demo::kGlyphRows; ++r)
            for (int c = 0; c < demo::kGlyphColumns; ++c)
                shape += demo::GlyphPixel(code, c, r) ? '#' : '.';
        EXPECT_NE(shape.find('#'), std::string::npos) << code;
        EXPECT_TRUE(shapes.insert(shape).second) << "glyph " << code << " repeats another";
    }
}

// The number of separate runs of set pixels in a row of a glyph.
int Strokes(const std::vector<bool>& row)
{
    int runs = 0;
    for (size_t i = 0; i < row.size(); ++i)
        runs += row[i] && (i == 0 || !row[i - 1]);
    return runs;
}

// Bold widens strokes but never closes the gap between two of them: every row of every glyph
// shows as many strokes as its design, in every font ("m", "M" and "w" stay letters).
TEST(DemoFontDesign, EveryFontKeepsTheStrokesOfEachRowApart)
{
    for (const demo::DemoFontFile& font : demo::DemoFonts()) {
        SCOPED_TRACE(font.name);
        for (int code = demo::kFirstGlyph + 1; code <= demo::kLastGlyph; ++code) {
            const demo::Canvas glyph = demo::GlyphCanvas(code, font.style);
            for (int r = 0; r < demo::kGlyphRows; ++r) {
                std::vector<bool> design, drawn;
                for (int c = 0; c < demo::kGlyphColumns; ++c)
                    design.push_back(demo::GlyphPixel(code, c, r));
                for (int x = 0; x < glyph.width(); ++x)
                    drawn.push_back((glyph.at(x, r * font.style.scaleY) >> 24) != 0);
                EXPECT_EQ(Strokes(drawn), Strokes(design)) << "'" << static_cast<char>(code) << "' row " << r;
            }
        }
    }
}

// The alphabet in every demo font against golden/demo_font_alphabet.txt: per font its name and
// size, then its rows, each a run-length list of '#' and '.' ("12. 3#"), a row repeating the one
// above written as '"'. KM_UPDATE_GOLDEN=1 rewrites the file.
TEST(DemoFontDesign, TheAlphabetInEveryFontMatchesItsGoldenImage)
{
    const std::string text =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?'\"()-+/";
    std::string image;
    for (const demo::DemoFontFile& font : demo::DemoFonts()) {
        demo::Canvas canvas(demo::TextWidth(text, font.style), demo::kGlyphRows * font.style.scaleY);
        demo::DrawText(canvas, text, 0, 0, font.style, demo::Rgb(255, 255, 255));
        image += std::string(font.name) + " " + std::to_string(canvas.width()) + "x" +
                 std::to_string(canvas.height()) + "\n";
        std::string previous;
        for (int y = 0; y < canvas.height(); ++y) {
            std::string row;
            for (int x = 0; x < canvas.width();) {
                const bool on = (canvas.at(x, y) >> 24) != 0;
                int n = 0;
                while (x < canvas.width() && ((canvas.at(x, y) >> 24) != 0) == on) {
                    ++n;
                    ++x;
                }
                row += std::to_string(n) + (on ? "#" : ".") + (x < canvas.width() ? " " : "");
            }
            image += (row == previous ? std::string("\"") : row) + "\n";
            previous = row;
        }
    }
    const std::string golden = std::string(KM_TEST_SOURCE_DIR) + "/golden/demo_font_alphabet.txt";
    if (std::getenv("KM_UPDATE_GOLDEN")) {
        std::ofstream(golden, std::ios::binary) << image;
        return;
    }
    EXPECT_TRUE(image == testsupport::ReadFile(golden))
        << "the alphabet differs from golden/demo_font_alphabet.txt";
}

} // namespace
