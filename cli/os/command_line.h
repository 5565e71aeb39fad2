// The program's arguments, in UTF-8 on every OS. One file per OS.
#pragma once

#include <string>
#include <vector>

// The arguments after the program's name. On POSIX they are argv as given; on Windows they are
// read from the UTF-16 command line, as argv there holds only what the ANSI code page can.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
