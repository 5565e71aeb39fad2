// The texts of veltor-update's command line: its usage forms, commands, options, notes, exit
// statuses and environment, as --help and the manual page show them. They are data apart from
// what each option does, so that the manual page can be written from them without the program's
// code; the program pairs each option's text with its handler by name (see args/option_handlers.h).
#pragma once

#include "args/option_table.h"

#include <array>
#include <string_view>

namespace args {

// Holds constant text that UpdateHelpText sets into the help output, in two shapes that are laid
// out differently. Prose goes through FilledLines, so its line breaks are free, except that an
// empty line parts paragraphs and a line starting with a space is kept as written. Rows are
// OptionText entries printed by HelpLines in array order, including the commands, exit statuses
// and environment variables, which leave the short and value names empty. In kUpdateOptions the
// fields also steer parsing: name is the key to the handler, and a non-empty valueName makes
// ReadArguments demand a value.
inline constexpr std::string_view kUpdateProgram = "veltor-update";

// The NAME line after "veltor-update - ".
inline constexpr std::string_view kUpdateSummary =
    "loads a firmware image into a VELTOR unit over a serial line";

// What follows the program's name on each usage line; a line break where a long one continues.
inline constexpr std::array<std::string_view, 5> kUpdateUsageForms = {
    "ports [--json]",
    "flash (--port PORT... | --simulate) [--trace] [--json]\n[--log FILE [--log-blocks]] FILE",
    "version (--port PORT... | --simulate) [--trace] [--json]",
    "help | --help",
    "--version",
};

// Prose paragraphs (see FilledLines): what the program does, before the commands.
inline constexpr std::string_view kUpdateDescription =
    "Loads a firmware image into a VELTOR unit over a serial line and reads the unit's version\n"
    "identification. The line runs at 115200 baud, 8 data bits, no parity, one stop bit and no\n"
    "flow control. A port is a local serial port or one on a serial server across the network;\n"
    "--simulate runs against a virtual unit instead, to try the program without hardware.";

// The commands, as name and help, in the order of the help text.
inline constexpr std::array kUpdateCommands = {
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

// The options, in the order of the help text; --help and --version end the reading wherever
// they stand.
inline constexpr std::array kUpdateOptions = {
    OptionText{"--port", "", "PORT",
               "The serial port: COM3 on Windows; a device path on Linux and macOS\n"
               "(/dev/ttyUSB0; a bare ttyUSB0 means /dev/ttyUSB0). A port on a\n"
               "serial server across the network: rfc2217://HOST:PORT (Telnet\n"
               "COM-PORT-OPTION: 115200 8N1 is set on the server's line) or\n"
               "socket://HOST:PORT (raw TCP: the line settings are the server's\n"
               "business). HOST is a name, an IPv4 address or [IPv6]. flash and\n"
               "version take --port more than once: one session or query per port,\n"
               "all at the same time, every flash with the same image. One port\n"
               "given twice, under any names (a link such as /dev/serial/by-id/...,\n"
               "a relative path), is refused.\n"
               "rfc2217+tls://HOST:PORT and socket+tls://HOST:PORT: the same inside\n"
               "TLS, the server's certificate verified (see --tls-ca).\n"
               "Without --port and --simulate, the port named by the environment\n"
               "variable VELTOR_PORT is used."},
    OptionText{"--simulate", "", "",
               "Talks to a built-in virtual unit on a pseudo-terminal instead of a\n"
               "port (Linux only). After a flash that the unit accepted, reports on\n"
               "stderr whether the virtual unit received every whole block of the\n"
               "image intact."},
    OptionText{"--trace", "", "",
               "Logs every frame sent and every answer received on stderr: time since\n"
               "the start in ms, the bytes in hex, and what they mean (service, block\n"
               "number, answer code). For a remote port, \"note:\" lines tell how the\n"
               "connection and the server's line were set up; for a local one, whether\n"
               "it has a UART behind it, whether low latency was set, and each answer\n"
               "dropped for coming before its request can have crossed the wire."},
    OptionText{"--json", "", "",
               "Writes one JSON object a line to stdout instead of plain text. Every\n"
               "event has \"event\", \"time\" (UTC, ms), \"port\" and \"run\" (an id\n"
               "that every event of one run shares, a new one each run):\n"
               "  image     path, size, blocks, unsentBytes, sha256\n"
               "  status    text: a status text\n"
               "  detail    text: the unit's reason beside a status text\n"
               "  progress  percent: an acknowledged block\n"
               "  result    outcome, exitCode, durationMs, blocksAcknowledged,\n"
               "            retries; with --log also logComplete\n"
               "  version   sw, msgcat, os: three numbers each\n"
               "  error     text: \"Cannot read version info!\"\n"
               "  port      stableName, description, usbVendorId, usbProductId,\n"
               "            serialNumber, manufacturer, product\n"
               "The image event comes before the session, the result event is the last\n"
               "of each session, and ports gives one port event per port."},
    OptionText{"--log", "", "FILE",
               "flash: appends the session's JSON events (as --json shows them) to FILE,\n"
               "one a line, written as they happen, whatever stdout shows: the image,\n"
               "the session's steps, every retry, failure and detail, and the result,\n"
               "but not the status and progress of each acknowledged block (see\n"
               "--log-blocks). Every event carries the run's id (\"run\"). FILE is a\n"
               "regular file, a FIFO or the null device, never the image, a terminal or\n"
               "a port. A symbolic link at its path is followed only to a FIFO or the\n"
               "null device (as a shell hands over >(collector) or /dev/stdout into a\n"
               "pipe); a link to anything else is refused. A FIFO is waited for its\n"
               "reader up to 2 s. The log never holds up the run; at the end it is\n"
               "waited for while its reader takes something at least every 2 s. Events\n"
               "it did not take are told on stderr, and the result event then has\n"
               "\"logComplete\":false; the exit code stays the update's."},
    OptionText{"--log-blocks", "", "",
               "With --log: the log also keeps the status and progress events of every\n"
               "acknowledged block, two lines per block."},
    OptionText{"--expect-sha256", "", "HEX",
               "flash: sends the image only if its SHA-256 is HEX (64 hex digits);\n"
               "otherwise nothing is opened and the exit code is 4, with both digests.\n"
               "@FILE takes the digest from a file in the format of sha256sum (such as\n"
               "fw.bin.sha256 beside fw.bin), from the line that names the image's\n"
               "file name. The image event of --json and --log carries the pin as\n"
               "\"expectedSha256\"."},
    OptionText{"--tls-ca", "", "FILE",
               "For rfc2217+tls:// and socket+tls://: trusts the CA certificates in\n"
               "FILE (PEM) instead of the system's trust store. The server's\n"
               "certificate must chain to one of them and name the port's HOST (its\n"
               "name or IP address); otherwise nothing is sent and the exit code is\n"
               "3, with the reason."},
    OptionText{"--tls-cert", "", "FILE",
               "With --tls-key: the client certificate (PEM) for a serial server that\n"
               "demands one."},
    OptionText{"--tls-key", "", "FILE",
               "The unencrypted PEM key of --tls-cert. It is never printed; a key file\n"
               "that its group or others may read is refused (chmod 600 it)."},
    OptionText{"--help", "-h", "", "Shows the help text."},
    OptionText{"--version", "", "", "Shows the program's name and version."},
};

// Prose paragraphs after the options: stderr, output that waits, interrupts.
inline constexpr std::string_view kUpdateNotes =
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

// The exit statuses, as the number and what it means, one line each as README's exit-code table
// has them too; then a paragraph for several ports.
inline constexpr std::array kUpdateExitStatuses = {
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

// Stands apart from the rows because it fits no single status: UpdateHelpText fills it to the full
// width below them. The order meant is that of the --port options, not the order in which sessions
// end. With three ports whose sessions end with 0, 5 and 3, the text promises 5, even if the third
// port failed first. A change to how the program picks its status for several ports has to be
// matched here.
inline constexpr std::string_view kUpdateExitStatusNote =
    "With several --port: 0 when every unit completed (flash) or answered (version), otherwise\n"
    "the status of the first port in --port order that did not.";

// The environment variables the program reads.
inline constexpr std::array kUpdateEnvironment = {
    OptionText{"VELTOR_PORT", "", "",
               "The port of flash and version when neither --port nor --simulate is given."},
};

} // namespace args
