// The demo installation the build assembles, and the copy of it each test plays in: a game writes
// its log, saves, screenshots and settings into its installation, so tests that ran side by side in
// the built one would read each other's files.
#pragma once
#include "support/CheckoutPaths.h"
#include "support/DemoCopy.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace e2e {

// The build tree's demo installation: tests read it and copy it, and never run a program in it.
inline const std::string& BuiltDemo()
{
    static const std::string path = testsupport::BuildPath("demo");
    return path;
}

// The running test's own copy of the built installation, made on the test's first call and kept
// until the test program ends; withVideos keeps the intro videos, as a player's installation has.
inline const std::string& OwnDemo(bool withVideos = true)
{
    struct Copy
    {
        testsupport::TempDir dir;
        std::string path;
    };
    static std::map<std::pair<std::string, bool>, std::unique_ptr<Copy>> copies;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : std::string();
    std::unique_ptr<Copy>& copy = copies[{name, withVideos}];
    if (!copy) {
        copy = std::make_unique<Copy>();
        copy->path = copy->dir / "demo";
        testsupport::CopyDemoInstallation(BuiltDemo(), copy->path, withVideos);
    }
    return copy->path;
}

} // namespace e2e
