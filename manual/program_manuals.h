// The manual page and bash completion of each program that has an option table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class ManualKind { ManPage, BashCompletion };

// program is "veltor-update" or "veltor-sim"; nullopt for any other.
std::optional<std::string> ManualText(ManualKind kind, std::string_view program);
