#include "update/version_query.h"

#include "link/answer_reader.h"
#include "link/link_error.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

// Why the answer in hand is no identification answer.
void ClassifyFailure(AnswerReader& reader, FrameBytes answer, VersionQueryResult& result) {
    if (const std::error_code foreign = reader.FrameFault();
        foreign == LinkError::AnswerNotFromUnit) {
        result.failure = VersionFailure::NotFromUnit;
        result.reason = foreign;
    } else if (reader.LineError() == LinkError::UnitKeptAskingForTime) {
        result.failure = VersionFailure::Busy;
        result.reason = reader.LineError();
    } else if (const auto refusal = reader.ReadRefusal()) {
        result.failure = VersionFailure::Refused;
        result.refusal = refusal;
    } else if (reader.LineError()) {
        result.failure = VersionFailure::LineFault;
        result.reason = reader.LineError();
    } else if (answer.empty()) {
        result.failure = VersionFailure::NoAnswer;
    } else if (answer.size() != static_cast<std::size_t>(kIdentificationAnswerLength)) {
        result.failure = VersionFailure::WrongLength;
    } else {
        result.failure = VersionFailure::WrongAnswerCode;
        result.answerCode = answer[kServiceOffset];
    }
}

} // namespace

std::string FormatVersionText(const VersionInfo& version) {
    std::array<char, 128> text{};
    // Only the OS fields are zero-padded: 4.1.12 prints as 04.01.12 there, but as 4.1.12 under SW.
    std::snprintf(
        text.data(), text.size(),
        "Received Version Data:\n\nSW:\t%u.%u.%u\nMSGCat:\t%u.%u.%u\nOS:\t%02u.%02u.%02u\n",
        unsigned{version.sw[0]}, unsigned{version.sw[1]}, unsigned{version.sw[2]},
        unsigned{version.msgcat[0]}, unsigned{version.msgcat[1]}, unsigned{version.msgcat[2]},
        unsigned{version.os[0]}, unsigned{version.os[1]}, unsigned{version.os[2]});
    return text.data();
}

std::string VersionResultText(const VersionQueryResult& result) {
    return result.version ? FormatVersionText(*result.version) : "Cannot read version info!";
}

std::string VersionFailureReason(const VersionQueryResult& result) {
    switch (result.failure) {
    case VersionFailure::None:
    case VersionFailure::PortError:
        return {};
    case VersionFailure::NoAnswer:
        return "the unit did not answer";
    case VersionFailure::WrongLength:
        return "the unit's answer had " + std::to_string(result.bytesReceived) + " bytes, not " +
               std::to_string(kIdentificationAnswerLength);
    case VersionFailure::WrongAnswerCode: {
        std::array<char, 64> text{};
        std::snprintf(
            text.data(), text.size(), "the unit's answer carried answer code 0x%02X, not 0x%02X",
            unsigned{result.answerCode}, unsigned{kServiceIdentification + kPositiveAnswerOffset});
        return text.data();
    }
    case VersionFailure::Refused:
        return result.refusal ? DescribeNegativeAnswer(*result.refusal) : "the unit refused";
    case VersionFailure::LineFault:
    case VersionFailure::NotFromUnit:
    case VersionFailure::Busy:
        return result.reason.message();
    }
    return {};
}

VersionQueryResult QueryVersion(CComPort& port, const std::string& path, const PauseFunction& pause,
                                const VersionQueryWait& wait) {
    VersionQueryResult result;
    // An unopened port yields no answer; the request and the wait go on as for any port.
    std::error_code openError;
    const bool opened = port.Open(path, openError) != 1;
    AnswerReader reader(port);
    reader.SendRequest(IdentificationRequest());
    pause(1000ms);
    const FrameBytes answer = reader.ReadWholeAnswer(
        kIdentificationAnswerLength,
        {.bound = wait.pendingBound, .now = wait.now, .stop = wait.stop, .onPending = {}});
    result.bytesReceived = answer.size();
    result.version = ParseIdentificationAnswer(answer);
    if (!result.version) {
        if (!opened) {
            result.failure = VersionFailure::PortError;
            result.reason = openError;
        } else {
            ClassifyFailure(reader, answer, result);
        }
    }
    port.ClosePort();
    return result;
}
