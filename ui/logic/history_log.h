// The history the dialog keeps between runs: each session's lines are appended, under a header
// line, to one log file in the user's application data folder, so that what was flashed where
// can be looked up later.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <system_error>

// <state folder>/veltor-updater/history.log; empty when the system names no such folder.
std::filesystem::path HistoryLogFile();

// Appends the header and then each line, each ending in the system's line break, creating the file
// and its folder when they do not exist yet. Says why when the log could not take them.
std::error_code AppendToHistoryLog(const std::filesystem::path& file, const std::string& header,
                                   std::span<const std::string> lines);
