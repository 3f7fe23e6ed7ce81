// Fuzz target: font files as gfx::loadFont reads them (glyph images under "[TGAs]" / "[CharSet]",
// their character codes in the "[ftIdx]" chunks). Whatever the file holds, every glyph kept is a
// consistent compressed image at an index a 16-bit code can name, and the writer's font reads
// back whole.
#include "FuzzScratch.h"
#include "GfxFuzzSupport.h"
#include "gamescript/ResourceFunctions.h"
#include "gfx/GfxSet.h"
#include "kmgen_lib/_exception.h"
#include "gfx/ResPtrList.h"
#include "platform/FileSystem.h"
#include "support/ResourceFileFixture.h"

#include <algorithm>

namespace {

void IgnoreRaise(const km::_string&, bool) {}

// Font names resolve inside the game folder: the scratch folder is it.
void EnterScratch()
{
    static const bool entered = platform::SetCurrentFolder(kmfuzz::ScratchFolder());
    KM_FUZZ_CHECK(entered);
}

constexpr uint16_t kSeedCodes[] = {' ', 'A', 'z', 0x2C6};

// The writer's font of the four codes; with indexCount, one whose code list stops early.
std::string SeedFont(size_t indexCount)
{
    const std::string path = kmfuzz::ScratchFolder() + "/seed.fnt";
    std::vector<testsupport::OwnedGfx> images;
    std::vector<testsupport::FontGlyph> glyphs;
    for (uint16_t code : kSeedCodes) {
        images.push_back(testsupport::MakeSolidImage(static_cast<int16_t>(3 + code % 4), 5, 0x7C1F));
        glyphs.push_back({code, images.back().get()});
    }
    KM_FUZZ_CHECK(testsupport::WriteFontFile(path, glyphs, indexCount));
    return kmfuzz::ReadAll(path);
}

const std::string& WholeSeed()
{
    static const std::string seed = SeedFont(static_cast<size_t>(-1));
    return seed;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    kmfuzz::GfxWorld();
    seeds.push_back(WholeSeed());
    seeds.push_back(SeedFont(2));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kmfuzz::GfxWorld();
    EnterScratch();
    km::_exception::setErrorHook(IgnoreRaise);
    kmfuzz::Write("input.fnt", data, size);
    const bool loaded = LoadFontFile("input.fnt", "fnt_fuzz");
    km::ResPtrEntry* entry = km::gResGfx.find("fnt_fuzz");
    KM_FUZZ_CHECK(entry != nullptr);
    auto* set = dynamic_cast<CGfxSet*>(entry->resource);
    KM_FUZZ_CHECK(set != nullptr);
    KM_FUZZ_CHECK(set->size() <= 65536);
    int32_t glyphs = 0;
    for (int32_t i = 0; i < set->size(); ++i)
        if (const PureGfx* image = set->get(i)) {
            ++glyphs;
            KM_FUZZ_CHECK(image->sBpp != 2 || (image->isCompressed() && pureGfx_checkCompressed(image)));
        }
    // A whole font has at least its first glyph.
    KM_FUZZ_CHECK(!loaded || glyphs > 0);
    if (WholeSeed().size() == size && std::equal(data, data + size, WholeSeed().begin())) {
        KM_FUZZ_CHECK(loaded && glyphs == 4);
        for (uint16_t code : kSeedCodes)
            KM_FUZZ_CHECK(set->get(code) && set->get(code)->sWidth == 3 + code % 4);
    }
    km::gResGfx.clear();
    km::_exception::setErrorHook(nullptr);
    return 0;
}
