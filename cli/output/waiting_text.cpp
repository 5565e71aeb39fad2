/*
 * Keeps waiting output as one string beside a queue of piece sizes and priorities. The sizes must
 * always add up to the string's length, so Add, Taken, Clear and DropLowest each change both
 * together. Add and ShrinkTo make room by calling DropLowest until enough is gone or it finds
 * nothing more to drop.
 */
#include "cli/output/waiting_text.h"

#include <algorithm>

void WaitingText::Add(OutputPriority priority, std::string_view piece) {
    if (piece.empty()) {
        return;
    }
    // With a limit of 100, 90 bytes waiting and a Normal piece of 20, Progress pieces go until at
    // most 80 bytes remain. What is dropped here stays dropped even if the new piece then does not
    // fit.
    while (m_text.size() + piece.size() > m_limit && DropLowest(priority)) {
    }
    if (m_text.size() + piece.size() > m_limit && priority != OutputPriority::Verdict) {
        ++m_dropped;
        return;
    }
    m_text += piece;
    m_pieces.push_back({piece.size(), priority});
}

void WaitingText::Taken(std::size_t bytes) {
    m_text.erase(0, bytes);
    // Bytes must not exceed Size(), or the pieces run out before the count does. With pieces of 5
    // and 8, taking 7 removes the first and leaves 6 of the second, now begun.
    while (bytes > 0) {
        Piece& front = m_pieces.front();
        const std::size_t part = std::min(bytes, front.size);
        front.size -= part;
        bytes -= part;
        m_frontBegun = front.size > 0;
        if (front.size == 0) {
            m_pieces.pop_front();
        }
    }
}

void WaitingText::Clear() {
    m_dropped += m_pieces.size();
    m_text.clear();
    m_pieces.clear();
    m_frontBegun = false;
}

void WaitingText::ShrinkTo(std::size_t bytes) {
    while (m_text.size() > bytes && DropLowest(OutputPriority::Verdict)) {
    }
}

bool WaitingText::HoldsMustArrive() const {
    return m_frontBegun || HoldsVerdict();
}

bool WaitingText::HoldsVerdict() const {
    return std::any_of(m_pieces.begin(), m_pieces.end(), [](const Piece& piece) {
        return piece.priority == OutputPriority::Verdict;
    });
}

bool WaitingText::DropLowest(OutputPriority below) {
    if (below == OutputPriority::Progress) {
        return false; // nothing is lower
    }
    // A begun front piece is passed over, and the offset starts behind what is left of it.
    const std::size_t first = m_frontBegun ? 1 : 0;
    std::size_t lowest = m_pieces.size();
    std::size_t lowestAt = 0;
    std::size_t at = m_frontBegun ? m_pieces.front().size : 0;
    for (std::size_t i = first; i < m_pieces.size(); at += m_pieces[i].size, ++i) {
        const OutputPriority priority = m_pieces[i].priority;
        // The strict comparison keeps the oldest among pieces of equal priority.
        if (priority < below &&
            (lowest == m_pieces.size() || priority < m_pieces[lowest].priority)) {
            lowest = i;
            lowestAt = at;
            if (priority == OutputPriority::Progress) {
                break; // the oldest of the lowest
            }
        }
    }
    if (lowest == m_pieces.size()) {
        return false;
    }
    m_text.erase(lowestAt, m_pieces[lowest].size);
    m_pieces.erase(m_pieces.begin() + static_cast<std::ptrdiff_t>(lowest));
    ++m_dropped;
    return true;
}
