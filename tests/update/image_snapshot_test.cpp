// The image is a snapshot of one state of the file: a file rewritten in place while it is read
// is read again, or refused with the reason. (A writer that stops half-way leaves a mixed file
// behind, which is then its state: only the read's own tearing can be ruled out.)
#include "support/scratch_dir.h"
#include "update/firmware_image.h"
#include "update/image_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kImageSize = 1'048'576;
constexpr std::size_t kChunk = 4096;

// Rewrites the file in place, chunk by chunk, alternating between all 0x11 and all 0x22 bytes,
// until told to stop.
class InPlaceRewriter {
  public:
    explicit InPlaceRewriter(const std::filesystem::path& path)
        : m_thread([this, path] {
              std::vector<char> chunk(kChunk);
              for (char fill = 0x11; !m_stop; fill = fill == 0x11 ? 0x22 : 0x11) {
                  std::fill(chunk.begin(), chunk.end(), fill);
                  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                  for (std::size_t at = 0; at < kImageSize && !m_stop; at += kChunk) {
                      file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                      file.flush();
                  }
              }
          }) {}
    ~InPlaceRewriter() {
        m_stop = true;
        m_thread.join();
    }
    InPlaceRewriter(const InPlaceRewriter&) = delete;
    InPlaceRewriter& operator=(const InPlaceRewriter&) = delete;

  private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ImageSnapshot, AFileRewrittenWhileReadIsReadAgainOrRefused) {
    ScratchDir dir;
    const std::filesystem::path path = dir.Path() / "image.bin";
    std::ofstream(path, std::ios::binary) << std::string(kImageSize, '\x11');
    {
        const InPlaceRewriter rewriter(path);
        for (int run = 0; run < 20; ++run) {
            const auto image = LoadFirmwareImage(path);
            if (image->problem == ImageProblem::None) {
                EXPECT_EQ(image->bytes.size(), kImageSize);
            } else {
                EXPECT_EQ(image->problem, ImageProblem::ReadError);
                EXPECT_EQ(image->error, ImageError::ChangedWhileRead) << image->error.message();
                EXPECT_TRUE(image->bytes.empty());
            }
        }
    }
    // Once the file is left alone, it is read whole, in the state the writer left it.
    const auto image = LoadFirmwareImage(path);
    EXPECT_EQ(image->problem, ImageProblem::None);
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> onDisk((std::istreambuf_iterator<char>(file)),
                                           std::istreambuf_iterator<char>());
    EXPECT_EQ(image->bytes, onDisk);
}

} // namespace
