// Damaged messages of the object types: every mutant is read whole or refused.
#include "units/BuildingComplex.h"

#include "kmgen_lib/itemDbWriter.h"
#include "services/GameData.h"
#include "services/Log.h"
#include "support/Mutation.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace km;

// Feeds damaged copies of one valid message body to its reader. A type data base of four rows is
// loaded first, so a damaged row number has a real limit to break. Refused mutants are only
// counted; accepted ones must hold a known row, terminated strings and a party from 0 to 8.
TEST(UnitsRobustness, DamagedBuildComplexMessagesAreReadWholeOrRefused)
{
    log_setConsoleWriter(nullptr);
    BuildComplexMsg msg;
    msg.row = 1;
    std::strcpy(msg.name, "Complex_GROUP_HU_BARRACK");
    std::strcpy(msg.code, "01");
    msg.party = 2;
    msg.x = 640;
    msg.y = 320;
    std::vector<uint8_t> bytes;
    AppendBuildComplexMsg(msg, bytes);
    // The reader takes the body without the two leading bytes that the writer puts in front.
    const std::vector<uint8_t> valid(bytes.begin() + 2, bytes.end());
    testsupport::TempDir dir;
    std::vector<std::string> columns(100, "c");
    CItemDbWriter w(columns);
    for (int row = 0; row < 4; ++row)
        w.addRow("t" + std::to_string(row), {{98, ItemDbValue::Int(4)}});
    const std::string path = dir.path() + "/tkdb.idb";
    ASSERT_TRUE(w.write(path.c_str()));
    ASSERT_TRUE(g_ItemDb.load(path.c_str()));
    testsupport::MutationPlan plan;
    plan.seed = 46;
    plan.count = 400;
    plan.fields = {{0, 2}, {133, 2}};
    int refused = 0, taken = 0;
    testsupport::ForEachMutant(valid, plan, [&](const testsupport::Mutant& m) {
        BuildComplexMsg out;
        if (!ReadBuildComplexMsg(m.bytes.data(), m.bytes.size(), out)) {
            ++refused;
            return;
        }
        ++taken;
        EXPECT_TRUE(out.row >= 0 && out.row < 4) << m.what;
        EXPECT_LT(std::strlen(out.name), kBuildComplexNameBytes) << m.what;
        EXPECT_LT(std::strlen(out.code), kBuildComplexCodeBytes) << m.what;
        EXPECT_TRUE(out.party >= 0 && out.party <= 8) << m.what;
    });
    // Both outcomes must occur, or the checks on accepted mutants would prove little.
    EXPECT_GT(refused, 0);
    EXPECT_GT(taken, 0);
    // The data base is global and would otherwise stay loaded for later tests.
    g_ItemDb.clear();
}
