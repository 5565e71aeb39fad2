/*
 * Checks that a SHA-256 digest is parsed strictly, found in a digest file on the line for a given
 * image, and compared with the digest file beside that image. The lookup tests write small digest
 * files into a scratch folder and pass an image path where nothing was written, so results must
 * follow from the image's name alone. Failures are expected as return values: an empty digest with
 * a reason, or a verdict with its text.
 */
#include "update/image_pin.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

const std::string kDigest = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const std::string kOther = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The temporary stream closes at the end of the statement, so the text can be read back at once.
// Opening truncates, so a second call replaces the file, and binary mode keeps line ends as given.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ImagePinTest, TakesSixtyFourHexDigitsOfEitherCaseOnly) {
    std::string upper = kDigest;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_EQ(ParseSha256Hex(upper), kDigest);
    EXPECT_EQ(ParseSha256Hex(kDigest), kDigest);
    // The first three have the wrong length (0, 63 and 65); the others have the right 64
    // characters but one that is no hex digit, the last of them a NUL byte.
    for (const std::string& bad :
         {std::string(), kDigest.substr(1), kDigest + "0", "g" + kDigest.substr(1),
          " " + kDigest.substr(1), kDigest.substr(0, 63) + std::string(1, '\0')}) {
        EXPECT_FALSE(ParseSha256Hex(bad).has_value()) << bad;
    }
}

struct DigestFileCase {
    std::string name;
    std::string content;
    std::string sha256;  // expected; empty when the file gives none
    std::string problem; // a part of the reason
};

void PrintTo(const DigestFileCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

class DigestFileTest : public testing::TestWithParam<DigestFileCase> {};

TEST_P(DigestFileTest, GivesTheDigestOnTheImagesLine) {
    const DigestFileCase& testCase = GetParam();
    ScratchDir dir;
    const auto digestFile = dir.Path() / "SHA256SUMS";
    WriteText(digestFile, testCase.content);

    const DigestFromFile found = ReadDigestFile(digestFile, dir.Path() / "fw.bin");

    EXPECT_EQ(found.sha256, testCase.sha256);
    // An empty expectation needs an exact comparison: find("") succeeds in any string, so the
    // search below would accept every problem.
    if (testCase.problem.empty()) {
        EXPECT_EQ(found.problem, "");
    } else {
        EXPECT_NE(found.problem.find(testCase.problem), std::string::npos) << found.problem;
    }
}

// The image is matched by the last part of the listed path, whole and with its case:
// build/out/fw.bin serves fw.bin, but fw.bin.old and FW.BIN do not. A file whose digest lines are
// all for other names gets a different reason from one without a usable digest line, such as one
// with 62 digits.
INSTANTIATE_TEST_SUITE_P(
    Formats, DigestFileTest,
    testing::Values(
        DigestFileCase{"TextMode", kDigest + "  fw.bin\n", kDigest, ""},
        DigestFileCase{"BinaryMode", kDigest + " *fw.bin\n", kDigest, ""},
        DigestFileCase{"NoFinalLineBreakAndCrLf", kOther + "  a.bin\r\n" + kDigest + "  fw.bin",
                       kDigest, ""},
        DigestFileCase{"WrittenInAnotherFolder", kDigest + "  build/out/fw.bin\n", kDigest, ""},
        DigestFileCase{"OneOfSeveral", kOther + "  fw.bin.old\n" + kDigest + "  fw.bin\n", kDigest,
                       ""},
        DigestFileCase{"UpperCaseDigest",
                       "9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D"
                       "6C15B0F00A08  fw.bin\n",
                       kDigest, ""},
        DigestFileCase{"OnlyOtherImages", kOther + "  other.bin\n", "", "has no line for fw.bin"},
        DigestFileCase{"NameDiffersInCase", kDigest + "  FW.BIN\n", "", "has no line for fw.bin"},
        DigestFileCase{"NotADigestFile", "fw.bin: ok\n", "", "holds no SHA-256 line"},
        DigestFileCase{"ShortDigest", kDigest.substr(2) + "  fw.bin\n", "",
                       "holds no SHA-256 line"},
        DigestFileCase{"Empty", "", "", "holds no SHA-256 line"}),
    [](const auto& info) { return info.param.name; });

TEST(ImagePinTest, AMissingDigestFileIsAProblemWithItsReason) {
    ScratchDir dir;
    const DigestFromFile found = ReadDigestFile(dir.Path() / "none.sha256", dir.Path() / "fw.bin");
    EXPECT_EQ(found.sha256, "");
    EXPECT_NE(found.problem.find("cannot read"), std::string::npos) << found.problem;
}

TEST(ImagePinTest, TheDialogsVerdictOnTheDigestFileBesideTheImage) {
    ScratchDir dir;
    const auto image = dir.Path() / "fw.bin";
    EXPECT_EQ(DigestFileBeside(image), dir.Path() / "fw.bin.sha256");

    EXPECT_EQ(CheckDigestFileBeside(image, kDigest).verdict, DigestFileVerdict::NoFile);

    WriteText(dir.Path() / "fw.bin.sha256", kDigest + "  fw.bin\n");
    DigestFileCheck check = CheckDigestFileBeside(image, kDigest);
    EXPECT_EQ(check.verdict, DigestFileVerdict::Matches);
    EXPECT_EQ(check.text, "matches fw.bin.sha256");

    check = CheckDigestFileBeside(image, kOther);
    EXPECT_EQ(check.verdict, DigestFileVerdict::Differs);
    EXPECT_EQ(check.text, "does NOT match fw.bin.sha256");

    // The digest in the file still equals the one passed in, but its line names another image, so
    // the verdict must not be Matches.
    WriteText(dir.Path() / "fw.bin.sha256", kDigest + "  other.bin\n");
    check = CheckDigestFileBeside(image, kDigest);
    EXPECT_EQ(check.verdict, DigestFileVerdict::Unreadable);
    EXPECT_EQ(check.text, "fw.bin.sha256 gives no digest for it");
}

} // namespace
