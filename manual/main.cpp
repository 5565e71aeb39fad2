// veltor-manual: writes the manual page or the bash completion of one of the programs, made from
// the same option tables and help texts that their --help shows. Run by the build.
// Usage: veltor-manual man|completion PROGRAM OUTPUT [DATE]
#include "manual/program_manuals.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool known = (arguments.size() == 3 || arguments.size() == 4) &&
                       (arguments[0] == "man" || arguments[0] == "completion");
    const std::optional<std::string> text =
        known ? ManualText(arguments[0] == "man" ? ManualKind::ManPage : ManualKind::BashCompletion,
                           arguments[1], arguments.size() == 4 ? arguments[3] : "")
              : std::nullopt;
    if (!text) {
        std::cerr << "usage: veltor-manual man|completion veltor-update|veltor-sim|veltor-updater "
                     "OUTPUT [DATE]\n";
        return 2;
    }
    const std::filesystem::path output(arguments[2]);
    std::ofstream file(output, std::ios::binary);
    file << *text;
    file.close();
    if (!file) {
        std::cerr << "veltor-manual: cannot write " << output << '\n';
        return 1;
    }
    return 0;
}
