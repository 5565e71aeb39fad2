// Writing to stdout or stderr without waiting for the reader. One file per OS.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

enum class StandardStream { Out, Err };

bool IsTerminal(StandardStream stream);

// Writes as much of text as the stream takes now and returns how many bytes that was (0 when it
// takes nothing at the moment); nothing when it will never take more: its reader has gone or
// writing failed.
std::optional<std::size_t> WriteWithoutWaiting(StandardStream stream, std::string_view text);

struct PipeSpace {
    std::size_t size = 0; // what the pipe holds when full
    std::size_t free = 0; // what it surely takes now, in writes of up to PIPE_BUF bytes
};

// Nothing when the stream is no pipe, or a pipe that cannot be asked.
std::optional<PipeSpace> PipeSpaceOf(StandardStream stream);
