// The id that every JSON event of one run of the program carries, so that the events of one run
// can be told from another's in a log that several runs append to.
#pragma once

#include <string>

// 32 hex digits (128 random bits), made once per process and the same for every call.
const std::string& RunId();
