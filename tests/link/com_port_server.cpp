/*
 * Plays the server's side of a COM-PORT session: received bytes pass through the Telnet decoder,
 * whose callbacks record data, negotiations and commands, and send an answer to each command the
 * test lets through.
 */
#include "com_port_server.h"

using telnet::kDo;
using telnet::kIac;
using telnet::kSb;
using telnet::kSe;
using telnet::kWill;

const Bytes kAgreeToOffer = {kIac, kDo, kComPort, kIac, kDo, kBinary, kIac, kWill, kBinary};

Bytes ComPortMessage(const Bytes& payload) {
    Bytes message = {kIac, kSb, kComPort};
    message.insert(message.end(), payload.begin(), payload.end());
    message.insert(message.end(), {kIac, kSe});
    return message;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes TelnetData(const Bytes& bytes) {
    Bytes escaped;
    for (const std::uint8_t byte : bytes) {
        escaped.push_back(byte);
        if (byte == kIac) {
            escaped.push_back(kIac);
        }
    }
    return escaped;
}

void ScriptedComPortServer::ServeWhile(const std::function<bool()>& going) {
    // The short receive wait lets going() be asked again even when the client is silent.
    while (going()) {
        m_decoder.Feed(server.Receive(4096, std::chrono::milliseconds(10)), *this);
    }
}

void ScriptedComPortServer::OnData(std::span<const std::uint8_t> bytes) {
    data.insert(data.end(), bytes.begin(), bytes.end());
}

void ScriptedComPortServer::OnNegotiation(std::uint8_t verb, std::uint8_t option) {
    const char* names[] = {"WILL", "WONT", "DO", "DONT"};
    // The names follow the Telnet codes from WILL = 251 upwards: DO is 253, so index 2.
    negotiations.push_back(std::string(names[verb - kWill]) + " " + std::to_string(option));
}

void ScriptedComPortServer::OnSubnegotiation(std::uint8_t option,
                                             std::span<const std::uint8_t> payload) {
    if (option != kComPort || payload.empty()) {
        return;
    }
    const Bytes command(payload.begin(), payload.end());
    // Recorded before answers is asked, so a command left unanswered is still listed.
    commands.push_back(command);
    if (answers(command)) {
        Bytes answer = command;
        // RFC 2217 numbers a server's answer 100 above the command: 1 is answered by 101, with the
        // value repeated.
        answer[0] = static_cast<std::uint8_t>(answer[0] + 100);
        server.Send(ComPortMessage(answer));
    }
}
