// Fuzz target: the ini files (settings, the registry file). Whatever a file holds, a value
// written reads back, the file's other sections survive the write, and a deleted key is gone.
#include "FuzzScratch.h"
#include "platform/ProfileFile.h"

#include <algorithm>

void KmFuzzSeeds(std::vector<std::string>& seeds)
{
    seeds.emplace_back("[Video]\r\nWidth=800\r\nHeight = 600 \r\n; comment\r\n\r\n[Sound]\r\nMusic=\"0.9\"\r\n");
    seeds.emplace_back("[a]\nx=1\n[b]\ny='2'\n[A]\nx=3");
    seeds.emplace_back("key=before any section\n[s]\r");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const std::string path = kmfuzz::Write("input.ini", data, size);
    const std::vector<std::string> sections = platform::ProfileSectionNames(path);
    for (const std::string& section : sections)
        (void)platform::ProfileReadString(path, section, "x", "none");

    KM_FUZZ_CHECK(platform::ProfileWriteString(path, "FuzzSection", "FuzzKey", "written value"));
    KM_FUZZ_CHECK(platform::ProfileReadString(path, "fuzzsection", "fuzzkey", "") == "written value");
    const std::vector<std::string> after = platform::ProfileSectionNames(path);
    for (const std::string& section : sections)
        KM_FUZZ_CHECK(std::find(after.begin(), after.end(), section) != after.end());

    // A second write replaces the value instead of adding a key the reader would not find.
    KM_FUZZ_CHECK(platform::ProfileWriteString(path, "FuzzSection", "FuzzKey", "second"));
    KM_FUZZ_CHECK(platform::ProfileReadString(path, "FuzzSection", "FuzzKey", "") == "second");
    KM_FUZZ_CHECK(platform::ProfileWriteString(path, "FuzzSection", "FuzzKey", nullptr));
    KM_FUZZ_CHECK(platform::ProfileReadString(path, "FuzzSection", "FuzzKey", "gone") == "gone");

    char small[8];
    const size_t copied = platform::ProfileReadString(path, "FuzzSection", "FuzzKey", "a long default", small, sizeof small);
    KM_FUZZ_CHECK(copied < sizeof small && small[copied] == 0);
    return 0;
}
