#include "manual/man_page.h"

#include "manual/roff_text.h"

namespace {

// Paragraphs for roff to fill: an empty line starts a new one, lines that start with a space
// (tables, examples) are shown as written.
std::string Paragraphs(std::string_view text) {
    std::string roff;
    bool verbatim = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const bool kept = line.starts_with(' ');
        if (kept != verbatim) {
            roff += kept ? ".nf\n" : ".fi\n";
            verbatim = kept;
        }
        roff += line.empty() ? ".PP\n" : RoffLines(line) + "\n";
    }
    return roff + (verbatim ? ".fi\n" : "");
}

std::string Bold(std::string_view text) {
    return "\\fB" + RoffLines(text) + "\\fR";
}

std::string OptionEntry(const args::OptionText& option) {
    std::string head = Bold(option.name);
    if (!option.shortName.empty()) {
        head += ", " + Bold(option.shortName);
    }
    if (!option.valueName.empty()) {
        head += " \\fI" + RoffLines(option.valueName) + "\\fR";
    }
    return ".TP\n" + head + "\n" + Paragraphs(option.help);
}

std::string Section(std::string_view title, std::span<const args::OptionText> entries) {
    if (entries.empty()) {
        return {};
    }
    std::string section = ".SH " + std::string(title) + "\n";
    for (const args::OptionText& entry : entries) {
        section += OptionEntry(entry);
    }
    return section;
}

} // namespace

std::string ManPage(const ManPageSource& source) {
    const std::string program = RoffLines(source.program);
    std::string page = ".TH " + program + " 1 \"" + RoffLines(source.date) + "\" \"" + program +
                       " " + RoffLines(source.version) + "\" \"User Commands\"\n";
    // Names and options are not to be broken at a hyphen of roff's choosing.
    page += ".nh\n";
    page += ".SH NAME\n" + program + " \\- " + RoffLines(source.summary) + "\n";
    page += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < source.synopsis.size(); ++i) {
        page += (i == 0 ? "" : ".br\n") + Bold(source.program) + " " +
                RoffLines(source.synopsis[i]) + "\n";
    }
    page += ".SH DESCRIPTION\n" + Paragraphs(source.description);
    page += Section("COMMANDS", source.commands);
    page += Section("OPTIONS", source.options);
    if (!source.notes.empty()) {
        page += ".SH NOTES\n" + Paragraphs(source.notes);
    }
    page += Section("EXIT STATUS", source.exitStatuses);
    if (!source.exitStatusNote.empty()) {
        page += ".PP\n" + Paragraphs(source.exitStatusNote);
    }
    page += Section("ENVIRONMENT", source.environment);
    page += Section("FILES", source.files);
    page += Section("EXAMPLES", source.examples);
    if (!source.seeAlso.empty()) {
        page += ".SH SEE ALSO\n";
        for (std::size_t i = 0; i < source.seeAlso.size(); ++i) {
            const std::string_view name = source.seeAlso[i];
            const std::size_t paren = name.find('(');
            page += ".BR " + RoffLines(name.substr(0, paren)) + " " +
                    std::string(name.substr(paren)) + (i + 1 < source.seeAlso.size() ? " ," : "") +
                    "\n";
        }
    }
    return page;
}
