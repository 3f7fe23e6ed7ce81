// Fuzz target: the frame reader of a stream connection (FrameReader). Whatever the reads' sizes, the
// same frames come out in order; a connection never holds more than one frame; a stream is broken
// exactly at a bad header; the frames written again give back the bytes they came from.
#include "FuzzTarget.h"
#include "net/Socket.h"

#include <cstring>
#include <string>

namespace {

struct Outcome
{
    std::vector<std::string> frames;
    bool broken = false;
    size_t held = 0;
};

// Feeds the stream in pieces of the given sizes (cycled), handing over whole frames after each.
Outcome Read(const uint8_t* data, size_t size, const std::vector<size_t>& pieces)
{
    Outcome o;
    FrameReader reader;
    const FrameReader::Sink sink = [&](const uint8_t* payload, int32_t n) {
        KM_FUZZ_CHECK(n >= 0 && n <= kMaxFramePayload);
        o.frames.emplace_back(reinterpret_cast<const char*>(payload), static_cast<size_t>(n));
        return true;
    };
    size_t at = 0;
    size_t piece = 0;
    int32_t delivered = 0;
    while (at < size) {
        const size_t want = std::min(pieces[piece++ % pieces.size()], size - at);
        const size_t taken = reader.append(data + at, want);
        at += taken;
        KM_FUZZ_CHECK(reader.held() <= static_cast<size_t>(kFrameHeaderSize + kMaxFramePayload));
        if (reader.deliver(sink, delivered) == FrameReader::Broken) {
            o.broken = true;
            break;
        }
        // Room is never missing on a healthy stream: at most one partial frame is held.
        KM_FUZZ_CHECK(taken > 0 || want == 0);
    }
    KM_FUZZ_CHECK(reader.broken() == o.broken);
    o.held = reader.held();
    size_t payloads = 0;
    for (const std::string& f : o.frames)
        payloads += f.size();
    KM_FUZZ_CHECK(static_cast<size_t>(delivered) == payloads);
    return o;
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    std::vector<uint8_t> stream;
    const std::string hello = "hello";
    AppendFrame(stream, hello.data(), static_cast<int32_t>(hello.size()));
    AppendFrame(stream, nullptr, 0);
    std::vector<uint8_t> big(300, 0x41);
    AppendFrame(stream, big.data(), static_cast<int32_t>(big.size()));
    seeds.emplace_back(stream.begin(), stream.end());

    std::vector<uint8_t> largest;
    std::vector<uint8_t> full(static_cast<size_t>(kMaxFramePayload), 0x12);
    AppendFrame(largest, full.data(), kMaxFramePayload);
    AppendFrame(largest, hello.data(), 2);
    seeds.emplace_back(largest.begin(), largest.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Outcome whole = Read(data, size, {size + 1});
    const Outcome bytewise = Read(data, size, {1});
    const Outcome uneven = Read(data, size, {3, 1, 700, 2, 16387, 5});
    for (const Outcome* o : {&bytewise, &uneven}) {
        KM_FUZZ_CHECK(o->frames == whole.frames);
        KM_FUZZ_CHECK(o->broken == whole.broken);
        // How much a broken stream had read past the bad header depends on the reads.
        KM_FUZZ_CHECK(whole.broken || o->held == whole.held);
    }

    // The frames written again are the bytes they were read from.
    std::vector<uint8_t> written;
    for (const std::string& f : whole.frames)
        AppendFrame(written, f.data(), static_cast<int32_t>(f.size()));
    KM_FUZZ_CHECK(written.size() <= size);
    KM_FUZZ_CHECK(written.empty() || std::memcmp(written.data(), data, written.size()) == 0);
    const size_t rest = size - written.size();
    if (whole.broken) {
        // Broken exactly at a header that is no frame's.
        KM_FUZZ_CHECK(rest >= static_cast<size_t>(kFrameHeaderSize));
        const uint8_t* header = data + written.size();
        const int length = static_cast<int16_t>(header[1] | (header[2] << 8));
        KM_FUZZ_CHECK(header[0] != kFrameMarker || length < 0 || length > kMaxFramePayload);
    } else {
        // Nothing is lost: what is not a whole frame yet is held.
        KM_FUZZ_CHECK(whole.held == rest);
    }

    // A refused frame stops the delivery: nothing after it is handed on.
    const size_t firstTwo =
        whole.frames.size() >= 2 ? 2 * kFrameHeaderSize + whole.frames[0].size() + whole.frames[1].size() : 0;
    if (firstTwo > 0 && firstTwo <= static_cast<size_t>(kFrameHeaderSize + kMaxFramePayload)) {
        FrameReader reader;
        KM_FUZZ_CHECK(reader.append(data, firstTwo) == firstTwo);
        size_t calls = 0;
        int32_t delivered = 0;
        const FrameReader::Result r = reader.deliver(
            [&](const uint8_t*, int32_t) { return ++calls < 2; }, delivered);
        KM_FUZZ_CHECK(r == FrameReader::Refused && calls == 2);
        KM_FUZZ_CHECK(static_cast<size_t>(delivered) == whole.frames[0].size());
    }
    return 0;
}
