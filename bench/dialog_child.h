// A Qt program of the dialog's rows, run as a child process without a display (offscreen), its
// stdout read line by line as it comes. Stopped (SIGTERM) and reaped at the latest when this
// ends.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class DialogChild {
  public:
    // environment: "NAME=value" entries set for the child on top of this process's own.
    DialogChild(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment);
    ~DialogChild();
    DialogChild(const DialogChild&) = delete;
    DialogChild& operator=(const DialogChild&) = delete;

    bool Started() const { return m_pid > 0; }
    // The next line the child writes, without its newline; none when it closed its stdout or
    // wrote no whole line within timeout.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  private:
    pid_t m_pid = -1;
    int m_output = -1;
    std::string m_pending;
};
