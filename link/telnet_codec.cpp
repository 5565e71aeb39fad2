/*
 * Decodes a Telnet byte stream with a state machine and builds the matching outgoing bytes. Feed()
 * carries its state from call to call, so input may be cut anywhere, and hands data, negotiations
 * and subnegotiations to the receiver in stream order. An overlong subnegotiation stops the
 * decoder for good. The encoding functions keep no state and share one routine for doubling 0xFF.
 */
#include "link/telnet_codec.h"

#include <algorithm>

// The bytes 41 FF FF 42 give three OnData() calls: 41, FF, 42. Spans passed to the receiver point
// into bytes or the decoder's own storage, so it must copy what it wants to keep.
void TelnetDecoder::Feed(std::span<const std::uint8_t> bytes, TelnetReceiver& receiver) {
    std::size_t at = 0;
    while (at < bytes.size() && !m_broken) {
        const std::uint8_t byte = bytes[at];
        switch (m_state) {
        case State::Data: {
            // Hand on the whole run up to the next IAC at once.
            const auto runEnd = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                          bytes.end(), telnet::kIac);
            const std::size_t runLength = static_cast<std::size_t>(runEnd - bytes.begin()) - at;
            if (runLength > 0) {
                receiver.OnData(bytes.subspan(at, runLength));
                at += runLength;
            } else {
                // An empty run means that this byte is itself an IAC.
                m_state = State::Command;
                ++at;
            }
            // Skips the increment at the end of the loop, as this case has moved on by itself.
            continue;
        }
        case State::Command:
            if (byte == telnet::kIac) {
                const std::uint8_t escaped[] = {telnet::kIac};
                receiver.OnData(escaped);
                // With 255 handled above, this range is exactly WILL, WONT, DO and DONT, 251 to
                // 254.
                m_state = State::Data;
            } else if (byte >= telnet::kWill) {
                m_verb = byte;
                m_state = State::Option;
            } else if (byte == telnet::kSb) {
                m_state = State::SubOption;
            } else {
                m_state = State::Data;
            }
            break;
        case State::Option:
            receiver.OnNegotiation(m_verb, byte);
            m_state = State::Data;
            break;
        case State::SubOption:
            m_subOption = byte;
            m_subPayload.clear();
            m_subBytes = 0;
            m_state = State::SubData;
            break;
        case State::SubData:
            if (byte == telnet::kIac) {
                m_state = State::SubCommand;
            } else {
                TakeSubnegotiationByte(byte, 1);
            }
            break;
        case State::SubCommand:
            if (byte == telnet::kIac) {
                TakeSubnegotiationByte(byte, 2); // a doubled IAC: two bytes on the wire
                m_state = State::SubData;
            } else {
                // IAC SE ends it; anything else after IAC is a broken one, ended all the same.
                receiver.OnSubnegotiation(m_subOption, m_subPayload);
                m_state = State::Data;
            }
            break;
        }
        ++at;
    }
}

void TelnetDecoder::TakeSubnegotiationByte(std::uint8_t byte, std::size_t bytesOnWire) {
    // Counted before storing: 1024 plain bytes fit and the next one breaks the stream, as does the
    // 513th doubled IAC, though only 512 bytes are held by then.
    m_subBytes += bytesOnWire;
    if (m_subBytes > kMaxSubnegotiation) {
        m_broken = true;
        return;
    }
    m_subPayload.push_back(byte);
}

void AppendTelnetData(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == telnet::kIac) {
            out.push_back(telnet::kIac);
        }
    }
}

std::vector<std::uint8_t> TelnetNegotiation(std::uint8_t verb, std::uint8_t option) {
    return {telnet::kIac, verb, option};
}

// Only the payload is doubled, since the framing IACs must stay single. Option 44 with payload FF
// becomes FF FA 2C FF FF FF F0.
std::vector<std::uint8_t> TelnetSubnegotiation(std::uint8_t option,
                                               std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out = {telnet::kIac, telnet::kSb, option};
    AppendTelnetData(out, payload);
    out.push_back(telnet::kIac);
    out.push_back(telnet::kSe);
    return out;
}
