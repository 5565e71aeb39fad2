#include "manual/program_manuals.h"

#include "args/update_command_line.h"
#include "manual/bash_completion.h"
#include "manual/man_page.h"
#include "res/tool_version.h"
#include "sim/sim_arguments.h"
#include "ui/logic/updater_usage.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using args::OptionText;

template <typename Target>
std::vector<OptionText> Texts(std::span<const args::Option<Target>> table) {
    return {table.begin(), table.end()};
}

std::vector<std::string_view> Names(std::span<const OptionText> texts) {
    std::vector<std::string_view> names;
    for (const OptionText& text : texts) {
        names.push_back(text.name);
    }
    return names;
}

constexpr std::array<std::string_view, 2> kUpdateSeeAlso = {"veltor-updater(1)", "veltor-sim(1)"};
constexpr std::array<std::string_view, 2> kSimSeeAlso = {"veltor-update(1)", "veltor-updater(1)"};
constexpr std::array<std::string_view, 2> kUpdaterSeeAlso = {"veltor-update(1)", "veltor-sim(1)"};

constexpr std::array kUpdateExamples = {
    OptionText{"veltor-update ports", "", "", "Lists the ports that can be opened now."},
    OptionText{"veltor-update flash --port /dev/ttyUSB0 firmware.bin", "", "",
               "Loads firmware.bin into the unit on /dev/ttyUSB0."},
    OptionText{"veltor-update flash --simulate firmware.bin", "", "",
               "Tries the update against the built-in virtual unit, without hardware."},
    OptionText{"veltor-update flash --port ttyUSB0 --port ttyUSB1 --log bench.jsonl fw.bin", "", "",
               "Updates two units at once and keeps the JSON events of both in bench.jsonl."},
    OptionText{"veltor-update version --port rfc2217://bench-7:4001", "", "",
               "Reads the version of a unit on a serial server across the network."},
    OptionText{"veltor-update flash --port ttyUSB0 --log >(gzip >run.jsonl.gz) fw.bin", "", "",
               "Keeps the log compressed, written through the pipe that the shell hands over."},
};

// The rule that the command-line package installs.
constexpr std::array kUpdateFiles = {
    OptionText{"/usr/lib/udev/rules.d/60-veltor-update.rules", "", "",
               "Gives the user logged in at the machine's seat access to USB serial adapters "
               "(ttyUSB and ttyACM devices), without joining the group that owns them."},
};

constexpr std::array kSimExitStatuses = {
    OptionText{"0", "", "", "--help or --version, or the unit ended on a signal with no error."},
    OptionText{"1", "", "",
               "The unit saw a protocol error, or the --save FILE could not be written."},
    OptionText{"2", "", "", "Usage error: an unknown option or a bad value."},
};

constexpr std::array kSimExamples = {
    OptionText{"veltor-sim --pace --save received.bin", "", "",
               "Serves a unit that takes the line's real time per byte and keeps the image it "
               "receives; its first line of output is the device to give veltor-update --port."},
    OptionText{"veltor-sim --refuse block:3", "", "", "Serves a unit that refuses block 3."},
};

constexpr std::array kUpdaterExitStatuses = {
    OptionText{"0", "", "", "The dialog was closed, or --help or --version was shown."},
};

constexpr std::array kUpdaterExamples = {
    OptionText{"veltor-updater", "", "", "Opens the dialog."},
};

// The release alone: a page names no commit, so that it reads the same from every build of it.
std::string_view Release(std::string_view toolVersion) {
    return toolVersion.substr(0, toolVersion.find(' '));
}

std::string Write(ManualKind kind, const ManPageSource& page,
                  std::span<const std::string_view> commands, bool fileOperands) {
    if (kind == ManualKind::ManPage) {
        return ManPage(page);
    }
    return BashCompletion({.program = page.program,
                           .commands = commands,
                           .options = page.options,
                           .fileOperands = fileOperands});
}

} // namespace

std::optional<std::string> ManualText(ManualKind kind, std::string_view program,
                                      std::string_view date) {
    if (program == "veltor-update") {
        const std::vector<std::string_view> commands = Names(args::kUpdateCommands);
        return Write(kind,
                     {.program = program,
                      .summary = args::kUpdateSummary,
                      .version = Release(ToolVersion()),
                      .date = date,
                      .synopsis = args::kUpdateUsageForms,
                      .description = args::kUpdateDescription,
                      .commands = args::kUpdateCommands,
                      .options = args::kUpdateOptions,
                      .notes = args::kUpdateNotes,
                      .exitStatuses = args::kUpdateExitStatuses,
                      .exitStatusNote = args::kUpdateExitStatusNote,
                      .environment = args::kUpdateEnvironment,
                      .files = kUpdateFiles,
                      .examples = kUpdateExamples,
                      .seeAlso = kUpdateSeeAlso},
                     commands, true);
    }
    if (program == "veltor-sim") {
        const std::vector<OptionText> options = Texts(SimOptionTable());
        constexpr std::array<std::string_view, 1> kSynopsis = {"[options]"};
        return Write(kind,
                     {.program = program,
                      .summary = "a virtual VELTOR unit on a pseudo-terminal",
                      .version = Release(ToolVersion()),
                      .date = date,
                      .synopsis = kSynopsis,
                      .description = SimDescription(),
                      .options = options,
                      .exitStatuses = kSimExitStatuses,
                      .examples = kSimExamples,
                      .seeAlso = kSimSeeAlso},
                     {}, false);
    }
    if (program == "veltor-updater") {
        return Write(kind,
                     {.program = program,
                      .summary = UpdaterSummary(),
                      .version = Release(ToolVersion()),
                      .date = date,
                      .synopsis = UpdaterUsageForms(),
                      .description = UpdaterDescription(),
                      .options = UpdaterOptions(),
                      .exitStatuses = kUpdaterExitStatuses,
                      .environment = UpdaterEnvironment(),
                      .files = UpdaterFiles(),
                      .examples = kUpdaterExamples,
                      .seeAlso = kUpdaterSeeAlso},
                     {}, false);
    }
    return std::nullopt;
}
