// A strict reader of the program's JSON lines for the tests: one object per line, checked
// against the JSON grammar, its strings against UTF-8.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

// The object's members: a string's value unescaped, any other value as its JSON text. None when
// line is not exactly one valid JSON object (a string holding invalid UTF-8 included).
std::optional<std::map<std::string, std::string>> ParseJsonObject(std::string_view line);
