// The tester's end of the virtual unit's line, opened the way the updater opens a port: raw,
// non-blocking, locked and exclusive. Answers are read with poll and a time-out.
#pragma once

#include "link/frame.h"
#include "support/bytes.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// The frame with its checksum appended, as it goes on the line.
Bytes WithChecksum(FrameBytes frame);

class RawLine {
  public:
    explicit RawLine(const std::string& devicePath);
    ~RawLine();
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    void Write(FrameBytes bytes) const;
    // Reads until count bytes are in or the time-out passes.
    Bytes Receive(std::size_t count, std::chrono::milliseconds timeout) const;
    // Everything that arrives until the line has been quiet for the quiet time.
    Bytes ReceiveUntilQuiet(std::chrono::milliseconds quiet = std::chrono::milliseconds(150)) const;
    // Whether the other end hung up within the time-out: poll reports POLLHUP and a read ends
    // with end-of-file or EIO.
    bool HangsUpWithin(std::chrono::milliseconds timeout) const;

  private:
    int m_fd = -1;
};
