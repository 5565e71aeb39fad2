// The command line itself: usage errors and --help, run as a process.
#include "support/loopback_server.h"
#include "updater_process.h"

#include "sim/virtual_unit.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Exit status 2 before anything else happened, with the reason in the one line on stderr.
void ExpectRefused(const ProcessResult& result, const std::string& reason) {
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
}

// A line that nothing reached: no frame and no stray byte.
void ExpectUntouched(const VirtualUnit& unit) {
    EXPECT_FALSE(unit.WaitForFrames(1, 200ms)) << unit.DevicePath();
    EXPECT_EQ(unit.Report().errorCount, 0u) << unit.DevicePath();
}

std::string Text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class UsageErrorEndToEndTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageErrorEndToEndTest, ExitsTwoWithAOneLineHint) {
    const ProcessResult result = RunUpdater(GetParam());

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    const auto lines = Lines(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(lines.front().starts_with("veltor-update: ")) << lines.front();
    EXPECT_TRUE(lines.front().ends_with("(see veltor-update --help)")) << lines.front();
}

INSTANTIATE_TEST_SUITE_P(Cases, UsageErrorEndToEndTest,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"upload"},
                                         std::vector<std::string>{"flash", "--verbose", "x.bin"},
                                         std::vector<std::string>{"flash", "--port", "COM3"},
                                         std::vector<std::string>{"flash", "--port", "COM3", ""},
                                         std::vector<std::string>{"version"}));

TEST(UsageEmptyFirmwareEndToEndTest, IsRefusedBeforeThePortIsOpened) {
    LoopbackServer server;
    const ProcessResult result = RunUpdater({"flash", "--port", server.PortName("socket://"), ""});

    ExpectRefused(result, "'flash' needs a firmware FILE, not an empty name");
    EXPECT_FALSE(server.Accept(200ms));
}

// One port, a pseudo-terminal, and names that lead to it; a firmware image beside.
class PortAndImageTest : public testing::Test {
  protected:
    PortAndImageTest() : m_image(m_dir.WriteImage(100, "fw.bin")), m_bytes(ReadBytes(m_image)) {
        fs::create_directory(Path("sub"));
    }

    fs::path Path(const std::string& name) const { return m_dir.Path() / name; }
    const fs::path& Image() const { return m_image; }
    const std::string& Port() const { return m_unit.DevicePath(); }
    const VirtualUnit& Unit() const { return m_unit; }
    // The image has the bytes it was made with.
    void ExpectImageUnchanged() const { EXPECT_EQ(ReadBytes(m_image), m_bytes); }

  private:
    ScratchDir m_dir;
    VirtualUnit m_unit;
    fs::path m_image;
    std::vector<std::uint8_t> m_bytes;
};

using UsageDuplicatePortEndToEndTest = PortAndImageTest;

TEST_F(UsageDuplicatePortEndToEndTest, OneDeviceUnderTwoNamesIsGivenTwice) {
    fs::create_symlink(Port(), Path("by-id"));
    const std::string device = fs::path(Port()).filename().string();
    for (const std::string& alias : {Path("by-id").string(), fs::relative(Port()).string(),
                                     (fs::path(Port()).parent_path() / ".." /
                                      fs::path(Port()).parent_path().filename() / device)
                                         .string()}) {
        const ProcessResult result =
            RunUpdater({"flash", "--port", Port(), "--port", alias, Image().string()});
        ExpectRefused(result, "--port " + alias + " given twice (the same port as " + Port() + ")");
    }
    ExpectUntouched(Unit());
}

using UsageLogRefusalEndToEndTest = PortAndImageTest;

TEST_F(UsageLogRefusalEndToEndTest, TheImageUnderAnyNameIsNoLog) {
    fs::create_hard_link(Image(), Path("hard.bin"));
    fs::create_symlink(Image(), Path("alias.bin"));
    struct Case {
        fs::path log;
        fs::path image;
    };
    for (const Case& c : {
             Case{Image(), Image()},
             Case{Path("./fw.bin"), Image()},
             Case{Path("sub/../fw.bin"), Image()},
             Case{fs::relative(Image()), Image()},
             Case{Path("hard.bin"), Image()},
             Case{Image(), Path("alias.bin")},
         }) {
        const ProcessResult result =
            RunUpdater({"flash", "--port", Port(), "--log", c.log.string(), c.image.string()});
        ExpectRefused(result, "--log " + c.log.string() + " is the firmware image");
        ExpectImageUnchanged();
    }
    ExpectUntouched(Unit());
}

TEST_F(UsageLogRefusalEndToEndTest, ATerminalOrSerialLineIsNoLog) {
    const VirtualUnit other;
    for (const std::string& log : {Port(), other.DevicePath()}) {
        const ProcessResult result =
            RunUpdater({"flash", "--port", Port(), "--log", log, Image().string()});
        ExpectRefused(result, "--log " + log + " is a device other than the null device");
    }
    ExpectUntouched(Unit());
    ExpectUntouched(other);
}

// A link planted at the log's path would send the events wherever it leads: to a port, into
// the image, over any file the user may write.
TEST_F(UsageLogRefusalEndToEndTest, ASymbolicLinkAtTheLogPathIsNotFollowed) {
    const VirtualUnit other;
    std::ofstream(Path("kept.jsonl")) << "kept\n";
    const struct {
        std::string link;
        fs::path target;
        std::string reason;
    } links[] = {{"to-file.jsonl", Path("kept.jsonl"), "is a symbolic link"},
                 {"dangling.jsonl", Path("made.jsonl"), "is a symbolic link"},
                 {"to-line.jsonl", other.DevicePath(), "is a symbolic link"},
                 {"to-image.jsonl", Image(), "is the firmware image"}};
    for (const auto& [link, target, reason] : links) {
        fs::create_symlink(target, Path(link));
        const ProcessResult result =
            RunUpdater({"flash", "--port", Port(), "--log", Path(link).string(), Image().string()});
        ExpectRefused(result, "--log " + Path(link).string() + " " + reason);
    }
    EXPECT_EQ(Text(Path("kept.jsonl")), "kept\n");
    EXPECT_FALSE(fs::exists(Path("made.jsonl")));
    ExpectImageUnchanged();
    ExpectUntouched(Unit());
    ExpectUntouched(other);
}

// The null device and a FIFO take the log, also through a link to the FIFO, which is how a
// shell hands over >(collector): the port that cannot be opened is the only failure.
TEST_F(UsageLogRefusalEndToEndTest, TheNullDeviceAndAFifoTakeTheLog) {
    const std::string fifo = Path("events.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, Path("collector"));
    // Read end first, without waiting for a writer: the log's open then finds its reader.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const std::string missingPort = Path("no-such-port").string();
    for (const std::string& log : {std::string("/dev/null"), fifo, Path("collector").string()}) {
        const ProcessResult result =
            RunUpdater({"flash", "--port", missingPort, "--log", log, Image().string()});
        EXPECT_EQ(result.exitCode, 3) << log << "\n" << result.err;
    }
    std::string events(64 * 1024, '\0');
    const ssize_t count = ::read(reader, events.data(), events.size());
    ::close(reader);
    ASSERT_GT(count, 0);
    events.resize(static_cast<std::size_t>(count));
    EXPECT_NE(events.find(R"({"event":"result",)"), std::string::npos) << events;
    ExpectImageUnchanged();
}

// Opening a FIFO waits for its reader, a bounded time: a reader started just after the run is
// met; with none, the run ends as a usage error that says why, and nothing reaches the port.
TEST_F(UsageLogRefusalEndToEndTest, AFifoIsWaitedForItsReaderABoundedTime) {
    const std::string fifo = Path("events.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const ProcessResult alone =
        RunUpdater({"flash", "--port", Port(), "--log", fifo, Image().string()});
    ExpectRefused(alone, "--log " + fifo + " is a FIFO that no reader opened within 2 s");
    ExpectUntouched(Unit());

    const std::string missingPort = Path("no-such-port").string();
    UpdaterProcess late({"flash", "--port", missingPort, "--log", fifo, Image().string()});
    std::this_thread::sleep_for(300ms);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const ProcessResult met = late.Wait();
    ::close(reader);
    EXPECT_EQ(met.exitCode, 3) << met.err;
}

TEST(HelpEndToEndTest, DocumentsCommandsOptionsAndExitCodes) {
    const ProcessResult result = RunUpdater({"--help"});

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "");
    for (const std::string part :
         {"veltor-update ports", "flash (--port PORT... | --simulate)", "version", "--trace",
          "--json", "  --log FILE    flash: appends", "first port in --port order", "--simulate",
          "Exit status:", "  2  usage error", "  3  the port", "  4  the firmware file",
          "  5  no connection", "  6  interrupted"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
}

// Whatever ports this machine has: one JSON object per line, each with the port's fields.
TEST(PortsEndToEndTest, JsonGivesOneObjectPerPort) {
    const ProcessResult text = RunUpdater({"ports"});
    const ProcessResult json = RunUpdater({"ports", "--json"});

    EXPECT_EQ(json.exitCode, 0);
    // Why ports are missing goes to stderr alike, so that stdout holds only the objects.
    EXPECT_EQ(json.err, text.err);
    if (text.out.empty()) {
        EXPECT_TRUE(text.err.starts_with("veltor-update: ")) << text.err;
    }
    EXPECT_EQ(Lines(json.out).size(), Lines(text.out).size());
    for (const std::string& line : Lines(json.out)) {
        EXPECT_TRUE(line.starts_with(R"({"event":"port","time":")")) << line;
        EXPECT_NE(line.find(R"(,"usbVendorId":")"), std::string::npos) << line;
        EXPECT_TRUE(line.ends_with("\"}")) << line;
    }
}

} // namespace
