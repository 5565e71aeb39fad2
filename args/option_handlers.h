// An option's texts may live apart from what it does, where others need the texts without the
// program's code (a manual page): the program then pairs each text with its handler by name.
// PairsByName is for a static_assert beside the pairing, so that a text without a handler, or a
// handler without a text, stops the build.
#pragma once

#include "args/option_table.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace args {

// What an option does, for the option of that name.
template <typename Target> struct Handler {
    std::string_view name; // "--port"
    std::string (*apply)(Target& target, const Given& given);
    bool endsReading = false;
};

namespace detail {
template <typename Entries>
constexpr std::size_t CountNamed(const Entries& entries, std::string_view name) {
    std::size_t count = 0;
    for (const auto& entry : entries) {
        count += entry.name == name ? 1 : 0;
    }
    return count;
}

// Whether every name of from stands once in from and once in to.
template <typename From, typename To> constexpr bool EachNamedOnce(const From& from, const To& to) {
    for (const auto& entry : from) {
        if (CountNamed(from, entry.name) != 1 || CountNamed(to, entry.name) != 1) {
            return false;
        }
    }
    return true;
}
} // namespace detail

// Whether every name of first stands once in first and once in second, and the other way round:
// option texts and handlers, or command texts and commands.
template <typename First, typename Second>
constexpr bool PairsByName(const First& first, const Second& second) {
    return detail::EachNamedOnce(first, second) && detail::EachNamedOnce(second, first);
}

// The option table: each text, in the texts' order, with the handler of its name. Only for texts
// and handlers that PairsByName.
template <typename Target, std::size_t TextCount, std::size_t HandlerCount>
constexpr std::array<Option<Target>, TextCount>
WithHandlers(const std::array<OptionText, TextCount>& texts,
             const std::array<Handler<Target>, HandlerCount>& handlers) {
    std::array<Option<Target>, TextCount> table{};
    for (std::size_t i = 0; i < TextCount; ++i) {
        for (const Handler<Target>& handler : handlers) {
            if (handler.name == texts[i].name) {
                table[i] = Option<Target>{texts[i], handler.apply, handler.endsReading};
            }
        }
    }
    return table;
}

} // namespace args
