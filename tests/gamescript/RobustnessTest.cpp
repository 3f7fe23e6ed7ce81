// Damaged saved forms of the game's script values: a refused record changes nothing.
#include "gamescript/ScriptVarClusterSolver.h"
#include "gamescript/ScriptVarObject.h"
#include "gamescript/ScriptVarPathProbe.h"
#include "support/Mutation.h"
#include "kmgen_lib/csb.h"

#include <gtest/gtest.h>

using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;

// The source tree is saved once, and ForEachMutant hands each damaged copy of those bytes to a new
// solver that already holds contents of its own. A refused load has to leave both the solver and
// the stream position as they were, so the record must be checked before anything in the solver is
// replaced.
TEST(GameScriptRobustness, DamagedClusterSolversLoadWholeOrNotAtAll)
{
    CScriptVarClusterSolver source;
    const float points[][2] = {{0, 0}, {10, 0}, {100, 0}, {104, 3}, {300, 300}};
    // The first two points are 10 apart and the next two 5 apart (4 and 3 along the axes), both
    // below the limit of 20 set next, while the last lies hundreds away from the others.
    for (const auto& p : points)
        source.root().addChild(new km::_clusterNode(p[0], p[1], 0.0f));
    source.root().mergeLimit = 20.0f;
    source.root().mergeClosestChildren(2);
    km::_datastream stream(4096);
    ASSERT_TRUE(source.save(stream));
    // Just the written part is copied, up to the stream's position; the 4096 given to the stream
    // is room, not record length.
    const std::vector<uint8_t> valid(stream.getBuffer(), stream.getBuffer() + stream.getPos());

    MutationPlan plan;
    plan.seed = 31;
    plan.count = 1500;
    // Flag, limit, then the root's child count.
    plan.fields = {{5, 4}, {21, 4}, {37, 4}};
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        CScriptVarClusterSolver solver;
        // One child and a limit of 7 differ from the saved limit of 20, so a load that fails half
        // way shows up as a changed limit or child count.
        solver.root().addChild(new km::_clusterNode(1.0f, 2.0f, 0.0f));
        solver.root().mergeLimit = 7.0f;
        km::_datastream data(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        if (!solver.load(data)) {
            // A failing ASSERT leaves just this lambda call, so the remaining mutants still run.
            ASSERT_EQ(solver.root().childCount(), 1);
            EXPECT_EQ(solver.root().mergeLimit, 7.0f);
            EXPECT_EQ(data.getPos(), 0);
            return;
        }
        // The position is held to an upper bound, not to equality, because a record may be
        // accepted without being read to the last byte.
        EXPECT_LE(data.getPos(), static_cast<int32_t>(m.bytes.size()));
        // A loaded tree can be merged on.
        solver.root().mergeClosestChildren(1000);
    });
}

TEST(GameScriptRobustness, DamagedObjectValuesLoadWholeOrNotAtAll)
{
    CScriptVarObject source;
    // 8191 is the highest number the range check below lets through. One more bit set makes it
    // 16383, which must not come out of a successful load.
    source.hObject.sObjNr = 8191;
    source.hObject.uid = 0x01020304u;
    source.bPointToLeader = true;
    km::_datastream stream(64);
    ASSERT_TRUE(source.save(stream));
    const std::vector<uint8_t> valid(stream.getBuffer(), stream.getBuffer() + stream.getPos());

    MutationPlan plan;
    plan.seed = 43;
    plan.count = 500;
    // The object number, the uid and the flag.
    plan.fields = {{0, 2}, {4, 4}, {8, 1}};
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        CScriptVarObject value;
        value.hObject.sObjNr = 5;
        value.hObject.uid = 77;
        km::_datastream data(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        if (!value.load(data)) {
            EXPECT_EQ(value.hObject.sObjNr, 5);
            EXPECT_EQ(value.hObject.uid, 77u);
            // The flag was not set on this value, while the source saved it as true, so a flag
            // copied before a refusal would be caught here.
            EXPECT_FALSE(value.bPointToLeader);
            return;
        }
        // -1 is the one number outside 0 to 8191 that a loaded value may hold.
        EXPECT_TRUE(value.hObject.sObjNr == -1 || (value.hObject.sObjNr >= 0 && value.hObject.sObjNr < 8192))
            << value.hObject.sObjNr;
    });
}

TEST(GameScriptRobustness, DamagedProbeValuesLoadWholeOrNotAtAll)
{
    CScriptVarProbeObject source;
    source.hObject.sObjNr = 8191;
    source.hObject.uid = 0x01020304u;
    source.fValue = 3.5f;
    source.sBestOpsId = 7001;
    source.sBestGroup = 13;
    km::_datastream stream(64);
    ASSERT_TRUE(source.save(stream));
    const std::vector<uint8_t> valid(stream.getBuffer(), stream.getBuffer() + stream.getPos());

    MutationPlan plan;
    plan.seed = 47;
    plan.count = 500;
    // The object number, the uid, the value, the goid and the type row.
    plan.fields = {{0, 2}, {4, 4}, {8, 4}, {12, 4}, {16, 2}};
    ForEachMutant(valid, plan, [&](const Mutant& m) {
        SCOPED_TRACE(m.what);
        CScriptVarProbeObject value;
        // The object number and sBestGroup get values that differ from the saved 8191 and 13, so
        // taking over either one in a refused load is noticed.
        value.hObject.sObjNr = 5;
        value.sBestGroup = 9;
        km::_datastream data(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        const bool loaded = value.load(data);
        if (loaded)
            EXPECT_TRUE(value.hObject.sObjNr == -1 || (value.hObject.sObjNr >= 0 && value.hObject.sObjNr < 8192))
                << value.hObject.sObjNr;
        else
            EXPECT_TRUE(value.hObject.sObjNr == 5 && value.sBestGroup == 9);
        // No store is running here: the value has no object of its own to mark at its end.
        value.hObject.clear();
    });
}
