/*
 * Gathers what each program says about itself into a Program and hands it to ManPage or
 * BashCompletion. ManualText picks the program by name and Write picks the form. A Program owns
 * its lists but only views its texts, and the sources made in Write view the Program in turn,
 * which lives until the finished string is returned.
 */
#include "manual/program_manuals.h"

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "manual/bash_completion.h"
#include "manual/man_page.h"
#include "res/tool_version.h"
#include "sim/sim_arguments.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Copies the table's entries as plain OptionText, so that programs with different Target types
// share one list type.
template <typename Target>
std::vector<args::OptionText> Texts(std::span<const args::Option<Target>> table) {
    return {table.begin(), table.end()};
}

struct Program {
    std::string_view name;
    std::string_view summary;
    std::string_view description;
    std::string_view notes{};
    std::vector<args::OptionText> options;
    std::vector<std::string_view> commands{};
    bool fileOperands = false;
};

// veltor-update's help starts "veltor-update - SUMMARY" and ends its head with "Options:".
Program UpdateProgram() {
    std::string_view intro = HelpIntro();
    const std::string_view firstLine = intro.substr(0, intro.find('\n'));
    const std::string_view dash = " - ";
    intro.remove_prefix(firstLine.size());
    // The last "Options:" is the one that ends the head, so the word may also appear earlier in
    // the text.
    intro = intro.substr(0, intro.rfind("Options:"));
    return {.name = "veltor-update",
            .summary = firstLine.substr(firstLine.find(dash) + dash.size()),
            .description = intro,
            .notes = HelpClosing(),
            .options = Texts(OptionTable()),
            .commands = CommandNames(),
            .fileOperands = true};
}

Program SimProgram() {
    // With notes, commands and fileOperands left at their defaults, the page has no NOTES section
    // and the script completes neither commands nor files.
    return {.name = "veltor-sim",
            .summary = "a virtual VELTOR unit on a pseudo-terminal",
            .description = SimIntro(),
            .options = Texts(SimOptionTable())};
}

std::string Write(ManualKind kind, const Program& program) {
    if (kind == ManualKind::ManPage) {
        return ManPage({.program = program.name,
                        .summary = program.summary,
                        .version = ToolVersion(),
                        .description = program.description,
                        .options = program.options,
                        .notes = program.notes});
    }
    return BashCompletion({.program = program.name,
                           .commands = program.commands,
                           .options = program.options,
                           .fileOperands = program.fileOperands});
}

} // namespace

std::optional<std::string> ManualText(ManualKind kind, std::string_view program) {
    if (program == "veltor-update") {
        return Write(kind, UpdateProgram());
    }
    if (program == "veltor-sim") {
        return Write(kind, SimProgram());
    }
    return std::nullopt;
}
