#include "ui/logic/image_summary.h"

#include "update/image_pin.h"

std::string SummarizeImage(const FirmwareImage& image, const std::string& sha256Hex) {
    std::string text = std::to_string(image.fileSize) +
                       " bytes: " + std::to_string(image.WholeBlocks()) + " blocks; ";
    if (image.UnsentTailBytes() == 0) {
        text += "every byte will be sent";
    } else {
        text += std::to_string(image.UnsentTailBytes()) +
                " bytes at the end will not be sent (not a whole block)";
    }
    // The digest stays last: a view short of room cuts the summary from its end.
    if (const DigestFileCheck check = CheckDigestFileBeside(image.path, sha256Hex);
        check.verdict != DigestFileVerdict::NoFile) {
        text += "; " + check.text;
    }
    return text + "; SHA-256 " + sha256Hex;
}
