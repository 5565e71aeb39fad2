// The backends PlatformSerial() chooses between by the port's name.
#pragma once

#include "link/remote_port_timeouts.h"
#include "link/serial_api.h"

#include <memory>

// The OS's serial ports: termios or Win32, one file per OS.
SerialApi& LocalSerial();
// rfc2217://HOST:PORT: a serial server's port, set up through Telnet COM-PORT-OPTION.
SerialApi& Rfc2217Serial();
// socket://HOST:PORT: a serial server's port as a plain TCP byte stream.
SerialApi& RawSocketSerial();

// Remote backends of their own, with other time-outs than the shipped ones: for tests that wait
// a time-out out.
std::unique_ptr<SerialApi> MakeRfc2217Serial(const RemotePortTimeouts& timeouts);
std::unique_ptr<SerialApi> MakeRawSocketSerial(const RemotePortTimeouts& timeouts);
