// veltor-manual: writes the manual page or the bash completion of veltor-update or veltor-sim,
// made from the same option tables and help texts that their --help shows. Run by the build.
// Usage: veltor-manual man|completion veltor-update|veltor-sim OUTPUT
#include "cli/arguments.h"
#include "cli/help_text.h"
#include "manual/bash_completion.h"
#include "manual/man_page.h"
#include "res/tool_version.h"
#include "sim/sim_arguments.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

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
    return {.name = "veltor-sim",
            .summary = "a virtual VELTOR unit on a pseudo-terminal",
            .description = SimIntro(),
            .options = Texts(SimOptionTable())};
}

std::string Write(std::string_view kind, const Program& program) {
    if (kind == "man") {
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

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.size() != 3 || (arguments[0] != "man" && arguments[0] != "completion") ||
        (arguments[1] != "veltor-update" && arguments[1] != "veltor-sim")) {
        std::cerr << "usage: veltor-manual man|completion veltor-update|veltor-sim OUTPUT\n";
        return 2;
    }
    const Program program = arguments[1] == "veltor-update" ? UpdateProgram() : SimProgram();
    const std::filesystem::path output(arguments[2]);
    std::ofstream file(output, std::ios::binary);
    file << Write(arguments[0], program);
    file.close();
    if (!file) {
        std::cerr << "veltor-manual: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}
