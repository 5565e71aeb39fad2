#include "cli/os/console_stream_buffer_win32.h"

ConsoleStreamBuffer::int_type ConsoleStreamBuffer::overflow(int_type character) {
    if (traits_type::eq_int_type(character, traits_type::eof())) {
        return traits_type::not_eof(character);
    }
    const char text = traits_type::to_char_type(character);
    xsputn(&text, 1);
    return character;
}

std::streamsize ConsoleStreamBuffer::xsputn(const char* text, std::streamsize count) {
    m_pending.append(text, static_cast<std::size_t>(count));
    if (m_pending.find('\n') != std::string::npos) {
        sync();
    }
    return count;
}

// A console takes what it is given; a character cut off at the end waits for its rest. A
// console that fails drops the text, as a reader that has gone would.
int ConsoleStreamBuffer::sync() {
    while (!m_pending.empty()) {
        const std::optional<std::size_t> written = WriteWithoutWaiting(m_stream, m_pending);
        if (!written) {
            m_pending.clear();
            return -1;
        }
        if (*written == 0) {
            break;
        }
        m_pending.erase(0, *written);
    }
    return 0;
}
