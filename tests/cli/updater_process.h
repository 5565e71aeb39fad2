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

// How a standard stream of the child is set up.
enum class StreamMode {
    Captured,  // a pipe the test reads to its end
    Closed,    // not open at all when the program starts
    Full,      // a pipe that is full from the start and that nobody reads
    FirstLine, // read up to the first line break, then closed, as `| head -1` does
};

struct StreamSetup {
    StreamMode out = StreamMode::Captured;
    StreamMode err = StreamMode::Captured;
};

class UpdaterProcess {
  public:
    explicit UpdaterProcess(const std::vector<std::string>& args, StreamSetup streams = {});
    ~UpdaterProcess();
    UpdaterProcess(const UpdaterProcess&) = delete;
    UpdaterProcess& operator=(const UpdaterProcess&) = delete;

    void Signal(int signal) const;
    // Reads stdout and stderr to their end and reaps the process. A process still running after
    // a minute is killed, so that a hang fails the test instead of stalling it.
    ProcessResult Wait();

  private:
    static void CloseRead(int& fd);

    pid_t m_pid = -1;
    StreamSetup m_streams;
    int m_out = -1; // -1 when there is nothing to read
    int m_err = -1;
    int m_unread = -1; // the read end of a Full pipe, held open
};

ProcessResult RunUpdater(const std::vector<std::string>& args, StreamSetup streams = {});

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
