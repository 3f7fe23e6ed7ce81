// Simple values and script numbers: conversions, wrap-around, saved records, display text, cached cell.
#include "zaririvo_lib/ScriptBasicTypes.h"
#include "zaririvo_lib/ScriptNumbers.h"
#include "kmgen_lib/csb.h"

#include "zaririvo_lib/FakeContext.h"
#include "zaririvo_lib/RaisedErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(ScriptNumbers, IntegersWrapAroundAt32Bits)
{
    // Results are the low 32 bits of the exact value. INT32_MAX * 2 is 0xFFFFFFFE, which reads as
    // -2, and 0x10000 * 0x10000 is 2^32, whose low half is 0.
    EXPECT_EQ(ScriptAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(ScriptSub(INT32_MIN, 1), INT32_MAX);
    EXPECT_EQ(ScriptMul(0x10000, 0x10000), 0);
    EXPECT_EQ(ScriptMul(INT32_MAX, 2), -2);
    EXPECT_EQ(ScriptNeg(INT32_MIN), INT32_MIN);
    // The quotient 2^31 does not fit an int32_t, and the plain C++ expression would be undefined
    // behaviour, so the script operators have to answer this pair of operands themselves: the
    // quotient wraps to INT32_MIN and the remainder is 0.
    EXPECT_EQ(ScriptDiv(INT32_MIN, -1), INT32_MIN);
    EXPECT_EQ(ScriptMod(INT32_MIN, -1), 0);
    // Division rounds toward zero and the remainder takes the sign of the dividend, so that -3 * 2
    // + -1 gives back -7.
    EXPECT_EQ(ScriptDiv(-7, 2), -3);
    EXPECT_EQ(ScriptMod(-7, 2), -1);
}

TEST(ScriptNumbers, FloatsTruncateTowardZero)
{
    struct Case
    {
        float value;
        int32_t expected;
    };
    // 2147483520 is the largest float below 2^31, so it still converts exactly, as does -2^31
    // itself. From 2^31 upward, below -2^31, and for infinity and NaN there is no matching
    // int32_t, and the answer is INT32_MIN instead of a clamped or undefined value.
    const Case cases[] = {
        {3.9f, 3},
        {-3.9f, -3},
        {2147483520.0f, 2147483520},
        {-2147483648.0f, INT32_MIN},
        {2147483648.0f, INT32_MIN},
        {-3.0e9f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MIN},
        {std::nanf(""), INT32_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFloatToInt(c.value), c.expected) << c.value;
}

TEST(ScriptBasicTypes, ViewsOfIntFloatAndString)
{
    FakeContext context;
    context.addBasicClasses();
    CScriptValue* number = context.make("int");
    CScriptValue* real = context.make("float");
    CScriptValue* text = context.make("string");

    // An int value drops the fraction when it is stored, not when it is read: after -2.7 goes in,
    // even the float view gives -2.0.
    EXPECT_TRUE(number->setFloatValue(2.7f));
    EXPECT_EQ(number->getValue(), 2);
    EXPECT_TRUE(number->setFloatValue(-2.7f));
    EXPECT_EQ(number->getValue(), -2);
    EXPECT_FLOAT_EQ(number->getFloatValue(), -2.0f);
    EXPECT_FALSE(number->isFloat());

    EXPECT_TRUE(real->setValue(7));
    EXPECT_FLOAT_EQ(real->getFloatValue(), 7.0f);
    EXPECT_EQ(real->getValue(), 7);
    EXPECT_TRUE(real->isFloat());

    EXPECT_TRUE(text->isString());
    // A string that was never set has no text at all (null), which is a different state from an
    // empty text.
    EXPECT_EQ(text->getText(), nullptr);
    EXPECT_FALSE(text->setFloatValue(1.5f)); // nothing changes
    EXPECT_EQ(text->getText(), nullptr);
    EXPECT_EQ(text->getFloatValue(), 0.0f);
    {
        // A number is never a text (nor an address): the string is left without one; only 0,
        // "no text", passes silently.
        RaisedErrors errors;
        // A text is put in first so that the null read after setValue shows the old text was
        // dropped, not merely absent from the start.
        EXPECT_TRUE(text->setText("old"));
        EXPECT_TRUE(text->setValue(0x1FFFF));
        EXPECT_EQ(text->getText(), nullptr);
        EXPECT_TRUE(text->setValue(-1));
        EXPECT_TRUE(text->setText("old"));
        EXPECT_TRUE(text->setValue(0));
        EXPECT_EQ(text->getText(), nullptr);
        // The call with 0 adds no message, so two remain, in call order. The number is printed as
        // eight hex digits of its 32 bits, which turns -1 into 0xFFFFFFFF.
        EXPECT_EQ(errors.texts(), (std::vector<std::string>{"tried to copy invalid string from address: 0x0001FFFF",
                                                            "tried to copy invalid string from address: 0xFFFFFFFF"}));
    }
    EXPECT_TRUE(text->setText(nullptr));
    // The integer view of a string tells whether it has a text, not what the text holds: null
    // gives 0, while the empty but present text gives 1.
    EXPECT_EQ(text->getValue(), 0);
    EXPECT_TRUE(text->setText(""));
    EXPECT_EQ(text->getValue(), 1);

    for (CScriptValue* value : {number, real, text})
        value->release();
}

TEST(ScriptBasicTypes, SavedRecords)
{
    FakeContext context;
    context.addBasicClasses();
    struct Case
    {
        const char* className;
        void (*fill)(CScriptValue*);
        const char* bytes;
        // The length is given separately because the records contain zero bytes, which would end a
        // C string early.
        int32_t length;
    };
    // Numbers are stored as four little-endian bytes: -2 is FE FF FF FF, and 1.0f is 0x3F800000,
    // lowest byte first. A string has a 16-bit little-endian length and then its characters
    // without a terminator. Its literal is split because "abc" are hex digits too and would
    // otherwise be read as part of the \x00 escape.
    const Case cases[] = {
        {"int", [](CScriptValue* v) { v->setValue(-2); }, "\xFE\xFF\xFF\xFF", 4},
        {"float", [](CScriptValue* v) { v->setFloatValue(1.0f); }, "\x00\x00\x80\x3F", 4},
        {"string", [](CScriptValue* v) { v->setText("abc"); },
         "\x03\x00"
         "abc",
         5},
        {"string", [](CScriptValue*) {}, "\x00\x00", 2},
    };
    for (const Case& c : cases) {
        CScriptValue* value = context.make(c.className);
        c.fill(value);
        km::_datastream stream(16);
        ASSERT_TRUE(value->save(stream));
        EXPECT_EQ(stream.getPos(), c.length) << c.className;
        EXPECT_TRUE(stream.equalsBlock(c.length, c.bytes)) << c.className;

        // Saving leaves the position behind the record, so loading has to start from the beginning
        // again.
        stream.rewind();
        CScriptValue* loaded = context.make(c.className);
        ASSERT_TRUE(loaded->load(stream));
        if (value->isString()) {
            // The record cannot tell a missing text from an empty one, since both have length 0. A
            // null text therefore comes back as "" and is compared as such.
            EXPECT_STREQ(loaded->getText(), value->getText() ? value->getText() : "");
        } else {
            EXPECT_EQ(loaded->getValue(), value->getValue()) << c.className;
            EXPECT_FLOAT_EQ(loaded->getFloatValue(), value->getFloatValue()) << c.className;
        }
        value->release();
        loaded->release();
    }
}

TEST(ScriptBasicTypes, TooLongTextSavesItsHeadAndFails)
{
    CScriptStringValue text;
    text.setText(std::string(40000, 'x').c_str());
    km::_datastream stream(1024);
    RaisedErrors errors;
    // A false result does not mean that nothing was written. The stream holds a complete record
    // with the first MAX_SAVED_LENGTH characters, which is why the load below succeeds, and the
    // one message raised names the full length of 40000.
    EXPECT_FALSE(text.save(stream));
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_NE(errors.texts()[0].find("40000 characters"), std::string::npos);
    stream.rewind();
    CScriptStringValue loaded;
    ASSERT_TRUE(loaded.load(stream));
    EXPECT_EQ(std::string(loaded.getText()), std::string(CScriptStringValue::MAX_SAVED_LENGTH, 'x'));
}

TEST(ScriptBasicTypes, DisplayText)
{
    FakeContext context;
    context.addBasicClasses();
    CScriptValue* real = context.make("float");
    real->setFloatValue(1.5f);
    CScriptValue* text = context.make("string");
    text->setText("a \"b\"");
    CScriptValue* number = context.make("int");
    number->setValue(-12);
    // Floats show three decimals. Strings are put between quotes, and quotes inside them are left
    // as they are, without escaping.
    EXPECT_EQ(ScriptValueDisplayText(real), "1.500");
    EXPECT_EQ(ScriptValueDisplayText(text), "\"a \"b\"\"");
    EXPECT_EQ(ScriptValueDisplayText(number), "-12");
    text->setText(std::string(3000, 'y').c_str());
    // 3000 characters and two quotes would make 3002, but the display text is cut at 1023.
    EXPECT_EQ(ScriptValueDisplayText(text).size(), 1023u);
    for (CScriptValue* value : {real, text, number})
        value->release();
}

TEST(ScriptBasicTypes, CachedCellKeepsTheBitsOfEitherType)
{
    CScriptCachedValue cell;
    EXPECT_FALSE(cell.has());
    // The flag passed to the getters tells how the stored bits are to be read: true after
    // setFloat, false after setLong. It has to match the last setter. The getter then converts to
    // the type asked for, so -2.75 read as a long is truncated to -2.
    cell.setFloat(-2.75f);
    EXPECT_TRUE(cell.has());
    EXPECT_FLOAT_EQ(cell.getFloat(true), -2.75f);
    EXPECT_EQ(cell.getLong(true), -2);
    cell.setLong(-9);
    EXPECT_EQ(cell.getLong(false), -9);
    EXPECT_FLOAT_EQ(cell.getFloat(false), -9.0f);
    // Clearing only has to make has() false again; what the getters would return from an empty
    // cell is not checked.
    cell.clear();
    EXPECT_FALSE(cell.has());
}
