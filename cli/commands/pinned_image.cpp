/*
 * Decides whether an image may be sent by comparing its SHA-256 with a pinned one, given as hex or
 * read from the file named after '@'. The checks run from the digest file to the image's own
 * problem, a digest that could not be computed and the comparison; the first that fails words the
 * refusal.
 */
#include "cli/commands/pinned_image.h"

#include "base/utf8_path.h"
#include "update/firmware_image.h"
#include "update/image_pin.h"
#include "update/status_texts.h"

PinCheck CheckPinnedImage(const std::string& pin, const FirmwareImage& image,
                          const std::string& sha256) {
    if (pin.empty()) {
        return {};
    }
    PinCheck check{.expected = pin, .refusal = {}};
    if (pin.starts_with('@')) {
        const DigestFromFile fromFile = ReadDigestFile(PathFromUtf8(pin.substr(1)), image.path);
        if (!fromFile.problem.empty()) {
            // The pin holds just a file reference here, so expected is left empty.
            return {{}, "--expect-sha256: " + fromFile.problem + "; nothing was sent"};
        }
        check.expected = fromFile.sha256;
    }
    const std::string shown = PathToUtf8(image.path);
    // An image that is too small still has its digest compared.
    if (image.problem != ImageProblem::None && image.problem != ImageProblem::TooSmall) {
        check.refusal = DescribeImageProblem(image) + "; it cannot be checked against the pinned" +
                        " SHA-256 " + check.expected + ", and nothing was sent";
    } else if (sha256.empty()) {
        check.refusal = "the SHA-256 of image " + shown +
                        " could not be computed to check it against the pinned " + check.expected +
                        "; nothing was sent";
    } else if (sha256 != check.expected) {
        check.refusal = "image " + shown + " is not the one pinned: SHA-256 expected " +
                        check.expected + ", read " + sha256 + "; nothing was sent";
    }
    return check;
}
