#include "update/version_query.h"

#include "link/answer_reader.h"
#include "link/comport.h"

#include <algorithm>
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
    AnswerReader reader(port);
    reader.SendRequest(IdentificationRequest());
    port.m_pause(1000ms);
    const FrameBytes answer = reader.ReadAnswer(IDENTIFICATION_ANSWER_LENGTH);
    VersionQueryResult result;
    result.version = ParseIdentificationAnswer(
        answer.first(std::min<std::size_t>(answer.size(), IDENTIFICATION_ANSWER_LENGTH)));
    if (result.version) {
        result.text = FormatVersionText(*result.version);
    } else {
        result.text = kVersionReadFailed;
        if (const auto refusal = reader.Refusal()) {
            result.detail = DescribeNegativeAnswer(*refusal);
        }
    }
    port.ClosePort();
    return result;
}
