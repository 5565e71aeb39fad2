// The manual page and bash completion of each program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class ManualKind { ManPage, BashCompletion };

// program is "veltor-update", "veltor-sim" or "veltor-updater"; nullopt for any other. date
// ("2027-01-04") stands in the manual page's footer.
std::optional<std::string> ManualText(ManualKind kind, std::string_view program,
                                      std::string_view date = {});
