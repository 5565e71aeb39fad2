#include "cli/frame_description.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

namespace {

struct Service {
    std::uint8_t code;
    std::string_view request;
    std::string_view answer;
};

constexpr std::array kServices = {
    Service{SERVICE_OPEN_SESSION, "open-session request", "open-session answer"},
    Service{SERVICE_TRANSFER_DATA, "transfer data", "block acknowledgement"},
    Service{SERVICE_TRANSFER_EXIT, "transfer-exit request", "transfer-exit answer"},
    Service{SERVICE_IDENTIFICATION, "identification request", "identification answer"},
};

// KWP2000's negative response: 7F, the refused service, a reason code.
constexpr std::uint8_t kNegativeAnswerCode = 0x7F;
constexpr std::size_t kServiceCodePosition = 3;

// The returned copy stays usable, as its views point at string literals.
std::optional<Service> FindService(std::uint8_t code) {
    for (const Service& service : kServices) {
        if (service.code == code) {
            return service;
        }
    }
    return std::nullopt;
}

// Five characters hold "0x", two digits and the terminating zero: 5 becomes "0x05".
std::string Hex(std::uint8_t value) {
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(value));
    return text.data();
}

} // namespace

std::string HexBytes(FrameBytes bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
        std::array<char, 4> digits{};
        std::snprintf(digits.data(), digits.size(), text.empty() ? "%02X" : " %02X",
                      static_cast<unsigned>(byte));
        text += digits.data();
    }
    return text;
}

std::string DescribeRequest(FrameBytes frame) {
    if (frame.size() <= kServiceCodePosition) {
        return "incomplete frame";
    }
    const std::uint8_t code = frame[kServiceCodePosition];
    const auto service = FindService(code);
    if (!service) {
        return "service " + Hex(code);
    }
    if (code == SERVICE_TRANSFER_DATA && frame.size() > 5) {
        const unsigned block = frame[4] | (frame[5] << 8);
        return std::string(service->request) + ", block " + std::to_string(block);
    }
    return std::string(service->request);
}

std::string DescribeAnswer(FrameBytes answer) {
    if (answer.empty()) {
        return "no answer";
    }
    if (answer.size() <= kServiceCodePosition) {
        return "short answer, " + std::to_string(answer.size()) + " bytes";
    }
    const std::uint8_t code = answer[kServiceCodePosition];
    std::string text = "answer code " + Hex(code);
    if (code == kNegativeAnswerCode) {
        text += " (negative answer";
        if (answer.size() > kServiceCodePosition + 2) {
            text += " to service " + Hex(answer[kServiceCodePosition + 1]) + ", reason " +
                    Hex(answer[kServiceCodePosition + 2]);
        }
        return text + ")";
    }
    if (const auto service =
            FindService(static_cast<std::uint8_t>(code - POSITIVE_ANSWER_OFFSET))) {
        text += " (" + std::string(service->answer) + ")";
    }
    return text;
}
