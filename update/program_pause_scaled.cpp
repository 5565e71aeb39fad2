// Test builds only: VELTOR_PAUSE_SCALE=0.01 makes every pause a hundredth as long. A factor that
// is missing, not a number, or outside 0 to 1 leaves the pauses at their full length.
#include "update/program_pause.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace {

double PauseScale() {
    const char* text = std::getenv("VELTOR_PAUSE_SCALE");
    if (text == nullptr) {
        return 1.0;
    }
    const char* end = text + std::strlen(text);
    double scale = 1.0;
    const auto [stop, error] = std::from_chars(text, end, scale);
    const bool valid = error == std::errc() && stop == end && scale >= 0.0 && scale <= 1.0;
    return valid ? scale : 1.0;
}

} // namespace

std::chrono::milliseconds ProgramPauseLength(std::chrono::milliseconds full) {
    static const double kScale = PauseScale();
    return std::chrono::duration_cast<std::chrono::milliseconds>(full * kScale);
}
