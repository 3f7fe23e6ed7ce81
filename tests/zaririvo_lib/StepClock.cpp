// Every script test runs on a clock that moves only as the code reads it: time slices, sleeps and
// execution limits then depend on the script alone, never on how loaded the machine is.
#include "FakeProgram.h"

#include <gtest/gtest.h>

namespace {

class StepClockEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { InstallStepTestClock(); }
    void TearDown() override { platform::SetClockOverride({}); }
};

const auto* const g_stepClock = ::testing::AddGlobalTestEnvironment(new StepClockEnvironment);

} // namespace
