// Why a port could not be opened, as stderr shows it: the port's name with its control
// characters escaped, and /dev/tty without a controlling terminal told as such.
#pragma once

#include <string>
#include <system_error>

std::string DescribePortFailure(const std::string& devicePath, std::error_code openError);
