// Runs the real veltor-update as a child process and collects its output and exit status.
#pragma once

#include "support/scratch_dir.h"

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
    Captured,  // a pipe the test reads to its end, from Wait on
    Narrow,    // the same with room for one page only, so that it is soon full until Wait
    Closed,    // not open at all when the program starts
    Full,      // a pipe that is full from the start and that nobody reads
    FirstLine, // read up to the first line break, then closed, as `| head -1` does
};

struct StreamSetup {
    StreamMode out = StreamMode::Captured;
    StreamMode err = StreamMode::Captured;
};

// How long the program's session pauses last. Short leaves their order and count to check
// without waiting out seconds per session; Real is for the tests that time them, or that need
// their length to act within.
enum class Pauses { Short, Real };

// The factor the program's pauses are multiplied by with Pauses::Short: a hundredth in a build
// with VELTOR_TEST_PAUSE_SCALE, 1 in a build whose program ignores the factor.
inline constexpr double kShortPauseScale = VELTOR_SHORT_PAUSE_SCALE;

class UpdaterProcess {
  public:
    explicit UpdaterProcess(const std::vector<std::string>& args, StreamSetup streams = {},
                            Pauses pauses = Pauses::Short);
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

ProcessResult RunUpdater(const std::vector<std::string>& args, StreamSetup streams = {},
                         Pauses pauses = Pauses::Short);

std::vector<std::string> Lines(const std::string& text);
