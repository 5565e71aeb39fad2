/*
 * Checks the lookup of processes that hold a device and the text a user gets when a port cannot be
 * opened. Plain files in a scratch directory stand in for devices, so no hardware is needed. The
 * error codes are handed to DescribeOpenFailure directly and not provoked, while the holder, the
 * owning group and the files in the working directory are real, because the text is built from
 * them as well. The parameterized part changes the working directory of the whole process and puts
 * it back after each case.
 */
#include "link/port_diagnostics.h"

#include "updater_process.h"

#include <gtest/gtest.h>

#include <pwd.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class PortDiagnosticsTest : public testing::Test {
  protected:
    // dir must be declared before device: members are initialized in declaration order, and the
    // initializer of device writes its file through dir.
    ScratchDir dir;
    std::filesystem::path device = dir.WriteImage(1, "ttyFAKE0");
};

// The test process is itself the holder: it must be found while the descriptor is open and be gone
// once it is closed.
TEST_F(PortDiagnosticsTest, FindsTheProcessThatHoldsTheDevice) {
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The result is taken before the close and checked after it, so a failing assertion cannot
    // leave the descriptor open for later tests.
    const auto holders = ProcessesHolding(device);
    ::close(fd);
    ASSERT_EQ(holders.size(), 1u);
    EXPECT_EQ(holders.front().pid, ::getpid());
    EXPECT_FALSE(holders.front().name.empty());
    EXPECT_TRUE(ProcessesHolding(device).empty());
}

TEST_F(PortDiagnosticsTest, BusyNamesTheHolderAlsoThroughAStableName) {
    // A stable name (/dev/serial/by-id/...) is a link to the device the holder has open.
    const std::filesystem::path stableName = dir.Path() / "usb-Maker_Adapter_A1-if00-port0";
    // The link target is a bare file name, which resolves relative to the directory of the link;
    // it works because both are in dir.
    std::filesystem::create_symlink(device.filename(), stableName);
    const int fd = ::open(device.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::filesystem::path& given : {device, stableName}) {
        // Nothing is really refused here: the busy code is made up, but the process number in the
        // text comes from the descriptor opened above.
        const std::string text = DescribeOpenFailure(
            given.string(), std::make_error_code(std::errc::device_or_resource_busy));
        EXPECT_TRUE(Contains(text, given.string() + " is in use by another program")) << text;
        EXPECT_TRUE(Contains(text, "process " + std::to_string(::getpid()))) << text;
    }
    ::close(fd);
}

TEST_F(PortDiagnosticsTest, PermissionNamesTheGroupAndTheRemedy) {
    // The remedy is offered for a group other than root; gid 20 is "dialout" on Debian.
    const gid_t gid = 20;
    // An owner of -1 leaves the user unchanged. Changing the group fails without privileges unless
    // the process belongs to gid 20, and a gid without a name gives no group to print, so both
    // cases skip the test.
    if (::chown(device.c_str(), static_cast<uid_t>(-1), gid) != 0 || GroupOwning(device).empty()) {
        GTEST_SKIP() << "cannot give the file a named group here";
    }
    const std::string group = GroupOwning(device);
    const std::string text =
        DescribeOpenFailure(device.string(), std::make_error_code(std::errc::permission_denied));
    EXPECT_TRUE(Contains(text, "permission denied for " + device.string())) << text;
    EXPECT_TRUE(Contains(text, "group '" + group + "'")) << text;
    EXPECT_TRUE(Contains(text, "sudo usermod -aG " + group + " $USER")) << text;
    // Without sudo, su runs the command as root: the user is named, as root's $USER is root.
    const std::string user = ::getpwuid(::getuid())->pw_name;
    EXPECT_TRUE(Contains(text, "without sudo: su -c 'usermod -aG " + group + " " + user + "'"))
        << text;
    EXPECT_TRUE(Contains(text, "log out and in again")) << text;
}

TEST_F(PortDiagnosticsTest, MissingPortPointsAtThePortList) {
    const std::string text = DescribeOpenFailure(
        "/dev/ttyNOPE9", std::make_error_code(std::errc::no_such_file_or_directory));
    // The whole text is compared, so a hint added by mistake for a name that resembles nothing
    // known would fail here.
    EXPECT_EQ(text, "no port /dev/ttyNOPE9.\n"
                    "  List the ports that can be opened with: veltor-update ports\n");
}

// devicePath is the path after a bare name has been completed with /dev/, so typing COM3 is
// represented by "/dev/COM3", while a name given with a path stays as it was, such as "./COM3".
struct MisnamedPortCase {
    std::string name;
    std::string devicePath;
    std::errc error;
    std::string text;
};

void PrintTo(const MisnamedPortCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Run in a working directory that holds a file ttyHERE0, as a user might have a capture or a
// link to an adapter there.
class MisnamedPortTest : public testing::TestWithParam<MisnamedPortCase> {
  protected:
    // The previous directory is saved in the initializer list, before the body changes it.
    MisnamedPortTest() : m_previous(std::filesystem::current_path()) {
        m_dir.WriteImage(1, "ttyHERE0");
        std::filesystem::current_path(m_dir.Path());
    }
    // The destructor body runs before the members are destroyed, so the process has left the
    // scratch directory by the time m_dir goes away.
    ~MisnamedPortTest() override { std::filesystem::current_path(m_previous); }

  private:
    ScratchDir m_dir;
    std::filesystem::path m_previous;
};

TEST_P(MisnamedPortTest, SaysWhatWasTriedAndHowPortsAreNamed) {
    const MisnamedPortCase& testCase = GetParam();
    EXPECT_EQ(DescribeOpenFailure(testCase.devicePath, std::make_error_code(testCase.error)),
              testCase.text);
}

const std::string kListPorts = "  List the ports that can be opened with: veltor-update ports\n";
const std::string kWindowsName =
    " is a Windows port name; on this system serial ports are named like /dev/ttyUSB0.\n";

// The Windows hint needs COM followed by a number, in either letter case, directly under /dev:
// "/dev/COMX" and "./COM3" get only the port list. A missing device is treated like a missing
// file. The working-directory hint depends on the ttyHERE0 file made by the fixture, and the last
// case shows that a permission error gets neither hint although that file exists.
INSTANTIATE_TEST_SUITE_P(
    Cases, MisnamedPortTest,
    testing::Values(
        MisnamedPortCase{"WindowsName", "/dev/COM3", std::errc::no_such_file_or_directory,
                         "no port /dev/COM3.\n  COM3" + kWindowsName + kListPorts},
        MisnamedPortCase{"WindowsNameInLowerCase", "/dev/com12",
                         std::errc::no_such_file_or_directory,
                         "no port /dev/com12.\n  com12" + kWindowsName + kListPorts},
        MisnamedPortCase{"FileInTheWorkingDirectory", "/dev/ttyHERE0",
                         std::errc::no_such_file_or_directory,
                         "no port /dev/ttyHERE0.\n  ttyHERE0 in the working directory was not "
                         "tried: a bare name means /dev/ttyHERE0; give ./ttyHERE0 for that one.\n" +
                             kListPorts},
        MisnamedPortCase{"NoSuchNameAnywhere", "/dev/ttyNOPE9",
                         std::errc::no_such_file_or_directory,
                         "no port /dev/ttyNOPE9.\n" + kListPorts},
        MisnamedPortCase{"ComWithoutNumber", "/dev/COMX", std::errc::no_such_file_or_directory,
                         "no port /dev/COMX.\n" + kListPorts},
        MisnamedPortCase{"GivenWithAPath", "./COM3", std::errc::no_such_file_or_directory,
                         "no port ./COM3.\n" + kListPorts},
        MisnamedPortCase{"NoDeviceBehindTheName", "/dev/COM3", std::errc::no_such_device,
                         "no port /dev/COM3.\n  COM3" + kWindowsName + kListPorts},
        MisnamedPortCase{"OtherReasonsGetNoHint", "/dev/ttyHERE0", std::errc::permission_denied,
                         "permission denied for /dev/ttyHERE0.\n"}),
    [](const testing::TestParamInfo<MisnamedPortCase>& info) { return info.param.name; });

// An empty error code means the system reported no error, so the text has to name the line
// configuration as what failed.
TEST_F(PortDiagnosticsTest, ConfigurationFailureHasNoOsReason) {
    EXPECT_TRUE(Contains(DescribeOpenFailure("/dev/ttyS0", {}), "could not be applied"));
}

// The expected text uses error.message(), as the wording of system messages differs between
// platforms.
TEST_F(PortDiagnosticsTest, OtherErrorsGiveTheOsMessage) {
    const auto error = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(DescribeOpenFailure("/dev/ttyS0", error),
              "cannot open /dev/ttyS0: " + error.message() + "\n");
}

} // namespace
