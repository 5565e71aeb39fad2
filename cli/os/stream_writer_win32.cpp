#include "cli/os/stream_writer.h"

#include "link/windows_text.h"

#include <io.h>
#include <windows.h>

#include <climits>
#include <cstdio>

namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Out ? _fileno(stdout) : _fileno(stderr);
}

HANDLE HandleOf(StandardStream stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(Descriptor(stream)));
}

// How much of text ends on a whole UTF-8 character: a sequence cut off at the end waits for
// the rest of it, which the next write brings.
std::size_t WholeCharacters(std::string_view text) {
    std::size_t start = text.size();
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            start = text.size() - back;
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return back < length ? start : text.size();
        }
    }
    return start;
}

} // namespace

// A console counts as a terminal only while it interprets cursor moves (virtual-terminal
// processing, switched on at start where the console has it): an older console would print the
// progress display's moves as text. The null device, a character device that _isatty takes for
// a terminal, is none either.
bool IsTerminal(StandardStream stream) {
    DWORD mode = 0;
    return GetConsoleMode(HandleOf(stream), &mode) != 0 &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// A console takes the text as UTF-16 (WriteConsoleW), which it shows in every script whatever
// its code page; byte writes to it are read in the code page and mangle file names outside it.
// A pipe or file takes the UTF-8 bytes through the C runtime, whose text mode turns line breaks
// into CR LF as everywhere else on Windows. Windows cannot ask a pipe whether a write would
// wait, so this write may; the sessions still never wait on it, as only the main thread writes.
std::optional<std::size_t> WriteWithoutWaiting(StandardStream stream, std::string_view text) {
    const HANDLE handle = HandleOf(stream);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) != 0) {
        const std::size_t whole = WholeCharacters(text);
        const std::wstring wide = WideOf(text.substr(0, whole));
        DWORD written = 0;
        if (!wide.empty() && WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                                           &written, nullptr) == 0) {
            return std::nullopt;
        }
        return whole;
    }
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
