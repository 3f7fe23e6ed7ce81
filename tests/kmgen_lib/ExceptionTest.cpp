// The error model: raise inside and outside a km try, the try depth, the last-error text.
#include "kmgen_lib/_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using km::_exception;

namespace {

// One call of the error hook. The text is copied into a std::string so that it stays readable
// after the hook has returned.
struct HookCall
{
    std::string text;
    bool thrown;
};
std::vector<HookCall> g_calls;

// The hook receives no context argument, so it can hand its findings to the tests only through the
// global list.
void RecordHookCall(const km::_string& text, bool thrown)
{
    g_calls.push_back({text.c_str(), thrown});
}

class Exception : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_calls.clear();
        _exception::setErrorHook(RecordHookCall);
    }
    // The try depth is static state that outlives a test. One that stops early may leave a try
    // open, which would make raise throw in the next test, so the loop closes until none is left.
    void TearDown() override
    {
        _exception::setErrorHook(nullptr);
        while (_exception::isTryOpen())
            _exception::tryClose();
    }
};

} // namespace

TEST_F(Exception, RaiseOutsideTryReportsOnceAndReturns)
{
    _exception::raise(km::_string("disk on fire"));
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].text, "disk on fire");
    EXPECT_FALSE(g_calls[0].thrown);
}

TEST_F(Exception, RaiseInsideTryReportsAndThrowsTheText)
{
    _exception::tryOpen();
    try {
        _exception::raise(km::_string("bad mark"));
        FAIL() << "raise returned inside a km try";
    } catch (const _exception& e) {
        EXPECT_STREQ(e.getText(), "bad mark");
    }
    // The throw does not lower the depth. Had it done so, this close would be one too many and the
    // hook would have been called twice.
    _exception::tryClose();
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_TRUE(g_calls[0].thrown);
    EXPECT_FALSE(_exception::isTryOpen());
}

TEST_F(Exception, TryDepthCountsNestingAndSurvivesExtraClose)
{
    _exception::tryOpen();
    _exception::tryOpen();
    _exception::tryClose();
    // Two opens and one close leave a depth of 1, so raise still throws.
    EXPECT_THROW(_exception::raise(km::_string("still inside")), _exception);
    _exception::tryClose();
    // Drops the report of the raise above, so that the count below covers the surplus close alone.
    g_calls.clear();

    _exception::tryClose(); // one too many
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].text, "km::_exception::tryClose() called too many times...");
    EXPECT_FALSE(g_calls[0].thrown);
    EXPECT_FALSE(_exception::isTryOpen());
    EXPECT_NO_THROW(_exception::raise(km::_string("outside again")));
}

TEST_F(Exception, TryScopeClosesWhenTheExceptionLeaves)
{
    try {
        // The scope is destroyed while the exception unwinds the block, before the handler runs,
        // so no explicit close is needed.
        _exception::TryScope scope;
        _exception::raise(km::_string("x"));
    } catch (const _exception&) {
    }
    EXPECT_FALSE(_exception::isTryOpen());
}

TEST_F(Exception, RaiseWithoutHookStillThrowsOrReturns)
{
    _exception::setErrorHook(nullptr);
    EXPECT_NO_THROW(_exception::raise(km::_string("quiet")));
    _exception::TryScope scope;
    EXPECT_THROW(_exception::raise(km::_string("loud")), _exception);
}

TEST(ErrorText, SetAppendGetClear)
{
    km::_errorText e;
    EXPECT_STREQ(e.get(), "");
    EXPECT_FALSE(e.hasText());
    EXPECT_STREQ(e.append("%s", "a"), "a"); // append on an empty holder sets
    EXPECT_STREQ(e.append("%c", 'b'), "ab");
    EXPECT_STREQ(e.set("CChunkFile::read; %d bytes missing...", 12), "CChunkFile::read; 12 bytes missing...");
    // The argument points into the text being replaced, so the new text has to be formatted before
    // the old one is given up.
    e.set("%s!", e.get()); // its own text as an argument
    EXPECT_STREQ(e.get(), "CChunkFile::read; 12 bytes missing...!");
    km::_errorText copy(e);
    e.clear();
    EXPECT_FALSE(e.hasText());
    EXPECT_STREQ(copy.get(), "CChunkFile::read; 12 bytes missing...!");

    const std::string big(20000, 'w');
    e.set("%s", big.c_str());
    // Longer results are cut, not refused: 20000 characters come back as 16383.
    EXPECT_EQ(std::string(e.get()).size(), 16383u);
}
