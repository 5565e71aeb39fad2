// <windows.h> with only the parts the communications and file APIs need, and with min/max left
// to the standard library.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX // the mingw C++ library defines it already
#define NOMINMAX
#endif
#include <windows.h>
