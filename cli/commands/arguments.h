// The command line of veltor-update: the option table that drives the parser, each option's
// text (args/update_command_line.h) paired with what it does.
#pragma once

#include "args/option_table.h"
#include "link/tls_settings.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Version reads the unit's version; ToolVersion prints this program's own (--version).
enum class Command { Help, ToolVersion, Ports, Flash, Version };

struct CliOptions {
    Command command = Command::Help;
    // As the user gave them: "COM3", "/dev/ttyUSB0", "ttyUSB0". Several for flash and version:
    // one session or query per port, all at once.
    std::vector<std::string> ports;
    std::filesystem::path firmware;
    std::filesystem::path log; // empty: no log
    bool logBlocks = false;    // the log keeps one event per acknowledged block too
    // flash: the image's SHA-256 as 64 lower-case hex digits, or "@FILE" for a digest file;
    // empty: any image is sent.
    std::string expectSha256;
    TlsClientSettings tls; // --tls-ca, --tls-cert, --tls-key: for rfc2217+tls:// and socket+tls://
    bool trace = false;
    bool json = false;
    bool simulate = false;
};

std::span<const args::Option<CliOptions>> OptionTable();

struct ParsedArguments {
    CliOptions options;
    std::string usageError; // empty when the arguments are valid
};

// args excludes the program name. Options may stand before or after the command; "--" ends
// them. --help (or -h, or the command "help") anywhere asks for the help text, --version for the
// program's own version. environmentPort (VELTOR_PORT) is the port of flash and version when
// neither --port nor --simulate is given.
ParsedArguments ParseArguments(std::span<const std::string_view> args,
                               std::string_view environmentPort = {});
