#include "cli/stream_writer.h"

#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>

namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Out ? _fileno(stdout) : _fileno(stderr);
}

} // namespace

// A console counts as a terminal only while it interprets cursor moves (virtual-terminal
// processing, switched on at start where the console has it): an older console would print the
// progress display's moves as text. The null device, a character device that _isatty takes for
// a terminal, is none either.
bool IsTerminal(StandardStream stream) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor(stream)));
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) != 0 && (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Windows cannot ask a pipe whether a write would wait, so this write may; the sessions still
// never wait on it, as only the main thread writes. Through the C runtime, so that text mode
// turns line breaks into CR LF as everywhere else on the console.
std::optional<std::size_t> WriteWithoutWaiting(StandardStream stream, std::string_view text) {
    const unsigned piece = text.size() > INT_MAX ? INT_MAX : static_cast<unsigned>(text.size());
    const int count = _write(Descriptor(stream), text.data(), piece);
    if (count < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(count);
}

// A Windows pipe's size is its creator's choice and cannot be asked reliably from this end.
std::optional<PipeSpace> PipeSpaceOf(StandardStream /*stream*/) {
    return std::nullopt;
}
