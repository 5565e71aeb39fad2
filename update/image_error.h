// Why a firmware file cannot be sent, where the OS has no word for it.
#pragma once

#include <system_error>

enum class ImageError {
    NoFileChosen = 1,
    NotRegularFile, // a FIFO, a device or a socket: no snapshot can be taken of it
    TooSmall,
    TooLarge,
    ChangedWhileRead,
};

const std::error_category& ImageCategory();
std::error_code make_error_code(ImageError error);

template <> struct std::is_error_code_enum<ImageError> : std::true_type {};
