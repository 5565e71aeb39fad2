// The manual pages and completions against the option tables the programs read: every option
// must appear, the pages must hold no stray roff requests, and the completion must offer in bash
// what the program takes.
#include "args/update_command_line.h"
#include "manual/program_manuals.h"
#include "manual/roff_text.h"
#include "sim/sim_arguments.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProgramTable {
    std::string_view program;
    std::vector<args::OptionText> options;
};

// The tables are copied into vectors so that the tests can loop over both programs in one way. A
// program added here is covered by the option, request and completion checks alike.
std::vector<ProgramTable> Programs() {
    const auto& update = args::kUpdateOptions;
    const auto sim = SimOptionTable();
    return {{"veltor-update", {update.begin(), update.end()}},
            {"veltor-sim", {sim.begin(), sim.end()}}};
}

TEST(ProgramManuals, ManPageNamesEveryOptionAndItsValue) {
    for (const ProgramTable& table : Programs()) {
        const std::string page = ManualText(ManualKind::ManPage, table.program).value();
        for (const args::OptionText& option : table.options) {
            // Builds the tag line an option must have: its name in bold, its short name in bold
            // after a comma, then the name of its value in italics, the last two only where the
            // option has them.
            std::string head = "\\fB" + RoffLines(option.name) + "\\fR";
            if (!option.shortName.empty()) {
                head += ", \\fB" + RoffLines(option.shortName) + "\\fR";
            }
            if (!option.valueName.empty()) {
                head += " \\fI" + RoffLines(option.valueName) + "\\fR";
            }
            // Matching from .TP to the line's end means that a missing short name or an extra word
            // fails, not just a missing option.
            EXPECT_NE(page.find(".TP\n" + head + "\n"), std::string::npos)
                << table.program << " " << option.name;
        }
    }
}

TEST(ProgramManuals, ManPageTextNeverReadsAsARequest) {
    // The requests the pages may use. roff takes a line that begins with a dot or an apostrophe as
    // a request and does not print it, so text starting that way would be lost from the page. No
    // entry starts with an apostrophe, so every such line fails. A new request in the pages has to
    // be added here.
    const std::array requests = {".TH ", ".SH ", ".TP", ".nf", ".fi", ".PP", ".nh", ".br", ".BR "};
    for (const ProgramTable& table : Programs()) {
        std::istringstream page(ManualText(ManualKind::ManPage, table.program).value());
        for (std::string line; std::getline(page, line);) {
            if (!line.starts_with('.') && !line.starts_with('\'')) {
                continue;
            }
            EXPECT_TRUE(std::ranges::any_of(
                requests, [&line](std::string_view request) { return line.starts_with(request); }))
                << table.program << ": " << line;
        }
    }
}

TEST(ProgramManuals, UnknownProgramHasNone) {
    EXPECT_FALSE(ManualText(ManualKind::ManPage, "veltor-other"));
    EXPECT_FALSE(ManualText(ManualKind::BashCompletion, "veltor-other"));
}

// What bash offers for the words typed so far, the last one being completed.
std::vector<std::string> Offered(const ScratchDir& scratch, std::string_view program,
                                 const std::string& words) {
    const std::filesystem::path script = scratch.Path() / program;
    std::ofstream(script) << ManualText(ManualKind::BashCompletion, program).value();
    // The completion function is named after the program, with underscores for hyphens:
    // veltor-update gives _veltor_update.
    std::string function = "_" + std::string(program);
    std::ranges::replace(function, '-', '_');
    // Sets by hand what bash sets on a Tab press, then prints the reply one word per line. For the
    // words flash --port "" the array has four entries with the program's name, so COMP_CWORD is
    // 3, the empty word. The cd limits file names to the scratch directory, and bin comes first in
    // PATH so that a program placed there is the one called. The words sit inside single quotes
    // and may not contain one themselves.
    const std::string command = "cd '" + scratch.Path().string() + "' && PATH=\"$PWD/bin:$PATH\" " +
                                "bash -c 'source \"" + script.string() + "\"; COMP_WORDS=(" +
                                std::string(program) + " " + words +
                                "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); " + function +
                                "; printf \"%s\\n\" \"${COMPREPLY[@]}\"'";
    // pclose runs when the pointer goes out of scope, and is not called if popen returned null.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<std::string> offered;
    std::array<char, 256> line{};
    while (pipe && std::fgets(line.data(), line.size(), pipe.get())) {
        std::string word(line.data());
        // Removes the newline that fgets keeps. A word must fit the 256-byte buffer together with
        // its newline and the terminating null, or it would be read as two.
        word.pop_back();
        // For an empty COMPREPLY printf still prints one bare newline, which must not count as an
        // offer.
        if (!word.empty()) {
            offered.push_back(word);
        }
    }
    return offered;
}

struct CompletionCase {
    std::string_view program;
    std::string words;
    std::vector<std::string> offered;
};

TEST(ProgramManuals, CompletionOffersWhatTheProgramTakes) {
    const ScratchDir scratch;
    std::ofstream(scratch.Path() / "fw.bin") << "x";
    // What the program's own port list gives the completion of --port.
    std::filesystem::create_directory(scratch.Path() / "bin");
    // Lies in bin because Offered writes the completion script itself to a file called
    // veltor-update in the directory above.
    const std::filesystem::path lister = scratch.Path() / "bin" / "veltor-update";
    // Prints two ports as tab-separated fields: path, description and a lasting link. The second
    // has an empty description and no link. The temporary stream closes at the end of the
    // statement, so the script is complete before it is run.
    std::ofstream(lister)
        << "#!/bin/sh\n[ \"$1\" = ports ] || exit 2\n"
           "printf '/dev/ttyUSB0\\tFTDI FT232R\\t/dev/serial/by-id/usb-FTDI-A1\\n'\n"
           "printf '/dev/ttyS0\\t\\n'\n";
    // A newly written file is not executable, and the shell could not start it without this.
    std::filesystem::permissions(lister, std::filesystem::perms::owner_all);
    // Order counts, as whole lists are compared. After --simulate, "fl" still completes to a
    // command and "f" after flash to a file, so that option takes no value. For --port both the
    // path and the link are offered, but not the description. veltor-sim offers nothing for "f"
    // although fw.bin is there, and nothing for the free value of --reject-block.
    const CompletionCase cases[] = {
        {"veltor-update", "\"\"", {"ports", "flash", "version", "help"}},
        {"veltor-update", "fl", {"flash"}},
        {"veltor-update", "--simulate fl", {"flash"}},
        {"veltor-update", "flash --tr", {"--trace"}},
        {"veltor-update",
         "flash --port \"\"",
         {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI-A1", "/dev/ttyS0"}},
        {"veltor-update", "version --port /dev/ttyU", {"/dev/ttyUSB0"}},
        {"veltor-update", "flash --log f", {"fw.bin"}},
        {"veltor-update", "flash --simulate f", {"fw.bin"}},
        {"veltor-update",
         "-",
         {"--port", "--simulate", "--trace", "--json", "--log", "--log-blocks", "--expect-sha256",
          "--tls-ca", "--tls-cert", "--tls-key", "--help", "-h", "--version"}},
        {"veltor-update", "flash --log-b", {"--log-blocks"}},
        {"veltor-sim", "--reject-b", {"--reject-block"}},
        {"veltor-sim", "--reject-block \"\"", {}},
        {"veltor-sim", "f", {}},
    };
    for (const CompletionCase& c : cases) {
        EXPECT_EQ(Offered(scratch, c.program, c.words), c.offered) << c.program << " " << c.words;
    }
}

TEST(ProgramManuals, CompletionOffersEveryOption) {
    const ScratchDir scratch;
    for (const ProgramTable& table : Programs()) {
        // Two dashes match every long option, so one run of bash per program is enough. Further
        // words in the reply are allowed; only a missing option fails.
        const std::vector<std::string> offered = Offered(scratch, table.program, "--");
        for (const args::OptionText& option : table.options) {
            EXPECT_NE(std::ranges::find(offered, option.name), offered.end())
                << table.program << " " << option.name;
        }
    }
}

} // namespace
