// Damaged saved party relations: every mutant loads whole or is refused with the reset matrix;
// damaged control-group records load their whole goids only.
#include "control/ControlGroups.h"
#include "control/PartyRelations.h"
#include "control/SectorGrid.h"
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "objects/ObjectModel.h"
#include "objects/store/ObjectStore.h"
#include "services/Log.h"
#include "services/SaveGameStream.h"

#include "support/Mutation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace km;

TEST(ControlRobustness, DamagedPartyRelationsLoadWholeOrNotAtAll)
{
    const auto previous = _exception::getErrorHook();
    // Damaged input may raise errors through the global hook, so it is silenced here and restored
    // at the end.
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
    // An offset and a length: the two count bytes, on whose value a load stands or falls.
    plan.fields = {{0, 2}};
    int taken = 0;
    testsupport::ForEachMutant(valid, plan, [&](const testsupport::Mutant& m) {
        // A change that is neither in the saved image nor in the reset matrix, so leftovers from
        // before the load would show in both branches.
        gPartyRelations.set(3, 4, 0);
        _datastream input(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        const bool loaded = gPartyRelations.load(input);
        _datastream again(128);
        gPartyRelations.save(again);
        if (loaded) {
            ++taken;
            // Longer input may load too. Only the first 83 bytes count, so only they are compared
            // with the matrix saved again.
            ASSERT_GE(m.bytes.size(), 83u) << m.what;
            EXPECT_EQ(std::memcmp(again.getBuffer(), m.bytes.data(), 83), 0) << m.what;
        } else {
            // A newly constructed matrix serves as the reference for the reset state.
            CPartyRelations reset;
            _datastream expected(128);
            reset.save(expected);
            EXPECT_TRUE(again.equalsBlock(expected.getPos(), expected.getBuffer())) << m.what;
        }
    });
    // If every mutant were refused, the comparison of loaded data would never have run.
    EXPECT_GT(taken, 0);
    gPartyRelations.reset();
    _exception::setErrorHook(previous);
}

TEST(ControlRobustness, DamagedSectorGridsLoadWholeOrNotAtAll)
{
    const auto previous = _exception::getErrorHook();
    _exception::setErrorHook([](const _string&, bool) {});
    log_setConsoleWriter(nullptr);
    InitObjectStore();
    CreateGlobalSectorGrids(600, 300);
    _OBJECT* obj = MainObject(7);
    obj->uid = 99;
    obj->goid = 31;
    obj->fX = 520.0f;
    obj->fY = 280.0f;
    GetSectorGrid(SECTORS_SHARED).addObject(obj);
    GetSectorGrid(SECTORS_OBJECTS).addObjectRef(obj);
    // Saves all sector grids to bytes, which lets whole states be compared before and after a
    // load.
    auto image = [] {
        _datastream out(4096);
        SaveSectorGrids(out);
        return std::vector<uint8_t>(out.getBuffer(), out.getBuffer() + out.getPos());
    };
    const std::vector<uint8_t> valid = image();
    testsupport::MutationPlan plan;
    plan.seed = 80;
    plan.count = 300;
    plan.truncations = 100;
    // The party grid count, the first grid's columns and rows, and its first cell's bit count.
    plan.fields = {{12, 4}, {47, 4}, {51, 4}, {72, 4}};
    int taken = 0;
    testsupport::ForEachMutant(valid, plan, [&](const testsupport::Mutant& m) {
        // Each mutant starts from fresh grids with the object only in the shared one. That differs
        // from the valid image, which also holds a reference in the objects grid, so a load that
        // did only part of its work can be told apart.
        CreateGlobalSectorGrids(600, 300);
        GetSectorGrid(SECTORS_SHARED).addObject(obj);
        const std::vector<uint8_t> before = image();
        _datastream input(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        if (LoadSectorGrids(input)) {
            ++taken;
            const std::vector<uint8_t> after = image();
            _datastream again(after.data(), static_cast<int32_t>(after.size()));
            // A changed value may still load, so the result isn't compared with the mutant. It
            // only has to save to an image that loads again.
            EXPECT_TRUE(LoadSectorGrids(again)) << m.what;
        } else {
            // Unlike the party relations, a refused load leaves the grids as they were instead of
            // resetting them.
            EXPECT_EQ(image(), before) << m.what;
        }
    });
    EXPECT_GT(taken, 0);
    DestroyGlobalSectorGrids();
    InitObjectStore();
    _exception::setErrorHook(previous);
}

TEST(ControlRobustness, DamagedControlGroupRecordsLoadTheirWholeGoidsOnly)
{
    // Ten 32-bit goids with -1 for an empty place, 40 bytes in all.
    SaveWriter out;
    for (int32_t goid : {3, -1, 77, -1, -1, 12, -1, -1, -1, 9})
        out.i32(goid);
    testsupport::MutationPlan plan;
    plan.seed = 88;
    plan.count = 300;
    // Aims at the first goid and at the one at byte 20, which is 20 / 4 = index 5 and holds 12.
    plan.fields = {{0, 4}, {20, 4}};
    testsupport::ForEachMutant(out.bytes, plan, [&](const testsupport::Mutant& m) {
        CControlGroups groups;
        SaveReader in(m.bytes);
        // A short record isn't an error: the load succeeds and always leaves ten pending entries.
        ASSERT_TRUE(groups.load(in)) << m.what;
        ASSERT_EQ(groups.pending().size(), 10u) << m.what;
        for (size_t i = 0; i < 10; ++i) {
            int32_t stored = -1;
            // A goid counts only if all four bytes are there. With 10 bytes left, entries 0 and 1
            // are read, while entry 2 would need 12 and stays -1.
            if ((i + 1) * 4 <= m.bytes.size())
                std::memcpy(&stored, m.bytes.data() + i * 4, 4);
            EXPECT_EQ(groups.pending()[i], stored) << m.what;
        }
        // The update tries to turn the pending goids into objects. It finds no match, so each
        // group must stay empty.
        groups.update(1);
        for (int32_t n = 0; n < CControlGroups::kGroups; ++n)
            EXPECT_EQ(groups.getFirstObjectId(n), -1) << "no object carries a stored goid: " << m.what;
    });
}
