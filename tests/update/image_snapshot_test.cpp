// The image is a snapshot of one state of the file: a file rewritten in place while it is read,
// or that rests between two writes as it is read, is read again, or refused with the reason.
// (A writer that stops half-way leaves a mixed file behind, which is then its state: only bytes
// that were never the file's at rest are ruled out.)
#include "support/scratch_dir.h"
#include "update/firmware_image.h"
#include "update/image_error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kImageSize = 1'048'576;
// A writer that stalls this long may leave a mixed file at rest for the whole re-read pause:
// a mixed image is then no fault of the reader's.
constexpr auto kStall = 100ms;

struct Writer {
    const char* name;
    std::size_t chunk;                   // bytes per write
    std::chrono::microseconds restAfter; // between two writes
};

// Rewrites the file in place, chunk by chunk, alternating between all 0x11 and all 0x22 bytes,
// until told to stop; notes the longest time between two writes.
class InPlaceRewriter {
  public:
    InPlaceRewriter(const std::filesystem::path& path, Writer writer)
        : m_thread([this, path, writer] {
              std::vector<char> chunk(writer.chunk);
              auto last = Clock::now();
              for (char fill = 0x11; !m_stop; fill = fill == 0x11 ? 0x22 : 0x11) {
                  std::fill(chunk.begin(), chunk.end(), fill);
                  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                  for (std::size_t at = 0; at < kImageSize && !m_stop; at += writer.chunk) {
                      file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
                      file.flush();
                      const auto now = Clock::now();
                      m_longestGap = std::max(m_longestGap.load(), now - last);
                      last = now;
                      std::this_thread::sleep_for(writer.restAfter);
                  }
              }
          }) {}
    ~InPlaceRewriter() {
        m_stop = true;
        m_thread.join();
    }
    InPlaceRewriter(const InPlaceRewriter&) = delete;
    InPlaceRewriter& operator=(const InPlaceRewriter&) = delete;

    Clock::duration LongestGap() const { return m_longestGap; }

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<Clock::duration> m_longestGap{Clock::duration::zero()};
    std::thread m_thread;
};

bool Uniform(const std::vector<std::uint8_t>& bytes) {
    return std::adjacent_find(bytes.begin(), bytes.end(), std::not_equal_to<>()) == bytes.end();
}

TEST(ImageSnapshot, AFileRewrittenWhileReadIsNeverTakenMixed) {
    // Back to back as a copy writes; and the case where two reads fit between two writes.
    const Writer writers[] = {{"4 KiB back to back", 4096, 0us},
                              {"64 KiB, 2 ms apart", 65536, 2ms}};
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        ScratchDir dir;
        const std::filesystem::path path = dir.Path() / "image.bin";
        std::ofstream(path, std::ios::binary) << std::string(kImageSize, '\x11');
        {
            const InPlaceRewriter rewriter(path, writer);
            for (int run = 0; run < 3; ++run) {
                const auto image = LoadFirmwareImage(path);
                if (image->problem == ImageProblem::None) {
                    EXPECT_EQ(image->bytes.size(), kImageSize);
                    EXPECT_TRUE(Uniform(image->bytes) || rewriter.LongestGap() >= kStall)
                        << "an image that was never the file's was taken";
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
}

} // namespace
