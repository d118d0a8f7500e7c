/*
 * Checks the message-box front end three ways: a scripted service that queues answers and records
 * every box shown, the default answer chosen from a box's buttons and default-button number, and
 * the fallback that, with no service installed, writes the text to standard error under the host
 * program's name.
 */
#include "platform/base/MessageBox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

using namespace platform;

TEST(MessageBox, ScriptedServiceRecordsAndAnswers) {
    ScopedScriptedMessageBoxes boxes;
    // One queued answer, used up by the first box only.
    boxes->Answer(MsgResult::No);
    EXPECT_EQ(MsgBox("Save?", MsgButtons::YesNoCancel, MsgIcon::Question), MsgResult::No);
    // An empty queue answers what Enter would.
    EXPECT_EQ(MsgBox("Sure?", MsgButtons::YesNo, MsgIcon::Question, "Title", 2), MsgResult::No);
    EXPECT_EQ(MsgBox("Done"), MsgResult::OK);
    ASSERT_EQ(boxes->Shown().size(), 3u);
    // A box shown without a title is recorded under ApplicationTitle().
    EXPECT_EQ(boxes->Shown()[0].title, ApplicationTitle());
    EXPECT_EQ(boxes->Shown()[1].title, "Title");
    EXPECT_EQ(boxes->Shown()[0].icon, MsgIcon::Question);
}

TEST(MessageBox, DefaultAnswers) {
    const std::tuple<MsgButtons, int, MsgResult> cases[] = {
        {MsgButtons::OK, 1, MsgResult::OK},
        {MsgButtons::OKCancel, 2, MsgResult::Cancel},
        {MsgButtons::YesNo, 1, MsgResult::Yes},
        {MsgButtons::YesNoCancel, 3, MsgResult::Cancel},
        {MsgButtons::YesNoCancel, 2, MsgResult::No},
    };
    // The fourth field is a 1-based default button: YesNoCancel with 3 gives Cancel, with 2 gives
    // No.
    for (auto [b, d, r] : cases) EXPECT_EQ(DefaultAnswer({"", b, MsgIcon::None, d, ""}), r);
}

TEST(MessageBox, WithoutWindowsAMessageGoesToStandardErrorUnderTheHostsName) {
    auto previous = SetMessageBoxService(nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MsgBox("The file could not be saved"), MsgResult::OK);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Restored before any expectation, so a failure cannot leave later tests without the scripted
    // service.
    SetMessageBoxService(previous);
    // The library may be loaded into any program: its messages are that program's.
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": The file could not be saved\n");
    // Only the host's name may prefix the line, never this fixed name.
    EXPECT_EQ(said.find("LumoEdit"), std::string::npos);
}
