/*
 * Builds the option table's texts and takes single arguments apart. ReadArguments splits each
 * option with SplitArgument and finds its entry with Names; an apply function can answer through
 * RefuseUnless, whose empty string means success.
 */
#include "args/option_table.h"

namespace args {

std::string BadValue(const Given& given) {
    return "bad value for " + std::string(given.name) + ": " + std::string(given.value);
}

std::string RefuseUnless(bool accepted, const Given& given) {
    return accepted ? std::string() : BadValue(given);
}

std::string HelpLines(const OptionText& option, std::size_t helpColumn) {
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
    // The head already ends in two spaces, so it may fill the column exactly: "  --port PORT  "
    // has 15 characters and stays on the help's line at helpColumn 15, but not at 14.
    if (head.size() > helpColumn) {
        text = head + "\n";
        head = blank;
    } else {
        head.resize(helpColumn, ' ');
    }
    std::string_view indent = head;
    std::string_view help = option.help;
    while (!help.empty()) {
        const std::size_t end = help.find('\n');
        text += std::string(indent) + std::string(help.substr(0, end)) + "\n";
        indent = blank;
        help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
    }
    return text;
}

namespace detail {

Split SplitArgument(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return {.name = argument, .value = {}, .hasValue = false};
    }
    // Only the first '=' splits. "--port=" has hasValue true and an empty value, so ReadArguments
    // reports the value as missing instead of taking the next argument.
    return {
        .name = argument.substr(0, equals), .value = argument.substr(equals + 1), .hasValue = true};
}

bool Names(const OptionText& option, std::string_view name) {
    return option.name == name || (!option.shortName.empty() && option.shortName == name);
}

} // namespace detail
} // namespace args
