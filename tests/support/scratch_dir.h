// Test helpers shared by every test folder: a temporary folder for the files of one test, and
// firmware images whose bytes show any shifted, swapped or repeated block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it. Throws
// std::runtime_error when no folder could be made, so that a test never writes elsewhere.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // An image whose byte i is a pseudo-random function of i (the same for every call).
    std::filesystem::path WriteImage(std::size_t size, const std::string& name = "image.bin") const;

  private:
    std::filesystem::path m_path;
};

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
