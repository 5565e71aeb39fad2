#include "sim/image_check.h"

#include "support/scratch_dir.h"
#include "update/firmware_image.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ImageCheckTest : public testing::Test {
  protected:
    ScratchDir dir;
    // 100 bytes: three whole blocks, 4 bytes that are never sent.
    std::filesystem::path file = dir.WriteImage(100);
    std::shared_ptr<const FirmwareImage> image = LoadFirmwareImage(file);
    std::vector<std::uint8_t> wholeBlocks = [this] {
        auto bytes = ReadBytes(file);
        bytes.resize(96);
        return bytes;
    }();
};

TEST_F(ImageCheckTest, WholeBlocksWithoutTheTailAreIntact) {
    const ImageCheck check = CheckReceivedImage(wholeBlocks, *image);
    EXPECT_TRUE(check.intact);
    EXPECT_EQ(check.summary, "virtual unit received 3 blocks intact");
}

TEST_F(ImageCheckTest, NamesTheFirstBlockThatDiffers) {
    wholeBlocks[70] ^= 0x01;
    const ImageCheck check = CheckReceivedImage(wholeBlocks, *image);
    EXPECT_FALSE(check.intact);
    EXPECT_EQ(check.summary,
              "virtual unit received block 2 different from the image (first at byte 70)");
}

TEST_F(ImageCheckTest, MissingOrExtraBytesAreNotIntact) {
    auto missing = wholeBlocks;
    missing.resize(64);
    EXPECT_EQ(CheckReceivedImage(missing, *image).summary,
              "virtual unit received 2 blocks (64 bytes), the image has 3 blocks");
    EXPECT_FALSE(CheckReceivedImage(ReadBytes(file), *image).intact);
}

// What was sent is the snapshot: a file changed on disk meanwhile does not make it fail.
TEST_F(ImageCheckTest, ComparesWithTheSnapshotNotTheFileOnDisk) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(100, 'x');
    EXPECT_TRUE(CheckReceivedImage(wholeBlocks, *image).intact);
}

} // namespace
