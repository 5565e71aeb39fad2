/*
 * Turns one option's text into help lines, words the message for a malformed value and holds the
 * two string tests that ReadArguments in the header relies on. An argument goes through
 * SplitArgument first and the name found there through Names, which looks it up in the table.
 * BadValue and RefuseUnless serve the apply functions, whose returned text ends the reading unless
 * it is empty. HelpLines leaves the wrapping to FilledLines and only places the head and the
 * indentation. No state is kept between calls.
 */
#include "args/option_table.h"

#include "args/wrapped_text.h"

namespace args {

// The name comes from Given, which ReadArguments fills from the table, so the message shows the
// long name even when the short one was typed.
std::string BadValue(const Given& given) {
    return "bad value for " + std::string(given.name) + ": " + std::string(given.value);
}

// Follows the contract of apply: an empty string means success, and ReadArguments stops at
// anything else.
std::string RefuseUnless(bool accepted, const Given& given) {
    return accepted ? std::string() : BadValue(given);
}

// Builds the head with two trailing spaces, so that at least two separate it from the help. At
// column 16, "  --log-blocks  " is exactly 16 long and shares its line with the help, while "
// --tls-ca FILE  " is 17 and gets a line of its own. helpColumn must not exceed width: the
// difference is unsigned and would wrap to a huge fill width.
std::string HelpLines(const OptionText& option, std::size_t helpColumn, std::size_t width) {
    std::string head = "  ";
    if (!option.shortName.empty()) {
        head += std::string(option.shortName) + ", ";
    }
    head += option.name;
    if (!option.valueName.empty()) {
        head += " " + std::string(option.valueName);
    }
    head += "  ";
    const std::string blank(helpColumn, ' ');
    std::string text;
    if (head.size() > helpColumn) {
        // Drops the separating spaces, so that a head on its own line has no trailing blanks.
        text = head.substr(0, head.find_last_not_of(' ') + 1) + "\n";
        head = blank;
    } else {
        head.resize(helpColumn, ' ');
    }
    // A view of head for the first help line and of blank for the later ones; neither string may
    // change from here on, or the view would dangle.
    std::string_view indent = head;
    for (const std::string& line : FilledLines(option.help, width - helpColumn)) {
        // An empty line gets no indentation, which keeps trailing spaces out of the output.
        text += std::string(line.empty() ? std::string_view() : indent) + line + "\n";
        indent = blank;
    }
    return text;
}

namespace detail {

// Splits at the first '=' only: "--log=a=b" gives the name "--log" and the value "a=b". hasValue
// tells "--port=" from "--port": with the first, ReadArguments reports a missing value instead of
// taking the next argument. It also lets a switch written with a value, such as "--json=1", be
// refused. The views point into the argument's characters.
Split SplitArgument(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return {.name = argument, .value = {}, .hasValue = false};
    }
    return {
        .name = argument.substr(0, equals), .value = argument.substr(equals + 1), .hasValue = true};
}

// Without the check for an empty shortName, an empty name would match every option that has no
// short form.
bool Names(const OptionText& option, std::string_view name) {
    return option.name == name || (!option.shortName.empty() && option.shortName == name);
}

} // namespace detail
} // namespace args
