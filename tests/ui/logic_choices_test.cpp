// The dialog's logic without a window and without a unit: choosing the port and the file, what
// the controls may do, the remembered choices, the history and the progress line.
#include "base/utf8_path.h"
#include "tests/ui/logic_rig.h"
#include "ui/logic/control_labels.h"
#include "ui/logic/image_summary.h"
#include "ui/logic/port_hints.h"
#include "ui/logic/progress_line.h"
#include "ui/logic/session_history.h"
#include "update/image_digest.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;

// Returns a plain bool, so callers stream the full text into the failure message themselves. An
// empty part is found in any text, so a case with nothing in its expected text would pass without
// checking anything.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Reads in binary mode, so the comparison with the history text is byte for byte, line endings
// included. A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rig is built before the constructor's body runs, so each test here starts with the dialog
// already opened on the rig's default ports and settings. Tests that must change ports or settings
// before opening use a LogicRig directly and call OnInitDialog themselves.
class LogicChoicesTest : public testing::Test {
  protected:
    LogicChoicesTest() { rig.logic.OnInitDialog(); }
    LogicRig rig;
};

TEST_F(LogicChoicesTest, OpensWithListedPortsAndNothingChosen) {
    EXPECT_EQ(rig.view.ports.size(), 2u);
    // The view records each state text it is given, so this also says that opening sets the state
    // field exactly once, to nothing.
    EXPECT_EQ(rig.view.states, std::vector<std::string>{""});
    EXPECT_TRUE(rig.view.history.empty());
    EXPECT_EQ(rig.logic.ChosenPortPath(), "");
    // Compares the whole struct: the controls not named here must have the default values of
    // ControlStates.
    EXPECT_EQ(rig.view.controls, (ControlStates{.startUpdate = false}));
    EXPECT_EQ(rig.view.progress.back(), ProgressDisplay{});
}

TEST_F(LogicChoicesTest, EmptyPortListSaysSoWithTheLikelyCause) {
    // The ports are removed after the dialog has opened, so the check passes only if the list is
    // read again when it is about to show.
    rig.ports.clear();
    rig.logic.OnPortListAboutToShow();
    EXPECT_TRUE(rig.view.ports.empty());
    // If the text had no line break, find would give npos and substr the whole text. The count
    // below is what proves that a cause follows the first line.
    EXPECT_EQ(rig.view.emptyText.substr(0, rig.view.emptyText.find('\n')), "No serial port found");
    EXPECT_GT(std::count(rig.view.emptyText.begin(), rig.view.emptyText.end(), '\n'), 0);
}

// With no port to offer and none chosen, the state field says so with the likely cause, once
// however often the empty list is opened; a port that comes up is listed as usual.
TEST(LogicNoPortTest, StateFieldSaysNoPortWasFoundAndWhy) {
    // The ports have to be gone before OnInitDialog runs, which rules out the fixture that opens
    // the dialog in its constructor.
    LogicRig rig;
    rig.ports.clear();
    rig.logic.OnInitDialog();
    EXPECT_EQ(rig.logic.StateText(), NoSerialPortText());
    EXPECT_TRUE(rig.logic.StateText().starts_with("No serial port found\n"));
    // A state text also adds a line to the history, so an unchanged line count shows that the
    // message was not given a second time when the empty list was opened.
    const std::size_t historyLines = rig.view.history.size();
    rig.logic.OnPortListAboutToShow();
    EXPECT_EQ(rig.view.history.size(), historyLines);

    // The port appears while the dialog is open. Opening the list again picks it up, and choosing
    // it replaces the text about the missing port.
    rig.ports = {{.name = "/dev/ttyUSB3", .description = ""}};
    rig.logic.OnPortListAboutToShow();
    rig.logic.OnPortChosenFromList(0);
    EXPECT_EQ(rig.logic.StateText(), "Port /dev/ttyUSB3 has been selected.");
}

// A remembered port needs no list to be restored, and then nothing says that none was found.
TEST(LogicNoPortTest, RestoredPortIsNotToldAsMissing) {
    LogicRig rig;
    rig.ports.clear();
    rig.settings->values = {{"lastPort", "socket://127.0.0.1:3001"}};
    rig.logic.OnInitDialog();
    EXPECT_EQ(rig.logic.StateText(), "Port socket://127.0.0.1:3001 has been selected.");
}

// Every button shown at once has a mnemonic of its own, so that Alt and a letter presses one
// button only; the history toggle keeps its letter in both states.
TEST(ControlLabelTest, MnemonicsAreDistinct) {
    std::vector<char> letters;
    for (const std::string_view label : control_label::kShownTogether) {
        SCOPED_TRACE(label);
        // MnemonicOf gives 0 for a label without a marked letter. Without this check two unmarked
        // labels would show up below as a shared letter, which hides the real cause.
        EXPECT_NE(MnemonicOf(label), 0);
        letters.push_back(MnemonicOf(label));
    }
    // adjacent_find compares neighbours only, so equal letters must first be brought together by
    // sorting.
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(std::adjacent_find(letters.begin(), letters.end()), letters.end());
    EXPECT_EQ(MnemonicOf(control_label::kHistoryOpen), MnemonicOf(control_label::kHistoryClosed));
    // The mnemonic is the letter after the ampersand; a label with no ampersand, as in the next
    // check, gives 0.
    EXPECT_EQ(MnemonicOf("S&top"), 't');
    EXPECT_EQ(MnemonicOf("Copy"), 0);
}

// One choice from the list and what must follow. An empty message means the choice is accepted and
// remembered; otherwise it is the exact text of the warning. The name becomes part of the test's
// name, so it may hold only letters, digits and underscores and must be unique in its table.
struct PortCase {
    const char* name;
    int index;
    std::string state;
    std::string portPath;
    std::string message;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct. It must stay in the same namespace as the type; the other PrintTo functions
// below work the same way.
void PrintTo(const PortCase& c, std::ostream* out) {
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one inherited from LogicChoicesTest.
class LogicPortTest : public LogicChoicesTest, public testing::WithParamInterface<PortCase> {};

TEST_P(LogicPortTest, SelectsPortFromList) {
    const PortCase& c = GetParam();
    rig.logic.OnPortChosenFromList(c.index);
    EXPECT_EQ(rig.logic.StateText(), c.state);
    EXPECT_EQ(rig.logic.ChosenPortPath(), c.portPath);
    if (c.message.empty()) {
        EXPECT_TRUE(rig.prompts->messages.empty());
        // An accepted port is written to the settings at once, not when the dialog closes.
        EXPECT_EQ(rig.settings->Read(setting_key::kLastPort), c.portPath);
    } else {
        // Stops the test when the count is wrong, because the lines below index the first message.
        ASSERT_EQ(rig.prompts->messages.size(), 1u);
        EXPECT_EQ(rig.prompts->messages[0].text, c.message);
        EXPECT_EQ(rig.prompts->messages[0].icon, MessageIcon::Warning);
        EXPECT_EQ(rig.prompts->messages[0].buttons, MessageButtons::Ok);
    }
}

// The rig lists two ports, so 0 and 1 are valid, while -1 (nothing selected) and 2 (one past the
// end) are refused. A refusal leaves the state field and the chosen path empty, as they were on
// opening.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicPortTest,
    testing::Values(
        PortCase{"first", 0, "Port /dev/ttyUSB0 has been selected.", "/dev/ttyUSB0", ""},
        PortCase{"second", 1, "Port /dev/ttyUSB1 has been selected.", "/dev/ttyUSB1", ""},
        PortCase{"none", -1, "", "", "No COM port selected !"},
        PortCase{"beyond_the_list", 2, "", "", "No COM port selected !"}),
    [](const auto& info) { return std::string(info.param.name); });

// Spaces around a typed name are dropped. The state text shows the name as typed, while the path
// gains the /dev/ prefix: ttyACM0 becomes /dev/ttyACM0. Entering the same port again, or only
// spaces, is ignored, so the history still has the single line of the first entry.
TEST_F(LogicChoicesTest, TypedPortIsSelectedOnce) {
    rig.logic.OnPortTextEntered("  ttyACM0 ");
    EXPECT_EQ(rig.logic.StateText(), "Port ttyACM0 has been selected.");
    EXPECT_EQ(rig.logic.ChosenPortPath(), "/dev/ttyACM0");
    rig.logic.OnPortTextEntered("ttyACM0");
    rig.logic.OnPortTextEntered("   ");
    EXPECT_EQ(rig.view.history.size(), 1u);
}

// One image file and whether the dialog must take it. With bytes at 0 no file is written, and the
// test offers a path that does not exist.
struct FileCase {
    const char* name;
    std::size_t bytes; // 0: no file at all
    bool taken;
    std::string said; // in the summary when taken, in the refusal otherwise
};

void PrintTo(const FileCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicFileTest : public LogicChoicesTest, public testing::WithParamInterface<FileCase> {};

// Open File and drag and drop check the image the same way: a usable one is shown with what it
// holds, anything else is refused at once with its reason and the earlier choice stays.
TEST_P(LogicFileTest, ChecksTheImageOnChoice) {
    const FileCase& c = GetParam();
    // A usable image is chosen first, so that a refusal has an earlier choice to leave in place.
    const auto earlier = rig.folder.WriteImage(64, "earlier.bin");
    rig.prompts->chosenFile = earlier;
    rig.logic.OnOpenFile();
    const auto path = c.bytes == 0 ? rig.folder.Path() / "missing.bin"
                                   : rig.folder.WriteImage(c.bytes, "image.bin");
    // The chooser goes first, then the drop, with the same path. For a usable image the second
    // pass offers the file that is already chosen, and it must be taken again.
    for (const bool dropped : {false, true}) {
        // Each pass counts its own messages; without clearing, a refused file would show two in
        // the second pass.
        rig.prompts->messages.clear();
        if (dropped) {
            EXPECT_EQ(rig.logic.OnFileDropped(path), c.taken);
        } else {
            rig.prompts->chosenFile = path;
            rig.logic.OnOpenFile();
        }
        if (c.taken) {
            EXPECT_EQ(rig.logic.FilePath(), path);
            EXPECT_EQ(rig.view.file, path);
            EXPECT_TRUE(Contains(rig.view.summary, c.said)) << rig.view.summary;
            EXPECT_EQ(rig.logic.StateText(), "Firmware is selected.");
            EXPECT_TRUE(rig.prompts->messages.empty());
        } else {
            EXPECT_EQ(rig.logic.FilePath(), earlier);
            ASSERT_EQ(rig.prompts->messages.size(), 1u);
            EXPECT_EQ(rig.prompts->messages[0].icon, MessageIcon::Warning);
            EXPECT_TRUE(Contains(rig.prompts->messages[0].text, c.said))
                << rig.prompts->messages[0].text;
            // The reason for the refusal is also the newest history line, so it can still be read
            // after the message box is closed.
            EXPECT_TRUE(Contains(rig.view.history.back(), c.said));
        }
    }
}

// A block is 32 bytes. 100 bytes are 3 blocks (96) with 4 bytes over; 2097151 bytes are 65535
// blocks with 31 over, the largest image taken. One byte more makes 65536 blocks and is refused,
// as is 31 bytes, one short of a single block.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicFileTest,
    testing::Values(FileCase{"tail_not_sent", 100, true,
                             "100 bytes: 3 blocks; 4 bytes at the end will not be sent"},
                    FileCase{"whole_blocks", 64, true,
                             "64 bytes: 2 blocks; every byte will be sent"},
                    FileCase{"largest", 2'097'151, true, "65535 blocks"},
                    FileCase{"one_block", 32, true, "SHA-256 digest-"},
                    FileCase{"shorter_than_a_block", 31, false, "less than one block of 32 bytes"},
                    FileCase{"two_mebibytes", 2'097'152, false, "2097152 bytes (2 MiB) or more"},
                    FileCase{"missing", 0, false, "does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rig's folder does exist, so the refusal must come from a check of what the path is, not from
// the check for a missing file.
TEST_F(LogicChoicesTest, FolderIsNotAFirmwareFile) {
    EXPECT_FALSE(rig.logic.OnFileDropped(rig.folder.Path()));
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_TRUE(Contains(rig.prompts->messages[0].text, "is a folder"));
}

// FakePrompts returns an empty path unless a test sets chosenFile, and an empty path stands for a
// cancelled chooser.
TEST_F(LogicChoicesTest, CancelledChooserChangesNothing) {
    rig.logic.OnOpenFile();
    EXPECT_TRUE(rig.logic.FilePath().empty());
    EXPECT_TRUE(rig.view.history.empty());
    EXPECT_TRUE(rig.prompts->messages.empty());
}

TEST_F(LogicChoicesTest, StartIsEnabledOnlyWithPortAndFile) {
    EXPECT_FALSE(rig.view.controls.startUpdate);
    rig.logic.OnPortChosenFromList(0);
    EXPECT_FALSE(rig.view.controls.startUpdate);
    EXPECT_TRUE(rig.logic.OnFileDropped(rig.folder.WriteImage(64, "a.bin")));
    EXPECT_TRUE(rig.view.controls.startUpdate);
}

// Calls the handler directly although the start button is disabled, so the handler itself has to
// check for a port and a file. A running count of 0 shows that no background job was begun either.
TEST_F(LogicChoicesTest, StartWithoutChoicesDoesNothing) {
    rig.logic.OnStartUpdate();
    EXPECT_FALSE(rig.logic.SessionActive());
    EXPECT_EQ(rig.logic.m_job.m_running.load(), 0);
}

// Without a chosen port the query asks for one, rather than explaining why a port of no name
// could not be opened.
TEST_F(LogicChoicesTest, ReadVersionWithoutAPortAsksForOne) {
    rig.logic.OnReadVersion();
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_EQ(rig.prompts->messages[0].icon, MessageIcon::Warning);
    // The history gets two lines and the second one holds the reason. The history stays folded,
    // since the message box has already told the user.
    ASSERT_EQ(rig.view.history.size(), 2u);
    EXPECT_TRUE(Contains(rig.view.history[1], "No port is chosen")) << rig.view.history[1];
    EXPECT_FALSE(rig.view.historyExpanded);
}

// --- remembered choices ---

class LogicRememberTest : public testing::Test {
  protected:
    // Not opened yet, so that a test can fill the settings first. In the restore test it plays the
    // earlier run of the program.
    LogicRig first;
};

TEST_F(LogicRememberTest, ChoicesAreRestoredWhenTheyStillExist) {
    first.logic.OnInitDialog();
    first.logic.OnPortChosenFromList(1);
    const auto image = first.folder.WriteImage(96, "fw.bin");
    first.logic.OnFileDropped(image);
    // The keys are spelled out instead of taken from setting_key, so renaming a stored key fails
    // here; settings already saved under the old name would no longer be found. A missing key
    // makes at() throw, which fails the test too.
    EXPECT_EQ(first.settings->values.at("lastPort"), "/dev/ttyUSB1");
    EXPECT_EQ(PathFromUtf8(first.settings->values.at("lastFile")), image);
    // Dropping a file also remembers its folder, the one the chooser opens in next time.
    EXPECT_EQ(PathFromUtf8(first.settings->values.at("lastFolder")), first.folder.Path());

    // The later run has its own settings object, and only the stored values pass between the two.
    // The image still lies in the first rig's folder, and the port is in the new rig's list as
    // well, so both can be restored.
    LogicRig next;
    next.settings->values = first.settings->values;
    next.logic.OnInitDialog();
    EXPECT_EQ(next.view.chosenPort, "/dev/ttyUSB1");
    EXPECT_EQ(next.logic.ChosenPortPath(), "/dev/ttyUSB1");
    EXPECT_EQ(next.logic.FilePath(), image);
    EXPECT_TRUE(Contains(next.view.summary, "96 bytes: 3 blocks"));
    EXPECT_TRUE(next.view.controls.startUpdate);
    // Restoring is silent: no message box may appear while the dialog opens.
    EXPECT_TRUE(next.prompts->messages.empty());
}

// A stored port address and whether it comes back on opening. When it does not, both the logic and
// the view must show no port at all, not the rejected text.
struct RemotePortCase {
    const char* name;
    std::string port;
    bool restored;
};

void PrintTo(const RemotePortCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicRemotePortTest : public testing::TestWithParam<RemotePortCase> {};

// A port on a serial server is no file and in no list: a well-formed address is restored as
// written, one that names no server or no port number is not.
TEST_P(LogicRemotePortTest, RemotePortIsRestoredByItsAddress) {
    const RemotePortCase& c = GetParam();
    LogicRig rig;
    rig.settings->values = {{"lastPort", c.port}};
    rig.logic.OnInitDialog();
    EXPECT_EQ(rig.logic.PortName(), c.restored ? c.port : "");
    EXPECT_EQ(rig.view.chosenPort, c.restored ? c.port : "");
}

// The IPv6 address stands in brackets, which keeps its own colons apart from the one before the
// port number. In the last case the colon directly follows the scheme, so the server's name is
// empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicRemotePortTest,
    testing::Values(RemotePortCase{"rfc2217", "rfc2217://192.168.1.20:2217", true},
                    RemotePortCase{"socket_ipv6", "socket://[fd00::20]:3001", true},
                    RemotePortCase{"rfc2217_tls", "rfc2217+tls://serial-7.example:2217", true},
                    RemotePortCase{"no_port_number", "rfc2217://192.168.1.20", false},
                    RemotePortCase{"no_host", "socket://:3001", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Each stored value names something that does not exist: a port that is not listed, a file and a
// folder. All are dropped without a message box.
TEST_F(LogicRememberTest, ChoicesThatAreGoneAreNotRestored) {
    first.settings->values = {{"lastPort", "/dev/ttyGONE7"},
                              {"lastFile", PathToUtf8(first.folder.Path() / "gone.bin")},
                              {"lastFolder", PathToUtf8(first.folder.Path() / "gone")}};
    first.logic.OnInitDialog();
    EXPECT_EQ(first.view.chosenPort, "");
    EXPECT_EQ(first.logic.PortName(), "");
    EXPECT_TRUE(first.logic.FilePath().empty());
    EXPECT_TRUE(first.prompts->messages.empty());
    first.logic.OnOpenFile();
    // The outer braces hold one element, an empty path: the chooser was opened once, with no
    // folder to start in.
    EXPECT_EQ(first.prompts->chooserFolders, std::vector<std::filesystem::path>{{}});
}

// The file still exists but its 8 bytes are less than one block, so restoring must apply the same
// image check as choosing does, without the warning.
TEST_F(LogicRememberTest, ImageThatBecameUnusableIsNotRestoredAndNotAskedAbout) {
    first.settings->values = {{"lastFile", PathToUtf8(first.folder.WriteImage(8, "tiny.bin"))}};
    first.logic.OnInitDialog();
    EXPECT_TRUE(first.logic.FilePath().empty());
    EXPECT_TRUE(first.prompts->messages.empty());
}

// The chooser is cancelled here, since chosenFile is empty; what matters is the start folder it
// was given.
TEST_F(LogicRememberTest, ChooserOpensInTheLastFolder) {
    first.settings->values = {{"lastFolder", PathToUtf8(first.folder.Path())}};
    first.logic.OnInitDialog();
    first.logic.OnOpenFile();
    EXPECT_EQ(first.prompts->chooserFolders, std::vector{first.folder.Path()});
}

// --- history ---

struct HistoryLineCase {
    const char* name;
    std::string text;
    HistoryKind kind;
    std::string line;
};

void PrintTo(const HistoryLineCase& c, std::ostream* out) {
    *out << c.name;
}

class HistoryLineTest : public testing::TestWithParam<HistoryLineCase> {};

TEST_P(HistoryLineTest, FormatsWithTimeAndIndent) {
    EXPECT_EQ(FormatHistoryLine("12:34:56", GetParam().text, GetParam().kind), GetParam().line);
}

// The time takes 8 characters and two spaces follow, so a status starts at column 10 and a detail,
// indented by two more, at column 12. Further lines are padded to the same column and keep their
// own spaces: "  b" in a detail ends up behind 14 spaces. A line break at the end of the text adds
// no empty line.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryLineTest,
    testing::Values(HistoryLineCase{"status", "Session is Open!", HistoryKind::Status,
                                    "12:34:56  Session is Open!"},
                    HistoryLineCase{"detail", "reason", HistoryKind::Detail, "12:34:56    reason"},
                    HistoryLineCase{"several_lines", "a\n  b\n", HistoryKind::Detail,
                                    "12:34:56    a\n              b"},
                    HistoryLineCase{"progress_as_status", "50% completed.", HistoryKind::Progress,
                                    "12:34:56  50% completed."},
                    HistoryLineCase{"empty", "", HistoryKind::Status, "12:34:56  "}),
    [](const auto& info) { return std::string(info.param.name); });

// A sequence of entries and the texts that must remain. Entries may not be empty or start with a
// space, because the test strips the spaces after the time to get each text back.
struct HistoryRunCase {
    const char* name;
    std::vector<std::pair<std::string, HistoryKind>> entries;
    std::vector<std::string> texts; // the lines kept, without their times
};

void PrintTo(const HistoryRunCase& c, std::ostream* out) {
    *out << c.name;
}

class HistoryRunTest : public testing::TestWithParam<HistoryRunCase> {};

// Progress right after progress rewrites its line; anything else between starts a new one.
TEST_P(HistoryRunTest, ProgressTakesTheLineOfTheProgressBeforeIt) {
    SessionHistory history;
    std::size_t linesBefore = 0;
    for (const auto& [text, kind] : GetParam().entries) {
        const HistoryChange change = history.Add(text, kind);
        // The returned change must agree with the list: Appended means exactly one line more. A
        // view that updates itself from this value alone would otherwise drift from the stored
        // lines.
        EXPECT_EQ(change == HistoryChange::Appended, history.Lines().size() == linesBefore + 1)
            << text;
        // Appended or rewritten, the last line is the one that holds the newest text.
        EXPECT_TRUE(history.Lines().back().ends_with(text)) << text;
        linesBefore = history.Lines().size();
    }
    std::vector<std::string> texts;
    for (const std::string& line : history.Lines()) {
        // Position 8 is just past the time. Skipping spaces from there handles both the two of a
        // status and the four of a detail.
        texts.push_back(line.substr(line.find_first_not_of(' ', 8)));
    }
    EXPECT_EQ(texts, GetParam().texts);
}

constexpr HistoryKind kStatus = HistoryKind::Status;
constexpr HistoryKind kProgress = HistoryKind::Progress;
constexpr HistoryKind kDetail = HistoryKind::Detail;

// In retry_between, p1 and the retry each get a line, p2 starts a new one because the retry came
// between, and p3 rewrites p2, so four entries leave three lines. A detail ends a run of progress
// just as a status does.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryRunTest,
    testing::Values(
        HistoryRunCase{
            "progress_run", {{"p1", kProgress}, {"p2", kProgress}, {"p3", kProgress}}, {"p3"}},
        HistoryRunCase{
            "retry_between",
            {{"p1", kProgress}, {"retry", kStatus}, {"p2", kProgress}, {"p3", kProgress}},
            {"p1", "retry", "p3"}},
        HistoryRunCase{"reason_between",
                       {{"p1", kProgress}, {"reason", kDetail}, {"p2", kProgress}},
                       {"p1", "reason", "p2"}},
        HistoryRunCase{"statuses_each_a_line", {{"s1", kStatus}, {"s2", kStatus}}, {"s1", "s2"}},
        HistoryRunCase{"outcome_after_progress",
                       {{"open", kStatus}, {"p1", kProgress}, {"p2", kProgress}, {"done", kStatus}},
                       {"open", "p2", "done"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LogicChoicesTest, HistoryKeepsEveryTextWithItsTimeAndSavesIt) {
    rig.logic.OnPortChosenFromList(0);
    rig.logic.OnFileDropped(rig.folder.WriteImage(40, "fw.bin"));
    // One line comes from the port and two from the file, the last of them the summary: 40 bytes
    // are one block of 32 with 8 bytes over.
    ASSERT_EQ(rig.view.history.size(), 3u);
    EXPECT_EQ(rig.view.history, rig.logic.HistoryLines());
    EXPECT_TRUE(Contains(rig.view.history[0], "  Port /dev/ttyUSB0 has been selected."));
    EXPECT_EQ(rig.view.history[0][2], ':');
    EXPECT_TRUE(Contains(rig.view.history[2], "40 bytes: 1 blocks; 8 bytes at the end"));
    const std::string text = rig.logic.HistoryText();
    // Every line ends with a line break, the last one included.
    EXPECT_EQ(text,
              rig.view.history[0] + "\n" + rig.view.history[1] + "\n" + rig.view.history[2] + "\n");

    // historyFile is still empty, which stands for a cancelled save. The chooser must have been
    // asked all the same, with a file name suggested in the folder the image came from.
    rig.logic.OnSaveHistory(); // cancelled
    EXPECT_EQ(rig.prompts->suggestedHistoryFiles.back(),
              rig.folder.Path() / "veltor-updater-history.txt");
    rig.prompts->historyFile = rig.folder.Path() / "saved.txt";
    rig.logic.OnSaveHistory();
    EXPECT_EQ(ReadAll(rig.prompts->historyFile), text);
    EXPECT_TRUE(rig.prompts->messages.empty());

    // The parent folder does not exist, so the file cannot be created. The failure must be told in
    // a message box; the cancelled and the successful save before it showed none.
    rig.prompts->historyFile = rig.folder.Path() / "no-such-folder" / "saved.txt";
    rig.logic.OnSaveHistory();
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_TRUE(Contains(rig.prompts->messages[0].text, "could not be saved"));
}

// --- progress line ---

struct ProgressLineCase {
    const char* name;
    int done;
    int total;
    std::chrono::milliseconds elapsed;
    std::string line;
    // Defaulted so that the cases can leave it out; only the one for a session that ended early
    // sets it.
    TimeLeft timeLeft = TimeLeft::Shown;
};

void PrintTo(const ProgressLineCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgressLineTest : public testing::TestWithParam<ProgressLineCase> {};

TEST_P(ProgressLineTest, Formats) {
    const ProgressLineCase& c = GetParam();
    EXPECT_EQ(FormatProgressLine(c.done, c.total, c.elapsed, c.timeLeft), c.line);
}

// With 32 bytes a block, 64 blocks in one second give 2048 bytes/s, and the other 64 need one
// second more. One block in 1.1 s gives 29 bytes/s, and the two left need 2.2 s, shown as 0:03.
// 65534 blocks at one second each are 18:12:14. With no block done or no time passed there is no
// rate to work out, so the line ends after the block count.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressLineTest,
    testing::Values(ProgressLineCase{"no_image", 0, 0, 0ms, ""},
                    ProgressLineCase{"before_first_block", 0, 128, 500ms, "Block 0 of 128"},
                    ProgressLineCase{"no_time_yet", 1, 128, 0ms, "Block 1 of 128"},
                    ProgressLineCase{"halfway", 64, 128, 1000ms,
                                     "Block 64 of 128, 2048 bytes/s, 0:01 left"},
                    ProgressLineCase{"rounds_time_left_up", 1, 3, 1100ms,
                                     "Block 1 of 3, 29 bytes/s, 0:03 left"},
                    ProgressLineCase{"hours_left", 1, 65535, 1000ms,
                                     "Block 1 of 65535, 32 bytes/s, 18:12:14 left"},
                    ProgressLineCase{"done", 128, 128, 2000ms, "Block 128 of 128, 2048 bytes/s"},
                    ProgressLineCase{"ended_halfway", 64, 128, 1000ms,
                                     "Block 64 of 128, 2048 bytes/s", TimeLeft::Dropped}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// A digest file beside the image says whether the image is the one it names; the digest stays
// the summary's last part.
TEST_F(LogicChoicesTest, SummaryTellsWhetherTheImageMatchesTheDigestFileBesideIt) {
    const auto path = rig.folder.WriteImage(64, "fw.bin");
    const auto image = LoadFirmwareImage(path);
    const std::string digest = Sha256Hex(image->bytes);
    // Without a digest file the summary must not speak of a match either way; "match" is part of
    // both wordings.
    EXPECT_FALSE(Contains(SummarizeImage(*image, digest), "match"));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the summary reads it. The line has the layout sha256sum writes: the digest, two spaces and
    // the file name.
    std::ofstream(rig.folder.Path() / "fw.bin.sha256") << digest << "  fw.bin\n";
    EXPECT_TRUE(
        SummarizeImage(*image, digest)
            .ends_with("every byte will be sent; matches fw.bin.sha256; SHA-256 " + digest));
    // Opening the stream again truncates the file, so this replaces the matching digest with one
    // of the right length but another value. The image and digest passed in stay the same, so the
    // changed answer shows that the digest file is read on each call.
    std::ofstream(rig.folder.Path() / "fw.bin.sha256") << std::string(64, '0') << "  fw.bin\n";
    // The separators on both sides are part of the check: the verdict stands between other parts
    // of the summary and does not end it.
    EXPECT_TRUE(Contains(SummarizeImage(*image, digest), "; does NOT match fw.bin.sha256; "));
}
