// The history kept between runs: each session's lines go to the log file in the user's
// application data folder when the session ends or the window closes, under a header line that
// names the port and the image's SHA-256. The folder is a temporary one named in the
// environment, as the system would name the user's.
#include "support/environment.h"
#include "support/scratch_dir.h"
#include "tests/ui/logic_rig.h"
#include "ui/logic/history_log.h"
#include "ui/logic/user_state_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace event = update_event;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The history's lines as the log holds them, each ending in a line break.
std::string Joined(std::vector<std::string>::const_iterator from,
                   std::vector<std::string>::const_iterator to) {
    std::string text;
    for (; from != to; ++from) {
        text += *from + "\n";
    }
    return text;
}

UpdateResult Ended(UpdateOutcome outcome) {
    UpdateResult result;
    result.outcome = outcome;
    result.sessionOpened = true;
    return result;
}

class LogicHistoryLogTest : public testing::Test {
  protected:
    LogicHistoryLogTest() {
        SetEnvironment(kUserStateVariable, state.Path());
        rig.logic.OnInitDialog();
        rig.logic.OnPortChosenFromList(0);
        rig.logic.OnFileDropped(image);
    }

    void RunSession(UpdateOutcome outcome) {
        for (const UpdateEvent& posted :
             {UpdateEvent{event::SessionOpened{}},
              UpdateEvent{event::BlockAcknowledged{.block = 3, .blocks = 3, .percent = 100}},
              UpdateEvent{event::SessionEnded{Ended(outcome)}}}) {
            rig.logic.PostUpdateEvent(posted);
        }
        rig.Deliver();
    }

    std::filesystem::path LogFile() const {
        return state.Path() / "veltor-updater" / "history.log";
    }

    // The header a session of the chosen port and image starts with, without its time.
    bool IsHeader(const std::string& line) const {
        return line.starts_with("=== ") &&
               line.ends_with("  port /dev/ttyUSB0  image " + image.string() + "  SHA-256 " +
                              FakeDigest(ReadBytes(image)));
    }

    LogicRig rig;
    ScratchDir state;
    std::filesystem::path image = rig.folder.WriteImage(96, "fw.bin");
};

TEST_F(LogicHistoryLogTest, FileIsInTheFolderTheEnvironmentNames) {
    EXPECT_EQ(HistoryLogFile(), LogFile());
}

// Nothing is written before a session ends; then its lines follow a header, exactly as shown.
TEST_F(LogicHistoryLogTest, SessionEndAppendsItsLinesUnderAHeader) {
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    RunSession(UpdateOutcome::Complete);
    const std::string kept = ReadAll(LogFile());
    const std::size_t headerEnd = kept.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_TRUE(IsHeader(kept.substr(0, headerEnd))) << kept;
    EXPECT_EQ(kept.substr(headerEnd + 1), rig.logic.HistoryText());
}

// The next session adds its own header and only its own lines; the file keeps the first.
TEST_F(LogicHistoryLogTest, EachSessionAppendsOnlyItsOwnLines) {
    RunSession(UpdateOutcome::Complete);
    const std::string first = ReadAll(LogFile());
    const std::size_t shownBefore = rig.logic.HistoryLines().size();
    RunSession(UpdateOutcome::Failed);
    const std::string kept = ReadAll(LogFile());
    ASSERT_TRUE(kept.starts_with(first));
    const std::string added = kept.substr(first.size());
    const std::size_t headerEnd = added.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_TRUE(IsHeader(added.substr(0, headerEnd))) << added;
    const std::vector<std::string>& shown = rig.logic.HistoryLines();
    EXPECT_EQ(added.substr(headerEnd + 1),
              Joined(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end()));
}

// Closing keeps what came since the last session; a later run appends to the same file.
TEST_F(LogicHistoryLogTest, CloseKeepsTheRestAndTheNextRunAppends) {
    rig.logic.OnCloseRequested(0);
    ASSERT_EQ(rig.view.closedWith, 0);
    const std::string first = ReadAll(LogFile());
    const std::size_t headerEnd = first.find('\n');
    ASSERT_NE(headerEnd, std::string::npos);
    EXPECT_TRUE(IsHeader(first.substr(0, headerEnd))) << first;
    EXPECT_EQ(first.substr(headerEnd + 1), rig.logic.HistoryText());

    LogicRig next;
    SetEnvironment(kUserStateVariable, state.Path());
    next.logic.OnInitDialog();
    next.logic.OnPortChosenFromList(1);
    next.logic.OnCloseRequested(0);
    const std::string kept = ReadAll(LogFile());
    ASSERT_TRUE(kept.starts_with(first));
    const std::string added = kept.substr(first.size());
    EXPECT_TRUE(added.starts_with("=== ")) << added;
    EXPECT_NE(added.find("  port /dev/ttyUSB1\n"), std::string::npos) << added;
    EXPECT_TRUE(added.ends_with("  Port /dev/ttyUSB1 has been selected.\n")) << added;
}

// A log that cannot be written says so in the history; the dialog goes on.
TEST_F(LogicHistoryLogTest, LogThatCannotBeWrittenSaysSo) {
    std::ofstream(state.Path() / "veltor-updater") << "a file where the folder should be";
    RunSession(UpdateOutcome::Complete);
    const std::string& last = rig.logic.HistoryLines().back();
    EXPECT_NE(last.find("The history could not be kept in " + LogFile().string() + ": "),
              std::string::npos)
        << last;
    EXPECT_FALSE(rig.logic.SessionActive());
}

} // namespace
