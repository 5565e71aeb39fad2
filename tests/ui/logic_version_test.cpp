// The dialog's version query against a scripted line, without a window: it runs on a worker
// while the window's thread goes on, the controls are locked meanwhile, and its result, with
// the reason of a failure, reaches the state field, the history and a message box.
#include "link/link_error.h"
#include "link/port_diagnostics.h"
#include "support/scripted_serial.h"
#include "tests/support/pause_gate.h"
#include "tests/ui/logic_rig.h"
#include "ui/logic/port_hints.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

namespace {

// Runs the dialog's version query against a scripted serial line that gives a fixed reply, which
// allows exact answers and errors without a virtual unit. The parameterized test follows one reply
// or open failure through to the state field, the history, the message box and the controls. The
// second fixture holds the worker in its pause to try the handlers while the query runs. Results
// reach the view when the test delivers them, so the gate has to be opened before waiting for the
// end.
constexpr const char* kStillActive = "Communication still active, please wait!";
constexpr const char* kReading = "Reading the unit's version…";
constexpr const char* kCannotRead = "Cannot read version info!";
constexpr const char* kVersionText =
    "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\nOS:\t07.08.09\n";

// The identification answer of a unit with MSGCat 1.2.3, SW 4.5.6 and OS 7.8.9.
const Bytes kIdentification =
    OnLine(Bytes{0x8B, 0xF1, 0x77, 0x5A, 0x9F, 1, 2, 3, 4, 5, 6, 7, 8, 9});

// Without a second argument the error code is empty, which stands for a read that did not fail.
ScriptedReply Reply(Bytes bytes, std::error_code error = {}) {
    return {.bytes = std::move(bytes), .error = error};
}

// The script ignores what was written and gives the same reply at every call. The reply is
// captured by value, so it stays valid after this function has returned.
ScriptedSerial::Script Answering(ScriptedReply reply) {
    return [reply](std::span<const std::uint8_t>, int) { return reply; };
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool HistoryHas(const LogicRig& rig, const std::string& part) {
    return std::any_of(rig.view.history.begin(), rig.view.history.end(),
                       [&part](const std::string& line) { return Contains(line, part); });
}

// Without a line break find returns npos, and substr then gives the whole text.
std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// One scripted reply or open failure, with what the dialog must show for it.
struct VersionReplyCase {
    const char* name;
    ScriptedReply reply;
    // Handed to the scripted line as the result of opening the port; empty means that it opens.
    std::error_code openError;
    MessageIcon icon;
    std::string state;  // the state field once the result is in
    std::string reason; // the whole reason, in the history; empty when the query succeeded
    bool historyExpanded;
};

void PrintTo(const VersionReplyCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicVersionReplyTest : public testing::TestWithParam<VersionReplyCase> {};

TEST_P(LogicVersionReplyTest, ResultAndReasonReachTheStateFieldAndTheHistory) {
    const VersionReplyCase& c = GetParam();
    ScriptedSerial line(Answering(c.reply), c.openError);
    LogicRig rig(line);
    rig.logic.OnInitDialog();
    rig.logic.OnPortChosenFromList(0);
    rig.logic.OnReadVersion();
    ASSERT_TRUE(rig.DeliverUntilEnded());

    EXPECT_EQ(rig.logic.StateText(), c.state);
    EXPECT_TRUE(HistoryHas(rig, FirstLine(c.state)));
    if (!c.reason.empty()) {
        EXPECT_TRUE(HistoryHas(rig, FirstLine(c.reason)));
    }
    EXPECT_EQ(rig.view.historyExpanded, c.historyExpanded);
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_EQ(rig.prompts->messages[0].icon, c.icon);
    // A failure's reason stands whole under the text.
    EXPECT_EQ(rig.prompts->messages[0].text, c.reason.empty()
                                                 ? std::string(kVersionText)
                                                 : std::string(kCannotRead) + "\n\n" + c.reason);
    EXPECT_EQ(rig.view.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(rig.view.controls, (ControlStates{.startUpdate = false}));
    EXPECT_EQ(rig.logic.m_job.m_port.m_hPort, kInvalidPortHandle);
}

// Service 0x1A and reason 0x22 are the last two data bytes of the reply in the "refused" case; the
// two have to be changed together.
const std::string kRefusal = DescribeNegativeAnswer({.service = 0x1A, .reason = 0x22});
const std::string kLost = make_error_code(LinkError::PortLost).message();
const std::string kDenied = DescribeOpenFailure(
    "/dev/ttyUSB0", std::make_error_code(std::errc::permission_denied), kListPortsInDialog);

// OnLine makes 15 bytes of the 14 listed in kIdentification, so dropping the last one gives the 14
// that short_answer reports. In port_not_opened the open fails and the reply is not used; the
// state field then gets just the first line of the description, and the history unfolds.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicVersionReplyTest,
    testing::Values(
        VersionReplyCase{"answer",
                         Reply(kIdentification),
                         {},
                         MessageIcon::Information,
                         kVersionText,
                         "",
                         false},
        VersionReplyCase{"short_answer",
                         Reply(Bytes(kIdentification.begin(), kIdentification.end() - 1)),
                         {},
                         MessageIcon::Warning,
                         std::string(kCannotRead) + "\nthe unit's answer had 14 bytes, not 15",
                         "the unit's answer had 14 bytes, not 15",
                         false},
        VersionReplyCase{"silent_unit",
                         Reply({}),
                         {},
                         MessageIcon::Warning,
                         std::string(kCannotRead) + "\nthe unit did not answer",
                         "the unit did not answer",
                         false},
        VersionReplyCase{"refused",
                         Reply(OnLine(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x1A, 0x22})),
                         {},
                         MessageIcon::Warning,
                         std::string(kCannotRead) + "\n" + kRefusal,
                         kRefusal,
                         false},
        VersionReplyCase{"port_lost",
                         Reply({}, make_error_code(LinkError::PortLost)),
                         {},
                         MessageIcon::Warning,
                         std::string(kCannotRead) + "\n" + kLost,
                         kLost,
                         false},
        VersionReplyCase{"port_not_opened", Reply({}),
                         std::make_error_code(std::errc::permission_denied), MessageIcon::Warning,
                         std::string(kCannotRead) + "\n" + FirstLine(kDenied), kDenied, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AfterOutcomeCase {
    const char* name;
    UpdateOutcome outcome;
};

void PrintTo(const AfterOutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicVersionAfterOutcomeTest : public testing::TestWithParam<AfterOutcomeCase> {};

// A version read after a failed or stopped session is no failure of its own: it starts from
// the neutral look, with the bar and its line back to nothing reached, and its result is told in
// that look, the reason under the text in the box as in the state field.
TEST_P(LogicVersionAfterOutcomeTest, StartsFromTheNeutralLook) {
    ScriptedSerial line(Answering(Reply({})));
    LogicRig rig(line);
    rig.logic.OnInitDialog();
    rig.logic.OnPortChosenFromList(0);
    ASSERT_TRUE(rig.logic.OnFileDropped(rig.folder.WriteImage(100, "fw.bin")));
    UpdateResult ended;
    ended.outcome = GetParam().outcome;
    ended.sessionOpened = true;
    for (const UpdateEvent& event :
         {UpdateEvent{update_event::SessionOpened{}},
          UpdateEvent{update_event::BlockAcknowledged{.block = 2, .blocks = 3, .percent = 66}},
          UpdateEvent{update_event::SessionEnded{ended}}}) {
        rig.logic.PostUpdateEvent(event);
    }
    rig.Deliver();
    ASSERT_EQ(rig.view.progress.back().look, ProgressLook::Failed);

    const ProgressDisplay neutral{
        .percent = 0, .line = "Block 0 of 3", .look = ProgressLook::Running};
    rig.logic.OnReadVersion();
    EXPECT_EQ(rig.view.progress.back(), neutral);
    EXPECT_EQ(rig.logic.StateText(), kReading);
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.view.progress.back(), neutral);
    EXPECT_EQ(rig.logic.StateText(), std::string(kCannotRead) + "\nthe unit did not answer");
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_EQ(rig.prompts->messages[0].text,
              std::string(kCannotRead) + "\n\nthe unit did not answer");
}

INSTANTIATE_TEST_SUITE_P(Cases, LogicVersionAfterOutcomeTest,
                         testing::Values(AfterOutcomeCase{"failed", UpdateOutcome::Failed},
                                         AfterOutcomeCase{"stopped", UpdateOutcome::Stopped}),
                         [](const auto& info) { return std::string(info.param.name); });

// A query held in its pause on the worker: the window's thread has its handler back, says what
// runs, and refuses or ignores what would use the port until the result has been delivered.
class LogicVersionWorkerTest : public testing::Test {
  protected:
    LogicVersionWorkerTest() {
        rig.logic.OnInitDialog();
        rig.logic.OnPortChosenFromList(0);
        rig.logic.OnFileDropped(rig.folder.WriteImage(100, "fw.bin"));
        // Holds the worker at every pause until the gate is opened, without counting.
        rig.logic.m_job.m_pause = [this](std::chrono::milliseconds) { gate.Pause(); };
    }
    // Runs before the members are destroyed, so a worker still held after a failed ASSERT can
    // finish before the rig goes.
    ~LogicVersionWorkerTest() override { gate.Open(); }

    // The line and the gate come before the rig because its worker uses both; the rig is destroyed
    // first.
    ScriptedSerial line{Answering(Reply(kIdentification))};
    PauseGate gate;
    LogicRig rig{line};
};

TEST_F(LogicVersionWorkerTest, RunsOnTheWorkerWithTheControlsLocked) {
    rig.logic.OnReadVersion();
    ASSERT_TRUE(gate.WaitUntilHeld());
    EXPECT_TRUE(rig.logic.VersionQueryActive());
    EXPECT_EQ(rig.logic.StateText(), kReading);
    EXPECT_EQ(rig.view.busyChanges, std::vector<bool>{true});
    EXPECT_EQ(
        rig.view.controls,
        (ControlStates{
            .portList = false, .openFile = false, .startUpdate = false, .readVersion = false}));

    rig.logic.OnPortChosenFromList(1);
    rig.logic.OnPortTextEntered("/dev/ttyUSB7");
    EXPECT_FALSE(rig.logic.OnFileDropped(rig.folder.WriteImage(64, "other.bin")));
    rig.logic.OnStartUpdate();
    rig.logic.OnReadVersion();
    EXPECT_EQ(rig.logic.PortName(), "/dev/ttyUSB0");
    EXPECT_FALSE(rig.logic.SessionActive());
    // One box each for Start and Read Version; the port choices and the dropped file are turned
    // away silently.
    ASSERT_EQ(rig.prompts->messages.size(), 2u);
    for (const ShownMessage& message : rig.prompts->messages) {
        EXPECT_EQ(message.text, kStillActive);
    }
    // One request had been written when the worker was held, and the refused presses added none.
    EXPECT_EQ(line.Written().size(), 1u);

    gate.Open();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.logic.StateText(), kVersionText);
    // Start is available here, unlike in the reply test, because the fixture has chosen an image.
    EXPECT_EQ(rig.view.controls, (ControlStates{.startUpdate = true}));
    ASSERT_EQ(rig.prompts->messages.size(), 3u);
    EXPECT_EQ(rig.prompts->messages[2].text, kVersionText);
}

// Closing while the unit is asked waits for the result, then closes without showing it.
TEST_F(LogicVersionWorkerTest, CloseWaitsForTheResultAndShowsNoBox) {
    rig.logic.OnReadVersion();
    ASSERT_TRUE(gate.WaitUntilHeld());
    // No question is put, as a version query does not endanger the firmware; the exit control is
    // locked while the close is pending.
    rig.logic.OnCloseRequested(1);
    EXPECT_FALSE(rig.view.closedWith);
    EXPECT_FALSE(rig.view.controls.exit);
    gate.Open();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    // Closed with the 1 passed in while the query was still running.
    EXPECT_EQ(rig.view.closedWith, 1);
    EXPECT_TRUE(rig.prompts->messages.empty());
    EXPECT_EQ(rig.logic.m_job.m_port.m_hPort, kInvalidPortHandle);
}

} // namespace
