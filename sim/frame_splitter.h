// Cuts the byte stream from the tester into frames by their format byte. Bytes that cannot start
// a request frame (top bits not 10, wrong addresses) are dropped one at a time until the stream
// lines up again, and handed out as one garbage piece per run.
#pragma once

#include "link/frame.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class FrameSplitter {
  public:
    using Clock = std::chrono::steady_clock;

    struct Piece {
        bool isFrame = false;            // false: bytes that were dropped to find the next frame
        FrameBytes bytes;                // valid until FreeSpace() is called again
        Clock::time_point firstByteSeen; // when the read that brought the first byte returned
    };

    // Room for the next read; moves the unprocessed bytes to the front first.
    std::span<std::uint8_t> FreeSpace();
    // count bytes were read into FreeSpace() at time now.
    void Commit(std::size_t count, Clock::time_point now);
    // The next complete frame or garbage run; nothing when more bytes are needed.
    std::optional<Piece> Next();

  private:
    enum class Start { Frame, NotAFrame, NeedMore };
    Start ClassifyAt(std::size_t offset) const;
    Clock::time_point SeenAt(std::size_t offset) const;

    std::array<std::uint8_t, 4096> m_buffer{};
    std::size_t m_begin = 0; // first unprocessed byte
    std::size_t m_end = 0;   // one past the last byte read
    std::size_t m_latestReadBegin = 0;
    Clock::time_point m_latestReadTime{};
    Clock::time_point m_earlierReadTime{}; // for bytes left over from an earlier read
};
