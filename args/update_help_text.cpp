/*
 * Assembles the whole help text as one string from the constants of the command line. Prose passes
 * through Filled, tables through Rows at a column chosen per table, and the usage forms through
 * Usage, which keeps their own line breaks. Each of these helpers ends its last line with a
 * newline, so the extra "\n" that UpdateHelpText puts between sections makes one blank line.
 * Nothing is printed or cached here.
 */
#include "args/update_help_text.h"

#include "args/option_table.h"
#include "args/update_command_line.h"
#include "args/wrapped_text.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace args {

namespace {

// Name and value start at column 2, the help at column 16; longer names push the help down.
constexpr std::size_t kHelpColumn = 16;
// The longest command head, "  version  ", takes 11 columns and so fits before the help; a name of
// nine letters or more would push its help to the next line.
constexpr std::size_t kCommandColumn = 12;
// Exactly the width of "  0  ": two spaces, a one-digit status and two spaces. A two-digit status
// would no longer share its line with the text.
constexpr std::size_t kExitColumn = 5;

// Ends every filled line with a newline; the empty lines that FilledLines keeps become the blank
// lines between paragraphs.
std::string Filled(std::string_view text) {
    std::string filled;
    for (const std::string& line : FilledLines(text, kHelpWidth)) {
        filled += line + "\n";
    }
    return filled;
}

// Taking a span lets arrays of different lengths share this function. The rows fill to HelpLines'
// default width, so exit statuses at column 5 have 75 columns for their text.
std::string Rows(std::span<const OptionText> rows, std::size_t column) {
    std::string text;
    for (const OptionText& row : rows) {
        text += HelpLines(row, column);
    }
    return text;
}

// A form's line breaks are where its groups part; its later lines stand under its options.
std::string Usage() {
    // For "veltor-update" this is 16 characters, two spaces and the one after the name included;
    // the continuation lines are measured from it.
    const std::string indent = "  " + std::string(kUpdateProgram) + " ";
    std::string text = "Usage:\n";
    for (std::string_view form : kUpdateUsageForms) {
        const std::size_t command = form.find(' ');
        // Continuation lines start below the first character after the command word. In the
        // "flash" form the first space is at 5, so they get 16 + 6 = 22 spaces and "[--log" stands
        // under "(--port". A form without a space, such as "--version", adds nothing to the
        // indent.
        const std::string more(
            indent.size() + (command == std::string_view::npos ? 0 : command + 1), ' ');
        std::string_view lead = indent;
        while (!form.empty()) {
            // On a form's last line find returns npos, which min turns into the end of the form.
            const std::size_t end = std::min(form.find('\n'), form.size());
            text += std::string(lead) + std::string(form.substr(0, end)) + "\n";
            // Skips the line and its newline. The last line has no newline, so the count is
            // limited to the size: remove_prefix must not go past the end, and the form must
            // become empty for the loop to stop.
            form.remove_prefix(std::min(end + 1, form.size()));
            lead = more;
        }
    }
    return text;
}

} // namespace

// The environment rows use the options' column: "  VELTOR_PORT  " is 15 wide and just fits before
// column 16.
std::string UpdateHelpText() {
    std::string text = std::string(kUpdateProgram) + " - " + std::string(kUpdateSummary) + "\n\n";
    text += Filled(kUpdateDescription) + "\n" + Usage() + "\nCommands:\n" +
            Rows(kUpdateCommands, kCommandColumn);
    text += "\nOptions:\n" + Rows(kUpdateOptions, kHelpColumn);
    text += "\n" + Filled(kUpdateNotes);
    text += "\nExit status:\n" + Rows(kUpdateExitStatuses, kExitColumn);
    text += "\n" + Filled(kUpdateExitStatusNote);
    text += "\nEnvironment:\n" + Rows(kUpdateEnvironment, kHelpColumn);
    return text;
}

} // namespace args
