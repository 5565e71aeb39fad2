// The help texts and manual pages of the three programs: each page has the sections a reader
// looks for, every --help fits a terminal of 80 columns, and the exit statuses read the same in
// --help, the manual page and README.
#include "args/update_command_line.h"
#include "args/update_help_text.h"
#include "args/wrapped_text.h"
#include "manual/program_manuals.h"
#include "manual/roff_text.h"
#include "sim/sim_arguments.h"
#include "ui/logic/updater_usage.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr std::array<std::string_view, 3> kPrograms = {"veltor-update", "veltor-sim",
                                                       "veltor-updater"};

TEST(HelpTexts, EveryManPageHasItsSectionsAndADate) {
    for (const std::string_view program : kPrograms) {
        const std::string page = ManualText(ManualKind::ManPage, program, "2027-01-04").value();
        // The date's hyphens are expected as \-, which roff prints as a plain minus; an unescaped
        // one may come out as a typographic hyphen.
        EXPECT_TRUE(page.starts_with(".TH " + RoffLines(program) + " 1 \"2027\\-01\\-04\" "))
            << page.substr(0, page.find('\n'));
        for (const std::string_view section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS",
                                               "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
            // The newlines on both sides make the name the whole heading at the start of a line,
            // so the same word in running text does not count.
            EXPECT_NE(page.find("\n.SH " + std::string(section) + "\n"), std::string::npos)
                << program << ": " << section;
        }
        // The description is prose for roff to fill, not a block shown as written.
        const std::size_t description = page.find(".SH DESCRIPTION\n");
        // The search starts at the dot of the DESCRIPTION heading, past the newline before it, so
        // it finds the next heading and not this one. If none followed, the rest of the page would
        // be taken.
        const std::size_t next = page.find("\n.SH ", description);
        EXPECT_EQ(page.substr(description, next - description).find(".nf"), std::string::npos)
            << program;
    }
    const std::string update = ManualText(ManualKind::ManPage, "veltor-update").value();
    EXPECT_NE(update.find(".SH ENVIRONMENT\n.TP\n\\fBVELTOR_PORT\\fR"), std::string::npos);
    const std::string updater = ManualText(ManualKind::ManPage, "veltor-updater").value();
    EXPECT_NE(updater.find(".SH FILES\n"), std::string::npos);
    EXPECT_NE(updater.find("history.log"), std::string::npos);
    EXPECT_NE(updater.find("Updater.conf"), std::string::npos);
}

struct FillCase {
    std::string_view text;
    std::size_t width;
    std::vector<std::string> lines;
};

TEST(HelpTexts, ParagraphsAreFilledAndIndentedLinesKept) {
    // At width 9, "one two" plus " three" would need 13 columns and "three four" needs 10, so both
    // break, while "four five" fits exactly. A word longer than the width stays whole on its own
    // line, since a cut path could not be copied. A final newline adds no empty line, and empty
    // text gives no lines at all.
    const FillCase cases[] = {
        {"one two\nthree four five", 9, {"one two", "three", "four five"}},
        {"a b\n  kept   as  is\nc d", 80, {"a b", "  kept   as  is", "c d"}},
        {"first\n\nsecond", 80, {"first", "", "second"}},
        {"a /dev/serial/by-id/usb-FTDI b", 8, {"a", "/dev/serial/by-id/usb-FTDI", "b"}},
        {"trailing\n", 80, {"trailing"}},
        {"", 80, {}},
    };
    for (const FillCase& c : cases) {
        EXPECT_EQ(args::FilledLines(c.text, c.width), c.lines) << c.text;
    }
}

TEST(HelpTexts, EveryHelpFitsEightyColumns) {
    for (const std::string& help : {args::UpdateHelpText(), SimUsage(), UpdaterHelpText()}) {
        std::istringstream lines(help);
        for (std::string line; std::getline(lines, line);) {
            // The length is counted in bytes, so a character outside ASCII takes up more of the 80
            // than the one column it shows.
            EXPECT_LE(line.size(), 80u) << line;
            EXPECT_FALSE(line.ends_with(' ')) << "'" << line << "'";
        }
    }
}

// README's exit-code table has one row per status, worded as --help words it.
TEST(HelpTexts, ReadmeAndManualGiveTheExitStatusesOfHelp) {
    std::ifstream readme(std::string(VELTOR_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(readme);
    std::vector<std::string> rows;
    for (std::string line; std::getline(readme, line);) {
        // Picks rows such as "| 0 | text |": the heading has no digit at index 2 and a ruler of
        // dashes does not begin with "| ". The size test comes first to protect both index
        // accesses. A status of two digits would not match, and a row of another table that starts
        // with a single digit would be counted.
        if (line.size() > 4 && line.starts_with("| ") && std::isdigit(line[2]) != 0 &&
            line[3] == ' ') {
            rows.push_back(line);
        }
    }
    const std::string page = ManualText(ManualKind::ManPage, "veltor-update").value();
    const std::string help = args::UpdateHelpText();
    // Must be an ASSERT: the loop uses the row's index for the status table too. The rows
    // therefore also have to stand in the table's order.
    ASSERT_EQ(rows.size(), args::kUpdateExitStatuses.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const args::OptionText& status = args::kUpdateExitStatuses[i];
        EXPECT_EQ(rows[i],
                  "| " + std::string(status.name) + " | " + std::string(status.help) + " |");
        // The manual page has the status in bold as a tag, then its text in roff form on the lines
        // below.
        EXPECT_NE(page.find(".TP\n\\fB" + std::string(status.name) + "\\fR\n" +
                            RoffLines(status.help) + "\n"),
                  std::string::npos)
            << status.name;
        // Only the status number at the start of an indented line is looked for, because the help
        // text after it may be wrapped.
        EXPECT_NE(help.find("\n  " + std::string(status.name) + "  "), std::string::npos)
            << status.name;
    }
}

TEST(HelpTexts, UpdaterAnswersHelpAndVersionWherever) {
    // The casts only give the literals the type of argv entries; writing through these pointers
    // would be undefined behaviour. The -h stands last, behind an option and its value, to show
    // that the whole list is searched.
    std::array<char*, 3> arguments{const_cast<char*>("-platform"), const_cast<char*>("xcb"),
                                   const_cast<char*>("-h")};
    EXPECT_TRUE(AsksForHelp(arguments));
    EXPECT_FALSE(AsksForVersion(arguments));
    std::array<char*, 1> version{const_cast<char*>("--version")};
    EXPECT_TRUE(AsksForVersion(version));
    EXPECT_FALSE(AsksForHelp(version));
    // An empty list, without even a first element to look at, must simply answer no.
    EXPECT_FALSE(AsksForHelp(std::span<char* const>()));
}

} // namespace
