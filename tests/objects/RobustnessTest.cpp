// Damaged saved state of the object model: every mutant is taken whole or leaves the old state.
#include "objects/commands/Triggers.h"
#include "objects/combat/ShotMessage.h"
#include "objects/store/GameEvents.h"
#include "services/SaveGameStream.h"

#include "kmgen_lib/_exception.h"
#include "kmgen_lib/csb.h"
#include "support/Mutation.h"
#include "support/QuietErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace km;
using testsupport::ForEachMutant;
using testsupport::Mutant;
using testsupport::MutationPlan;

namespace {

using testsupport::QuietRaise;

// Every accepted mutant is written out again, and the new form must be as long as the bytes the
// reader consumed. Every refused one must leave the target as it stood before the call.
TEST(ObjectRobustness, DamagedGameEventChunksKeepTheOldRecords)
{
    CGameEvents saved;
    saved.setLifetime(15000);
    // Index 2 carries 66001, a number too large for 16 bits, while the others carry -1. The fourth
    // value runs 1, 2, 3, 1.
    for (int i = 0; i < 4; ++i)
        saved.append({i * 10, i * 20, i == 2 ? 66001 : -1, static_cast<int16_t>(1 + i % 3), 7, 1000 * i});
    _datastream out(64);
    saved.state_get(out);
    const std::vector<uint8_t> bytes(out.getBuffer(), out.getBuffer() + out.getPos());
    // The hook is swapped for the whole run and put back at the end. A failing ASSERT inside the
    // lambda returns from the lambda alone, so the restoring call is still reached.
    const auto previous = _exception::getErrorHook();
    _exception::setErrorHook(QuietRaise);
    MutationPlan plan;
    // The pairs in plan.fields are byte offset and width. The lifetime at 5 ends at 9, the count
    // there ends at 13, and the first record starts at 13 with its goid 8 bytes in.
    plan.count = 1500;
    // The lifetime and the count, and the first record's goid.
    plan.fields = {{5, 4}, {9, 4}, {13 + 8, 4}};
    int taken = 0;
    ForEachMutant(bytes, plan, [&](const Mutant& m) {
        CGameEvents target;
        // One recognisable record makes an untouched target differ from an emptied or half-filled
        // one.
        target.append({1, 2, -1, 2, 3, 4});
        _datastream in(m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        if (target.state_set(in)) {
            ++taken;
            _datastream again(64);
            target.state_get(again);
            // The comparison uses the read position, not the mutant's size, so bytes left over
            // behind a complete form are allowed.
            ASSERT_EQ(again.getPos(), in.getPos()) << m.what;
        } else {
            ASSERT_EQ(target.records().size(), 1u) << m.what;
            ASSERT_EQ(target.records()[0].sParam, 3) << m.what;
            ASSERT_EQ(target.lifetime(), kGameEventLifetime) << m.what;
        }
    });
    _exception::setErrorHook(previous);
    // Without this a reader that refuses all input would pass.
    EXPECT_GT(taken, 0);
}

} // namespace

namespace {

// Both lists follow the same pattern: fill one, write it, then read mutants into a target that
// already holds one entry, so a refused read can be told from a cleared table.
TEST(ObjectRobustness, DamagedTriggerAndSubMissionFormsKeepTheOldTables)
{
    CTriggerList triggers;
    for (int i = 0; i < 5; ++i)
        triggers.create();
    // Changing entries 3 and 4 gives the saved form more than five freshly created triggers.
    triggers.addToCount(3, 2);
    triggers.fire(4);
    SaveWriter tw;
    triggers.write(tw);
    MutationPlan plan;
    plan.count = 1500;
    plan.fields = {{0, 4}, {4, 2}, {6, 2}, {8, 2}, {10, 1}};
    int taken = 0;
    ForEachMutant(tw.bytes, plan, [&](const Mutant& m) {
        CTriggerList target;
        target.create();
        SaveReader in(m.bytes);
        if (target.read(in, true)) {
            ++taken;
            SaveWriter again;
            target.write(again);
            // What was consumed is the mutant's size less what the reader has left, and rewriting
            // the accepted list must give that length.
            ASSERT_EQ(again.bytes.size(), m.bytes.size() - in.left()) << m.what;
            // Ids must not be negative and must lie below nextId; a negative nextId lifts the
            // upper bound but not the lower one.
            for (const CTriggerEntry& e : target.entries)
                ASSERT_TRUE(e.id >= 0 && (target.nextId < 0 || e.id < target.nextId)) << m.what;
        } else {
            ASSERT_EQ(target.entries.size(), 1u) << m.what;
            ASSERT_EQ(target.nextId, 1) << m.what;
        }
    });
    EXPECT_GT(taken, 0);

    CSubMissionList subs;
    subs.current = 3;
    subs.get(2)->parameters = {1, 2, 3};
    subs.get(4)->results = {9};
    SaveWriter sw;
    subs.write(sw);
    MutationPlan subPlan;
    subPlan.count = 1500;
    subPlan.fields = {{0, 4}, {4, 4}, {8, 1}, {11, 4}};
    ForEachMutant(sw.bytes, subPlan, [&](const Mutant& m) {
        CSubMissionList target;
        // Asking for record 0 of an empty list creates it, which is why a refused read must still
        // find one record with one result.
        target.get(0)->results = {7};
        SaveReader in(m.bytes);
        if (!target.read(in, true)) {
            ASSERT_EQ(target.records.size(), 1u) << m.what;
            ASSERT_EQ(target.records[0]->results.size(), 1u) << m.what;
        } else {
            ASSERT_LE(target.records.size(), 32768u) << m.what;
        }
    });
}

} // namespace

namespace {

TEST(ObjectRobustness, DamagedShotAnnouncementsAreReadWholeOrNotAtAll)
{
    // A valid body: shooter 3, shot 9, type row 4, start, direction, curve, altitude, bits, direction, time.
    std::vector<uint8_t> body;
    // Values go out low byte first, so put(0x10, 4) appends 10 00 00 00 in hex.
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            body.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    auto putFloat = [&](float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        put(bits, 4);
    };
    put(3, 2), put(9, 2), put(4, 2);
    for (float f : {300.0f, 640.0f, 8.0f, 0.8f, 1.2f, 0.0f, -0.001f, 0.5f, 8.0f})
        putFloat(f);
    put(0x10, 4), put(6, 2), put(12, 2);
    // Three 2-byte numbers, nine floats, one 4-byte and two 2-byte values make 6 + 36 + 4 + 4 = 50
    // bytes; the layout and the constant have to change together.
    ASSERT_EQ(body.size(), static_cast<size_t>(kAddShotBodyLength));
    MutationPlan plan;
    plan.count = 1500;
    // Offset 6 is the first start coordinate. Offset 30 is the seventh float, 6 + 6 * 4, which is
    // the curve.
    plan.fields = {{0, 2}, {2, 2}, {4, 2}, {6, 4}, {30, 4}};
    int taken = 0;
    ForEachMutant(body, plan, [&](const Mutant& m) {
        AddShotMessage msg;
        const bool read = ReadAddShotMessage(m.bytes.data(), static_cast<int32_t>(m.bytes.size()), msg);
        // A mutant shorter than the full body must be refused; a longer one may be read.
        ASSERT_EQ(read && m.bytes.size() < body.size(), false) << m.what;
        if (!read)
            return;
        ++taken;
        // Changed bits can turn a float into a NaN or an infinity, and neither may get through in
        // an accepted message.
        for (float v : {msg.world[0], msg.world[1], msg.world[2], msg.vel[0], msg.vel[1], msg.vel[2], msg.curve,
                        msg.altitudeRate, msg.altitude})
            ASSERT_TRUE(std::isfinite(v)) << m.what;
    });
    EXPECT_GT(taken, 0);
}

} // namespace
