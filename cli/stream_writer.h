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
