// The commands of veltor-update. Each returns the process's exit status (see ExitCode).
#pragma once

#include "cli/commands/arguments.h"

#include <span>
#include <string_view>

int RunPortsCommand(const CliOptions& options);
int RunFlashCommand(const CliOptions& options);
int RunVersionCommand(const CliOptions& options);

// Parses args (without the program name), runs the command and returns the exit status.
int RunCli(std::span<const std::string_view> args);
