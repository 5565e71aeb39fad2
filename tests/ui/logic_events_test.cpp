// The dialog's logic fed a session's events by hand, as a worker posts them, with no unit and no
// thread: what the state field, the history, the bar and the line under it make of each.
#include "link/link_error.h"
#include "link/port_diagnostics.h"
#include "link/remote_port_error.h"
#include "tests/ui/logic_rig.h"
#include "ui/logic/port_hints.h"
#include "update/status_texts.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>

namespace {

using namespace std::chrono_literals;
namespace event = update_event;

constexpr const char* kMayBeWithoutFirmware =
    "The unit may be left without firmware: update it again.";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// A dialog with a port and an image of 3 blocks chosen; Post hands events to it and delivers
// them, as the view's event loop would.
class LogicEventsTest : public testing::Test {
  protected:
    LogicEventsTest() {
        rig.logic.OnInitDialog();
        rig.logic.OnPortChosenFromList(0);
        rig.logic.OnFileDropped(rig.folder.WriteImage(100, "fw.bin"));
    }

    void Post(std::initializer_list<UpdateEvent> events) {
        for (const UpdateEvent& posted : events) {
            rig.logic.PostUpdateEvent(posted);
        }
        rig.Deliver();
    }

    std::ptrdiff_t HistoryCount(const std::string& part) const {
        return std::count_if(rig.view.history.begin(), rig.view.history.end(),
                             [&part](const std::string& line) { return Contains(line, part); });
    }

    static UpdateResult Ended(UpdateOutcome outcome, std::error_code reason = {},
                              bool sessionOpened = false) {
        UpdateResult result;
        result.outcome = outcome;
        result.reason = reason;
        result.sessionOpened = sessionOpened;
        return result;
    }

    LogicRig rig;
};

// The block, the count of blocks and the percentage are the session's own, whatever the image
// chosen in the dialog holds: here 128 blocks with percentages no count of 3 would give.
TEST_F(LogicEventsTest, AcknowledgedBlocksShowTheEventsCountAndPercentage) {
    for (const event::BlockAcknowledged acknowledged :
         {event::BlockAcknowledged{.block = 1, .blocks = 128, .percent = 0},
          event::BlockAcknowledged{.block = 64, .blocks = 128, .percent = 50},
          event::BlockAcknowledged{.block = 128, .blocks = 128, .percent = 100}}) {
        Post({acknowledged});
        const ProgressDisplay& shown = rig.view.progress.back();
        EXPECT_EQ(shown.percent, acknowledged.percent);
        EXPECT_EQ(shown.line, "Block " + std::to_string(acknowledged.block) + " of 128");
        EXPECT_EQ(shown.look, ProgressLook::Running);
        EXPECT_EQ(rig.logic.StateText(), StatusText(acknowledged));
    }
}

// The rate under the bar is measured from the moment the session opened, not from the first
// request: 32 bytes in 50 ms, and the two blocks left take as long again each.
TEST_F(LogicEventsTest, RateIsMeasuredFromTheOpenedSession) {
    Post({event::SessionOpening{}});
    rig.now += 1s;
    Post({event::SessionOpened{}});
    rig.now += 50ms;
    Post({event::BlockAcknowledged{.block = 1, .blocks = 3, .percent = 33}});
    EXPECT_EQ(rig.view.progress.back().line, "Block 1 of 3, 640 bytes/s, 0:01 left");
}

// Once the session has ended the line keeps the block reached and its rate; how long the rest
// would take is no longer true.
TEST_F(LogicEventsTest, EndedSessionKeepsTheBlockAndDropsTheTimeLeft) {
    Post({event::SessionOpened{}});
    rig.now += 20ms;
    Post({event::BlockAcknowledged{.block = 1, .blocks = 3, .percent = 33}});
    ASSERT_EQ(rig.view.progress.back().line, "Block 1 of 3, 1600 bytes/s, 0:01 left");
    rig.now += 5s;
    Post({event::SessionEnded{Ended(UpdateOutcome::Stopped, {}, true)}});
    EXPECT_EQ(rig.view.progress.back().line, "Block 1 of 3, 1600 bytes/s");
}

// A block the unit refused mid-transfer: its status text, the unit's reason and the warning
// that the unit may be left without firmware stand together in the state field.
TEST_F(LogicEventsTest, RefusedBlockShowsTheReasonAndTheWarningTogether) {
    const NegativeAnswer answer{.service = 0x36, .reason = 0x22};
    UpdateResult result = Ended(UpdateOutcome::Refused, {}, true);
    result.refusal = answer;
    Post({event::SessionOpened{}, event::BlockAcknowledged{.block = 1, .blocks = 3, .percent = 33},
          event::BlockRefused{.answerCode = kNegativeAnswerCode, .percent = 66},
          event::UnitRefused{answer}, event::SessionEnded{result}});
    EXPECT_EQ(rig.logic.StateText(),
              StatusText(event::BlockRefused{.answerCode = kNegativeAnswerCode}).value() + "\n" +
                  DescribeNegativeAnswer(answer) + "\n" + kMayBeWithoutFirmware);
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
}

struct NextUnitCase {
    const char* name;
    std::function<void(LogicRig&)> choose;
    std::string state;
};

void PrintTo(const NextUnitCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicNextUnitTest : public LogicEventsTest,
                          public testing::WithParamInterface<NextUnitCase> {};

// After a failed session, choosing the next port or file leaves nothing of it in sight: the
// state field holds only the choice, the bar is empty and neutral, the line counts from 0.
TEST_P(LogicNextUnitTest, ChoiceAfterAnOutcomeStartsClean) {
    const NextUnitCase& c = GetParam();
    const std::error_code lost = make_error_code(LinkError::PortLost);
    Post({event::SessionOpened{}, event::BlockAcknowledged{.block = 2, .blocks = 3, .percent = 66},
          event::NoConnection{SessionPhase::Transfer}, event::LineFault{lost},
          event::SessionEnded{Ended(UpdateOutcome::NoConnection, lost, true)}});
    ASSERT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
    c.choose(rig);
    EXPECT_EQ(rig.logic.StateText(), c.state);
    EXPECT_EQ(rig.view.states.back(), c.state);
    EXPECT_EQ(
        rig.view.progress.back(),
        (ProgressDisplay{.percent = 0, .line = "Block 0 of 3", .look = ProgressLook::Running}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogicNextUnitTest,
    testing::Values(
        NextUnitCase{"port_from_list", [](LogicRig& rig) { rig.logic.OnPortChosenFromList(1); },
                     "Port /dev/ttyUSB1 has been selected."},
        NextUnitCase{"typed_port", [](LogicRig& rig) { rig.logic.OnPortTextEntered("/dev/ttyS3"); },
                     "Port /dev/ttyS3 has been selected."},
        NextUnitCase{
            "file_dropped",
            [](LogicRig& rig) { rig.logic.OnFileDropped(rig.folder.WriteImage(100, "next.bin")); },
            "Firmware is selected."}),
    [](const auto& info) { return std::string(info.param.name); });

// A transfer of the largest image keeps one history line for its blocks, in the view as in the
// logic; a retry, the unit's reason and the outcome each have a line of their own.
TEST_F(LogicEventsTest, HistoryKeepsOneLineForTheBlocksOfTheLargestImage) {
    constexpr int kBlocks = 65535;
    const auto acknowledged = [](int block) {
        return event::BlockAcknowledged{
            .block = block, .blocks = kBlocks, .percent = block * 100 / kBlocks};
    };
    Post({event::SessionOpened{}});
    const std::size_t linesAtOpen = rig.view.history.size();
    for (int block = 1; block <= 40000; ++block) {
        rig.logic.PostUpdateEvent(acknowledged(block));
    }
    Post({event::BlockAnswerAwaited{10}});
    for (int block = 40001; block <= kBlocks; ++block) {
        rig.logic.PostUpdateEvent(acknowledged(block));
    }
    const NegativeAnswer answer{.service = 0x37, .reason = 0x72};
    Post({event::TransferExitRefused{}, event::UnitRefused{answer},
          event::SessionEnded{Ended(UpdateOutcome::Failed, {}, true)}});

    EXPECT_EQ(rig.view.history, rig.logic.HistoryLines());
    const std::vector<std::string> added(rig.view.history.begin() +
                                             static_cast<std::ptrdiff_t>(linesAtOpen),
                                         rig.view.history.end());
    const std::vector<std::string> expected = {StatusText(acknowledged(40000)).value(),
                                               StatusText(event::BlockAnswerAwaited{10}).value(),
                                               StatusText(acknowledged(kBlocks)).value(),
                                               StatusText(event::TransferExitRefused{}).value(),
                                               DescribeNegativeAnswer(answer),
                                               kMayBeWithoutFirmware};
    ASSERT_EQ(added.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_TRUE(added[i].ends_with(expected[i])) << added[i];
    }
}

TEST_F(LogicEventsTest, RefusedBlockMovesTheBarToo) {
    Post({event::BlockAcknowledged{.block = 1, .blocks = 4, .percent = 25},
          event::BlockRefused{.answerCode = 0x7F, .percent = 50}});
    EXPECT_EQ(rig.view.progress.back().percent, 50);
    EXPECT_EQ(rig.logic.StateText(), StatusText(event::BlockRefused{.answerCode = 0x7F}));
}

struct LostPortCase {
    const char* name;
    SessionPhase phase;
    std::error_code reason;
    bool sessionOpened;
    std::string said;
};

void PrintTo(const LostPortCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicLostPortTest : public LogicEventsTest,
                          public testing::WithParamInterface<LostPortCase> {};

// A port that goes away ends the session at once; why stays in sight in the state field beside
// the advice that follows it, and in the history.
TEST_P(LogicLostPortTest, SaysThePortWentAway) {
    const LostPortCase& c = GetParam();
    Post({event::NoConnection{c.phase}, event::LineFault{c.reason},
          event::SessionEnded{Ended(UpdateOutcome::NoConnection, c.reason, c.sessionOpened)}});
    const std::string& state = rig.logic.StateText();
    EXPECT_TRUE(state.starts_with(StatusText(event::NoConnection{c.phase}).value() + "\n"))
        << state;
    EXPECT_TRUE(Contains(state, c.said)) << state;
    EXPECT_EQ(HistoryCount(c.said), 1);
    EXPECT_EQ(Contains(state, kMayBeWithoutFirmware), c.sessionOpened) << state;
    EXPECT_EQ(HistoryCount(kMayBeWithoutFirmware), c.sessionOpened ? 1 : 0);
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
    EXPECT_EQ(rig.view.attentionRequests, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogicLostPortTest,
    testing::Values(LostPortCase{"adapter_unplugged_during_transfer", SessionPhase::Transfer,
                                 make_error_code(LinkError::PortLost), true,
                                 "the port went away: the adapter was unplugged"},
                    LostPortCase{"adapter_unplugged_while_opening", SessionPhase::OpeningSession,
                                 make_error_code(LinkError::PortLost), false,
                                 "the port went away: the adapter was unplugged"},
                    LostPortCase{"server_closed_during_transfer", SessionPhase::Transfer,
                                 make_error_code(RemotePortError::ConnectionLost), true,
                                 "the serial server closed the connection"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PortErrorCase {
    const char* name;
    std::error_code reason;
    bool portOpened;
    std::error_code described; // what the reason shown is made of
};

void PrintTo(const PortErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicPortErrorTest : public LogicEventsTest,
                           public testing::WithParamInterface<PortErrorCase> {};

// The reason names the chosen port; a port that opened but took no line settings says so, not
// the settings' error.
TEST_P(LogicPortErrorTest, SaysWhyThePortCouldNotBeUsed) {
    const PortErrorCase& c = GetParam();
    UpdateResult result = Ended(UpdateOutcome::PortError, c.reason);
    result.portOpened = c.portOpened;
    const std::string& port = rig.logic.ChosenPortPath();
    Post({event::PortOpening{}, event::PortOpenFailed{}, event::SessionEnded{result}});
    const std::string described = DescribeOpenFailure(port, c.described, kListPortsInDialog);
    EXPECT_EQ(rig.logic.StateText(),
              StatusText(event::PortOpenFailed{}).value() + "\n" + FirstLine(described));
    EXPECT_EQ(HistoryCount(FirstLine(described)), 1);
    EXPECT_EQ(HistoryCount(kMayBeWithoutFirmware), 0);
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogicPortErrorTest,
    testing::Values(PortErrorCase{"missing", std::make_error_code(std::errc::no_such_device), false,
                                  std::make_error_code(std::errc::no_such_device)},
                    PortErrorCase{
                        "settings_refused", make_error_code(LinkError::SettingsRefused), true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The file's reason comes with the refusal event and is said once, not again at the end.
TEST_F(LogicEventsTest, FileRefusalIsSaidOnce) {
    FirmwareImage tooSmall;
    tooSmall.path = rig.folder.Path() / "tiny.bin";
    tooSmall.fileSize = 8;
    tooSmall.problem = ImageProblem::TooSmall;
    const event::ImageRefused refused = ImageRefusal(tooSmall);
    Post({event::FileOpening{}, refused,
          event::SessionEnded{Ended(UpdateOutcome::FileError, refused.reason)}});
    const std::string reason = DescribeImageProblem(refused);
    EXPECT_EQ(rig.logic.StateText(), StatusText(refused).value() + "\n" + reason);
    EXPECT_EQ(HistoryCount(reason), 1);
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
}

// A session that ends without a verdict of the unit after it opened warns that the unit may be
// left without firmware; one that never opened leaves the unit as it was.
TEST_F(LogicEventsTest, StoppedSessionWarnsOnlyOnceTheUnitTookAnImage) {
    Post({event::SessionOpening{}, event::SessionEnded{Ended(UpdateOutcome::Stopped)}});
    EXPECT_EQ(HistoryCount(kMayBeWithoutFirmware), 0);
    Post({event::SessionOpened{}, event::BlockAcknowledged{.block = 1, .blocks = 3, .percent = 33},
          event::SessionEnded{Ended(UpdateOutcome::Stopped, {}, true)}});
    EXPECT_EQ(HistoryCount(kMayBeWithoutFirmware), 1);
    EXPECT_EQ(rig.view.progress.back().percent, 33);
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Failed);
}

TEST_F(LogicEventsTest, CompletedSessionFillsTheBarAndLooksLikeSuccess) {
    Post({event::SessionOpened{}, event::BlockAcknowledged{.block = 3, .blocks = 3, .percent = 99},
          event::TransferAccepted{}, event::UpdateCompleted{},
          event::SessionEnded{Ended(UpdateOutcome::Complete, {}, true)}});
    EXPECT_EQ(rig.view.progress.back().percent, 100);
    EXPECT_EQ(rig.view.progress.back().look, ProgressLook::Succeeded);
    EXPECT_EQ(rig.logic.StateText(), StatusText(event::UpdateCompleted{}));
    EXPECT_EQ(HistoryCount(kMayBeWithoutFirmware), 0);
}

// The view is woken once for the events a worker posts before it takes them, however many, and
// again for the first event after it took them all: never a wake-up per block, and never an
// event left waiting without one.
TEST(LogicWakeUpTest, WakesTheViewOncePerBatchOfEvents) {
    RecordingView view;
    int wakeUps = 0;
    UpdaterLogic logic({.view = view,
                        .prompts = std::make_shared<FakePrompts>(),
                        .settings = std::make_shared<MemorySettings>(),
                        .listPorts = [] { return std::vector<SerialPortEntry>{}; },
                        .digest = FakeDigest,
                        .wakeUp = [&wakeUps] { ++wakeUps; }});
    IUpdateObserver& worker = logic;
    for (int block = 1; block <= 3; ++block) {
        worker.PostUpdateEvent(event::BlockAcknowledged{.block = block, .blocks = 6, .percent = 0});
    }
    EXPECT_EQ(wakeUps, 1);
    logic.DeliverNotifications();
    EXPECT_EQ(view.states.back(), StatusText(event::BlockAcknowledged{3, 6, 0}));
    worker.PostUpdateEvent(event::BlockAcknowledged{.block = 4, .blocks = 6, .percent = 0});
    EXPECT_EQ(wakeUps, 2);
    logic.DeliverNotifications();
    EXPECT_EQ(view.states.back(), StatusText(event::BlockAcknowledged{4, 6, 0}));
}

} // namespace
