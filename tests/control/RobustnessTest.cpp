// Damaged saved party relations: every mutant loads whole or is refused with the reset matrix.
#include "control/PartyRelations.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"

#include "support/Mutation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace km;

TEST(ControlRobustness, DamagedPartyRelationsLoadWholeOrNotAtAll)
{
    const auto previous = _exception::getErrorHook();
    _exception::setErrorHook([](const _string&, bool) {});
    gPartyRelations.reset();
    gPartyRelations.set(1, 2, 0);
    gPartyRelations.set(6, 8, 32);
    _datastream saved(128);
    gPartyRelations.save(saved);
    const std::vector<uint8_t> valid(saved.getBuffer(), saved.getBuffer() + saved.getPos());
    testsupport::MutationPlan plan;
    plan.seed = 78;
    plan.count = 500;
    plan.fields = {{0, 2}};
    int taken = 0;
    testsupport::ForEachMutant(valid, plan, [&](const testsupport::Mutant& m) {
        gPartyRelations.set(3, 4, 0);
        _datastream input(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        const bool loaded = gPartyRelations.load(input);
        _datastream again(128);
        gPartyRelations.save(again);
        if (loaded) {
            ++taken;
            ASSERT_GE(m.bytes.size(), 83u) << m.what;
            EXPECT_EQ(std::memcmp(again.getBuffer(), m.bytes.data(), 83), 0) << m.what;
        } else {
            CPartyRelations reset;
            _datastream expected(128);
            reset.save(expected);
            EXPECT_TRUE(again.equalsBlock(expected.getPos(), expected.getBuffer())) << m.what;
        }
    });
    EXPECT_GT(taken, 0);
    gPartyRelations.reset();
    _exception::setErrorHook(previous);
}
