#include "ui/logic/updater_usage.h"

#include "args/wrapped_text.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace {

using args::OptionText;

constexpr std::array<std::string_view, 2> kUsageForms = {"", "--help | --version"};

constexpr std::string_view kDescription =
    "The desktop dialog of the VELTOR updater: choose the serial port the unit hangs on and a\n"
    "firmware image (a .bin file of raw bytes), then Start Update; the dialog sends the image\n"
    "in 32-byte blocks at 115200 baud, 8N1, shows every step in its state field and each\n"
    "acknowledged block on its progress bar, and tells the unit's verdict. Read Version asks\n"
    "the unit for its version identification. History >> unfolds every status text with its\n"
    "time; Copy and Save... take it along.\n"
    "\n"
    "Ports that cannot be opened are not listed. The command-line updater veltor-update does\n"
    "the same for scripts and production benches.";

constexpr std::array kOptions = {
    OptionText{"--help", "-h", "", "Shows the usage and options, without opening a window."},
    OptionText{"--version", "", "", "Shows the program's name and version."},
};

constexpr std::array kFiles = {
    OptionText{"~/.config/VELTOR/Updater.conf", "", "",
               "The last port, the last image and its folder, restored at the next start when "
               "they still exist."},
    OptionText{"$XDG_STATE_HOME/veltor-updater/history.log", "", "",
               "The history of every session, appended when a session ends and when the window "
               "closes, under a header with the date and time, the port, the image's path and "
               "its SHA-256 (~/.local/state/veltor-updater/history.log when XDG_STATE_HOME is "
               "not set)."},
};

constexpr std::array kEnvironment = {
    OptionText{"XDG_STATE_HOME", "", "", "Where the history is kept (see FILES)."},
    OptionText{"XDG_CONFIG_HOME", "", "", "Where the settings are kept, instead of ~/.config."},
};

constexpr std::size_t kHelpColumn = 15;

bool Asks(std::span<char* const> arguments, std::initializer_list<std::string_view> names) {
    return std::ranges::any_of(arguments, [names](const char* argument) {
        return std::ranges::find(names, std::string_view(argument)) != names.end();
    });
}

} // namespace

std::string_view UpdaterSummary() {
    return "loads a firmware image into a VELTOR unit, in a desktop dialog";
}

std::span<const std::string_view> UpdaterUsageForms() {
    return kUsageForms;
}

std::string_view UpdaterDescription() {
    return kDescription;
}

std::span<const args::OptionText> UpdaterOptions() {
    return kOptions;
}

std::span<const args::OptionText> UpdaterFiles() {
    return kFiles;
}

std::span<const args::OptionText> UpdaterEnvironment() {
    return kEnvironment;
}

std::string UpdaterHelpText() {
    std::string text = "veltor-updater - " + std::string(UpdaterSummary()) + "\n\nUsage:\n";
    for (const std::string_view form : kUsageForms) {
        text +=
            "  veltor-updater" + std::string(form.empty() ? "" : " ") + std::string(form) + "\n";
    }
    text += "\n";
    for (const std::string& line : args::FilledLines(kDescription, args::kHelpWidth)) {
        text += line + "\n";
    }
    text += "\nOptions:\n";
    for (const OptionText& option : kOptions) {
        text += args::HelpLines(option, kHelpColumn);
    }
    return text;
}

bool AsksForHelp(std::span<char* const> arguments) {
    return Asks(arguments, {"--help", "-h"});
}

bool AsksForVersion(std::span<char* const> arguments) {
    return Asks(arguments, {"--version"});
}
