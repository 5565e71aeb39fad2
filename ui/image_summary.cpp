/*
 * Turns a loaded firmware image into text for the user: a summary of its size, blocks and digest,
 * or a sentence saying why it cannot be used. Both work from the fields already in the image; only
 * the open failure goes back to the file system for its cause.
 */
#include "ui/image_summary.h"

#include "link/frame.h"
#include "ui/utf8_path.h"

#include <system_error>

std::string SummarizeImage(const FirmwareImage& image, const std::string& sha256Hex) {
    std::string text = std::to_string(image.fileSize) +
                       " bytes: " + std::to_string(image.WholeBlocks()) + " blocks; ";
    if (image.UnsentTailBytes() == 0) {
        text += "every byte will be sent";
    } else {
        text += std::to_string(image.UnsentTailBytes()) +
                " bytes at the end will not be sent (not a whole block)";
    }
    return text + "; SHA-256 " + sha256Hex;
}

std::string DescribeImageProblem(const FirmwareImage& image) {
    const std::string name = PathToUtf8(image.path);
    const std::string size = std::to_string(image.fileSize) + " bytes";
    switch (image.problem) {
    case ImageProblem::None:
        return {};
    case ImageProblem::CannotOpen: {
        // The error_code overload keeps a failed look-up from throwing. The path is examined now,
        // so the sentence reflects its present state, not that at the time of loading.
        std::error_code error;
        const auto status = std::filesystem::status(image.path, error);
        if (!std::filesystem::exists(status)) {
            return name + " does not exist.";
        }
        if (std::filesystem::is_directory(status)) {
            return name + " is a folder, not a firmware file.";
        }
        return name + " cannot be opened: reading it is not allowed.";
    }
    case ImageProblem::ReadError:
        return name + " could not be read to its end.";
    case ImageProblem::TooSmall:
        return name + " has " + size + ", less than one block of " + std::to_string(BLOCK_SIZE) +
               " bytes: there is nothing to send.";
    case ImageProblem::TooLarge:
        // The "2 MiB" is fixed text and must be changed together with MAX_IMAGE_BYTES.
        return name + " has " + size + ": images of " + std::to_string(MAX_IMAGE_BYTES) +
               " bytes (2 MiB) or more cannot be sent.";
    }
    // Reached only by a value that no case above handles.
    return name + " cannot be used.";
}
