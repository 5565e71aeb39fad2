/*
 * Gives a test its own folder and files with repeatable content. The constructor creates the
 * folder and the destructor removes the whole tree, so paths from Path and WriteImage are good
 * only while the ScratchDir lives.
 */
#include "support/scratch_dir.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

ScratchDir::ScratchDir() {
    std::random_device seed;
    // A taken name and a failed creation both lead to another try with two new random numbers.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto candidate = std::filesystem::temp_directory_path() /
                               ("veltor-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::error_code error;
        // False when the name was taken: the folder must be this test's alone.
        if (std::filesystem::create_directory(candidate, error)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder for the test");
}

ScratchDir::~ScratchDir() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path ScratchDir::WriteImage(std::size_t size, const std::string& name) const {
    const std::filesystem::path path = m_path / name;
    std::ofstream out(path, std::ios::binary);
    // The fixed start makes each run write the same bytes, and a shorter image is a prefix of a
    // longer one. It must not be zero: the shifts and XORs below would keep it zero and every byte
    // with it.
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        out.put(static_cast<char>(state & 0xFF));
    }
    return path;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, just as an empty file does.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
