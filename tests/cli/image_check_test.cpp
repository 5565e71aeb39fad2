#include "cli/image_check.h"

#include "updater_process.h"

#include <gtest/gtest.h>

namespace {

class ImageCheckTest : public testing::Test {
  protected:
    TempDir dir;
    // 100 bytes: three whole blocks, 4 bytes that are never sent.
    std::filesystem::path file = dir.WriteImage(100);
    std::vector<std::uint8_t> wholeBlocks = [this] {
        auto bytes = ReadFileBytes(file);
        bytes.resize(96);
        return bytes;
    }();
};

TEST_F(ImageCheckTest, WholeBlocksWithoutTheTailAreIntact) {
    const ImageCheck check = CheckReceivedImage(wholeBlocks, file);
    EXPECT_TRUE(check.intact);
    EXPECT_EQ(check.summary, "virtual unit received 3 blocks intact");
}

TEST_F(ImageCheckTest, NamesTheFirstBlockThatDiffers) {
    wholeBlocks[70] ^= 0x01;
    const ImageCheck check = CheckReceivedImage(wholeBlocks, file);
    EXPECT_FALSE(check.intact);
    EXPECT_EQ(check.summary,
              "virtual unit received block 2 different from the file (first at byte 70)");
}

TEST_F(ImageCheckTest, MissingOrExtraBytesAreNotIntact) {
    auto missing = wholeBlocks;
    missing.resize(64);
    EXPECT_EQ(CheckReceivedImage(missing, file).summary,
              "virtual unit received 2 blocks (64 bytes), the file has 3 blocks");
    auto withTail = ReadFileBytes(file);
    EXPECT_FALSE(CheckReceivedImage(withTail, file).intact);
}

TEST_F(ImageCheckTest, ImagesLargerThanOneReadPieceAreComparedThroughout) {
    const auto large = dir.WriteImage(10000, "large.bin");
    auto received = ReadFileBytes(large);
    received.resize(10000 / 32 * 32);
    EXPECT_TRUE(CheckReceivedImage(received, large).intact);
    received[9000] ^= 0x80;
    EXPECT_FALSE(CheckReceivedImage(received, large).intact);
}

TEST_F(ImageCheckTest, AnUnreadableFileIsNotIntact) {
    EXPECT_FALSE(CheckReceivedImage(wholeBlocks, dir.Path() / "missing.bin").intact);
}

} // namespace
