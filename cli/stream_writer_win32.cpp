#include "cli/stream_writer.h"

#include <io.h>

#include <climits>
#include <cstdio>

namespace {

int Descriptor(StandardStream stream) {
    return stream == StandardStream::Out ? _fileno(stdout) : _fileno(stderr);
}

} // namespace

bool IsTerminal(StandardStream stream) {
    return _isatty(Descriptor(stream)) != 0;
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
