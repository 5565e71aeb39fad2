#include "cli/output/image_description.h"

#include "base/utf8_path.h"
#include "cli/output/printable_text.h"
#include "update/firmware_image.h"
#include "update/image_digest.h"

void ImageDescription::AddTo(JsonEvent& event) const {
    event.Text("path", path)
        .Number("size", static_cast<std::int64_t>(size))
        .Number("blocks", blocks)
        .Number("unsentBytes", static_cast<std::int64_t>(unsentBytes))
        .Text("sha256", sha256);
}

std::optional<ImageDescription> DescribeImage(const FirmwareImage& image) {
    if (image.problem != ImageProblem::None && image.problem != ImageProblem::TooSmall) {
        return std::nullopt;
    }
    ImageDescription description{.path = PathToUtf8(image.path),
                                 .size = image.fileSize,
                                 .blocks = image.WholeBlocks(),
                                 .unsentBytes = image.UnsentTailBytes(),
                                 .sha256 = Sha256Hex(image.bytes),
                                 .line = {}};
    const std::string unsent =
        description.unsentBytes == 0
            ? "every byte will be sent"
            : std::to_string(description.unsentBytes) +
                  " bytes at the end are not a whole block and will not be sent";
    description.line =
        "image " + PrintableName(description.path) + ": " + std::to_string(description.size) +
        " bytes, " + std::to_string(description.blocks) + " blocks of 32 bytes; " + unsent +
        "; SHA-256 " + (description.sha256.empty() ? "unavailable" : description.sha256);
    return description;
}
