/*
 * Holds the wording of the program's help and assembles it into one text. Usage forms, commands,
 * notes, exit statuses and environment rows are constants at the top; the functions at the end
 * hand them out unformatted, and HelpText() joins the same constants into the full text after
 * filling prose to args::kHelpWidth and setting rows in columns. The options are the exception:
 * their rows come from OptionTable(). The views and spans handed out point at constants with
 * static storage, so they stay valid as long as the program runs.
 */
#include "cli/commands/help_text.h"

#include "args/wrapped_text.h"
#include "cli/commands/arguments.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

using args::OptionText;

// Used for the usage lines and the title line only. The prose below spells the name out itself, so
// a change here has to be repeated in kNotes.
constexpr std::string_view kProgram = "veltor-update";

// Each form starts with the command word, which Usage() measures up to the first space to align
// continuation lines. The count in the type has to grow with the list: one initializer too many
// does not compile.
constexpr std::array<std::string_view, 5> kUsageForms = {
    "ports [--json]",
    "flash (--port PORT... | --simulate) [--trace] [--json]\n[--log FILE [--log-blocks]] FILE",
    "version (--port PORT... | --simulate) [--trace] [--json]",
    "help | --help",
    "--version",
};

// Goes through Filled() in HelpText(), so the line breaks in this literal need not be those of the
// printed text.
constexpr std::string_view kDescription =
    "Loads a firmware image into a VELTOR unit over a serial line and reads the unit's version\n"
    "identification. The line runs at 115200 baud, 8 data bits, no parity, one stop bit and no\n"
    "flow control. A port is a local serial port or one on a serial server across the network;\n"
    "--simulate runs against a virtual unit instead, to try the program without hardware.";

// The element type is written out on each row because the array's type and size are deduced from
// them; a new command needs no count changed. RunCli's switch decides what runs, so a row here
// only documents a command.
constexpr std::array kCommands = {
    OptionText{"ports", "", "",
               "Lists the serial ports that can be opened now, one a line: the name to pass to\n"
               "--port, a tab, and a description (which may be empty): the adapter's maker and\n"
               "product, its USB vendor:product ids and serial number. Where the system gives\n"
               "the port a name that stays with the adapter whichever socket it is plugged into\n"
               "(/dev/serial/by-id/... on Linux), a tab and that name follow; --port takes it\n"
               "as well. When none is listed, or ports exist that cannot be opened, stderr says\n"
               "why and what to do."},
    OptionText{"flash", "", "",
               "Runs one update session: opens the port and FILE (raw image bytes, no header),\n"
               "opens a programming session with the unit, sends the image in 32-byte blocks\n"
               "and ends the transfer. Bytes after the last whole 32-byte block are not sent.\n"
               "Every status text of the session goes to stdout, one a line, exactly as worded\n"
               "by the session and in order; nothing else goes to stdout. A session takes at\n"
               "least 5 s of fixed pauses. Before the session, stderr names the image: path,\n"
               "size, whole blocks, the bytes at the end that will not be sent, and its\n"
               "SHA-256. With several --port, one session runs per port at the same time, each\n"
               "status line starts with \"PORT: \", and stderr ends with a summary: one\n"
               "row per port with its outcome, time, blocks and retries."},
    OptionText{"version", "", "",
               "Asks the unit for its version identification and prints it to stdout. When no\n"
               "complete answer arrives, prints \"Cannot read version info!\" to stderr instead.\n"
               "With several --port, every port is asked at the same time and each answer's\n"
               "lines start with \"PORT: \"."},
    OptionText{"help", "", "", "Shows the help text, as --help does."},
};

// An empty line, written as two line breaks in a row, parts the three paragraphs: what stderr
// carries, what happens to output that has to wait, and what an interrupt does.
constexpr std::string_view kNotes =
    "On stderr, besides --trace: a live progress bar when stderr is a terminal (with several\n"
    "--port, one line per unit); why the port could not be opened (for \"permission denied\"\n"
    "the group that owns the device and how to join it, for \"busy\" the program that holds\n"
    "the port where the system tells, for a missing port a pointer to \"veltor-update\n"
    "ports\"); and a one-time hint when the unit's acknowledgements come back far slower than\n"
    "the line allows, which points at the USB adapter's latency timer.\n"
    "\n"
    "Output that stdout or stderr cannot take at once waits in a small buffer; it never holds\n"
    "up a session. Beyond the buffer whole lines are dropped, progress first, never how a\n"
    "session ended, the summary or the result event: at the end a reader that takes nothing\n"
    "is waited for up to 2 s for those. A reader that goes away ends the output, not the\n"
    "session.\n"
    "\n"
    "Ctrl-C, a hang-up or a termination request during a flash or a version query stops every\n"
    "session after its current step (never in the middle of a frame); the port is closed and\n"
    "the exit status is 6. A verdict the unit already gave stands.";

// One line each, as README's exit-code table has them too.
constexpr std::array kExitStatuses = {
    OptionText{"0", "", "",
               "flash: the session ended with \"Firware Update complete! Please unplug unit "
               "now.\"; version: the version was read; ports, help, --help and --version: "
               "always"},
    OptionText{"2", "", "",
               "usage error: unknown command or option, missing PORT or FILE, one port given "
               "twice, stdout or stderr redirected onto the image, a --log FILE that cannot be "
               "opened or cannot take the log (a FIFO that no reader opens within 2 s); also "
               "--simulate where there is no virtual unit (Windows, macOS)"},
    OptionText{"3", "", "",
               "the port could not be opened or configured (\"ERROR opening COM port!\"), or the "
               "virtual unit of --simulate could not be started"},
    OptionText{"4", "", "",
               "the firmware file could not be opened, is shorter than one 32-byte block or "
               "2097152 bytes or larger, could not be read, or kept changing while it was read"},
    OptionText{"5", "", "",
               "no connection, or the unit refused or failed the update (any other end of a "
               "session); version: no version answer; with --simulate also when the virtual unit "
               "did not receive the image intact or saw a protocol error"},
    OptionText{"6", "", "",
               "interrupted by Ctrl-C, a hang-up or a termination request before the unit's "
               "verdict: stopped after the current step, the port closed"},
};

// Follows the table as prose because it is about how statuses combine, not about one number. By
// this rule three ports that end with 0, 5 and 3, in --port order, give 5.
constexpr std::string_view kExitStatusNote =
    "With several --port: 0 when every unit completed (flash) or answered (version), otherwise\n"
    "the status of the first port in --port order that did not.";

// RunCli reads the variable through a literal of its own, so a new name has to be entered in both
// places.
constexpr std::array kEnvironment = {
    OptionText{"VELTOR_PORT", "", "",
               "The port of flash and version when neither --port nor --simulate is given."},
};

// Name and value start at column 2, the help at column 16; longer names push the help down.
constexpr std::size_t kHelpColumn = 16;
// "version", the longest command, fills columns 2 to 8, which leaves three blanks before its help.
constexpr std::size_t kCommandColumn = 12;
// A one-digit status at column 2 leaves two blanks; a status of two digits would leave one.
constexpr std::size_t kExitColumn = 5;

// Ends every line with a line break, the last one too, so HelpText() needs just one more to get an
// empty line before the next section.
std::string Filled(std::string_view text) {
    std::string filled;
    for (const std::string& line : args::FilledLines(text, args::kHelpWidth)) {
        filled += line + "\n";
    }
    return filled;
}

// Puts nothing between the rows, so the line break that ends a row has to come from
// args::HelpLines.
std::string Rows(std::span<const OptionText> rows, std::size_t column) {
    std::string text;
    for (const OptionText& row : rows) {
        text += args::HelpLines(row, column);
    }
    return text;
}

// A form's line breaks are where its groups part; its later lines stand under its options.
std::string Usage() {
    // Sixteen characters: two blanks, the 13 of the program's name and one blank.
    const std::string indent = "  " + std::string(kProgram) + " ";
    std::string text = "Usage:\n";
    for (std::string_view form : kUsageForms) {
        // A form without a space, such as "--version", has no options to align with, so its
        // continuation lines would stand under the form's own start.
        const std::size_t command = form.find(' ');
        // For "flash" the first space is at index 5, so later lines get 16 + 5 + 1 = 22 blanks and
        // start right below "(--port".
        const std::string more(
            indent.size() + (command == std::string_view::npos ? 0 : command + 1), ' ');
        // A view of either indent or more; both strings outlive the loop that reads it.
        std::string_view lead = indent;
        while (!form.empty()) {
            // On the last line of a form find() returns npos, which min() turns into the rest of
            // the form.
            const std::size_t end = std::min(form.find('\n'), form.size());
            text += std::string(lead) + std::string(form.substr(0, end)) + "\n";
            // Skips the line break as well. After the last line end + 1 would be past the end,
            // which remove_prefix does not allow, so it is capped and the form becomes empty,
            // ending the loop.
            form.remove_prefix(std::min(end + 1, form.size()));
            lead = more;
        }
    }
    return text;
}

} // namespace

// In lower case and without a full stop, since HelpText() sets it behind the program's name and a
// dash.
std::string_view HelpSummary() {
    return "loads a firmware image into a VELTOR unit over a serial line";
}

// The forms keep their inner line breaks; a caller that lays them out has to split and indent them
// itself, as Usage() does.
std::span<const std::string_view> UsageForms() {
    return kUsageForms;
}

std::string_view HelpDescription() {
    return kDescription;
}

std::span<const args::OptionText> HelpCommands() {
    return kCommands;
}

std::string_view HelpNotes() {
    return kNotes;
}

std::span<const args::OptionText> ExitStatuses() {
    return kExitStatuses;
}

std::string_view ExitStatusNote() {
    return kExitStatusNote;
}

std::span<const args::OptionText> HelpEnvironment() {
    return kEnvironment;
}

// Each section after the title starts with the line break that makes the empty line above it, so a
// section can be added or moved without touching its neighbours.
std::string HelpText() {
    std::string text = std::string(kProgram) + " - " + std::string(HelpSummary()) + "\n\n";
    text +=
        Filled(kDescription) + "\n" + Usage() + "\nCommands:\n" + Rows(kCommands, kCommandColumn);
    // The whole option table goes to args::HelpLines in one call, unlike the arrays above, which
    // Rows() passes row by row.
    text += "\nOptions:\n" + args::HelpLines(OptionTable(), kHelpColumn);
    text += "\n" + Filled(kNotes);
    text += "\nExit status:\n" + Rows(kExitStatuses, kExitColumn);
    text += "\n" + Filled(kExitStatusNote);
    text += "\nEnvironment:\n" + Rows(kEnvironment, kHelpColumn);
    return text;
}
