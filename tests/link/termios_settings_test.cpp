// The line settings in termios terms, on a plain record: no terminal is needed.
#include "link/link_error.h"
#include "link/termios_settings.h"

#include <gtest/gtest.h>

namespace {

// A record as a terminal may hand it over: cooked, echoing, with software flow control on.
termios CookedRecord() {
    // Starts with the flags the tests expect to be cleared already set, so a setting that only
    // adds bits and clears none is caught.
    termios tio{};
    tio.c_iflag = ICRNL | IXON | INPCK;
    tio.c_oflag = OPOST | ONLCR;
    tio.c_cflag = CS7 | PARENB | CREAD;
    tio.c_lflag = ICANON | ECHO | ISIG;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 5;
    ::cfsetospeed(&tio, B9600);
    ::cfsetispeed(&tio, B9600);
    return tio;
}

// The link carries binary data, so nothing in the terminal may alter it: ICRNL would turn a
// received 0D into 0A, OPOST with ONLCR would send 0A as 0D 0A, and ISIG would take some bytes as
// signals.
TEST(TermiosSettings, TheLinksSettingsMakeARawLineThatReturnsAtOnce) {
    termios tio = CookedRecord();
    ASSERT_FALSE(ApplyToTermios(SerialLineSettings{.baudRate = 115200}, tio));
    EXPECT_EQ(::cfgetospeed(&tio), B115200);
    EXPECT_EQ(::cfgetispeed(&tio), B115200);
    // CSIZE masks a field of several bits, not a flag, so the whole field is compared. The old CS7
    // must be replaced, not combined with CS8.
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CSTOPB | CRTSCTS), 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u) << "no modem control: the line is always there";
    EXPECT_NE(tio.c_cflag & CREAD, 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | INPCK | ICRNL), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // With VMIN and VTIME both 0 a read returns at once with whatever has arrived, possibly
    // nothing. The record's 1 and 5 would make it wait for a first byte.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

// Each row: the settings, the flags they must set in termios, and that they read back the same.
TEST(TermiosSettings, EachSettingSetsItsFlagsAndReadsBack) {
    struct Case {
        const char* name;
        SerialLineSettings settings;
        tcflag_t cflags;
        tcflag_t iflags;
    };
    // A row names only the settings that differ from the defaults; the 8N1 row, which gives a baud
    // rate alone, shows that those are eight data bits, no parity, one stop bit and no flow
    // control. Odd parity needs PARENB as well as PARODD, and both parity rows also expect INPCK.
    const Case cases[] = {
        {"8N1", {.baudRate = 115200}, CS8, 0},
        {"7E1",
         {.baudRate = 9600, .dataBits = 7, .parity = SerialParity::Even},
         CS7 | PARENB,
         INPCK},
        {"8O2",
         {.baudRate = 19200, .parity = SerialParity::Odd, .stopBits = SerialStopBits::Two},
         CS8 | PARENB | PARODD | CSTOPB,
         INPCK},
        {"5N1", {.baudRate = 1200, .dataBits = 5}, CS5, 0},
        {"RTS/CTS",
         {.baudRate = 57600, .flowControl = SerialFlowControl::RtsCts},
         CS8 | CRTSCTS,
         0},
        {"XON/XOFF",
         {.baudRate = 38400, .flowControl = SerialFlowControl::XonXoff},
         CS8,
         IXON | IXOFF},
    };
    // The masks take in every line flag a row might set, so a leftover is an error too: 5N1 must
    // lose the PARENB and INPCK that CookedRecord set.
    constexpr tcflag_t kLineCflags = CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS;
    constexpr tcflag_t kLineIflags = IXON | IXOFF | INPCK;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios tio = CookedRecord();
        ASSERT_FALSE(ApplyToTermios(c.settings, tio));
        EXPECT_EQ(tio.c_cflag & kLineCflags, c.cflags);
        EXPECT_EQ(tio.c_iflag & kLineIflags, c.iflags);
        // The whole structure is compared, so the baud rate must survive the way there and back as
        // well as the flags.
        EXPECT_EQ(FromTermios(tio), c.settings);
    }
}

TEST(TermiosSettings, WhatTermiosCannotExpressIsRefusedAndLeavesTheRecordAlone) {
    struct Case {
        const char* name;
        SerialLineSettings settings;
    };
    // Each row has one value that termios has no form for here; the rest of the row is valid, so
    // the refusal can come only from that value.
    const Case cases[] = {
        {"a baud rate with no speed constant", {.baudRate = 12345}},
        {"an unknown baud rate", {.baudRate = 0}},
        {"nine data bits", {.baudRate = 9600, .dataBits = 9}},
        {"mark parity", {.baudRate = 9600, .parity = SerialParity::Mark}},
        {"one and a half stop bits", {.baudRate = 9600, .stopBits = SerialStopBits::OnePointFive}},
        {"DTR/DSR handshaking", {.baudRate = 9600, .flowControl = SerialFlowControl::DtrDsr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        termios tio = CookedRecord();
        // Copied before the call, so that a setting written ahead of the refusal shows up as a
        // difference.
        const termios before = tio;
        EXPECT_EQ(ApplyToTermios(c.settings, tio), LinkError::SettingsRefused);
        EXPECT_EQ(tio.c_cflag, before.c_cflag);
        EXPECT_EQ(tio.c_lflag, before.c_lflag);
        EXPECT_EQ(::cfgetospeed(&tio), ::cfgetospeed(&before));
    }
}

} // namespace
