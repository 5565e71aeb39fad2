// Text made safe for a roff manual page.
#pragma once

#include <string>
#include <string_view>

// Escapes backslashes, writes '-' as a minus sign (as options need, so that they can be searched
// for and copied) and keeps a line that starts with '.' or '\'' from reading as a request.
std::string RoffLines(std::string_view text);
