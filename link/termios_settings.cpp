/*
 * Translates serial line settings into termios fields and back, on a plain record and without
 * touching a device. ApplyToTermios looks up the termios form of each setting first and writes
 * only when all of them have one, which is how a refusal leaves the record unchanged. FromTermios
 * reads the same flags back, with fallback values where a field has no match. One table of speeds
 * serves both directions.
 */
#include "link/termios_settings.h"

#include "link/link_error.h"

#include <optional>

namespace {

struct BaudSpeed {
    std::uint32_t baud;
    speed_t speed;
};

// The rates between #ifdef lines exist only where the platform defines their constants. A rate
// that is not listed is refused, not rounded: 250000 finds no entry, and ApplyToTermios returns
// SettingsRefused.
constexpr BaudSpeed kBaudSpeeds[] = {
    {1200, B1200},     {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600}, {115200, B115200}, {230400, B230400},
#ifdef B460800
    {460800, B460800},
#endif
#ifdef B500000
    {500000, B500000},
#endif
#ifdef B921600
    {921600, B921600},
#endif
};

std::optional<speed_t> SpeedForBaud(std::uint32_t baud) {
    for (const BaudSpeed& entry : kBaudSpeeds) {
        if (entry.baud == baud) {
            return entry.speed;
        }
    }
    return std::nullopt;
}

std::uint32_t BaudForSpeed(speed_t speed) {
    for (const BaudSpeed& entry : kBaudSpeeds) {
        if (entry.speed == speed) {
            return entry.baud;
        }
    }
    // 0 stands for a speed outside the table. It does not round-trip, since no entry has baud 0.
    return 0;
}

std::optional<tcflag_t> CharacterSizeFlag(std::uint8_t dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    default:
        return std::nullopt;
    }
}

std::uint8_t DataBitsForFlags(tcflag_t cflag) {
    // The size is a field of several bits, not a flag per size, so it is masked out and compared
    // whole.
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

std::optional<tcflag_t> ParityFlags(SerialParity parity) {
    switch (parity) {
    case SerialParity::None:
        // No parity is the value 0; ApplyToTermios tests for that when it decides on INPCK.
        return tcflag_t{0};
    case SerialParity::Odd:
        return tcflag_t{PARENB | PARODD};
    case SerialParity::Even:
        return tcflag_t{PARENB};
    default:
        return std::nullopt; // mark and space parity have no portable termios form
    }
}

std::optional<tcflag_t> StopBitFlags(SerialStopBits stopBits) {
    switch (stopBits) {
    case SerialStopBits::One:
        return tcflag_t{0};
    case SerialStopBits::Two:
        return tcflag_t{CSTOPB};
    default:
        return std::nullopt;
    }
}

} // namespace

std::error_code ApplyToTermios(const SerialLineSettings& settings, termios& tio) {
    const auto speed = SpeedForBaud(settings.baudRate);
    const auto size = CharacterSizeFlag(settings.dataBits);
    const auto parity = ParityFlags(settings.parity);
    const auto stopBits = StopBitFlags(settings.stopBits);
    // DTR/DSR handshaking has no termios flag.
    if (!speed || !size || !parity || !stopBits ||
        settings.flowControl == SerialFlowControl::DtrDsr) {
        return LinkError::SettingsRefused;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, *speed);
    ::cfsetospeed(&tio, *speed);
    // cfmakeraw has set CS8, so the old size must be cleared first: CS7 or-ed into CS8 would still
    // read as 8 bits.
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    // CLOCAL ignores the carrier line, and CREAD turns the receiver on.
    tio.c_cflag |= *size | *parity | *stopBits | CLOCAL | CREAD;
    if (settings.flowControl == SerialFlowControl::RtsCts) {
        tio.c_cflag |= CRTSCTS;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    if (*parity != 0) {
        tio.c_iflag |= INPCK;
    }
    if (settings.flowControl == SerialFlowControl::XonXoff) {
        tio.c_iflag |= IXON | IXOFF;
    }
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return {};
}

SerialLineSettings FromTermios(const termios& tio) {
    // RTS/CTS wins when both kinds are set, and either of IXON and IXOFF counts as XON/XOFF.
    const SerialFlowControl flow = (tio.c_cflag & CRTSCTS) != 0 ? SerialFlowControl::RtsCts
                                   : (tio.c_iflag & (IXON | IXOFF)) != 0
                                       ? SerialFlowControl::XonXoff
                                       : SerialFlowControl::None;
    return SerialLineSettings{.baudRate = BaudForSpeed(::cfgetospeed(&tio)),
                              .dataBits = DataBitsForFlags(tio.c_cflag),
                              .parity = (tio.c_cflag & PARENB) == 0   ? SerialParity::None
                                        : (tio.c_cflag & PARODD) != 0 ? SerialParity::Odd
                                                                      : SerialParity::Even,
                              .stopBits = (tio.c_cflag & CSTOPB) != 0 ? SerialStopBits::Two
                                                                      : SerialStopBits::One,
                              .flowControl = flow};
}
