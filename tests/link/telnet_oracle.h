// What must hold for the Telnet decoder whatever a server sends: the fuzz target checks it on
// every input libFuzzer makes, and the link tests over a fixed corpus.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Feeds input to a fresh decoder whole and cut into pieces, and checks that
// - both give the same events and the same broken state,
// - no subnegotiation payload is longer than the cap, and the bytes the decoder holds never
//   exceed it, so that no stream can grow its memory without bound,
// - the events, encoded again, decode to themselves.
// Returns what broke, or nothing when all held.
std::optional<std::string> TelnetDecoderViolation(std::span<const std::uint8_t> input);
