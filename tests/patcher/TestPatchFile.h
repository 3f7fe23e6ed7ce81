// Patch files for the tests: a stand-in program image followed by a payload from the writer functions.
#pragma once
#include "patcher/PatchPayload.h"
#include "kmgen_lib/_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

struct StoredFile
{
    std::string name;
    std::string data;
    int64_t sizeSkew = 0; // added to the stated uncompressed size
};

// What goes behind the image: the script, the readme under its stored name, the files, and the
// total of their stated sizes plus totalSkew.
struct TestPatchContents
{
    std::string script;
    std::string readme;
    std::vector<StoredFile> files;
    const char* readmeName = "readme.txt";
    int64_t totalSkew = 0;
};

// Writes the image and the payload to path; every writer step must succeed.
inline void WriteTestPatch(const std::string& path, const std::string& image, const TestPatchContents& patch)
{
    std::ofstream(path, std::ios::binary) << image;
    km::_file out;
    ASSERT_TRUE(out.open(path.c_str(), "r+b"));
    EXPECT_TRUE(out.seekEnd(0));
    int64_t totalAt = 0;
    EXPECT_TRUE(WritePatchHeader(out, totalAt));
    std::string z;
    EXPECT_TRUE(CompressPatchData(patch.script, z));
    EXPECT_TRUE(WritePatchRecord(out, "patch.script", z, static_cast<uint32_t>(patch.script.size())));
    EXPECT_TRUE(WritePatchMark(out, kPatchReadmeMark));
    EXPECT_TRUE(CompressPatchData(patch.readme, z));
    EXPECT_TRUE(WritePatchRecord(out, patch.readmeName, z, static_cast<uint32_t>(patch.readme.size())));
    uint32_t total = 0;
    for (const StoredFile& f : patch.files) {
        EXPECT_TRUE(CompressPatchData(f.data, z));
        const auto size = static_cast<uint32_t>(static_cast<int64_t>(f.data.size()) + f.sizeSkew);
        EXPECT_TRUE(WritePatchRecord(out, f.name.c_str(), z, size));
        total += size;
    }
    EXPECT_TRUE(FinishPatchPayload(out, totalAt, static_cast<uint32_t>(total + patch.totalSkew)));
    EXPECT_TRUE(out.close());
}
