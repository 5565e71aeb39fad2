#include "update/firmware_image.h"

#include "link/frame.h"
#include "update/firmware_file.h"
#include "update/image_error.h"

int FirmwareImage::WholeBlocks() const {
    return static_cast<int>(fileSize / BLOCK_SIZE);
}

std::size_t FirmwareImage::UnsentTailBytes() const {
    return static_cast<std::size_t>(fileSize % BLOCK_SIZE);
}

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
    const std::int64_t length = file.GetLength(image->error);
    if (length < 0) {
        image->problem = ImageProblem::ReadError;
        return image;
    }
    image->fileSize = static_cast<std::uintmax_t>(length);
    if (image->fileSize >= MAX_IMAGE_BYTES) {
        image->problem = ImageProblem::TooLarge;
        image->error = ImageError::TooLarge;
        return image;
    }
    image->bytes.resize(static_cast<std::size_t>(length));
    // One byte more than measured is asked for: a file that grew while being read is not a
    // snapshot of one image.
    std::uint8_t beyond = 0;
    const std::ptrdiff_t read = file.Read(image->bytes.data(), image->bytes.size(), image->error);
    if (read != length || file.Read(&beyond, 1, image->error) != 0) {
        if (!image->error) {
            // More or fewer bytes than measured: the file grew or shrank under the read.
            image->error = ImageError::ChangedWhileRead;
        }
        image->bytes.clear();
        image->problem = ImageProblem::ReadError;
        return image;
    }
    if (image->fileSize < static_cast<std::uintmax_t>(BLOCK_SIZE)) {
        image->problem = ImageProblem::TooSmall;
        image->error = ImageError::TooSmall;
    }
    return image;
}
