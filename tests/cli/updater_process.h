// Runs the real veltor-update as a child process and collects its output and exit status.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult {
    int exitCode = -1; // 128 + signal number when a signal ended the process
    std::string out;
    std::string err;
};

class UpdaterProcess {
  public:
    explicit UpdaterProcess(const std::vector<std::string>& args);
    ~UpdaterProcess();
    UpdaterProcess(const UpdaterProcess&) = delete;
    UpdaterProcess& operator=(const UpdaterProcess&) = delete;

    void Signal(int signal) const;
    // Reads stdout and stderr to their end and reaps the process. A process still running after
    // a minute is killed, so that a hang fails the test instead of stalling it.
    ProcessResult Wait();

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
};

ProcessResult RunUpdater(const std::vector<std::string>& args);

std::vector<std::string> Lines(const std::string& text);

// A temporary directory for the images of one test, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // An image whose byte i is a pseudo-random function of i, so that shifted or swapped
    // blocks show up.
    std::filesystem::path WriteImage(std::size_t size, const std::string& name = "image.bin") const;

  private:
    std::filesystem::path m_path;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
