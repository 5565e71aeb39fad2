// flash --expect-sha256: the image is sent only when its digest is the one pinned, and a wrong
// one never reaches the port.
#include "json_object.h"
#include "updater_process.h"

#include "sim/virtual_unit.h"
#include "update/image_digest.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Sixty-four hex digits have the form of a SHA-256, so this pin passes the syntax check (exit 2
// otherwise) and fails only when compared with the image (exit 4).
const std::string kWrongDigest = std::string(64, 'a');

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string DigestOf(const std::filesystem::path& image) {
    return Sha256Hex(ReadBytes(image));
}

// One way of giving the pin: the right or the wrong digest, written on the command line or read
// from a digest file through "@path".
struct PinCase {
    std::string name;
    bool rightDigest;
    bool fromFile;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PinCase; failures then show the case name.
void PrintTo(const PinCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class PinnedImageTest : public testing::TestWithParam<PinCase> {};

TEST_P(PinnedImageTest, SendsOnlyThePinnedImageAndNamesThePinInTheImageEvent) {
    const PinCase& testCase = GetParam();
    ScratchDir dir;
    VirtualUnit unit;
    const auto image = dir.WriteImage(96, "fw.bin");
    const std::string actual = DigestOf(image);
    const std::string expected = testCase.rightDigest ? actual : kWrongDigest;
    std::string pin = expected;
    if (testCase.fromFile) {
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the updater starts and reads it. The line holds digest, two
        // spaces and file name, as sha256sum writes it.
        std::ofstream(dir.Path() / "fw.bin.sha256") << expected << "  fw.bin\n";
        pin = "@" + (dir.Path() / "fw.bin.sha256").string();
    }

    const ProcessResult result =
        RunUpdater({"flash", "--port", unit.DevicePath(), "--json", "--expect-sha256", pin, image});

    const auto events = Lines(result.out);
    ASSERT_FALSE(events.empty()) << result.err;
    // The image event comes first whether or not the pin matches, and it carries both the digest
    // read from the file and the one expected. A consumer of the JSON can therefore see the
    // mismatch itself.
    const auto imageEvent = ParseJsonObject(events.front());
    ASSERT_TRUE(imageEvent.has_value()) << events.front();
    EXPECT_EQ(imageEvent->at("event"), "image");
    EXPECT_EQ(imageEvent->at("sha256"), actual);
    EXPECT_EQ(imageEvent->at("expectedSha256"), expected);
    if (testCase.rightDigest) {
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(unit.Report().image.size(), 96U);
        return;
    }
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(Contains(result.err, "is not the one pinned: SHA-256 expected " + kWrongDigest +
                                         ", read " + actual + "; nothing was sent"))
        << result.err;
    // A refused image yields exactly two events, image and then error, so no session or progress
    // event may come between them.
    ASSERT_EQ(events.size(), 2U) << result.out;
    const auto error = ParseJsonObject(events.back());
    ASSERT_TRUE(error.has_value()) << events.back();
    EXPECT_EQ(error->at("event"), "error");
    // The unit's own count is the proof that nothing was sent; the message on stderr only says so.
    EXPECT_EQ(unit.Report().frameCount, 0U);
}

INSTANTIATE_TEST_SUITE_P(Pins, PinnedImageTest,
                         testing::Values(PinCase{"RightHex", true, false},
                                         PinCase{"WrongHex", false, false},
                                         PinCase{"RightDigestFile", true, true},
                                         PinCase{"WrongDigestFile", false, true}),
                         [](const auto& info) { return info.param.name; });

TEST(PinnedImageTest, ADigestFileWithoutTheImageOrAnImageNotThereIsRefusedBeforeThePort) {
    ScratchDir dir;
    VirtualUnit unit;
    const auto image = dir.WriteImage(64, "fw.bin");
    // The digest is that of fw.bin but stands beside another name. Lines are matched by file name,
    // so a digest that would fit is still refused.
    std::ofstream(dir.Path() / "SHA256SUMS") << DigestOf(image) << "  other.bin\n";

    ProcessResult result = RunUpdater({"flash", "--port", unit.DevicePath(), "--expect-sha256",
                                       "@" + (dir.Path() / "SHA256SUMS").string(), image});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(Contains(result.err, "has no line for fw.bin; nothing was sent")) << result.err;

    // The pin is well formed here, so the refusal comes from the image that cannot be read, with
    // exit code 4 and not the usage code 2.
    result = RunUpdater({"flash", "--port", unit.DevicePath(), "--expect-sha256", DigestOf(image),
                         (dir.Path() / "missing.bin").string()});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_TRUE(Contains(result.err, "cannot be checked against the pinned SHA-256")) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(unit.Report().frameCount, 0U);
}

TEST(PinnedImageTest, AMalformedPinOrOneForAnotherCommandIsAUsageError) {
    // The first pin is too short, the second has no path after "@", and the third is well formed
    // but given to a command that sends no image. The pin is at args[3] in each list, which the
    // failure message relies on.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"flash", "--simulate", "--expect-sha256", "abc", "fw.bin"},
          std::vector<std::string>{"flash", "--simulate", "--expect-sha256", "@", "fw.bin"},
          std::vector<std::string>{"version", "--simulate", "--expect-sha256", kWrongDigest}}) {
        const ProcessResult result = RunUpdater(args);
        EXPECT_EQ(result.exitCode, 2) << args[3];
        EXPECT_TRUE(Contains(result.err, "--expect-sha256")) << result.err;
    }
}

} // namespace
