// The --json output and the --log records: one JSON object per line and event.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// text as a JSON string literal, quotes included. UTF-8 passes through unchanged.
std::string JsonString(std::string_view text);

// UTC with milliseconds, e.g. "2024-05-01T12:00:00.123Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// One event: {"event":NAME,"time":...,"port":...} and then the fields in the order added.
class JsonEvent {
  public:
    JsonEvent(std::string_view name, std::string_view port,
              std::chrono::system_clock::time_point time = std::chrono::system_clock::now());

    JsonEvent& Text(std::string_view key, std::string_view value);
    JsonEvent& Number(std::string_view key, std::int64_t value);
    JsonEvent& Boolean(std::string_view key, bool value);
    JsonEvent& Numbers(std::string_view key, const std::array<std::uint8_t, 3>& values);

    // The object, without line break.
    std::string Line() const;

  private:
    JsonEvent& Field(std::string_view key, std::string_view json);

    std::string m_fields;
};
