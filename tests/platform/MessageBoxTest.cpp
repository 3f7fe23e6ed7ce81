// Message boxes: test callback first, then the window layer's display, then the headless policy.
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

using platform::BoxAnswer;
using platform::BoxButtons;
using platform::BoxIcon;

namespace {

// Checks who answers platform::ShowMessageBox by installing lambdas and a configured headless
// answer through the platform setters, raising a box and comparing the returned BoxAnswer. That
// state lives outside the fixture, so TearDown puts it back after each test and the tests do not
// depend on their order.
class MessageBox : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The tests' lambdas capture locals by reference, so they must be gone before another test
        // raises a box.
        platform::SetMessageBoxCallback({});
        platform::SetMessageBoxDisplay({});
        platform::SetHeadlessBoxAnswer(BoxAnswer::Yes);
    }
};

} // namespace

TEST_F(MessageBox, HeadlessWritesToStderrAndFitsTheDefaultToTheButtons)
{
    struct Case
    {
        BoxAnswer configured;
        BoxButtons buttons;
        BoxAnswer expect;
    };
    // A configured answer that the box has no button for becomes its counterpart: No on an
    // OkCancel box gives Cancel, Cancel on a YesNo box gives No, and a box with only Ok gives Ok.
    const Case cases[] = {
        {BoxAnswer::Yes, BoxButtons::YesNo, BoxAnswer::Yes},
        {BoxAnswer::Yes, BoxButtons::OkCancel, BoxAnswer::Ok},
        {BoxAnswer::No, BoxButtons::OkCancel, BoxAnswer::Cancel},
        {BoxAnswer::Cancel, BoxButtons::YesNo, BoxAnswer::No},
        {BoxAnswer::No, BoxButtons::Ok, BoxAnswer::Ok},
        {BoxAnswer::Ok, BoxButtons::YesNo, BoxAnswer::Yes},
    };
    for (const Case& c : cases) {
        platform::SetHeadlessBoxAnswer(c.configured);
        ::testing::internal::CaptureStderr();
        const BoxAnswer got = platform::ShowMessageBox("disk full", "Error", c.buttons, BoxIcon::Error);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.expect);
        EXPECT_NE(err.find("disk full"), std::string::npos);
        EXPECT_NE(err.find("Error"), std::string::npos);
    }
}

TEST_F(MessageBox, CallbackSeesTheRequestAndWinsOverTheDisplay)
{
    bool displayAsked = false;
    // This display would claim the box with Ok by returning true, so a result of No can come only
    // from the callback.
    platform::SetMessageBoxDisplay([&](const platform::BoxRequest&, BoxAnswer& a) {
        displayAsked = true;
        a = BoxAnswer::Ok;
        return true;
    });
    platform::BoxRequest seen;
    platform::SetMessageBoxCallback([&](const platform::BoxRequest& r) {
        seen = r;
        return BoxAnswer::No;
    });
    EXPECT_EQ(platform::ShowMessageBox("text", "cap", BoxButtons::YesNo, BoxIcon::Warning), BoxAnswer::No);
    EXPECT_FALSE(displayAsked);
    EXPECT_EQ(seen.text, "text");
    EXPECT_EQ(seen.caption, "cap");
    EXPECT_EQ(seen.buttons, BoxButtons::YesNo);
    EXPECT_EQ(seen.icon, BoxIcon::Warning);
}

TEST_F(MessageBox, DisplayAnswersOrFallsBackToHeadless)
{
    bool show = true;
    platform::SetMessageBoxDisplay([&](const platform::BoxRequest&, BoxAnswer& a) {
        // The answer is filled in even when the lambda returns false, so the second call also
        // shows that a declining display's Cancel is dropped for the headless Ok.
        a = BoxAnswer::Cancel;
        return show;
    });
    platform::SetHeadlessBoxAnswer(BoxAnswer::Ok);
    EXPECT_EQ(platform::ShowMessageBox("t", "c", BoxButtons::OkCancel, BoxIcon::None), BoxAnswer::Cancel);
    show = false; // e.g. the display went away
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(platform::ShowMessageBox("t", "c", BoxButtons::OkCancel, BoxIcon::None), BoxAnswer::Ok);
    ::testing::internal::GetCapturedStderr();
}
