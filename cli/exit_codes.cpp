#include "cli/exit_codes.h"

#include "update/status_texts.h"

#include <array>
#include <cctype>

namespace {

struct FinalStatusExit {
    std::string_view status;
    ExitCode code;
};

// Texts that can end a session. The retry and waiting texts end one only when Ctrl-C cut a
// retry short; they still say that the unit did not answer.
constexpr std::array kExitCodeByFinalStatus = {
    FinalStatusExit{status_text::kUpdateComplete, ExitCode::Ok},
    FinalStatusExit{status_text::kOpenPortError, ExitCode::Port},
    FinalStatusExit{status_text::kOpenFileError, ExitCode::File},
    FinalStatusExit{status_text::kFileTooLarge, ExitCode::File},
    FinalStatusExit{status_text::kFileReadError, ExitCode::File},
    FinalStatusExit{status_text::kNoConnectionRetry, ExitCode::Unit},
    FinalStatusExit{status_text::kNoConnectionStopping, ExitCode::Unit},
    FinalStatusExit{status_text::kWrongOpenAnswer, ExitCode::Unit},
    FinalStatusExit{status_text::kWaitingForResponse, ExitCode::Unit},
    FinalStatusExit{status_text::kNoConnectionStopCommunication, ExitCode::Unit},
    FinalStatusExit{status_text::kInvalidResponse, ExitCode::Unit},
    FinalStatusExit{status_text::kUpdateSuccessful, ExitCode::Unit},
    FinalStatusExit{status_text::kUpdateFailed, ExitCode::Unit},
};

bool IsDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

bool MatchesStatusFormat(std::string_view text, std::string_view format) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < format.size();) {
        const std::string_view directive = format.substr(i, 2);
        if (directive == "%i") {
            if (at < text.size() && text[at] == '-') {
                ++at;
            }
            const std::size_t digitsFrom = at;
            while (at < text.size() && IsDigit(text[at])) {
                ++at;
            }
            if (at == digitsFrom) {
                return false;
            }
            i += 2;
            continue;
        }
        // "%%" stands for the '%' it starts with; any other character for itself.
        if (at >= text.size() || text[at] != format[i]) {
            return false;
        }
        ++at;
        i += directive == "%%" ? 2 : 1;
    }
    return at == text.size();
}

ExitCode ExitCodeForSession(std::optional<std::string_view> lastStatus, bool interrupted) {
    if (lastStatus == status_text::kUpdateComplete) {
        return ExitCode::Ok;
    }
    if (interrupted) {
        return ExitCode::Interrupted;
    }
    if (lastStatus) {
        for (const FinalStatusExit& entry : kExitCodeByFinalStatus) {
            if (MatchesStatusFormat(*lastStatus, entry.status)) {
                return entry.code;
            }
        }
    }
    return ExitCode::Unit;
}
