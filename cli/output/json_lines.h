// The --json output and the --log records: one JSON object per line and event.
#pragma once

#include "cli/output/run_id.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// text as a JSON string literal, quotes included. Valid UTF-8 passes through unchanged; every
// byte that is not part of a valid UTF-8 sequence (a file name in another encoding) becomes
// U+FFFD, so that the line stays valid JSON whatever the text holds.
std::string JsonString(std::string_view text);

// UTC with milliseconds, e.g. "2024-05-01T12:00:00.123Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// The fields that every event of one port carries after its time, the port and the run,
// escaped once: a session makes events for every block.
class JsonEventOrigin {
  public:
    explicit JsonEventOrigin(std::string_view port, std::string_view run = RunId());

  private:
    friend class JsonEvent;
    std::string m_fields; // ,"port":...,"run":...
};

// One event: {"event":NAME,"time":...,"port":...,"run":...} and then the fields in the order
// added. run is the same for every event of one run of the program (RunId).
class JsonEvent {
  public:
    JsonEvent(std::string_view name, std::string_view port,
              std::chrono::system_clock::time_point time = std::chrono::system_clock::now(),
              std::string_view run = RunId());
    JsonEvent(std::string_view name, const JsonEventOrigin& origin,
              std::chrono::system_clock::time_point time = std::chrono::system_clock::now());

    JsonEvent& Text(std::string_view key, std::string_view value);
    JsonEvent& Number(std::string_view key, std::int64_t value);
    JsonEvent& Boolean(std::string_view key, bool value);
    JsonEvent& Numbers(std::string_view key, const std::array<std::uint8_t, 3>& values);

    // The object, without line break; the second form hands over the event's text.
    std::string Line() const&;
    std::string Line() &&;

  private:
    static constexpr std::size_t kTypicalEventSize = 192;

    // Starts the next field: the separator and the key. Keys are the program's own names,
    // plain ASCII that needs no escaping.
    void Key(std::string_view key);

    std::string m_fields;
};
