// Damaged RIFF, WAV and Ogg input: refused cleanly or read within its bounds, never past them.
#include "SoundTestSupport.h"
#include "media/AviReader.h"
#include "media/AviWriter.h"
#include "media/RiffReader.h"
#include "media/SoundDecoder.h"
#include "support/Mutation.h"

using namespace soundtest;

namespace {

// Yields 150 samples of 16 bits, with byte values that vary so that the data is not uniform.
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
    // nextChild overwrites child, so the chunk just visited is copied to last and handed back as
    // the predecessor. A null predecessor asks for the first child.
    RiffChunk child, last;
    const RiffChunk* previous = nullptr;
    // The count is shared by the whole recursion, so damaged sizes that produce endless chunks end
    // the walk after 10000 of them. Nesting is followed down to depth 16.
    while (visited < 10000 && reader.nextChild(parent, previous, &child)) {
        ++visited;
        // A failed ASSERT leaves just this level of the recursion; the callers carry on with their
        // next child.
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
    // Offset and width of header fields to damage, in the usual 44-byte WAV layout: RIFF size,
    // format chunk size, format tag, channels, sample rate, block align, bits and data size.
    plan.fields = {{4, 4}, {16, 4}, {20, 2}, {22, 2}, {24, 4}, {32, 2}, {34, 2}, {40, 4}};
    testsupport::ForEachMutant(valid, plan, [](const testsupport::Mutant& m) {
        CRiffMemorySource source(m.bytes.data(), m.bytes.size());
        CRiffReader reader(source);
        RiffChunk root;
        // A mutant without a usable RIFF/WAVE form skips the walk, but still goes to the decoder,
        // which has to refuse it by itself.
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
            // Leaves the callback for this mutant; the next one still runs.
            return;
        }
        ASSERT_TRUE(format.checkPcm(nullptr)) << m.what;
        ASSERT_LE(size, m.bytes.size()) << m.what;
        // The 64 spare bytes match one read. Total is at most size before a read, so a decoder
        // that delivers too much still writes inside the vector and is caught by the check after
        // it.
        std::vector<uint8_t> all(static_cast<size_t>(size) + 64);
        uint64_t total = 0;
        while (uint32_t got = decoder.read(64, all.data() + total)) {
            total += got;
            ASSERT_LE(total, size) << m.what;
        }
        // The size reported on opening is a promise: exactly that many bytes arrive before read
        // returns 0.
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
    // COggDecoder opens a path, so every mutant replaces the same file before it is decoded.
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
        // At most 64 reads of 4096 bytes, 256 KiB, so a mutant that keeps delivering cannot hold
        // up the test. A short read counts as the end.
        for (int i = 0; i < 64; ++i) {
            const uint32_t got = decoder.read(4096, block.data());
            ASSERT_LE(got, 4096u);
            total += got;
            if (got < 4096)
                break;
        }
        // Rewinding has to work wherever the damaged stream stopped, and a closed decoder delivers
        // nothing.
        decoder.rewind();
        decoder.close();
        EXPECT_EQ(decoder.read(4, block.data()), 0u);
    });
}

TEST(MediaRobustness, AviMutantsAreRefusedOrPlayWithinTheirBytes)
{
    AviWriteSettings s;
    s.width = 3;
    s.height = 2;
    s.withAudio = true;
    s.audioFormat = WaveFormat::Pcm(1, 8, 8000);
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 3; ++i) {
        // Each frame is one solid colour: 0xFF000000, 0xFF102030, then 0xFF204060.
        const std::vector<uint32_t> px(6, 0xFF000000u | (i * 0x102030u));
        frames.push_back(EncodeAviFrame(s, px.data()));
    }
    // Leaves a video chunk without data between two full ones, so empty chunks are part of the
    // valid file too.
    frames[1].clear();
    const std::vector<uint8_t> valid = MakeAviFile(s, frames, std::vector<uint8_t>(90, 100));
    testsupport::MutationPlan plan;
    plan.count = 1500;
    // the frame count of "avih", the video's scale, rate and length, its width, height and bits
    plan.fields = {{48, 4}, {128, 4}, {132, 4}, {140, 4}, {176, 4}, {180, 4}, {186, 2}};
    testsupport::ForEachMutant(valid, plan, [](const testsupport::Mutant& m) {
        CRiffMemorySource source(m.bytes.data(), m.bytes.size());
        CAviReader reader;
        if (!reader.openSource(source)) {
            EXPECT_FALSE(reader.getErrorText().empty()) << m.what;
            // A refused file must not leave streams behind that a caller could still index.
            EXPECT_EQ(reader.streamCount(), 0u) << m.what;
            return;
        }
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < reader.streamCount(); ++i) {
            const AviStream& st = reader.stream(i);
            for (size_t n = 0; n < st.chunks.size(); ++n) {
                ASSERT_LE(st.chunks[n].offset + st.chunks[n].size, m.bytes.size()) << m.what;
                // Whatever the reader lists as a chunk it must also be able to read; damaged
                // entries have to be dropped or refused on opening.
                ASSERT_TRUE(reader.readChunk(i, n, bytes)) << m.what;
            }
            uint8_t block[64];
            uint64_t total = 0;
            // Reads the stream as one run of bytes across its chunks, in pieces of 64, with total
            // as the position. It has to end at exactly totalBytes.
            while (uint32_t got = reader.readBytes(i, total, sizeof block, block))
                total += got;
            ASSERT_EQ(total, st.totalBytes) << m.what;
        }
    });
}
