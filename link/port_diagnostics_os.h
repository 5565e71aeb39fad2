// The part of the open-failure description that depends on the OS's error codes; one source
// file per OS defines it.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

std::string DescribeOsOpenFailure(const std::string& devicePath, std::error_code error,
                                  std::string_view listPortsHint);
