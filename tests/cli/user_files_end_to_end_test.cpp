// What the user's files and names go through, run as a process: stdout or stderr redirected
// onto the image, an image rewritten while it is read, a log on a disk that fills, a stdout pipe
// nobody reads until the end, names with control characters, and /dev/tty as a port.
#include "json_object.h"
#include "updater_process.h"

#include "sim/virtual_unit.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Runs the updater as a process of its own and checks its exit code, its two output streams and
// the files it was given. RunCollected starts a command and drains both pipes; RunRedirected and
// RunInSession build on it by putting a shell in front that ends in exec, so the exit code
// collected is the updater's own. The test of the late-read pipe spawns its child directly,
// because it has to wait for the exit before it reads. Tests that depend on a mount or on setsid
// skip themselves where those cannot be had.
constexpr std::string_view kComplete = "Firware Update complete! Please unplug unit now.";

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Takes over fd and closes it. The end comes only when every process holding the pipe's write end
// has closed it. A read interrupted by a signal is repeated; another error ends the loop with the
// text read so far.
std::string ReadAll(int fd) {
    std::string text;
    char buffer[65536];
    for (ssize_t count; (count = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        } else if (errno != EINTR) {
            break;
        }
    }
    ::close(fd);
    return text;
}

// Runs argv with the environment the tests give veltor-update; collects both streams.
ProcessResult RunCollected(const std::vector<std::string>& argv) {
    std::vector<std::string> environment = InheritedEnvironment();
    environment.push_back("VELTOR_PAUSE_SCALE=" + std::to_string(kShortPauseScale));
    const SpawnedChild child =
        SpawnChild(argv, ChildStream::Pipe, ChildStream::Pipe, std::move(environment));
    ProcessResult result;
    // Both pipes are drained at once. If stdout were read to its end first, a child that filled
    // the stderr pipe would block in its write, never close stdout, and hang the test.
    std::thread err([&] { result.err = ReadAll(child.err); });
    result.out = ReadAll(child.out);
    err.join();
    // The wait comes after both streams have ended, so the child cannot be stuck on a full pipe
    // while this process waits for it.
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    // A child ended by a signal gets the shell's kind of code, 128 plus the signal: signal 9 gives
    // 137, well apart from the small exit codes the tests expect.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// Runs veltor-update through the shell with redirections.
ProcessResult RunRedirected(const std::string& redirections, const std::vector<std::string>& args) {
    // The "sh" after the script becomes $0, so "$@" starts with the updater's path and goes on
    // with args. The shell applies the redirections and then becomes the updater.
    std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$@\" " + redirections, "sh",
                                     VELTOR_UPDATE_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCollected(argv);
}

TEST(UserFiles, StdoutOrStderrOntoTheImageIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* redirections;
        bool reasonOnStdout; // stderr is the image
        // False where both streams go to the image: then neither pipe can carry the reason, and
        // printing it would change the image.
        bool reasonAnywhere;
    };
    // Each redirection opens the image without truncating it. A plain > would let the shell empty
    // the file before the updater starts, and the comparison of contents would fail whatever the
    // updater did.
    const Case cases[] = {
        {">> \"$IMAGE\"", false, true},
        {"2>> \"$IMAGE\"", true, true},
        {">> \"$IMAGE\" 2>&1", false, false},
        {"1<> \"$IMAGE\"", false, true}, // opened for reading and writing, at its start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirections);
        ScratchDir dir;
        const auto image = dir.WriteImage(100);
        const auto before = ReadBytes(image);
        ::setenv("IMAGE", image.c_str(), 1);
        // The shell expands $IMAGE from the environment that RunCollected gathers at each call, so
        // the variable must be set before this and may go right after.
        const ProcessResult result = RunRedirected(c.redirections, {"flash", "--simulate", image});
        ::unsetenv("IMAGE");
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(ReadBytes(image), before) << "the image was changed";
        const std::string& reason = c.reasonOnStdout ? result.out : result.err;
        // Compared with the flag instead of expected true, so that the case with both streams on
        // the image also proves that no reason reached the pipe.
        EXPECT_EQ(Contains(reason, "the firmware image " + image.string()), c.reasonAnywhere)
            << "stdout: " << result.out << "\nstderr: " << result.err;
    }
}

TEST(UserFiles, AnImageRewrittenWhileReadIsRefused) {
    ScratchDir dir;
    const auto image = dir.WriteImage(1 << 20);
    std::atomic<bool> stop{false};
    // Rewrites it in place in 64 KiB writes, alternating two contents, resting between them.
    std::thread writer([&] {
        std::vector<char> chunk(65536);
        // Both loops look at stop, so the join below waits for little more than one write and one
        // rest.
        for (char fill = 0x11; !stop; fill = fill == 0x11 ? 0x22 : 0x11) {
            std::fill(chunk.begin(), chunk.end(), fill);
            // Opening with in and out together keeps the file's contents and length; out alone
            // would truncate it, and the reader would meet a short file instead of a changed one.
            // Opening it anew for each pass puts the position back to the start.
            std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
            // Sixteen writes of 65536 bytes make 1048576, the 1 << 20 given to WriteImage. With 2
            // ms of rest after each, a full pass takes at least 32 ms.
            for (int i = 0; i < 16 && !stop; ++i) {
                file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                file.flush();
                std::this_thread::sleep_for(2ms);
            }
        }
    });
    const ProcessResult result = RunUpdater({"flash", "--simulate", image});
    // Has to come before the join, which would otherwise never return.
    stop = true;
    writer.join();
    EXPECT_EQ(result.exitCode, 4) << result.err;
    EXPECT_TRUE(Contains(result.err, "the file changed while it was read")) << result.err;
    EXPECT_FALSE(Contains(result.out, kComplete));
}

// A file system of 16 KiB, mounted for the test; none when this process may not mount.
class SmallDisk {
  public:
    SmallDisk() : m_path(m_dir.Path() / "disk") {
        std::filesystem::create_directory(m_path);
        // A refused mount is only remembered, not raised as an error: the test asks Mounted() and
        // skips.
        m_mounted = ::mount("tmpfs", m_path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                            "size=16k,mode=0700") == 0;
    }
    // The body runs before the members are destroyed, so the file system is detached while m_dir
    // still exists. MNT_DETACH takes it out of the tree even if a file on it is still open.
    ~SmallDisk() {
        if (m_mounted) {
            ::umount2(m_path.c_str(), MNT_DETACH);
        }
    }
    // A copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::filesystem::path& Path() const { return m_path; }

  private:
    // Must stay declared before m_path, whose initialiser calls m_dir.Path(): members are built in
    // the order of declaration.
    ScratchDir m_dir;
    std::filesystem::path m_path;
    bool m_mounted = false;
};

TEST(UserFiles, ALogOnADiskThatFillsHoldsWholeEventsOnly) {
    const SmallDisk disk;
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    }
    ScratchDir dir;
    // 16384 bytes of disk shared by 600 blocks of 32 leave about 27 bytes each, less than one JSON
    // event needs, so a log of every block cannot fit.
    const auto image = dir.WriteImage(32 * 600);
    const auto log = disk.Path() / "bench.jsonl";
    const ProcessResult result =
        RunUpdater({"flash", "--simulate", "--log", log.string(), "--log-blocks", image});
    // A log that cannot be finished does not fail the flash; only the messages on stderr tell of
    // it.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::ifstream in(log, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    // The final newline and the parsing of each line belong together: an event cut by the full
    // disk would lack the one or fail the other.
    EXPECT_TRUE(text.ends_with('\n'))
        << text.substr(text.size() - std::min<std::size_t>(200, text.size()));
    for (const std::string& line : Lines(text)) {
        EXPECT_TRUE(ParseJsonObject(line)) << "not one event: " << line;
    }
    EXPECT_TRUE(Contains(result.err, "No space left on device")) << result.err;
    EXPECT_TRUE(Contains(result.err, "is incomplete")) << result.err;
}

TEST(UserFiles, AStdoutPipeReadOnlyAtTheEndEndsWithTheVerdict) {
    ScratchDir dir;
    const auto image = dir.WriteImage(32 * 3000);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--json" : "text");
        std::vector<std::string> argv = {VELTOR_UPDATE_PATH, "flash", "--simulate", image.string()};
        if (json) {
            // Puts the option before the command, giving path, --json, flash and the rest.
            argv.insert(argv.begin() + 1, "--json");
        }
        std::vector<std::string> environment = InheritedEnvironment();
        environment.push_back("VELTOR_PAUSE_SCALE=" + std::to_string(kShortPauseScale));
        const SpawnedChild child =
            SpawnChild(argv, ChildStream::Pipe, ChildStream::Null, std::move(environment));
        // Waiting before the first read is the point of the test, and the reverse of RunCollected.
        // The pipe holds a limited amount, so an updater that blocked on its writes once it was
        // full would never exit and this wait would not return.
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        const std::string out = ReadAll(child.out);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::vector<std::string> lines = Lines(out);
        ASSERT_FALSE(lines.empty());
        if (json) {
            const auto last = ParseJsonObject(lines.back());
            ASSERT_TRUE(last) << lines.back();
            EXPECT_EQ(last->at("event"), "result") << lines.back();
        } else {
            EXPECT_EQ(lines.back(), kComplete);
        }
        // Shows that the last line arrived whole and was not cut before its newline.
        EXPECT_TRUE(out.ends_with('\n'));
    }
}

TEST(UserFiles, NamesWithControlCharactersAreShownEscaped) {
    ScratchDir dir;
    // Printed raw, the newline would let the rest of the name stand as a line of its own that
    // reads like success, and the escape sequence after it clears a terminal's screen.
    const std::string forged = "\n" + std::string(kComplete) + "\x1b[2J";
    const auto image = dir.Path() / ("fw" + forged + ".bin");
    // A real file under the forged name, so that the accepted case gets past opening the image and
    // runs a whole flash.
    std::filesystem::copy_file(dir.WriteImage(100), image);
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"image name", {"flash", "--simulate", (dir.Path() / ("missing" + forged)).string()}},
        {"image name, accepted", {"flash", "--simulate", image.string()}},
        {"port names",
         {"flash", "--port", "/nonexistent" + forged, "--port", "/nonexistent2" + forged,
          image.string()}},
        {"port name of version", {"version", "--port", "/nonexistent" + forged}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult result = RunUpdater(c.args);
        for (const std::string* stream : {&result.out, &result.err}) {
            EXPECT_FALSE(Contains(*stream, "\x1b")) << *stream;
            for (const std::string& line : Lines(*stream)) {
                // The one genuine line of a completed flash is the text alone.
                const bool forged = line.starts_with(kComplete) && line != kComplete;
                EXPECT_FALSE(forged || Contains(line, ": " + std::string(kComplete)))
                    << "a forged line: " << line;
            }
        }
        // The escaped form has a backslash and a letter in place of each control character. It is
        // expected in all four cases, so even the accepted image is named on stderr.
        EXPECT_TRUE(Contains(result.err, "\\n" + std::string(kComplete) + "\\e[2J")) << result.err;
    }
}

TEST(UserFiles, BracketsAroundAnIpv4AddressAreRefusedWithTheReason) {
    const ProcessResult result = RunUpdater({"version", "--port", "socket://[127.0.0.1]:9"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(Contains(result.err, "which are for IPv6 alone")) << result.err;
}

// Runs veltor-update in a session of its own whose controlling terminal is terminal; with an
// empty terminal, a session without one.
ProcessResult RunInSession(const std::string& terminal, const std::vector<std::string>& args) {
    // A session leader without a controlling terminal gets the first terminal it opens.
    std::vector<std::string> argv = {"/usr/bin/setsid",
                                     "-w",
                                     "/bin/sh",
                                     "-c",
                                     terminal.empty() ? "exec \"$@\""
                                                      : "exec 3<>\"$0\"; exec \"$@\"",
                                     terminal.empty() ? "sh" : terminal,
                                     VELTOR_UPDATE_PATH};
    // The arguments end up in "$@" behind the updater's path, while $0 is the terminal or a plain
    // "sh". Descriptor 3 stays open across the exec, and setsid -w waits and passes on the exit
    // status.
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCollected(argv);
}

TEST(UserFiles, DevTtyIsTheTerminalBehindIt) {
    if (!std::filesystem::exists("/usr/bin/setsid")) {
        GTEST_SKIP() << "no setsid";
    }
    ScratchDir dir;
    const auto image = dir.WriteImage(32 * 20);
    {
        // The same line under its own name and as /dev/tty: refused as one port given twice.
        VirtualUnit unit;
        const ProcessResult result = RunInSession(
            unit.DevicePath(), {"flash", "--port", unit.DevicePath(), "--port", "/dev/tty", image});
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_TRUE(Contains(result.err, "given twice")) << result.err;
    }
    {
        // A pseudo-terminal behind /dev/tty has no wire: its fast answers all count.
        VirtualUnit unit;
        const ProcessResult result =
            RunInSession(unit.DevicePath(), {"flash", "--port", "/dev/tty", image});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(Contains(result.out, kComplete)) << result.out;
    }
    // No controlling terminal: said as such, not as a missing port.
    const ProcessResult result = RunInSession("", {"version", "--port", "tty"});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(Contains(result.err, "there is none behind it")) << result.err;
    EXPECT_FALSE(Contains(result.err, "no port")) << result.err;
}

} // namespace
