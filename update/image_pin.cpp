/*
 * Finds the SHA-256 that a digest file gives for an image and compares it with the image's own.
 * CheckDigestFileBeside derives the digest file's path from the image's and has ReadDigestFile go
 * through it line by line; each line is split into digest and name, and the first one naming the
 * image's file decides. Digests pass through ParseSha256Hex, which makes them lower-case, so that
 * a plain string comparison is enough. Failures come back as texts or verdicts, not as exceptions
 * thrown here.
 */
#include "update/image_pin.h"

#include "base/utf8_path.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace {

// SHA-256 has 32 bytes, written as two digits each.
constexpr std::size_t kSha256HexDigits = 64;
// A digest file lists a few images; anything much larger is not one.
constexpr std::uintmax_t kMaxDigestFileBytes = 1024 * 1024;

// sha256sum marks a name that holds a backslash or a line break with a leading backslash and
// escapes those two in it.
std::string UnescapedName(std::string_view name, bool escaped) {
    // Without the mark, backslashes in the name are ordinary characters and must stay.
    if (!escaped) {
        return std::string(name);
    }
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // A backslash followed by n becomes a line break, and a doubled one becomes a single
        // backslash. One at the very end has nothing to escape and is kept.
        if (name[i] == '\\' && i + 1 < name.size()) {
            ++i;
            plain += name[i] == 'n' ? '\n' : name[i];
        } else {
            plain += name[i];
        }
    }
    return plain;
}

struct DigestLine {
    std::string sha256;
    std::string name;
};

// "HEX  NAME" (text mode) or "HEX *NAME" (binary mode), a line ending in CR LF too.
std::optional<DigestLine> ParseDigestLine(std::string_view line) {
    // The file is read in binary mode and getline removes only the LF, so the CR would otherwise
    // become part of the name.
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    // The mark stands before the digest, not before the name; once it is removed, the digest
    // starts at index 0 in either case.
    const bool escaped = line.starts_with('\\');
    if (escaped) {
        line.remove_prefix(1);
    }
    // The length is tested first, so that indexes 64 and 65, the two separators, exist. The name
    // starts at 66.
    if (line.size() < kSha256HexDigits + 2 || line[kSha256HexDigits] != ' ' ||
        (line[kSha256HexDigits + 1] != ' ' && line[kSha256HexDigits + 1] != '*')) {
        return std::nullopt;
    }
    std::optional<std::string> sha256 = ParseSha256Hex(line.substr(0, kSha256HexDigits));
    if (!sha256) {
        return std::nullopt;
    }
    return DigestLine{std::move(*sha256),
                      UnescapedName(line.substr(kSha256HexDigits + 2), escaped)};
}

// The last part of a name as written in the file, with either kind of slash.
std::string_view FileNameOf(std::string_view name) {
    // The list may come from another system, so "out/fw.bin" and "out\fw.bin" both give "fw.bin".
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

std::optional<std::string> ParseSha256Hex(std::string_view text) {
    // The cast matters: isxdigit is undefined for negative values, which a non-ASCII char can
    // have.
    if (text.size() != kSha256HexDigits || !std::ranges::all_of(text, [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    return lower;
}

std::filesystem::path DigestFileBeside(const std::filesystem::path& image) {
    // Appending to the path's text keeps the extension: fw.bin becomes fw.bin.sha256, where
    // replace_extension would give fw.sha256.
    std::filesystem::path beside = image;
    beside += ".sha256";
    return beside;
}

DigestFromFile ReadDigestFile(const std::filesystem::path& digestFile,
                              const std::filesystem::path& image) {
    const std::string shown = PathToUtf8(digestFile);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(digestFile, error);
    if (error) {
        return {{}, "cannot read " + shown + ": " + error.message()};
    }
    if (size > kMaxDigestFileBytes) {
        return {{}, shown + " is too large for a digest file"};
    }
    std::ifstream in(digestFile, std::ios::binary);
    if (!in) {
        return {{}, "cannot read " + shown};
    }
    const std::string wanted = PathToUtf8(image.filename());
    std::string line;
    bool anyDigest = false;
    while (std::getline(in, line)) {
        const std::optional<DigestLine> parsed = ParseDigestLine(line);
        // Serves only the final message: it tells a proper list that lacks this image from a file
        // in some other format.
        anyDigest = anyDigest || parsed.has_value();
        if (parsed && FileNameOf(parsed->name) == wanted) {
            return {parsed->sha256, {}};
        }
    }
    // The loop ends at the end of the file as well as on a failure; only bad() means that reading
    // itself broke off.
    if (in.bad()) {
        return {{}, "cannot read " + shown};
    }
    return {{},
            anyDigest ? shown + " has no line for " + wanted
                      : shown + " holds no SHA-256 line in the format of sha256sum"};
}

DigestFileCheck CheckDigestFileBeside(const std::filesystem::path& image,
                                      const std::string& sha256) {
    const std::filesystem::path digestFile = DigestFileBeside(image);
    std::error_code error;
    if (!std::filesystem::exists(digestFile, error)) {
        return {};
    }
    const std::string name = PathToUtf8(digestFile.filename());
    const DigestFromFile expected = ReadDigestFile(digestFile, image);
    // The full reason is replaced by a short text, since this one goes into the image summary.
    if (!expected.problem.empty()) {
        return {DigestFileVerdict::Unreadable, name + " gives no digest for it"};
    }
    // Holds only while both sides are lower-case: ParseSha256Hex sees to the expected digest, and
    // the caller must pass the other that way.
    if (expected.sha256 != sha256) {
        return {DigestFileVerdict::Differs, "does NOT match " + name};
    }
    return {DigestFileVerdict::Matches, "matches " + name};
}
