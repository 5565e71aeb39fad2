// flash --expect-sha256: whether the image read is the one the bench means to flash. Checked
// before any port is opened, so that a wrong image never reaches a line.
#pragma once

#include <string>

struct FirmwareImage;

struct PinCheck {
    std::string expected; // the pinned digest, lower-case hex; empty when none could be had
    std::string refusal;  // why the image is not sent; empty when it may be
};

// pin: as CliOptions holds it (hex, or "@FILE"); empty, nothing is checked. sha256: the
// image's digest as read, empty when it could not be computed.
PinCheck CheckPinnedImage(const std::string& pin, const FirmwareImage& image,
                          const std::string& sha256);
