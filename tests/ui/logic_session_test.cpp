// The dialog's logic running real sessions and version queries against the virtual unit, still
// without a window: what the controls may do meanwhile, the end state, the reasons, closing.
#include "link/link_error.h"
#include "sim/virtual_unit.h"
#include "tests/support/pause_gate.h"
#include "tests/ui/logic_rig.h"
#include "update/status_texts.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>

namespace {

// These texts are spelled out here, so a change of wording in the logic fails the tests. The
// endings that come from events are compared through StatusText instead.
constexpr const char* kStillActive = "Communication still active, please wait!";
constexpr const char* kStopping = "Stopping after the current step…";
constexpr const char* kStopped = "The update was stopped.";
constexpr const char* kVerdictAwaited = "The unit's verdict is awaited; it will be shown.";
constexpr const char* kMayBeWithoutFirmware =
    "The unit may be left without firmware: update it again.";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Looks at one history entry at a time, so a part that runs over two entries is not found. Callers
// therefore pass a single line or a piece of one.
bool HistoryHas(const LogicRig& rig, const std::string& part) {
    return std::any_of(rig.view.history.begin(), rig.view.history.end(),
                       [&part](const std::string& line) { return Contains(line, part); });
}

// A logic rig with the virtual unit's port typed in and a 100-byte image chosen.
class LogicSessionTest : public testing::Test {
  protected:
    // The unit is built first because its device path is typed in as the port. The ASSERT at the
    // end leaves only this helper when it fails; the calling test goes on.
    void SetUpUnit(VirtualUnitOptions options = {}) {
        unit = std::make_unique<VirtualUnit>(options);
        rig.logic.OnInitDialog();
        rig.logic.OnPortTextEntered(unit->DevicePath());
        ASSERT_TRUE(rig.logic.OnFileDropped(rig.folder.WriteImage(100, "fw.bin")));
    }
    // Holds the worker in its first pause (after the open-session request) or, with 2, in its
    // second (after the transfer-exit request).
    void HoldWorkerInPause(int which = 1) {
        // Has to be installed before the start whose worker is to be held. The count lives in the
        // lambda, so each call of this helper counts from zero, and only the pause whose number
        // equals which stops at the gate. The others return at once without sleeping, whatever
        // duration is asked for.
        rig.logic.m_job.m_pause = [this, which, count = 0](std::chrono::milliseconds) mutable {
            if (++count == which) {
                gate.Pause();
            }
        };
    }
    // An ASSERT that fails while the worker is held ends the test before its own gate.Open().
    // Opening here lets the worker run on before the members are destroyed.
    void TearDown() override { gate.Open(); }

    // The order of these members matters: they are destroyed in reverse, so the logic inside the
    // rig goes first, while the gate its pause function uses and the unit behind its port still
    // exist.
    PauseGate gate;
    std::unique_ptr<VirtualUnit> unit;
    LogicRig rig;
};

// Start stays enabled during a session and answers with a warning, while the port list, the file
// button and Read Version are disabled. The handlers are called directly all the same, so the test
// shows that the logic itself refuses and does not rely on disabled controls.
TEST_F(LogicSessionTest, InputsAreLockedWhileASessionRuns) {
    SetUpUnit();
    HoldWorkerInPause();
    rig.logic.OnStartUpdate();
    // Until the worker is known to be held, the session could be at any step or already over, and
    // the checks below would depend on timing.
    ASSERT_TRUE(gate.WaitUntilHeld());
    EXPECT_TRUE(rig.logic.SessionActive());
    EXPECT_EQ(rig.view.controls, (ControlStates{.portList = false,
                                                .openFile = false,
                                                .startUpdate = true,
                                                .stop = true,
                                                .readVersion = false}));

    // What the locked controls would do changes nothing; Start and Read Version still refuse.
    rig.logic.OnPortTextEntered("/dev/ttyUSB7");
    // The rig starts with two ports. A list read again now would show three, so a size of 2 proves
    // that opening the list was ignored.
    rig.ports.push_back({"/dev/ttyUSB6", ""});
    rig.logic.OnPortListAboutToShow();
    EXPECT_EQ(rig.view.ports.size(), 2u);
    EXPECT_FALSE(rig.logic.AcceptsDrop());
    EXPECT_FALSE(rig.logic.OnFileDropped(rig.folder.WriteImage(64, "other.bin")));
    rig.logic.OnStartUpdate();
    rig.logic.OnReadVersion();
    // One message comes from Start and one from Read Version. The typed port, the list and the
    // dropped file were turned away without a box.
    ASSERT_EQ(rig.prompts->messages.size(), 2u);
    for (const ShownMessage& message : rig.prompts->messages) {
        EXPECT_EQ(message.icon, MessageIcon::Warning);
        EXPECT_EQ(message.text, kStillActive);
        EXPECT_EQ(message.buttons, MessageButtons::Ok);
    }
    EXPECT_EQ(rig.logic.PortName(), unit->DevicePath());

    gate.Open();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.view.controls, (ControlStates{.startUpdate = true}));
    const VirtualUnitReport report = unit->Report();
    // One open request means that the second Start never reached the unit, and no identification
    // request means the same for Read Version. The three blocks are those of the 100-byte image,
    // not of the dropped 64-byte one.
    EXPECT_EQ(report.openRequests, 1);
    EXPECT_EQ(report.identificationRequests, 0);
    EXPECT_EQ(report.blocks, 3);
}

// Each start resets the bar to 0; success ends at 100% in the success look, with the line of
// blocks, and asks for attention.
TEST_F(LogicSessionTest, SuccessLooksLikeSuccessAndTheNextStartResets) {
    SetUpUnit();
    for (int round = 1; round <= 2; ++round) {
        // Clearing makes front() the first display of this round. Nothing has been delivered when
        // it is checked, so the reset to 0 must come from OnStartUpdate itself and not from a
        // notification of the worker.
        rig.view.progress.clear();
        rig.logic.OnStartUpdate();
        ASSERT_FALSE(rig.view.progress.empty());
        EXPECT_EQ(rig.view.progress.front(), (ProgressDisplay{0, "Block 0 of 3"}));
        ASSERT_TRUE(rig.DeliverUntilEnded());
        const ProgressDisplay& end = rig.view.progress.back();
        EXPECT_EQ(end.percent, 100);
        EXPECT_EQ(end.look, ProgressLook::Succeeded);
        EXPECT_TRUE(end.line.starts_with("Block 3 of 3")) << end.line;
        EXPECT_EQ(rig.logic.StateText(), StatusText(update_event::UpdateCompleted{}));
        EXPECT_EQ(rig.view.attentionRequests, round);
        // The unit's report adds up over sessions: 3 blocks after the first round, 6 after the
        // second. The attention requests grow in the same way, by one a round.
        EXPECT_EQ(unit->Report().blocks, 3 * round);
    }
    EXPECT_FALSE(HistoryHas(rig, kMayBeWithoutFirmware));
    EXPECT_TRUE(rig.prompts->messages.empty());
}

// One way for a session to fail: how the virtual unit is made to misbehave, and what the dialog
// must then show.
struct FailureCase {
    const char* name;
    VirtualUnitOptions options;
    UpdateEvent ending; // its status text is the first line of the state field
    std::string reason; // under it in the state field, and in the history
    // Checked in both directions: when false, the warning must be absent from the state field and
    // from the history.
    bool mayBeWithoutFirmware;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in its
// messages; without it the parameter would appear as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, as LogicSessionTest already derives from it.
class LogicFailureTest : public LogicSessionTest,
                         public testing::WithParamInterface<FailureCase> {};

// The state field must begin with the ending's status text and hold the reason as well, and the
// history must have the reason too. A failure asks for attention once, just as a success does.
TEST_P(LogicFailureTest, FailureLooksLikeFailureAndSaysWhy) {
    const FailureCase& c = GetParam();
    SetUpUnit(c.options);
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
    const std::string& state = rig.logic.StateText();
    EXPECT_TRUE(state.starts_with(StatusText(c.ending).value())) << state;
    EXPECT_TRUE(Contains(state, c.reason)) << state;
    EXPECT_TRUE(HistoryHas(rig, c.reason));
    EXPECT_EQ(Contains(state, kMayBeWithoutFirmware), c.mayBeWithoutFirmware) << state;
    EXPECT_EQ(HistoryHas(rig, kMayBeWithoutFirmware), c.mayBeWithoutFirmware);
    EXPECT_EQ(rig.view.attentionRequests, 1);
}

// Only wrong_open_answer expects no firmware warning, since that session fails at its opening,
// before a block is sent. exit_refused expects it although the blocks had gone through: without an
// accepted exit the update does not count as done. The lambda gives each instance its case's name,
// which must therefore be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicFailureTest,
    testing::Values(FailureCase{"invalid_block_answer",
                                {.rejectBlock = 1},
                                update_event::BlockRefused{.answerCode = kNegativeAnswerCode},
                                "",
                                true},
                    FailureCase{"refused_block",
                                {.refuse = RefusedRequest::Block, .refusedBlock = 1},
                                update_event::BlockRefused{.answerCode = kNegativeAnswerCode},
                                "reason 0x22 conditionsNotCorrect",
                                true},
                    FailureCase{"exit_refused",
                                {.exitAnswerCode = 0x7F},
                                update_event::TransferExitRefused{},
                                kMayBeWithoutFirmware,
                                true},
                    FailureCase{"wrong_open_answer",
                                {.wrongOpenAnswer = true},
                                update_event::WrongOpenAnswer{5},
                                "",
                                false},
                    FailureCase{"port_lost",
                                {.vanishAfterBlock = 1},
                                update_event::NoConnection{SessionPhase::Transfer},
                                make_error_code(LinkError::PortLost).message(),
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

// The state field is compared whole, so it holds the status text and one line of reason and
// nothing else. The advice to open the port list goes to the history, which is unfolded so that
// the user sees it. No session was opened, hence no firmware warning.
TEST_F(LogicSessionTest, PortErrorSaysWhyInTheDialogsWords) {
    SetUpUnit();
    rig.logic.OnPortTextEntered("/dev/ttyNOPE9");
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.logic.StateText(),
              StatusText(update_event::PortOpenFailed{}).value() + "\nno port /dev/ttyNOPE9.");
    EXPECT_TRUE(HistoryHas(rig, "Open the port list to see the ports that can be opened."));
    EXPECT_TRUE(rig.view.historyExpanded);
    EXPECT_FALSE(HistoryHas(rig, kMayBeWithoutFirmware));
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
}

TEST_F(LogicSessionTest, FileThatBecameUnusableBeforeStartSaysWhy) {
    SetUpUnit();
    // The file was accepted at 100 bytes and is cut to 10 on disk behind the dialog's back, so the
    // start has to look at the file again instead of relying on what was found when it was chosen.
    std::filesystem::resize_file(rig.logic.FilePath(), 10);
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_TRUE(rig.logic.StateText().starts_with(status_text::FileTooSmall()))
        << rig.logic.StateText();
    EXPECT_TRUE(Contains(rig.logic.StateText(), "less than one block")) << rig.logic.StateText();
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
    // The failure is found before the unit is asked for anything.
    EXPECT_EQ(unit->Report().openRequests, 0);
}

// The user's answer to the question about the changed file, and whether a session must follow from
// it.
struct ChangedFileCase {
    const char* name;
    MessageAnswer answer;
    bool sent;
};

void PrintTo(const ChangedFileCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicChangedFileTest : public LogicSessionTest,
                             public testing::WithParamInterface<ChangedFileCase> {};

// A file that changed since it was chosen is shown as it is now, and its content is sent only
// when the user says so; a refusal starts nothing and the next start does not ask again.
TEST_P(LogicChangedFileTest, AsksBeforeTheNewContentIsSent) {
    const ChangedFileCase& c = GetParam();
    SetUpUnit();
    // The same name overwrites the chosen file: 100 bytes in 3 blocks become 70 bytes in 2, so the
    // summary and the unit's block count both tell which content was used.
    rig.folder.WriteImage(70, "fw.bin");
    // Set before the start, because the question is asked and answered inside OnStartUpdate.
    rig.prompts->answer = c.answer;
    rig.logic.OnStartUpdate();
    // The new summary is expected for either answer, and the question quotes it, so the user
    // decides about the content as it is now.
    EXPECT_TRUE(rig.view.summary.starts_with("70 bytes: 2 blocks")) << rig.view.summary;
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    const ShownMessage& asked = rig.prompts->messages[0];
    EXPECT_EQ(asked.buttons, MessageButtons::YesNo);
    EXPECT_EQ(asked.defaultAnswer, MessageAnswer::No);
    EXPECT_TRUE(Contains(asked.text, "changed since it was chosen")) << asked.text;
    EXPECT_TRUE(Contains(asked.text, rig.view.summary)) << asked.text;
    EXPECT_EQ(rig.logic.SessionActive(), c.sent);
    EXPECT_TRUE(HistoryHas(rig, c.sent ? "its content now is sent" : "nothing was sent"));
    if (!c.sent) {
        EXPECT_EQ(rig.logic.StateText(),
                  "The firmware file changed since it was chosen; nothing was sent.");
        EXPECT_EQ(rig.view.states.back(), rig.logic.StateText());
    }
    // With the answer No there is no session to wait for, and the call is expected to return true
    // all the same.
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(unit->Report().blocks, c.sent ? 2 : 0);
    if (!c.sent) {
        EXPECT_EQ(unit->Report().openRequests, 0);
        // The refusal still took note of the new content. This start therefore sends its 2 blocks,
        // and the count of messages stays at 1.
        rig.logic.OnStartUpdate();
        ASSERT_TRUE(rig.DeliverUntilEnded());
        EXPECT_EQ(rig.prompts->messages.size(), 1u);
        EXPECT_EQ(unit->Report().blocks, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LogicChangedFileTest,
                         testing::Values(ChangedFileCase{"sent", MessageAnswer::Yes, true},
                                         ChangedFileCase{"kept_back", MessageAnswer::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Closing asks during an update only; a confirmed close locks everything, stops the session
// after its current step and closes once the worker has ended.
TEST_F(LogicSessionTest, ClosingDuringAnUpdate) {
    SetUpUnit();
    // With nothing running the close takes effect inside the call, with the result passed in. The
    // recording view only notes it, so the same rig can go on; the reset keeps this 1 from being
    // mistaken for a later close.
    rig.logic.OnCloseRequested(1);
    EXPECT_EQ(rig.view.closedWith, 1);
    EXPECT_TRUE(rig.prompts->messages.empty());
    rig.view.closedWith.reset();

    HoldWorkerInPause();
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(gate.WaitUntilHeld());
    // Declining leaves the session running and the window open. The box defaults to No, so a
    // careless key press does not break off an update.
    rig.prompts->answer = MessageAnswer::No;
    rig.logic.OnCloseRequested(0);
    EXPECT_FALSE(rig.view.closedWith);
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_EQ(rig.prompts->messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(rig.prompts->messages[0].defaultAnswer, MessageAnswer::No);
    EXPECT_TRUE(Contains(rig.prompts->messages[0].text, "without firmware"));

    rig.prompts->answer = MessageAnswer::Yes;
    rig.logic.OnCloseRequested(0);
    // Confirming does not close yet: the worker is still held, and the window has to outlast it.
    EXPECT_FALSE(rig.view.closedWith);
    EXPECT_EQ(rig.view.controls,
              (ControlStates{false, false, false, false, false, false, false, false}));
    rig.logic.OnCloseRequested(0); // asked again while waiting: nothing more happens
    EXPECT_EQ(rig.prompts->messages.size(), 2u);
    gate.Open();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    // The 0 given with the confirmed request is kept until the worker has ended and handed to the
    // view then. By that time the worker must be marked as not running, its thread joined and the
    // port closed.
    EXPECT_EQ(rig.view.closedWith, 0);
    EXPECT_EQ(rig.logic.m_job.m_running.load(), 0);
    EXPECT_FALSE(rig.logic.m_job.m_hThread.joinable());
    EXPECT_EQ(rig.logic.m_job.m_port.m_hPort, kInvalidPortHandle);
    // The worker was held after the open-session request, so the stop took effect before the first
    // block.
    EXPECT_EQ(unit->Report().blocks, 0);
}

// Stop before the transfer-exit request: the state field says a stop is on its way until the
// session has ended, the step under way still goes to the history, and the window stays. The
// next start runs a whole session on the same unit.
TEST_F(LogicSessionTest, StopEndsTheSessionAfterItsCurrentStep) {
    SetUpUnit();
    HoldWorkerInPause();
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(gate.WaitUntilHeld());
    rig.logic.OnStopRequested();
    EXPECT_EQ(rig.logic.StateText(), kStopping);
    EXPECT_FALSE(rig.view.controls.stop);
    // The index of the stopping text, used to check what follows it. If it were entry 2, the size
    // would stay 3 after the second press, and entry 3 would have to be the stopped text, with no
    // progress message in between.
    const std::size_t stopShownAt = rig.view.states.size() - 1;
    rig.logic.OnStopRequested(); // a second press changes nothing
    EXPECT_EQ(rig.view.states.size(), stopShownAt + 1);

    gate.Open();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
    ASSERT_GT(rig.view.states.size(), stopShownAt + 1);
    EXPECT_TRUE(rig.view.states[stopShownAt + 1].starts_with(kStopped))
        << rig.view.states[stopShownAt + 1];
    // The warning is given although no block was sent, because the session had been opened.
    EXPECT_EQ(rig.logic.StateText(), std::string(kStopped) + "\n" + kMayBeWithoutFirmware);
    // The opening finished after Stop was pressed. It is told in the history only, so it does not
    // replace the stopping text in the state field.
    EXPECT_TRUE(HistoryHas(rig, StatusText(update_event::SessionOpened{}).value()));
    EXPECT_FALSE(rig.view.closedWith);
    EXPECT_TRUE(rig.prompts->messages.empty());
    EXPECT_EQ(rig.view.controls, (ControlStates{.startUpdate = true}));
    EXPECT_EQ(unit->Report().blocks, 0);

    // Shows that the stop is not carried over into the next session and that the unit accepts a
    // new one after the broken-off one.
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.logic.StateText(), StatusText(update_event::UpdateCompleted{}));
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Succeeded);
    EXPECT_EQ(unit->Report().blocks, 3);
}

// Past the transfer-exit request Stop and closing both say that the verdict is awaited, and the
// verdict is shown as it comes; nothing is asked and the window stays.
TEST_F(LogicSessionTest, StopAfterTheExitRequestLetsTheVerdictStand) {
    SetUpUnit();
    HoldWorkerInPause(2);
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(gate.WaitUntilHeld());
    // Delivers the notice that the exit request has gone out. Without this step the dialog would
    // not know of it yet, and Stop would answer with the stopping text, as in the racing test
    // below.
    rig.Deliver();
    rig.logic.OnStopRequested();
    EXPECT_EQ(rig.logic.StateText(), kVerdictAwaited);
    EXPECT_FALSE(rig.view.controls.stop);
    rig.logic.OnCloseRequested(0);
    // The one message is from the close request; Stop put the same text in the state field without
    // a box. The close is dropped, not put off, so the window is still open after the verdict.
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_EQ(rig.prompts->messages[0].text, kVerdictAwaited);
    EXPECT_EQ(rig.prompts->messages[0].buttons, MessageButtons::Ok);

    gate.Open();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.logic.StateText(), StatusText(update_event::UpdateCompleted{}));
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Succeeded);
    EXPECT_FALSE(rig.view.closedWith);
    EXPECT_EQ(unit->Report().blocks, 3);
}

// A stop, and a close waiting for it, that came after the request went out but before the
// dialog heard of it: the request overtakes both, and the verdict stands in an open window.
TEST_F(LogicSessionTest, ExitRequestOvertakesAStopAndACloseThatRacedIt) {
    SetUpUnit();
    HoldWorkerInPause(2);
    rig.logic.OnStartUpdate();
    ASSERT_TRUE(gate.WaitUntilHeld());
    // No Deliver before this: the worker has passed the exit request, but its notice still waits,
    // so the dialog treats the stop as one that can take effect.
    rig.logic.OnStopRequested();
    EXPECT_EQ(rig.logic.StateText(), kStopping);
    rig.logic.OnCloseRequested(0); // the stop is under way: nothing more to ask
    EXPECT_TRUE(rig.prompts->messages.empty());
    // The waiting notice arrives now. It replaces the stopping text, cancels the pending close and
    // enables the exit control again, so the user can close the window later.
    rig.Deliver();
    EXPECT_EQ(rig.logic.StateText(), kVerdictAwaited);
    EXPECT_TRUE(rig.view.controls.exit);

    gate.Open();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    EXPECT_EQ(rig.logic.StateText(), StatusText(update_event::UpdateCompleted{}));
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Succeeded);
    EXPECT_FALSE(rig.view.closedWith);
}

// One version query against the virtual unit, with the box, the history line and the folding of
// the history that it must lead to.
struct VersionCase {
    const char* name;
    VirtualUnitOptions options;
    const char* port; // nullptr: the unit's
    MessageIcon icon;
    // Compared as the beginning of the box's text, since a failure has its reason after it.
    std::string text;
    std::string reason; // in the history
    bool historyExpanded;
};

void PrintTo(const VersionCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicVersionTest : public LogicSessionTest,
                         public testing::WithParamInterface<VersionCase> {};

// Good or bad, a query ends in one box with only an OK button, turns the busy display on and off
// once, and leaves the port closed so that the next action can open it.
TEST_P(LogicVersionTest, ReadsVersionAndSaysWhyNot) {
    const VersionCase& c = GetParam();
    SetUpUnit(c.options);
    if (c.port != nullptr) {
        rig.logic.OnPortTextEntered(c.port);
    }
    rig.logic.OnReadVersion();
    ASSERT_TRUE(rig.DeliverUntilEnded());
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_EQ(rig.prompts->messages[0].icon, c.icon);
    // A failure's box has its reason under the text.
    EXPECT_TRUE(rig.prompts->messages[0].text.starts_with(c.text)) << rig.prompts->messages[0].text;
    EXPECT_TRUE(Contains(rig.prompts->messages[0].text, c.reason)) << rig.prompts->messages[0].text;
    EXPECT_EQ(rig.prompts->messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(rig.view.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_TRUE(HistoryHas(rig, c.reason));
    EXPECT_EQ(rig.view.historyExpanded, c.historyExpanded);
    EXPECT_EQ(rig.logic.m_job.m_port.m_hPort, kInvalidPortHandle);
}

// Only missing_port unfolds the history, as the port error of an update does; a unit that is
// silent, refuses or answers too briefly leaves it folded. In short_answer the unit sends 14 bytes
// where 15 are expected, and the reason names both numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicVersionTest,
    testing::Values(VersionCase{"answer",
                                {},
                                nullptr,
                                MessageIcon::Information,
                                "Received Version Data:\n\nSW:\t4.5.6\nMSGCat:\t1.2.3\n"
                                "OS:\t07.08.09\n",
                                "SW:",
                                false},
                    VersionCase{"short_answer",
                                {.identificationAnswerLength = 14},
                                nullptr,
                                MessageIcon::Warning,
                                "Cannot read version info!\n\n",
                                "the unit's answer had 14 bytes, not 15",
                                false},
                    VersionCase{"silent_unit",
                                {.silent = true},
                                nullptr,
                                MessageIcon::Warning,
                                "Cannot read version info!\n\n",
                                "the unit did not answer",
                                false},
                    VersionCase{"refused",
                                {.refuse = RefusedRequest::Identification},
                                nullptr,
                                MessageIcon::Warning,
                                "Cannot read version info!\n\n",
                                "reason 0x22 conditionsNotCorrect",
                                false},
                    VersionCase{"missing_port",
                                {},
                                "/dev/ttyNOPE9",
                                MessageIcon::Warning,
                                "Cannot read version info!\n\n",
                                "no port /dev/ttyNOPE9.",
                                true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
