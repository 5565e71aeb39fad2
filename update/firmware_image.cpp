#include "update/firmware_image.h"

#include "link/frame.h"
#include "update/firmware_file.h"
#include "update/image_error.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

int FirmwareImage::WholeBlocks() const {
    return static_cast<int>(fileSize / BLOCK_SIZE);
}

std::size_t FirmwareImage::UnsentTailBytes() const {
    return static_cast<std::size_t>(fileSize % BLOCK_SIZE);
}

namespace {

using namespace std::chrono_literals;

// A file being rewritten in place may rest between two writes, and two reads in that rest agree
// on bytes that were never the file's content. A read is taken at once only when the file's last
// change lies this long before it (more than the coarsest file times, FAT's 2 s, can hide)...
constexpr auto kSettled = 3s;
// ...or else when its content and times hold across this pause, a rest far longer than between
// the writes of a copy in progress...
constexpr auto kRereadPause = 150ms;
// ...and a file that does not come to rest within this is refused.
constexpr auto kRestWait = 2s;

enum class ReadResult { Taken, Changed, Failed };

// One read of the whole file from its first byte into bytes; false, with error set, when it
// cannot be read. The count read may differ from bytes' size when the file changed meanwhile.
bool ReadFromStart(CFirmwareFile& file, std::vector<std::uint8_t>& bytes, std::ptrdiff_t& count,
                   std::error_code& error) {
    // One byte more than measured is asked for: a file that grew while being read is not a
    // snapshot of one image.
    std::uint8_t beyond = 0;
    if (!file.Rewind(error)) {
        return false;
    }
    count = file.Read(bytes.data(), bytes.size(), error);
    const std::ptrdiff_t more = count < 0 ? -1 : file.Read(&beyond, 1, error);
    if (count < 0 || more < 0) {
        return false;
    }
    count += more;
    return true;
}

// Two reads of the whole file into image, its stamp in stamp. Failed, with image.error (and
// image.problem for a file too large) set, when the file cannot be read or used; Changed when its
// size or times moved, or the two reads differ: file times are too coarse to show every write on
// their own.
ReadResult ReadSnapshot(CFirmwareFile& file, FirmwareImage& image, FileStamp& stamp) {
    const std::optional<FileStamp> before = file.Stamp(image.error);
    if (!before) {
        return ReadResult::Failed;
    }
    stamp = *before;
    image.fileSize = static_cast<std::uintmax_t>(before->size);
    if (image.fileSize >= kMaxImageBytes) {
        image.problem = ImageProblem::TooLarge;
        image.error = ImageError::TooLarge;
        return ReadResult::Failed;
    }
    image.bytes.resize(static_cast<std::size_t>(before->size));
    std::vector<std::uint8_t> again(image.bytes.size());
    std::ptrdiff_t first = 0;
    std::ptrdiff_t second = 0;
    if (!ReadFromStart(file, image.bytes, first, image.error) ||
        !ReadFromStart(file, again, second, image.error)) {
        return ReadResult::Failed;
    }
    const std::optional<FileStamp> after = file.Stamp(image.error);
    if (!after) {
        return ReadResult::Failed;
    }
    const bool same = first == before->size && second == before->size && *after == *before &&
                      again == image.bytes;
    return same ? ReadResult::Taken : ReadResult::Changed;
}

} // namespace

std::shared_ptr<const FirmwareImage> LoadFirmwareImage(const std::filesystem::path& path) {
    auto image = std::make_shared<FirmwareImage>();
    image->path = path;
    CFirmwareFile file;
    if (path.empty()) {
        image->problem = ImageProblem::CannotOpen;
        image->error = ImageError::NoFileChosen;
        return image;
    }
    if (!file.Open(path, image->error)) {
        image->problem = ImageProblem::CannotOpen;
        return image;
    }
    // A file rewritten in place while it is read would give bytes of no image at all: the read
    // counts only when the file stayed the same throughout and had come to rest before it, else
    // it is repeated.
    const auto giveUpAt = std::chrono::steady_clock::now() + kRestWait;
    std::optional<FileStamp> previous; // of the last read that stayed the same throughout
    std::vector<std::uint8_t> previousBytes;
    for (;;) {
        const auto readAt = std::chrono::system_clock::now();
        FileStamp stamp;
        const ReadResult result = ReadSnapshot(file, *image, stamp);
        if (result == ReadResult::Taken && (ChangedAt(stamp) + kSettled <= readAt ||
                                            (previous == stamp && previousBytes == image->bytes))) {
            break;
        }
        const bool late = std::chrono::steady_clock::now() + kRereadPause > giveUpAt;
        if (result == ReadResult::Failed || late) {
            image->bytes.clear();
            if (!image->error) {
                image->error = ImageError::ChangedWhileRead;
            }
            if (image->problem == ImageProblem::None) {
                image->problem = ImageProblem::ReadError;
            }
            return image;
        }
        previous = result == ReadResult::Taken ? std::optional(stamp) : std::nullopt;
        previousBytes = result == ReadResult::Taken ? image->bytes : std::vector<std::uint8_t>();
        std::this_thread::sleep_for(kRereadPause);
    }
    if (image->fileSize < static_cast<std::uintmax_t>(BLOCK_SIZE)) {
        image->problem = ImageProblem::TooSmall;
        image->error = ImageError::TooSmall;
    }
    return image;
}
