// A serial server of RFC 2217 played by a test: it records what the client negotiates and
// commands and answers each COM-PORT command as a server that applied it would.
#pragma once

#include "link/telnet_codec.h"
#include "support/loopback_server.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

inline constexpr std::uint8_t kComPort = 44;
inline constexpr std::uint8_t kBinary = 0;
// What a server that takes the client's offer answers: DO COM-PORT, DO and WILL BINARY.
extern const Bytes kAgreeToOffer;

// A COM-PORT subnegotiation carrying payload.
Bytes ComPortMessage(const Bytes& payload);
Bytes Concat(std::initializer_list<Bytes> parts);
// bytes as data on a Telnet stream: every 0xFF doubled.
Bytes TelnetData(const Bytes& bytes);

class ScriptedComPortServer final : private TelnetReceiver {
  public:
    LoopbackServer server;
    std::vector<std::string> negotiations; // e.g. "WILL 44"
    std::vector<Bytes> commands;           // code and value of each COM-PORT command
    Bytes data;
    // Whether a command is answered; all are unless a test says otherwise.
    std::function<bool(const Bytes& command)> answers = [](const Bytes&) { return true; };

    // Takes and handles what the client sends while going() holds.
    void ServeWhile(const std::function<bool()>& going);

    template <typename Result> void ServeUntilReady(std::future<Result>& client) {
        ServeWhile(
            [&] { return client.wait_for(std::chrono::seconds(0)) != std::future_status::ready; });
    }

  private:
    void OnData(std::span<const std::uint8_t> bytes) override;
    void OnNegotiation(std::uint8_t verb, std::uint8_t option) override;
    void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) override;

    TelnetDecoder m_decoder;
};
