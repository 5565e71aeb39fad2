#include "cli/commands/arguments.h"

#include "base/utf8_path.h"
#include "cli/os/file_identity.h"
#include "link/port_list.h"
#include "link/remote_port_address.h"
#include "link/terminal_alias.h"
#include "update/image_pin.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

using CliOption = args::Option<CliOptions>;

// Remote ports are the same when named alike; local ones when their names lead to one device,
// whichever link, relative path, bare name or terminal alias (/dev/tty) reaches it.
bool SamePort(const std::string& first, const std::string& second) {
    if (first == second) {
        return true;
    }
    if (IsRemotePortName(first) || IsRemotePortName(second)) {
        return false;
    }
    return SameFileOrDevice(TerminalBehind(DevicePathForPort(first)),
                            TerminalBehind(DevicePathForPort(second)));
}

// Two sessions on one port would interleave their frames on the line: a port given again under
// any name is refused.
std::string AddPort(CliOptions& options, const args::Given& given) {
    std::string name(given.value);
    const auto same = std::ranges::find_if(
        options.ports, [&name](const std::string& port) { return SamePort(port, name); });
    if (same != options.ports.end()) {
        std::string error = std::string(given.name) + " " + name + " given twice";
        if (*same != name) {
            error += " (the same port as " + *same + ")";
        }
        return error;
    }
    options.ports.push_back(std::move(name));
    return {};
}

std::string SetLog(CliOptions& options, const args::Given& given) {
    if (!options.log.empty()) {
        return std::string(given.name) + " given twice";
    }
    options.log = PathFromUtf8(given.value);
    return {};
}

// A digest is checked now; a digest file only when the image is read, beside which it may lie.
std::string SetExpectedSha256(CliOptions& options, const args::Given& given) {
    if (!options.expectSha256.empty()) {
        return std::string(given.name) + " given twice";
    }
    if (given.value.starts_with('@')) {
        if (given.value.size() == 1) {
            return std::string(given.name) + " @FILE needs a file name";
        }
        options.expectSha256 = given.value;
        return {};
    }
    const std::optional<std::string> sha256 = ParseSha256Hex(given.value);
    if (!sha256) {
        return args::BadValue(given) + " (64 hex digits, or @FILE)";
    }
    options.expectSha256 = *sha256;
    return {};
}

template <std::filesystem::path TlsClientSettings::*Field>
std::string SetTlsFile(CliOptions& options, const args::Given& given) {
    if (!(options.tls.*Field).empty()) {
        return std::string(given.name) + " given twice";
    }
    options.tls.*Field = PathFromUtf8(given.value);
    return {};
}

template <bool CliOptions::*Field> std::string SetSwitch(CliOptions& options, const args::Given&) {
    options.*Field = true;
    return {};
}

constexpr std::array kOptions = {
    CliOption{{"--port", "", "PORT",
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
              AddPort},
    CliOption{{"--simulate", "", "",
               "Talks to a built-in virtual unit on a pseudo-terminal instead of a\n"
               "port (Linux only). After a flash that the unit accepted, reports on\n"
               "stderr whether the virtual unit received every whole block of the\n"
               "image intact."},
              SetSwitch<&CliOptions::simulate>},
    CliOption{{"--trace", "", "",
               "Logs every frame sent and every answer received on stderr: time since\n"
               "the start in ms, the bytes in hex, and what they mean (service, block\n"
               "number, answer code). For a remote port, \"note:\" lines tell how the\n"
               "connection and the server's line were set up; for a local one, whether\n"
               "it has a UART behind it, whether low latency was set, and each answer\n"
               "dropped for coming before its request can have crossed the wire."},
              SetSwitch<&CliOptions::trace>},
    CliOption{{"--json", "", "",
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
              SetSwitch<&CliOptions::json>},
    CliOption{{"--log", "", "FILE",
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
              SetLog},
    CliOption{{"--log-blocks", "", "",
               "With --log: the log also keeps the status and progress events of every\n"
               "acknowledged block, two lines per block."},
              SetSwitch<&CliOptions::logBlocks>},
    CliOption{{"--expect-sha256", "", "HEX",
               "flash: sends the image only if its SHA-256 is HEX (64 hex digits);\n"
               "otherwise nothing is opened and the exit code is 4, with both digests.\n"
               "@FILE takes the digest from a file in the format of sha256sum (such as\n"
               "fw.bin.sha256 beside fw.bin), from the line that names the image's\n"
               "file name. The image event of --json and --log carries the pin as\n"
               "\"expectedSha256\"."},
              SetExpectedSha256},
    CliOption{{"--tls-ca", "", "FILE",
               "For rfc2217+tls:// and socket+tls://: trusts the CA certificates in\n"
               "FILE (PEM) instead of the system's trust store. The server's\n"
               "certificate must chain to one of them and name the port's HOST (its\n"
               "name or IP address); otherwise nothing is sent and the exit code is\n"
               "3, with the reason."},
              SetTlsFile<&TlsClientSettings::caFile>},
    CliOption{{"--tls-cert", "", "FILE",
               "With --tls-key: the client certificate (PEM) for a serial server that\n"
               "demands one."},
              SetTlsFile<&TlsClientSettings::certFile>},
    CliOption{{"--tls-key", "", "FILE",
               "The unencrypted PEM key of --tls-cert. It is never printed; a key file\n"
               "that its group or others may read is refused (chmod 600 it)."},
              SetTlsFile<&TlsClientSettings::keyFile>},
    // Reading stops at these, so that they win wherever they stand.
    CliOption{{"--help", "-h", "", "Shows the help text."},
              [](CliOptions&, const args::Given&) { return std::string(); },
              true},
    CliOption{{"--version", "", "", "Shows the program's name and version."},
              [](CliOptions& options, const args::Given&) {
                  options.command = Command::ToolVersion;
                  return std::string();
              },
              true},
};

struct CommandName {
    std::string_view name;
    Command command;
};

constexpr std::array kCommands = {
    CommandName{"ports", Command::Ports},
    CommandName{"flash", Command::Flash},
    CommandName{"version", Command::Version},
    CommandName{"help", Command::Help},
};

std::optional<Command> CommandNamed(std::string_view name) {
    const auto named = std::ranges::find(kCommands, name, &CommandName::name);
    if (named == kCommands.end()) {
        return std::nullopt;
    }
    return named->command;
}

// Checks what a command needs and what it does not take, once everything is read.
std::string CheckCombination(const CliOptions& options, std::span<const std::string_view> given,
                             std::span<const std::string_view> operands) {
    if (options.command == Command::Ports) {
        if (std::ranges::any_of(given, [](std::string_view name) { return name != "--json"; })) {
            return "'ports' takes no option but --json";
        }
        if (!operands.empty()) {
            return "unexpected argument '" + std::string(operands.front()) + "'";
        }
        return {};
    }
    const std::size_t operandsWanted = options.command == Command::Flash ? 1 : 0;
    if (operands.size() < operandsWanted) {
        return "'flash' needs a firmware FILE";
    }
    if (operands.size() > operandsWanted) {
        return "unexpected argument '" + std::string(operands[operandsWanted]) + "'";
    }
    if (operandsWanted == 1 && operands.front().empty()) {
        return "'flash' needs a firmware FILE, not an empty name";
    }
    if (!options.ports.empty() && options.simulate) {
        return "--port and --simulate exclude each other";
    }
    if (options.ports.empty() && !options.simulate) {
        return "--port PORT (or --simulate) is needed";
    }
    if (options.command == Command::Version && !options.log.empty()) {
        return "--log is for 'flash'";
    }
    if (options.tls.certFile.empty() != options.tls.keyFile.empty()) {
        return "--tls-cert and --tls-key go together";
    }
    if (!options.expectSha256.empty() && options.command != Command::Flash) {
        return "--expect-sha256 is for 'flash'";
    }
    if (options.logBlocks && options.log.empty()) {
        return "--log-blocks needs --log FILE";
    }
    return {};
}

} // namespace

std::span<const CliOption> OptionTable() {
    return kOptions;
}

std::vector<std::string_view> CommandNames() {
    std::vector<std::string_view> names;
    for (const CommandName& command : kCommands) {
        names.push_back(command.name);
    }
    return names;
}

ParsedArguments ParseArguments(std::span<const std::string_view> args,
                               std::string_view environmentPort) {
    ParsedArguments parsed;
    CliOptions& options = parsed.options;
    const args::Reading reading = args::ReadArguments(OptionTable(), args, options);
    if (reading.ended) {
        // --help or --version: nothing else given matters.
        ParsedArguments asked;
        asked.options.command = options.command;
        return asked;
    }
    parsed.usageError = reading.error;
    if (!parsed.usageError.empty()) {
        return parsed;
    }
    if (reading.operands.empty()) {
        parsed.usageError = "no command given";
        return parsed;
    }
    const std::optional<Command> command = CommandNamed(reading.operands.front());
    if (!command) {
        parsed.usageError = "unknown command '" + std::string(reading.operands.front()) + "'";
        return parsed;
    }
    options.command = *command;
    if (options.command == Command::Help) {
        return {};
    }
    const auto operands = std::span(reading.operands).subspan(1);
    const bool takesPort = options.command == Command::Flash || options.command == Command::Version;
    if (takesPort && options.ports.empty() && !options.simulate && !environmentPort.empty()) {
        options.ports.emplace_back(environmentPort);
    }
    parsed.usageError = CheckCombination(options, reading.options, operands);
    if (parsed.usageError.empty() && options.command == Command::Flash) {
        options.firmware = PathFromUtf8(operands.front());
    }
    return parsed;
}
