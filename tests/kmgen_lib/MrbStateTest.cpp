// Tests of the raster buffer's saved block: byte layout, exact round trips, damaged blocks.
#include "kmgen_lib/_exception.h"
#include "kmgen_lib/_mrb.h"
#include "kmgen_lib/csb.h"
#include "support/RaisedTexts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace km;

namespace {

using testsupport::RaisedTexts;
using testsupport::RecordRaised;

// Collects the text of each raised error through the hook. The list is shared between tests, so it
// is emptied before the hook goes in.
class MrbState : public testing::Test
{
protected:
    void SetUp() override
    {
        RaisedTexts().clear();
        _exception::setErrorHook(RecordRaised);
    }
    void TearDown() override { _exception::setErrorHook(nullptr); }
};

// Returns only the bytes up to the write position, since the stream's buffer may be larger than
// what was written.
std::vector<uint8_t> Saved(_mrb& m)
{
    _datastream s(64);
    EXPECT_TRUE(m.state_get(s));
    return std::vector<uint8_t>(s.getBuffer(), s.getBuffer() + s.getPos());
}

// Splits a value into four bytes, lowest first. The unsigned cast makes negative values shift
// cleanly: -2 gives FE FF FF FF.
std::vector<uint8_t> Le32(int32_t v)
{
    auto u = static_cast<uint32_t>(v);
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// A block written field by field, so tests can damage any one field.
struct Block
{
    // A mark is a two-byte length, low byte first, followed by that many characters.
    std::vector<uint8_t> openMark{3, 0, 'm', 'r', 'b'};
    uint16_t bpc = 1;
    // Clip corners are inclusive, so the clip width is x2 - x1 + 1, here 1 - 0 + 1 = 2. The
    // defaults form a valid block, so a test's damage is the only reason for it to fail.
    int32_t width = 2, height = 2, clipWidth = 2, clipHeight = 2, x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    std::vector<uint8_t> cells{1, 2, 3, 4};
    std::vector<uint8_t> closeMark{4, 0, '/', 'm', 'r', 'b'};

    // Joins the fields in saved order. The undamaged block takes 5 + 2 + 32 + 4 + 6 = 49 bytes.
    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out = openMark;
        out.push_back(static_cast<uint8_t>(bpc));
        out.push_back(static_cast<uint8_t>(bpc >> 8));
        for (int32_t v : {width, height, clipWidth, clipHeight, x1, y1, x2, y2}) {
            auto le = Le32(v);
            out.insert(out.end(), le.begin(), le.end());
        }
        out.insert(out.end(), cells.begin(), cells.end());
        out.insert(out.end(), closeMark.begin(), closeMark.end());
        return out;
    }
};

// A buffer with known content, to see that a refused load leaves it alone.
void MakeKnown(_mrb& m)
{
    uint8_t* cells = nullptr;
    m._mrb_alloc8(3, 1, &cells);
    cells[0] = 7;
    m.clip_set(1, 0, 2, 0);
}

// Checks size, cell width, a cell and the clip, so a load that changed one of them before failing
// is noticed.
void ExpectKnown(_mrb& m)
{
    EXPECT_EQ(m.getWidth(), 3);
    EXPECT_EQ(m.getHeight(), 1);
    EXPECT_EQ(m.getBytesPerCell(), 1);
    EXPECT_EQ(m.cell_get(0, 0), 7u);
    EXPECT_EQ(m.getClipRect(), _rect(1, 0, 2, 0));
}

} // namespace

TEST_F(MrbState, ByteLayout)
{
    _mrb m(2, 1, 2);
    m.cell_set(0, 0, 0x1234);
    m.cell_set(1, 0, 0xABCD);
    // A clip smaller than the buffer keeps the clip size (1, 1) distinct from the buffer size (2,
    // 1) in the expected bytes.
    m.clip_set(1, 0, 1, 0);
    const std::vector<uint8_t> expected = {
        3,    0,    'm',  'r',  'b',            // mark
        2,    0,                                // cell width
        2,    0,    0,    0,    1,   0,   0, 0, // width, height
        1,    0,    0,    0,    1,   0,   0, 0, // clip width, clip height
        1,    0,    0,    0,    0,   0,   0, 0, // x1, y1
        1,    0,    0,    0,    0,   0,   0, 0, // x2, y2
        0x34, 0x12, 0xCD, 0xAB,                 // cells
        4,    0,    '/',  'm',  'r', 'b',       // mark
    };
    EXPECT_EQ(Saved(m), expected);
}

TEST_F(MrbState, RoundTripIsExact)
{
    // The fixed seed makes each run use the same cells.
    std::mt19937 rng(3);
    for (int16_t bpc : {1, 2, 4}) {
        _mrb m(7, 5, bpc);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 7; ++x)
                m.cell_set(x, y, rng());
        m.clip_set(2, 1, 5, 3);
        const std::vector<uint8_t> first = Saved(m);

        _datastream in(first.data(), static_cast<int32_t>(first.size()));
        // Starts with another size and cell width, so matching results must come from the block.
        _mrb back(1, 1, 1);
        ASSERT_TRUE(back.state_set(in));
        // The load stops right after the closing mark, which is what lets blocks follow each other
        // in one stream.
        EXPECT_EQ(in.getPos(), static_cast<int32_t>(first.size()));
        EXPECT_TRUE(back.isOwned());
        EXPECT_EQ(back.getClipRect(), _rect(2, 1, 5, 3));
        EXPECT_EQ(back.getClipWidth(), 4);
        EXPECT_EQ(back.getClipHeight(), 3);
        EXPECT_EQ(Saved(back), first) << "bpc " << bpc;
    }

    // A fresh empty buffer comes back as just that.
    _mrb empty;
    // Cell width 0 is accepted here because there are no cells; the damaged-block test refuses it
    // for a buffer that has some.
    const std::vector<uint8_t> none = Saved(empty);
    _datastream in(none.data(), static_cast<int32_t>(none.size()));
    _mrb back(4, 4, 2);
    ASSERT_TRUE(back.state_set(in));
    EXPECT_EQ(back.getData(), nullptr);
    EXPECT_EQ(back.getWidth(), 0);
    EXPECT_EQ(back.getBytesPerCell(), 0);
    EXPECT_EQ(back.getClipWidth(), 0);
    EXPECT_EQ(Saved(back), none);

    // Two blocks in one stream are read one after the other.
    _mrb a(2, 2, 1), b(3, 1, 4);
    a.cell_set(1, 1, 5);
    b.cell_set(2, 0, 0xDEADBEEF);
    _datastream s(16);
    ASSERT_TRUE(a.state_get(s));
    ASSERT_TRUE(b.state_get(s));
    // Saving leaves the position at the end, so it is rewound before loading in the same order.
    s.setPos(0);
    _mrb ra, rb;
    ASSERT_TRUE(ra.state_set(s));
    ASSERT_TRUE(rb.state_set(s));
    EXPECT_EQ(ra.cell_get(1, 1), 5u);
    EXPECT_EQ(rb.cell_get(2, 0), 0xDEADBEEFu);
    EXPECT_TRUE(RaisedTexts().empty());
}

TEST_F(MrbState, StaticBuffersAndFullStreamsAreRefused)
{
    uint16_t borrowed[4] = {};
    _mrb m;
    m._mrb_static16(borrowed, 2, 2);
    _datastream s(64);
    EXPECT_FALSE(m.state_get(s));
    ASSERT_EQ(RaisedTexts().size(), 1u);
    EXPECT_EQ(RaisedTexts()[0], "mrb: state_get not allowed for static mrb's...");
    // The refusal comes before the first byte, so the stream holds no partial block.
    EXPECT_EQ(s.getPos(), 0);
    {
        // While a scope is open, the same refusal throws instead of returning false.
        _exception::TryScope scope;
        EXPECT_THROW(m.state_get(s), _exception);
    }

    // A fixed-size stream that drops part of the block does not report a save.
    _mrb big(8, 8, 4);
    _datastream fixed;
    // The cells alone need 8 x 8 x 4 = 256 bytes, far beyond 40.
    fixed.reinit(0, 40, 0);
    EXPECT_FALSE(big.state_get(fixed));
}

// Loads each damaged block twice, outside and inside a try scope, and expects the target buffer to
// be unchanged both times.
TEST_F(MrbState, DamagedBlocksFailTheLoad)
{
    struct Case
    {
        const char* what;
        void (*damage)(Block&);
    };
    const Case cases[] = {
        {"open mark",
         [](Block& b) {
             b.openMark = {3, 0, 'm', 'r', 'x'};
         }},
        {"close mark", [](Block& b) { b.closeMark = {4, 0, '/', 'm', 'r', 'x'}; }},
        {"cell width 3", [](Block& b) { b.bpc = 3; }},
        {"cell width 0 with cells", [](Block& b) { b.bpc = 0; }},
        {"negative width", [](Block& b) { b.width = -2; }},
        {"huge height", [](Block& b) { b.height = 0x7FFFFFFF; }},
        {"more cells than data",
         [](Block& b) {
             // The size now asks for 2 x 3 = 6 cells while 4 are present. The clip fields follow
             // the height, so the rectangle is not what gets refused.
             b.height = 3;
             b.y2 = 2;
             b.clipHeight = 3;
         }},
        {"size product overflow",
         [](Block& b) {
             // 65536 x 65536 is 2^32, which wraps to 0 in 32 bits, so a wrapped product would seem
             // to need no data at all.
             b.width = b.height = 65536;
             b.x2 = b.y2 = 65535;
             b.clipWidth = b.clipHeight = 65536;
         }},
        {"clip outside",
         [](Block& b) {
             // Column 2 is one past the last. The width of 3 agrees with the corners, leaving the
             // position as the only fault.
             b.x2 = 2;
             b.clipWidth = 3;
         }},
        {"clip reversed",
         [](Block& b) {
             // The width still agrees with the corners, 0 - 1 + 1 = 0, so the order of the corners
             // must be tested in its own right.
             b.x1 = 1;
             b.x2 = 0;
             b.clipWidth = 0;
         }},
        {"clip negative",
         [](Block& b) {
             // Rows -1 to 1 make 3, so the stored height is consistent and only the negative
             // corner is wrong.
             b.y1 = -1;
             b.clipHeight = 3;
         }},
        {"clip size mismatch", [](Block& b) { b.clipWidth = 5; }},
        {"empty with a clip",
         [](Block& b) {
             // The cells go too, so the closing mark still lies where a load of no cells expects
             // it; the 2 x 2 clip stays behind.
             b.width = 0;
             b.cells.clear();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block block;
        c.damage(block);
        const std::vector<uint8_t> bytes = block.bytes();
        // Emptied for each case, so the count below shows exactly one error per failed load.
        RaisedTexts().clear();
        _mrb m;
        MakeKnown(m);
        _datastream in(bytes.data(), static_cast<int32_t>(bytes.size()));
        EXPECT_FALSE(m.state_set(in));
        EXPECT_EQ(RaisedTexts().size(), 1u);
        ExpectKnown(m);

        // Inside a km try the failure throws, so the caller abandons the whole load.
        _datastream again(bytes.data(), static_cast<int32_t>(bytes.size()));
        // Opened only after the first load, which had to return false rather than throw. It lasts
        // until the end of this pass.
        _exception::TryScope scope;
        EXPECT_THROW(m.state_set(again), _exception);
        ExpectKnown(m);
    }

    // A stream ending anywhere inside the block.
    const std::vector<uint8_t> whole = Block().bytes();
    {
        _mrb probe;
        _datastream in(whole.data(), static_cast<int32_t>(whole.size()));
        // Shows that the uncut block loads, so the failures below come from the cut alone.
        ASSERT_TRUE(probe.state_set(in));
    }
    // Runs from an empty stream to one lacking just the last byte of the closing mark, 48 of 49
    // bytes.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        _mrb m;
        MakeKnown(m);
        _datastream in(whole.data(), static_cast<int32_t>(cut));
        EXPECT_FALSE(m.state_set(in));
        ExpectKnown(m);
    }
}
