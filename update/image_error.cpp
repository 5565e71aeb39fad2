/*
 * Turns ImageError values into std::error_code, so that the reason for refusing an image travels
 * in the same field as an OS error and reads out through message().
 */
#include "update/image_error.h"

#include <string>

namespace {

class ImageErrorCategory final : public std::error_category {
  public:
    const char* name() const noexcept override { return "firmware image"; }

    std::string message(int value) const override {
        switch (static_cast<ImageError>(value)) {
        case ImageError::NoFileChosen:
            return "no firmware file is chosen";
        case ImageError::NotRegularFile:
            return "not a regular file";
        case ImageError::TooSmall:
            return "shorter than one 32-byte block";
        case ImageError::TooLarge:
            return "2 MiB or larger";
        case ImageError::ChangedWhileRead:
            return "the file changed while it was read";
        }
        return "firmware image error " + std::to_string(value);
    }
};

} // namespace

const std::error_category& ImageCategory() {
    // One object serves the whole program: error codes compare their categories by address, so a
    // second instance would make equal errors differ.
    static const ImageErrorCategory kCategory;
    return kCategory;
}

std::error_code make_error_code(ImageError error) {
    return {static_cast<int>(error), ImageCategory()};
}
