// Damaged RIFF, WAV and Ogg input: refused cleanly or read within its bounds, never past them.
#include "SoundTestSupport.h"
#include "media/RiffReader.h"
#include "media/SoundDecoder.h"
#include "support/Mutation.h"

using namespace soundtest;

namespace {

std::vector<uint8_t> ValidWave()
{
    std::vector<uint8_t> pcm(300);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<uint8_t>(i * 7);
    return MakeWaveFile(WaveFormat::Pcm(1, 16, 22050), pcm.data(), pcm.size());
}

// Walks every chunk below the root, depth first, and checks each lies inside its parent.
void WalkAll(CRiffReader& reader, const RiffChunk& parent, int depth, int& visited)
{
    RiffChunk child, last;
    const RiffChunk* previous = nullptr;
    while (visited < 10000 && reader.nextChild(parent, previous, &child)) {
        ++visited;
        ASSERT_GE(child.headerOffset, parent.childrenBegin());
        ASSERT_LE(child.end(), parent.end());
        ASSERT_LE(child.end(), reader.source().size());
        if (child.isList() && depth < 16)
            WalkAll(reader, child, depth + 1, visited);
        last = child;
        previous = &last;
    }
}

} // namespace

TEST(MediaRobustness, RiffAndWaveMutantsStayInsideTheirBytes)
{
    const auto valid = ValidWave();
    testsupport::MutationPlan plan;
    plan.fields = {{4, 4}, {16, 4}, {20, 2}, {22, 2}, {24, 4}, {32, 2}, {34, 2}, {40, 4}};
    testsupport::ForEachMutant(valid, plan, [](const testsupport::Mutant& m) {
        CRiffMemorySource source(m.bytes.data(), m.bytes.size());
        CRiffReader reader(source);
        RiffChunk root;
        if (reader.openForm(RiffFourCC("WAVE"), &root)) {
            ASSERT_LE(root.end(), m.bytes.size()) << m.what;
            int visited = 0;
            WalkAll(reader, root, 0, visited);
        }
        CWaveDecoder decoder;
        WaveFormat format;
        uint64_t size = 0;
        if (!decoder.openSource(source, &format, &size)) {
            EXPECT_FALSE(decoder.getErrorText().empty()) << m.what;
            uint8_t b[4];
            EXPECT_EQ(decoder.read(4, b), 0u) << "a refused file delivers nothing: " << m.what;
            return;
        }
        ASSERT_TRUE(format.checkPcm(nullptr)) << m.what;
        ASSERT_LE(size, m.bytes.size()) << m.what;
        std::vector<uint8_t> all(static_cast<size_t>(size) + 64);
        uint64_t total = 0;
        while (uint32_t got = decoder.read(64, all.data() + total)) {
            total += got;
            ASSERT_LE(total, size) << m.what;
        }
        ASSERT_EQ(total, size) << m.what;
    });
}

TEST_F(SoundTest, OggMutantsAreRefusedOrDecodeWithinTheirSize)
{
    const auto tone = Tone(1, 8000, 300, 0.25, 10000);
    const std::string path = ogg("valid.ogg", 1, 8000, tone);
    const std::string text = testsupport::ReadFile(path);
    const std::vector<uint8_t> valid(text.begin(), text.end());
    testsupport::MutationPlan plan;
    plan.count = 150;
    plan.truncations = 40;
    const std::string mutantPath = m_dir / "m.ogg";
    testsupport::ForEachMutant(valid, plan, [&](const testsupport::Mutant& m) {
        ASSERT_TRUE(platform::ReplaceFileAtomically(mutantPath, std::string(m.bytes.begin(), m.bytes.end())));
        COggDecoder decoder;
        WaveFormat format;
        uint64_t size = 0;
        if (!decoder.open(mutantPath.c_str(), &format, &size)) {
            uint8_t b[4];
            EXPECT_EQ(decoder.read(4, b), 0u) << m.what;
            return;
        }
        ASSERT_TRUE(format.checkPcm(nullptr)) << m.what;
        std::vector<uint8_t> block(4096);
        uint64_t total = 0;
        for (int i = 0; i < 64; ++i) {
            const uint32_t got = decoder.read(4096, block.data());
            ASSERT_LE(got, 4096u);
            total += got;
            if (got < 4096)
                break;
        }
        decoder.rewind();
        decoder.close();
        EXPECT_EQ(decoder.read(4, block.data()), 0u);
    });
}
