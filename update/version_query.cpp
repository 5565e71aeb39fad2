#include "update/version_query.h"

#include "link/comport.h"

#include <array>
#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

std::string FormatVersionText(const VersionInfo& version) {
    std::array<char, 128> text{};
    std::snprintf(
        text.data(), text.size(),
        "Received Version Data:\n\nSW:\t%u.%u.%u\nMSGCat:\t%u.%u.%u\nOS:\t%02u.%02u.%02u\n",
        unsigned{version.sw[0]}, unsigned{version.sw[1]}, unsigned{version.sw[2]},
        unsigned{version.msgcat[0]}, unsigned{version.msgcat[1]}, unsigned{version.msgcat[2]},
        unsigned{version.os[0]}, unsigned{version.os[1]}, unsigned{version.os[2]});
    return text.data();
}

VersionQueryResult QueryVersion(CComPort& port) {
    // The result of Open is not examined: an unopened port simply yields no answer.
    port.Open();
    const auto request = IdentificationRequest();
    port.SendFrame(request.data(), static_cast<int>(request.size()));
    port.m_pause(1000ms);
    std::array<std::uint8_t, IDENTIFICATION_ANSWER_LENGTH> answer{};
    const std::uint32_t received = port.ReadAnswer(answer.data(), IDENTIFICATION_ANSWER_LENGTH);
    const auto version = ParseIdentificationAnswer(FrameBytes(answer.data(), received));
    if (!version) {
        return {std::nullopt, std::string(kVersionReadFailed)};
    }
    return {version, FormatVersionText(*version)};
}
