// Fuzz target: the video settings files ("video-settings.txt" and its window twin). Whatever a file
// holds, the reader sets only the keyed values of the record, each from its own line; and a record
// written in the file's form reads back whole.
#include "FuzzScratch.h"
#include "FuzzTarget.h"
#include "services/Settings.h"

#include <string>

namespace {

bool operator==(const VideoSettings& a, const VideoSettings& b)
{
    return a.lWidth == b.lWidth && a.lHeight == b.lHeight && a.lBitDepth == b.lBitDepth &&
           a.lFourth == b.lFourth && a.lRefreshRate == b.lRefreshRate && a.lVsync == b.lVsync &&
           a.lSkipFrames == b.lSkipFrames;
}

std::string Text(const VideoSettings& r)
{
    return "resolution " + std::to_string(r.lWidth) + " " + std::to_string(r.lHeight) + "\r\nBitDepth " +
           std::to_string(r.lBitDepth) + "\nrefreshrate\t" + std::to_string(r.lRefreshRate) + "\nvsync " +
           std::to_string(r.lVsync) + "\nskipframes " + std::to_string(r.lSkipFrames) + "\n";
}

int32_t Word(const uint8_t* data, size_t size, size_t at)
{
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v = v << 8 | (at + i < size ? data[at + i] : 0u);
    return static_cast<int32_t>(v);
}

} // namespace

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.push_back(Text(VideoSettings{}));
    seeds.push_back(
        "resolution 800\nbitdepth x\n\n   vsync   0 9\nREFRESHRATE -75\nunknown 1 2 3\nskipframes");
    seeds.push_back("resolution " + std::string(1100, '9') + " 600\nvsync 1");
    seeds.push_back(std::string(1030, ' ') + "bitdepth 16\nbitdepth 24");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The file as it is: the value without a key stays, whatever else the file sets.
    VideoSettings read;
    read.lFourth = 12345;
    ReadVideoSettings(read, kmfuzz::Write("video-settings.txt", data, size).c_str());
    KM_FUZZ_CHECK(read.lFourth == 12345);

    // A record of the input's numbers in the file's form comes back whole.
    VideoSettings record;
    record.lWidth = Word(data, size, 0);
    record.lHeight = Word(data, size, 4);
    record.lBitDepth = Word(data, size, 8);
    record.lRefreshRate = Word(data, size, 12);
    record.lVsync = Word(data, size, 16);
    record.lSkipFrames = Word(data, size, 20);
    const std::string text = Text(record);
    VideoSettings back;
    ReadVideoSettings(
        back,
        kmfuzz::Write("written.txt", reinterpret_cast<const uint8_t*>(text.data()), text.size()).c_str());
    KM_FUZZ_CHECK(back == record);
    return 0;
}
