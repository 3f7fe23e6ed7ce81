// dimarrays: the index rule, element positions, refused sizes and the saved record.
#include "zaririvo_lib/ScriptDimArray.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/RaisedErrors.h"
#include "zaririvo_lib/RegisteredCall.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The number of sizes becomes the number of dimensions. The vector ends with this function, so
// init must not keep the pointer. A failed ASSERT here leaves this helper, not the calling test.
void initWith(CScriptDimArray& array, std::initializer_list<int32_t> sizes)
{
    std::vector<int32_t> s(sizes);
    ASSERT_TRUE(array.init(static_cast<int16_t>(s.size()), s.data()));
}

} // namespace

TEST(DimArray, IndexRuleOfOneDimension)
{
    CScriptDimArray array;
    const int32_t size = 10;
    ASSERT_TRUE(array.init(1, &size));
    // Index 0 is refused as well as 10: with size 10 the usable indices are 1 to 9. The value
    // comes first, then the index.
    EXPECT_FALSE(array.setElement(7, 0));
    EXPECT_FALSE(array.setElement(7, 10));
    EXPECT_TRUE(array.setElement(7, 9));
    struct Case
    {
        // -1 marks a dimension that is not given. Any other value in a dimension the array does
        // not have, even 0, makes the read return 0.
        int32_t i, j, k, expected;
    } cases[] = {{9, -1, -1, 7}, {9, 0, -1, 0},  {9, -1, 0, 0},
                 {9, 1, -1, 0},  {0, -1, -1, 0}, {-1, -1, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(array.getElement(c.i, c.j, c.k), c.expected) << c.i << "," << c.j << "," << c.k;
}

TEST(DimArray, PositionsOfTwoAndThreeDimensions)
{
    const int32_t sizes2[] = {4, 3};
    CScriptDimArray two;
    ASSERT_TRUE(two.init(2, sizes2));
    two.setElement(21, 2, 1);
    EXPECT_EQ(two.getElement(2, 1, -1), 21);
    EXPECT_EQ(two.getElement(2, 1, 1), 0);
    // Each index must be below its own size: 4 is too large for the first dimension and 3 for the
    // second.
    EXPECT_FALSE(two.setElement(1, 4, 1));
    EXPECT_FALSE(two.setElement(1, 2, 3));

    // The saved elements show where (2, 1) lies: position 6.
    km::_datastream stream(128);
    // The first index varies fastest: 2 + 1 * 4 = 6. Counting the second index fastest would give
    // 2 * 3 + 1 = 7.
    two.save(stream);
    km::_datastream in(stream.getBuffer(), stream.getPos());
    int16_t dims;
    int32_t header[3];
    in.readShort(dims);
    for (int32_t& h : header)
        in.readLong(h);
    // The record holds all 4 * 3 = 12 cells, including those at index 0, which setElement refuses.
    for (int32_t pos = 0; pos < 12; ++pos) {
        int32_t cell;
        ASSERT_TRUE(in.readLong(cell));
        EXPECT_EQ(cell, pos == 6 ? 21 : 0) << pos;
    }

    const int32_t sizes3[] = {3, 4, 5};
    CScriptDimArray three;
    ASSERT_TRUE(three.init(3, sizes3));
    // addElement changes the stored value: 0 + 5 - 2 = 3. Reading with the third index left out
    // returns 0, as three dimensions need all three.
    EXPECT_TRUE(three.addElement(5, 2, 3, 4));
    EXPECT_TRUE(three.addElement(-2, 2, 3, 4));
    EXPECT_EQ(three.getElement(2, 3, 4), 3);
    EXPECT_EQ(three.getElement(2, 3), 0);
    three.zero();
    EXPECT_EQ(three.getElement(2, 3, 4), 0);
}

TEST(DimArray, UninitialisedAddressesNothing)
{
    CScriptDimArray array;
    EXPECT_FALSE(array.setElement(1, 1));
    EXPECT_EQ(array.getElement(1), 0);
    EXPECT_EQ(array.getByteSize(), 0u);
}

TEST(DimArray, RefusesSizesAndProductsThatDoNotFit)
{
    // Besides sizes below 1 and dimension counts outside 1 to 3, the last row holds products that
    // do not fit: 65536 * 65536 is 2^32 and 2048 * 2048 * 2048 is 2^33, both 0 in 32 bits, and
    // 0x20000000 elements of 4 bytes make 2^31 bytes.
    struct Case
    {
        int16_t dims;
        int32_t sizes[3];
    } cases[] = {{1, {0, 0, 0}},         {1, {-5, 0, 0}},         {2, {4, 0, 0}},
                 {3, {2, 2, -1}},        {0, {1, 1, 1}},          {4, {1, 1, 1}},
                 {2, {65536, 65536, 0}}, {3, {2048, 2048, 2048}}, {1, {0x20000000, 0, 0}}};
    for (const Case& c : cases) {
        RaisedErrors errors;
        CScriptDimArray array;
        // The array holds elements beforehand, so the checks show that a refused init also drops
        // the old content.
        initWith(array, {3});
        EXPECT_FALSE(array.init(c.dims, c.sizes)) << c.dims << " " << c.sizes[0];
        EXPECT_EQ(array.getDimensionCount(), 0);
        EXPECT_EQ(array.getByteSize(), 0u);
        EXPECT_EQ(errors.texts().size(), 1u);
    }
}

TEST(DimArray, SaveAndLoadKeepDimensionsAndElements)
{
    CScriptDimArray array;
    initWith(array, {3, 4});
    array.setElement(11, 1, 1);
    array.setElement(-22, 2, 3);
    km::_datastream stream(256);
    ASSERT_TRUE(array.save(stream));
    // Two bytes for the dimension count, three sizes of 4 bytes even when two are used, then 12
    // elements of 4 bytes: 62 in all.
    EXPECT_EQ(stream.getPos(), 2 + 12 + 12 * 4);

    CScriptDimArray loaded;
    // A different shape to start with, which load has to replace.
    initWith(loaded, {7});
    km::_datastream in(stream.getBuffer(), stream.getPos());
    ASSERT_TRUE(loaded.load(in));
    EXPECT_EQ(loaded.getDimensionCount(), 2);
    EXPECT_EQ(loaded.getSize(0), 3);
    EXPECT_EQ(loaded.getSize(1), 4);
    EXPECT_EQ(loaded.getElement(1, 1), 11);
    EXPECT_EQ(loaded.getElement(2, 3), -22);
}

TEST(DimArray, LoadRefusesHeadersTheDataDoesNotBack)
{
    // In turn: one element too few, a negative size, too many dimensions, and a size whose 2^30
    // bytes fit in 32 bits but are not in the stream, so the size must be held against the data
    // left.
    struct Case
    {
        int16_t dims;
        int32_t size1;
        int32_t elementsWritten;
    } cases[] = {{1, 4, 3}, {1, -4, 0}, {5, 4, 4}, {1, 0x10000000, 4}};
    for (const Case& c : cases) {
        km::_datastream stream(128);
        stream.writeShort(c.dims).writeLong(c.size1).writeLong(0).writeLong(0);
        for (int32_t i = 0; i < c.elementsWritten; ++i)
            stream.writeLong(i);
        km::_datastream in(stream.getBuffer(), stream.getPos());
        RaisedErrors errors;
        CScriptDimArray array;
        EXPECT_FALSE(array.load(in)) << c.dims << " " << c.size1;
        EXPECT_EQ(array.getDimensionCount(), 0);
        EXPECT_EQ(errors.texts().size(), 1u);
    }
}

TEST(DimArray, BoundMembers)
{
    CScriptContext context(0);
    CScriptDimArray array;
    // From here the members are called by their registered names, with the same argument order as
    // the C++ methods.
    RegisteredCall(context, "dimarray.init", {10}).run(&array);
    RegisteredCall(context, "dimarray.setValue", {7, 0}).run(&array);
    RegisteredCall(context, "dimarray.setValue", {7, 9}).run(&array);
    EXPECT_EQ(RegisteredCall(context, "dimarray.getValue", {9}).result(&array), 7);
    EXPECT_EQ(RegisteredCall(context, "dimarray.getValue", {9, -1}).result(&array), 7);
    EXPECT_EQ(RegisteredCall(context, "dimarray.getValue", {9, -1, -1}).result(&array), 7);
    EXPECT_EQ(RegisteredCall(context, "dimarray.getValue", {9, 0}).result(&array), 0);
    // Adding -10 to the stored 7 gives -3.
    RegisteredCall(context, "dimarray.addValue", {-10, 9}).run(&array);
    EXPECT_EQ(array.getElement(9), -3);
    RegisteredCall(context, "dimarray.zero", {}).run(&array);
    EXPECT_EQ(array.getElement(9), 0);

    // A second init replaces the one-dimensional array.
    RegisteredCall(context, "dimarray.init", {4, 3}).run(&array);
    RegisteredCall(context, "dimarray.setValue", {5, 2, 1}).run(&array);
    EXPECT_EQ(RegisteredCall(context, "dimarray.getValue", {2, 1, -1}).result(&array), 5);

    // Created this late so that it collects just the error of the refused init below.
    RaisedErrors errors;
    RegisteredCall(context, "dimarray.init", {0}).run(&array);
    EXPECT_EQ(array.getDimensionCount(), 0);
    EXPECT_EQ(errors.texts().size(), 1u);

    // A value and three indices are the most setValue takes, so a fifth argument is rejected by
    // the check, before any run.
    RegisteredCall setFive(context, "dimarray.setValue", {1, 2, 3, 4, 5});
    EXPECT_FALSE(setFive.check());
    EXPECT_STREQ(setFive.line().get(), "4 parameters expected...");
    EXPECT_TRUE(RegisteredCall(context, "dimarray.getValue", {1, 2}).check());
}
