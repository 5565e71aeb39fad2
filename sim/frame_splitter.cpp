/*
 * Holds the bytes read so far in one buffer and cuts pieces off its front. The caller asks for
 * FreeSpace, reads into it, reports the count to Commit, then calls Next until it returns nothing.
 * Pieces are views into the buffer, so they must be used before the next FreeSpace moves the
 * bytes.
 */
#include "sim/frame_splitter.h"

#include <algorithm>

namespace {
constexpr std::uint8_t kFormatKindMask = 0xC0;
constexpr std::size_t kSmallestFrame = kFrameOverhead + 1; // one data byte
} // namespace

std::span<std::uint8_t> FrameSplitter::FreeSpace() {
    if (m_begin > 0) {
        // Moves with the bytes, stopping at 0 if part of the latest read is already used. With
        // m_begin 5, m_latestReadBegin 8 and m_end 12, the last two become 3 and 7.
        m_latestReadBegin -= std::min(m_latestReadBegin, m_begin);
        std::copy(m_buffer.begin() + static_cast<std::ptrdiff_t>(m_begin),
                  m_buffer.begin() + static_cast<std::ptrdiff_t>(m_end), m_buffer.begin());
        m_end -= m_begin;
        m_begin = 0;
    }
    return std::span(m_buffer).subspan(m_end);
}

void FrameSplitter::Commit(std::size_t count, Clock::time_point now) {
    // Bytes still waiting keep the time they were first seen.
    if (m_begin >= m_latestReadBegin) {
        m_earlierReadTime = m_latestReadTime;
    }
    m_latestReadBegin = m_end;
    m_latestReadTime = now;
    m_end += count;
}

FrameSplitter::Clock::time_point FrameSplitter::SeenAt(std::size_t offset) const {
    return offset < m_latestReadBegin ? m_earlierReadTime : m_latestReadTime;
}

// offset must be below m_end, since the format byte is read unchecked.
FrameSplitter::Start FrameSplitter::ClassifyAt(std::size_t offset) const {
    const std::size_t available = m_end - offset;
    const std::uint8_t format = m_buffer[offset];
    const std::size_t length = FrameLengthFromFormat(format);
    if ((format & kFormatKindMask) != kFormatPhysical || length < kSmallestFrame) {
        return Start::NotAFrame;
    }
    // The addresses are judged as soon as they arrive, so a stray format byte does not hold up
    // the stream until a whole frame's worth of bytes has come in.
    if ((available > kTargetOffset && m_buffer[offset + kTargetOffset] != TARGET_ADDRESS) ||
        (available > kSourceOffset && m_buffer[offset + kSourceOffset] != TESTER_ADDRESS)) {
        return Start::NotAFrame;
    }
    return available >= length ? Start::Frame : Start::NeedMore;
}

std::optional<FrameSplitter::Piece> FrameSplitter::Next() {
    std::size_t offset = m_begin;
    Start start = Start::NeedMore;
    while (offset < m_end && (start = ClassifyAt(offset)) == Start::NotAFrame) {
        ++offset;
    }
    const auto take = [this](std::size_t end, bool isFrame) {
        Piece piece{isFrame, FrameBytes(m_buffer).subspan(m_begin, end - m_begin), SeenAt(m_begin)};
        m_begin = end;
        return piece;
    };
    // Garbage goes out first, even if it reaches the end of the buffer; a frame behind it is
    // classified again by the next call.
    if (offset > m_begin) {
        return take(offset, false);
    }
    // Here offset equals m_begin, so the frame starts at the first waiting byte.
    if (offset < m_end && start == Start::Frame) {
        return take(offset + FrameLengthFromFormat(m_buffer[offset]), true);
    }
    return std::nullopt;
}
