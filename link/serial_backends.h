// The backends PlatformSerial() chooses between by the port's name.
#pragma once

#include "link/serial_api.h"

// The OS's serial ports: termios or Win32, one file per OS.
SerialApi& LocalSerial();
// rfc2217://HOST:PORT: a serial server's port, set up through Telnet COM-PORT-OPTION.
SerialApi& Rfc2217Serial();
// socket://HOST:PORT: a serial server's port as a plain TCP byte stream.
SerialApi& RawSocketSerial();
