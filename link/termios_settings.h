// The serial interface's line settings in termios terms, apart from the terminal, so that the
// mapping can be checked on a plain record. The modem lines (DTR, RTS) are not termios flags:
// the backend sets them itself.
#pragma once

#include "link/serial_api.h"

#include <system_error>
#include <termios.h>

// Makes tio raw (no echo, line editing, signals or CR/LF translation; a read returns what is
// there at once) and sets the settings' speed, character size, parity, stop bits and flow
// control. LinkError::SettingsRefused, with tio untouched, for what termios cannot express.
std::error_code ApplyToTermios(const SerialLineSettings& settings, termios& tio);

// What tio sets; dtr and rts are left false.
SerialLineSettings FromTermios(const termios& tio);
