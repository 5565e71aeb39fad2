// The Telnet layer under RFC 2217: commands start with IAC (0xFF), so a data byte 0xFF travels
// doubled; option negotiation (WILL/WONT/DO/DONT) and subnegotiations (SB ... SE) share the
// stream with the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
} // namespace telnet

// What the decoder finds in the stream, in the order it arrived.
class TelnetReceiver {
  public:
    virtual ~TelnetReceiver() = default;
    virtual void OnData(std::span<const std::uint8_t> data) = 0;
    // verb is WILL, WONT, DO or DONT.
    virtual void OnNegotiation(std::uint8_t verb, std::uint8_t option) = 0;
    // payload with its doubled IACs undone.
    virtual void OnSubnegotiation(std::uint8_t option, std::span<const std::uint8_t> payload) = 0;
};

// Splits received bytes into data and commands. A command or subnegotiation cut between two
// reads is kept until its rest arrives. Commands other than negotiations (NOP, GA, ...) are
// dropped.
class TelnetDecoder {
  public:
    // The longest subnegotiation kept, counted in bytes on the wire (a doubled IAC counts two);
    // a longer one breaks the stream.
    static constexpr std::size_t kMaxSubnegotiation = 1024;

    // Does nothing once the stream is broken.
    void Feed(std::span<const std::uint8_t> bytes, TelnetReceiver& receiver);
    // A subnegotiation ran past kMaxSubnegotiation: nothing after it can be trusted.
    bool Broken() const { return m_broken; }
    // The bytes of an unfinished subnegotiation held until its end arrives; never more than
    // kMaxSubnegotiation.
    std::size_t HeldBytes() const { return m_subPayload.size(); }

  private:
    enum class State { Data, Command, Option, SubOption, SubData, SubCommand };

    // One payload byte of a subnegotiation, which took bytesOnWire on the wire.
    void TakeSubnegotiationByte(std::uint8_t byte, std::size_t bytesOnWire);

    State m_state = State::Data;
    std::uint8_t m_verb = 0;
    std::uint8_t m_subOption = 0;
    std::vector<std::uint8_t> m_subPayload;
    std::size_t m_subBytes = 0; // of the current subnegotiation, on the wire
    bool m_broken = false;
};

// Appends data with every 0xFF doubled.
void AppendTelnetData(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data);
std::vector<std::uint8_t> TelnetNegotiation(std::uint8_t verb, std::uint8_t option);
std::vector<std::uint8_t> TelnetSubnegotiation(std::uint8_t option,
                                               std::span<const std::uint8_t> payload);
