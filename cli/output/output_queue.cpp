/*
 * Text collects in a stream's own buffer without a lock; each flush moves it as one chunk into the
 * shared vector under the mutex, and TakeAll empties that vector. Both waits share one condition
 * variable and one wake flag. A stream pushes its remaining text when destroyed, so the queue must
 * outlive it.
 */
#include "cli/output/output_queue.h"

#include <utility>

void OutputQueue::Push(OutputTarget target, OutputPriority priority, std::string text) {
    bool awaited = false;
    {
        const std::scoped_lock lock(m_mutex);
        m_chunks.push_back({target, priority, std::move(text)});
        awaited = std::exchange(m_outputAwaited, false);
    }
    if (awaited) {
        m_changed.notify_one();
    }
}

std::vector<OutputChunk> OutputQueue::TakeAll() {
    const std::scoped_lock lock(m_mutex);
    return std::exchange(m_chunks, {});
}

void OutputQueue::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_outputAwaited = true;
    // A Wake or push that came before the wait is not lost: the condition already holds and the
    // call returns at once.
    m_changed.wait_for(lock, timeout, [this] { return m_woken || !m_chunks.empty(); });
    m_outputAwaited = false;
    m_woken = false;
}

void OutputQueue::WaitForWake(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, timeout, [this] { return m_woken; });
    m_woken = false;
}

void OutputQueue::Wake() {
    {
        const std::scoped_lock lock(m_mutex);
        m_woken = true;
    }
    m_changed.notify_one();
}

QueuedStream::QueuedStream(OutputQueue& queue, OutputTarget target, OutputPriority priority,
                           std::string linePrefix)
    : std::ostream(nullptr), m_buffer(queue, target, priority, std::move(linePrefix)) {
    // The base class is built before m_buffer, so the buffer can only be attached here, which also
    // clears the error state a null buffer sets.
    rdbuf(&m_buffer);
}

QueuedStream::Buffer::int_type QueuedStream::Buffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        Append(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
}

std::streamsize QueuedStream::Buffer::xsputn(const char* text, std::streamsize count) {
    if (m_linePrefix.empty()) {
        m_text.append(text, static_cast<std::size_t>(count));
        return count;
    }
    for (std::streamsize i = 0; i < count; ++i) {
        Append(text[i]);
    }
    return count;
}

void QueuedStream::Buffer::Append(char c) {
    // The prefix waits for a line's first character, so a final line break leaves no lone prefix
    // behind.
    if (m_atLineStart) {
        m_text += m_linePrefix;
    }
    m_text += c;
    m_atLineStart = c == '\n';
}

int QueuedStream::Buffer::sync() {
    if (!m_text.empty()) {
        m_queue.Push(m_target, m_priority, std::exchange(m_text, {}));
    }
    return 0;
}
