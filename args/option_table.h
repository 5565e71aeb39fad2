// A table-driven command line shared by the programs of this project: each option names itself,
// its value and its help, and says what it does with the value. The same table reads the
// arguments and writes the "Options:" part of the help text, so the two cannot drift apart.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace args {

// An option as it was given, for its apply function and its messages.
struct Given {
    std::string_view name;  // "--port"
    std::string_view value; // empty for a switch
};

// The parts of an option that the help text shows.
struct OptionText {
    std::string_view name;      // "--port"
    std::string_view shortName; // "-h"; usually empty
    std::string_view valueName; // "PORT"; empty for a switch
    std::string_view help;      // lines for the help text, without indentation
};

template <typename Target> struct Option : OptionText {
    // Takes the option; returns why it cannot (see BadValue), or an empty string.
    std::string (*apply)(Target& target, const Given& given);
    // Ends the reading at once and successfully, whatever follows (--help).
    bool endsReading = false;
};

// What reading the arguments left over besides the target's fields.
struct Reading {
    std::vector<std::string_view> operands; // arguments that are no option, in order
    std::vector<std::string_view> options;  // names of the options given, but one that ends reading
    bool ended = false;                     // an option that ends reading was met
    std::string error;                      // a usage error; empty when all went well
};

// "bad value for --reject-code: 256"
std::string BadValue(const Given& given);
// Empty when accepted, else BadValue(given): for options whose only fault is a malformed value.
std::string RefuseUnless(bool accepted, const Given& given);

// The width of every help text: a terminal's 80 columns.
inline constexpr std::size_t kHelpWidth = 80;

// The help lines of one option: name and value from column 2, the help from helpColumn, filled
// to width (see FilledLines); a longer head pushes the help to the next line.
std::string HelpLines(const OptionText& option, std::size_t helpColumn,
                      std::size_t width = kHelpWidth);

namespace detail {
// Splits "--name=value"; value is empty without '='.
struct Split {
    std::string_view name;
    std::string_view value;
    bool hasValue = false;
};
Split SplitArgument(std::string_view argument);
bool Names(const OptionText& option, std::string_view name);
} // namespace detail

// Reads arguments (without the program name) into target. An option's value is given as
// "--name=value" or as the next argument; "--" ends the options; a lone "-" is an operand.
// Stops at the first error.
template <typename Target>
Reading ReadArguments(std::span<const Option<Target>> table,
                      std::span<const std::string_view> arguments, Target& target) {
    Reading reading;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || !argument.starts_with("-") || argument == "-") {
            reading.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const detail::Split split = detail::SplitArgument(argument);
        const auto option = std::ranges::find_if(
            table, [&split](const OptionText& entry) { return detail::Names(entry, split.name); });
        if (option == table.end() || (option->valueName.empty() && split.hasValue)) {
            reading.error = "unknown option '" + std::string(argument) + "'";
            return reading;
        }
        Given given{.name = option->name, .value = split.value};
        if (!option->valueName.empty()) {
            if (!split.hasValue && i + 1 < arguments.size()) {
                given.value = arguments[++i];
            }
            if (given.value.empty()) {
                reading.error =
                    std::string(option->name) + " needs a " + std::string(option->valueName);
                return reading;
            }
        }
        reading.error = option->apply(target, given);
        if (!reading.error.empty()) {
            return reading;
        }
        if (option->endsReading) {
            reading.ended = true;
            return reading;
        }
        reading.options.push_back(option->name);
    }
    return reading;
}

template <typename Target>
std::string HelpLines(std::span<const Option<Target>> table, std::size_t helpColumn) {
    std::string text;
    for (const OptionText& option : table) {
        text += HelpLines(option, helpColumn);
    }
    return text;
}

} // namespace args
