#include "link/frame_description.h"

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
    Service{kServiceOpenSession, "open-session request", "open-session answer"},
    Service{kServiceTransferData, "transfer data", "block acknowledgement"},
    Service{kServiceTransferExit, "transfer-exit request", "transfer-exit answer"},
    Service{kServiceIdentification, "identification request", "identification answer"},
};

std::optional<Service> FindService(std::uint8_t code) {
    for (const Service& service : kServices) {
        if (service.code == code) {
            return service;
        }
    }
    return std::nullopt;
}

std::string Hex(std::uint8_t value) {
    std::array<char, 5> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", static_cast<unsigned>(value));
    return text.data();
}

} // namespace

std::string DescribeRequest(FrameBytes frame) {
    if (frame.size() <= kServiceOffset) {
        return "incomplete frame";
    }
    const std::uint8_t code = frame[kServiceOffset];
    const auto service = FindService(code);
    if (!service) {
        return "service " + Hex(code);
    }
    if (const auto block = TransferDataBlockNumber(frame)) {
        return std::string(service->request) + ", block " + std::to_string(*block);
    }
    return std::string(service->request);
}

std::string DescribeAnswer(FrameBytes answer) {
    if (answer.empty()) {
        return "no answer";
    }
    if (answer.size() <= kServiceOffset) {
        return "short answer, " + std::to_string(answer.size()) + " bytes";
    }
    const std::uint8_t code = answer[kServiceOffset];
    std::string text = "answer code " + Hex(code);
    if (const auto refusal = ParseNegativeAnswer(answer)) {
        return text + " (" + DescribeNegativeAnswer(*refusal) + ")";
    }
    if (code == kNegativeAnswerCode) {
        return text + " (negative answer, cut short)";
    }
    if (const auto service = FindService(static_cast<std::uint8_t>(code - kPositiveAnswerOffset))) {
        text += " (" + std::string(service->answer) + ")";
    }
    return text;
}
