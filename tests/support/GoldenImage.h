// Golden images as text: each row of a picture as runs "count*RRGGBB", compared with a file that
// KM_UPDATE_GOLDEN=1 rewrites instead.
#pragma once
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace testsupport {

// `pixel` answers 0xRRGGBB for each point of the width x height picture.
inline std::string EncodeRuns(int width, int height, const std::function<uint32_t(int x, int y)>& pixel)
{
    std::ostringstream out;
    for (int y = 0; y < height; ++y) {
        int run = 0;
        uint32_t last = pixel(0, y);
        for (int x = 0; x <= width; ++x) {
            const uint32_t p = x < width ? pixel(x, y) : ~0u;
            if (x < width && p == last) {
                ++run;
                continue;
            }
            char token[32];
            std::snprintf(token, sizeof token, "%d*%06X ", run, last);
            out << token;
            run = 1;
            last = p;
        }
        out << "\n";
    }
    return out.str();
}

// True when the image equals the golden file (or the file was rewritten on request).
inline ::testing::AssertionResult MatchesGolden(const std::string& image, const std::string& path)
{
    if (std::getenv("KM_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << image;
        return ::testing::AssertionSuccess();
    }
    const std::string golden = ReadFile(path);
    if (golden.empty())
        return ::testing::AssertionFailure() << "no golden image " << path << " (KM_UPDATE_GOLDEN=1 writes it)";
    if (image != golden)
        return ::testing::AssertionFailure() << "the picture differs from " << path << ":\n" << image;
    return ::testing::AssertionSuccess();
}

} // namespace testsupport
