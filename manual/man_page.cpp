/*
 * Puts the page together section by section, passing each text of the source through RoffLines so
 * that only the markup added here acts as roff. Descriptions, option helps and notes go through
 * Verbatim, which keeps their line breaks.
 */
#include "manual/man_page.h"

#include "manual/roff_text.h"

namespace {

// A block shown as written: the help texts line their columns up with spaces.
std::string Verbatim(std::string_view text) {
    // Newlines at either end would show as blank lines between .nf and .fi; those inside the text
    // stay.
    while (text.starts_with('\n')) {
        text.remove_prefix(1);
    }
    while (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    return ".nf\n" + RoffLines(text) + "\n.fi\n";
}

std::string OptionEntry(const args::OptionText& option) {
    std::string head = "\\fB" + RoffLines(option.name) + "\\fR";
    if (!option.shortName.empty()) {
        head += ", \\fB" + RoffLines(option.shortName) + "\\fR";
    }
    if (!option.valueName.empty()) {
        head += " \\fI" + RoffLines(option.valueName) + "\\fR";
    }
    // .TP takes the next line as the entry's tag, so the head must stay on one line.
    return ".TP\n" + head + "\n" + Verbatim(option.help);
}

} // namespace

std::string ManPage(const ManPageSource& source) {
    const std::string program = RoffLines(source.program);
    std::string page = ".TH " + program + " 1 \"\" \"" + program + " " + RoffLines(source.version) +
                       "\" \"User Commands\"\n";
    page += ".SH NAME\n" + program + " \\- " + RoffLines(source.summary) + "\n";
    page += ".SH DESCRIPTION\n" + Verbatim(source.description);
    page += ".SH OPTIONS\n";
    for (const args::OptionText& option : source.options) {
        page += OptionEntry(option);
    }
    if (!source.notes.empty()) {
        page += ".SH NOTES\n" + Verbatim(source.notes);
    }
    return page;
}
