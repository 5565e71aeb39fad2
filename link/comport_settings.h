// The port record's line settings and time-outs, described with the Win32 DCB's and
// COMMTIMEOUTS' field names, and their mapping onto the serial interface's own terms.
#pragma once

#include "link/serial_api.h"

#include <cstdint>

// DCB values, prefixed so that they do not collide with the macros of <windows.h>.
constexpr std::uint8_t kLineDtrControlDisable = 0;
constexpr std::uint8_t kLineDtrControlEnable = 1;
constexpr std::uint8_t kLineDtrControlHandshake = 2;
constexpr std::uint8_t kLineRtsControlDisable = 0;
constexpr std::uint8_t kLineRtsControlEnable = 1;
constexpr std::uint8_t kLineRtsControlHandshake = 2;
constexpr std::uint8_t kLineNoparity = 0;
constexpr std::uint8_t kLineOddparity = 1;
constexpr std::uint8_t kLineEvenparity = 2;
constexpr std::uint8_t kLineMarkparity = 3;
constexpr std::uint8_t kLineSpaceparity = 4;
constexpr std::uint8_t kLineOnestopbit = 0;
constexpr std::uint8_t kLineOne5stopbits = 1;
constexpr std::uint8_t kLineTwostopbits = 2;

struct DeviceControlBlock {
    std::uint32_t BaudRate = 0;
    bool fBinary = false;
    bool fParity = false;
    bool fOutxCtsFlow = false;
    bool fOutxDsrFlow = false;
    std::uint8_t fDtrControl = kLineDtrControlDisable;
    bool fDsrSensitivity = false;
    bool fOutX = false;
    bool fInX = false;
    bool fNull = false;
    std::uint8_t fRtsControl = kLineRtsControlDisable;
    bool fAbortOnError = false;
    std::uint8_t ByteSize = 8;
    std::uint8_t Parity = kLineNoparity;
    std::uint8_t StopBits = kLineOnestopbit;
};

// Milliseconds.
struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

// What the block asks of the line. A parity or stop-bit code outside the DCB's is passed on as
// the nearest the interface has not: the backend refuses what it cannot set.
SerialLineSettings LineSettingsOf(const DeviceControlBlock& dcb);
// The block's fields that a port reports, filled from what it reported; the fields it has no
// term for (fBinary, fNull, fAbortOnError, fDsrSensitivity) are left as they were.
void TakeLineSettings(const SerialLineSettings& settings, DeviceControlBlock& dcb);

SerialTimeouts TimeoutsOf(const CommTimeouts& timeouts);
