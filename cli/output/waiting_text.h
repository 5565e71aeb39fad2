// Text that waits for a stream which does not take it at once. It is kept in the pieces it was
// queued in (a line, an event), so that a reader who falls behind misses whole pieces only: the
// lowest priority first, never a verdict, and never the rest of a piece it has begun to take.
#pragma once

#include "cli/output/output_queue.h"

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

class WaitingText {
  public:
    explicit WaitingText(std::size_t limit) : m_limit(limit) {}

    // Adds a piece. While it would take the text past the limit, waiting pieces of a lower
    // priority that the stream has not begun make room, the lowest and then the oldest first;
    // when that is not enough the piece itself is dropped, unless it is a verdict.
    void Add(OutputPriority priority, std::string_view piece);
    // Everything waiting, in order; the stream may have taken the start of the first piece.
    std::string_view Text() const { return m_text; }
    // The stream took the first bytes of Text().
    void Taken(std::size_t bytes);
    // Drops everything waiting, a begun piece included.
    void Clear();

    std::size_t Size() const { return m_text.size(); }
    bool Empty() const { return m_text.empty(); }
    // The stream has taken part of the first piece: it stands in the middle of a line.
    bool Begun() const { return m_frontBegun; }
    // A verdict, or the rest of a begun piece, waits: text that must still arrive.
    bool HoldsMustArrive() const;
    bool HoldsVerdict() const;
    // Drops waiting pieces below a verdict that the stream has not begun, the lowest and then
    // the oldest first, until what waits is no more than bytes or only what must arrive is left.
    void ShrinkTo(std::size_t bytes);
    // Pieces dropped so far, by Add, ShrinkTo or Clear.
    std::size_t Dropped() const { return m_dropped; }

  private:
    struct Piece {
        std::size_t size = 0;
        OutputPriority priority = OutputPriority::Normal;
    };

    // Drops the oldest piece of the lowest priority below `below` that the stream has not begun;
    // false when there is none.
    bool DropLowest(OutputPriority below);

    const std::size_t m_limit;
    std::string m_text;
    std::deque<Piece> m_pieces; // m_text cut into the pieces it was added as
    bool m_frontBegun = false;  // the stream took part of the first piece
    std::size_t m_dropped = 0;
};
