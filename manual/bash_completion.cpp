#include "manual/bash_completion.h"

#include <algorithm>

namespace {

// Joined with single spaces, the form that both compgen -W and the script's whole-word tests rely
// on.
std::string Words(std::span<const std::string_view> words) {
    std::string joined;
    for (const std::string_view word : words) {
        joined += (joined.empty() ? "" : " ") + std::string(word);
    }
    return joined;
}

std::string OptionNames(std::span<const args::OptionText> options) {
    std::vector<std::string_view> names;
    for (const args::OptionText& option : options) {
        names.push_back(option.name);
        if (!option.shortName.empty()) {
            names.push_back(option.shortName);
        }
    }
    return Words(names);
}

// What completes an option's value: a FILE to file names, a PORT to the ports that the program
// itself lists (their names and stable names, from the program as it was typed), anything else
// (a number) to nothing, so that the next word is not offered an option name.
std::string ValueReply(std::string_view valueName) {
    if (valueName == "FILE") {
        return "COMPREPLY=($(compgen -f -- \"$cur\"))";
    }
    if (valueName == "PORT") {
        return "COMPREPLY=($(compgen -W \"$(command \"${COMP_WORDS[0]}\" ports 2>/dev/null | "
               "cut -f1,3)\" -- \"$cur\"))";
    }
    return "COMPREPLY=()";
}

std::string ValueCases(std::span<const args::OptionText> options) {
    std::string cases;
    for (const args::OptionText& option : options) {
        if (option.valueName.empty()) {
            continue;
        }
        cases += "        " + std::string(option.name) + ")\n";
        cases += "            " + ValueReply(option.valueName) + "\n";
        cases += "            return\n            ;;\n";
    }
    return cases;
}

} // namespace

std::string BashCompletion(const CompletionSource& source) {
    std::string function = "_" + std::string(source.program);
    // The function for veltor-update is named _veltor_update.
    std::ranges::replace(function, '-', '_');
    const std::string commands = Words(source.commands);

    std::string script =
        "# bash completion for " + std::string(source.program) + ", made from its option table.\n";
    script += function + "() {\n";
    script += "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n";
    const std::string cases = ValueCases(source.options);
    if (!cases.empty()) {
        script += "    case $prev in\n" + cases + "    esac\n";
    }
    script += "    if [[ $cur == -* ]]; then\n";
    script +=
        "        COMPREPLY=($(compgen -W \"" + OptionNames(source.options) + "\" -- \"$cur\"))\n";
    script += "        return\n    fi\n";
    if (!commands.empty()) {
        script += "    local word\n";
        // Looks through the words between the program and the cursor; with COMP_CWORD at 3 these
        // are words 1 and 2. The break leaves a found command in $word. Otherwise $word holds the
        // last word, or nothing, and the test after the loop offers the commands. The spaces
        // around list and word keep part of a command's name from matching.
        script += "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n";
        script += "        [[ \" " + commands + " \" == *\" $word \"* ]] && break\n";
        script += "    done\n";
        script += "    if [[ \" " + commands + " \" != *\" $word \"* ]]; then\n";
        script += "        COMPREPLY=($(compgen -W \"" + commands + "\" -- \"$cur\"))\n";
        script += "        return\n    fi\n";
    }
    // Reached once a command is given, or when the program has none.
    script +=
        source.fileOperands ? "    COMPREPLY=($(compgen -f -- \"$cur\"))\n" : "    COMPREPLY=()\n";
    script += "}\n";
    script += "complete -o filenames -F " + function + " " + std::string(source.program) + "\n";
    return script;
}
