/*
 * Builds the --help text from two fixed parts with the option list between them. That list is
 * generated from OptionTable(), so an option's help is changed there and not in these texts.
 * HelpText joins all three, while HelpIntro and HelpClosing hand out the fixed parts on their own.
 */
#include "cli/help_text.h"

#include "cli/arguments.h"

#include <string_view>

namespace {

// The raw string is printed as it stands, with its line breaks and indentation, so it has to be
// wrapped by hand. A closing parenthesis directly followed by a double quote would end the literal
// early. The text stops right after the "Options:" line, because the generated option lines
// continue from there.
constexpr std::string_view kHead =
    R"(veltor-update - loads a firmware image into a VELTOR unit over a serial line
(115200 baud, 8N1, no flow control).

Usage:
  veltor-update ports [--json]
  veltor-update flash (--port PORT... | --simulate) [--trace] [--json]
                      [--log FILE [--log-blocks]] FILE
  veltor-update version (--port PORT... | --simulate) [--trace] [--json]
  veltor-update --help

Commands:
  ports     Lists the serial ports that can be opened now, one a line: the name to
            pass to --port, a tab, and a description (which may be empty): the
            adapter's maker and product, its USB vendor:product ids and serial
            number. Where the system gives the port a name that stays with the
            adapter whichever socket it is plugged into (/dev/serial/by-id/... on
            Linux), a tab and that name follow; --port takes it as well.
  flash     Runs one update session: opens the port and FILE (raw image bytes, no
            header), opens a programming session with the unit, sends the image in
            32-byte blocks and ends the transfer. Bytes after the last whole 32-byte
            block are not sent. Every status text of the session goes to stdout, one
            a line, exactly as worded by the session and in order; nothing else goes
            to stdout. A session takes at least 5 s of fixed pauses.
            Before the session, stderr names the image: path, size, whole blocks,
            the bytes at the end that will not be sent, and its SHA-256.
            With several --port, one session runs per port at the same time, each
            status line starts with the port and ": ", and stderr ends with a
            summary: one row per port with its outcome, time, blocks and retries.
  version   Asks the unit for its version identification and prints it to stdout.
            When no complete answer arrives, prints "Cannot read version info!" to
            stderr instead. With several --port, every port is asked at the same
            time and each answer's lines start with the port and ": ".

Options:
)";

// The line break straight after the opening parenthesis belongs to the text and makes the blank
// line below the options. The exit status list repeats the values of ExitCode (0 and 2 to 6) by
// hand, and the rule for several ports repeats CombinedExitCode, so a change there has to be made
// here too. The same goes for the limits and the quoted status texts: "2097152 bytes or larger"
// means that 2097151 is the largest size the help promises to accept.
constexpr std::string_view kTail = R"(
On stderr, besides --trace: a live progress bar when stderr is a terminal (with
several --port, one line per unit); why the port could not be opened (for "permission denied" the group that
owns the device and how to join it, for "busy" the program that holds the port
where the system tells, for a missing port a pointer to "veltor-update ports");
and a one-time hint when the unit's acknowledgements come back far slower than the
line allows, which points at the USB adapter's latency timer.

Output that stdout or stderr cannot take at once waits in a small buffer; it
never holds up a session. Beyond the buffer whole lines are dropped, progress
first, never how a session ended, the summary or the result event: at the end a
reader that takes nothing is waited for up to 2 s for those. A reader that goes
away ends the output, not the session.

Ctrl-C, a hang-up or a termination request during a flash or a version query stops
every session after its current step (never in the middle of a frame); the port is
closed and the exit status is 6. A verdict the unit already gave stands.

Exit status:
  0  flash: the session ended with "Firware Update complete! Please unplug unit
     now."; version: the version was read; ports, --help and --version: always
  2  usage error: unknown command or option, missing PORT or FILE, one port given
     twice, a --log FILE that cannot be opened or cannot take the log (a FIFO
     that no reader opens within 2 s); also --simulate where there is no virtual
     unit (Windows, macOS)
  3  the port could not be opened or configured ("ERROR opening COM port!"),
     or the virtual unit of --simulate could not be started
  4  the firmware file could not be opened, is shorter than one 32-byte block or
     2097152 bytes or larger, or could not be read
  5  no connection, or the unit refused or failed the update (any other end of a
     session); version: no version answer; with --simulate also when the virtual
     unit did not receive the image intact or saw a protocol error
  6  interrupted by Ctrl-C, a hang-up or a termination request before the unit's
     verdict
  With several --port: 0 when every unit completed (flash) or answered
  (version), otherwise the status of the first port in --port order that did
  not.
)";

// Name and value start at column 2, the help at column 15; longer names push the help down.
constexpr std::size_t kHelpColumn = 15;

} // namespace

// The view points at a constant that lives as long as the program, so a caller may keep it. It
// ends with the "Options:" heading but holds no options.
std::string_view HelpIntro() {
    return kHead;
}

// Starts with a line break, so it can follow the last option line directly.
std::string_view HelpClosing() {
    return kTail;
}

std::string HelpText() {
    // With names at column 2 and help at column 15, "--json" ends at column 8 and leaves seven
    // columns of space. The views are turned into strings because the joining operator needs a
    // std::string on each side here.
    return std::string(kHead) + args::HelpLines(OptionTable(), kHelpColumn) + std::string(kTail);
}
