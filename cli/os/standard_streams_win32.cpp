#include "cli/os/standard_streams.h"

#include "cli/os/console_stream_buffer_win32.h"

#include <windows.h>

#include <array>
#include <iostream>

// Ports are handles, not C descriptors, so they can never stand in for a standard stream, and a
// pipe whose reader is gone fails the write instead of raising a signal: nothing to do for that.
// A console on stdout or stderr is set up for what the tool writes: UTF-8 text (file names in
// any script) and the cursor moves of the progress display (virtual-terminal processing), both
// given back as they were when the program ends, as the console outlives it. std::cout and
// std::cerr on a console write through ConsoleStreamBuffer, as the sessions' output does.
namespace {

class ConsoleSettings {
  public:
    ConsoleSettings() : m_outputCodePage(GetConsoleOutputCP()) {
        if (m_outputCodePage != 0) {
            SetConsoleOutputCP(CP_UTF8);
        }
        for (Stream& stream : m_streams) {
            if (GetConsoleMode(stream.handle, &stream.mode) != 0) {
                stream.console = true;
                // Fails on consoles older than Windows 10, which then get no progress drawn in
                // place (see IsTerminal).
                SetConsoleMode(stream.handle, stream.mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
            }
        }
    }

    ~ConsoleSettings() {
        for (const Stream& stream : m_streams) {
            if (stream.console) {
                SetConsoleMode(stream.handle, stream.mode);
            }
        }
        if (m_outputCodePage != 0) {
            SetConsoleOutputCP(m_outputCodePage);
        }
    }

    ConsoleSettings(const ConsoleSettings&) = delete;
    ConsoleSettings& operator=(const ConsoleSettings&) = delete;

  private:
    struct Stream {
        HANDLE handle;
        DWORD mode = 0;
        bool console = false;
    };

    UINT m_outputCodePage; // 0: no console attached
    std::array<Stream, 2> m_streams{
        {{GetStdHandle(STD_OUTPUT_HANDLE)}, {GetStdHandle(STD_ERROR_HANDLE)}}};
};

// Puts a ConsoleStreamBuffer under a standard stream that is a console, and the stream's own
// buffer back before the program's end flushes the streams.
class ConsoleStream {
  public:
    ConsoleStream(std::ostream& stream, StandardStream which, DWORD handleId)
        : m_stream(stream), m_buffer(which) {
        DWORD mode = 0;
        if (GetConsoleMode(GetStdHandle(handleId), &mode) != 0) {
            m_stream.flush();
            m_own = m_stream.rdbuf(&m_buffer);
        }
    }

    ~ConsoleStream() {
        if (m_own != nullptr) {
            m_stream.flush();
            m_stream.rdbuf(m_own);
        }
    }

    ConsoleStream(const ConsoleStream&) = delete;
    ConsoleStream& operator=(const ConsoleStream&) = delete;

  private:
    std::ostream& m_stream;
    ConsoleStreamBuffer m_buffer;
    std::streambuf* m_own = nullptr;
};

} // namespace

void PrepareStandardStreams() {
    static ConsoleSettings settings;
    static ConsoleStream out(std::cout, StandardStream::Out, STD_OUTPUT_HANDLE);
    static ConsoleStream err(std::cerr, StandardStream::Err, STD_ERROR_HANDLE);
}
