// Wire time of the line, kept separately for each direction: a frame cannot arrive or leave faster
// than its bytes cross the wire, nor before the frame ahead of it in the same direction is through.
#pragma once

#include "link/frame.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

class LineSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    // When the last byte of a frame is in, its first byte having shown up at firstByteSeen.
    Clock::time_point Received(Clock::time_point firstByteSeen, std::size_t length) {
        m_receiveFree = std::max(firstByteSeen, m_receiveFree) + WireTime(length);
        return m_receiveFree;
    }

    // When the last of length bytes handed to the line at now has left.
    Clock::time_point Sent(Clock::time_point now, std::size_t length) {
        m_sendFree = std::max(now, m_sendFree) + WireTime(length);
        return m_sendFree;
    }

  private:
    Clock::time_point m_receiveFree{};
    Clock::time_point m_sendFree{};
};
