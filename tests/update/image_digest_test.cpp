/*
 * Compares Sha256Hex with known lowercase digests of an empty, a short and a two-block input.
 */
#include "update/image_digest.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace {

std::string HashOf(std::string_view text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return Sha256Hex(bytes);
}

// Test vectors of the SHA-256 standard.
TEST(ImageDigestTest, MatchesTheStandardVectors) {
    EXPECT_EQ(HashOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(HashOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // These 56 bytes, one padding byte and the 8-byte length make 65, so a second 64-byte block is
    // hashed.
    EXPECT_EQ(HashOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

} // namespace
