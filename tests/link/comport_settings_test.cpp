// The port record's DCB-named settings against the serial interface's terms.
#include "link/comport_settings.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(ComPortSettings, TheLinksBlockAsksFor115200EightNoneOneWithoutFlowControlOrModemLines) {
    DeviceControlBlock dcb;
    dcb.BaudRate = 115200;
    dcb.fBinary = true;
    const SerialLineSettings expected{.baudRate = 115200};
    EXPECT_EQ(LineSettingsOf(dcb), expected);
}

// Each row: a block and what it asks of the line, and back, for the fields a port reports.
TEST(ComPortSettings, EachBlockFieldMapsToOneTermAndBack) {
    struct Case {
        const char* name;
        DeviceControlBlock dcb;
        SerialLineSettings settings;
    };
    const auto block = [](auto change) {
        DeviceControlBlock dcb;
        dcb.BaudRate = 9600;
        change(dcb);
        return dcb;
    };
    const auto line = [](auto change) {
        SerialLineSettings settings{.baudRate = 9600};
        change(settings);
        return settings;
    };
    const Case cases[] = {
        {"seven data bits", block([](auto& d) { d.ByteSize = 7; }),
         line([](auto& s) { s.dataBits = 7; })},
        {"even parity", block([](auto& d) { d.Parity = kLineEvenparity, d.fParity = true; }),
         line([](auto& s) { s.parity = SerialParity::Even; })},
        {"odd parity", block([](auto& d) { d.Parity = kLineOddparity, d.fParity = true; }),
         line([](auto& s) { s.parity = SerialParity::Odd; })},
        {"space parity", block([](auto& d) { d.Parity = kLineSpaceparity, d.fParity = true; }),
         line([](auto& s) { s.parity = SerialParity::Space; })},
        {"two stop bits", block([](auto& d) { d.StopBits = kLineTwostopbits; }),
         line([](auto& s) { s.stopBits = SerialStopBits::Two; })},
        {"one and a half stop bits", block([](auto& d) { d.StopBits = kLineOne5stopbits; }),
         line([](auto& s) { s.stopBits = SerialStopBits::OnePointFive; })},
        {"RTS/CTS", block([](auto& d) {
             d.fOutxCtsFlow = true;
             d.fRtsControl = kLineRtsControlHandshake;
         }),
         line([](auto& s) { s.flowControl = SerialFlowControl::RtsCts; })},
        {"DTR/DSR", block([](auto& d) {
             d.fOutxDsrFlow = true;
             d.fDtrControl = kLineDtrControlHandshake;
         }),
         line([](auto& s) { s.flowControl = SerialFlowControl::DtrDsr; })},
        {"XON/XOFF", block([](auto& d) { d.fOutX = d.fInX = true; }),
         line([](auto& s) { s.flowControl = SerialFlowControl::XonXoff; })},
        {"DTR and RTS on", block([](auto& d) {
             d.fDtrControl = kLineDtrControlEnable;
             d.fRtsControl = kLineRtsControlEnable;
         }),
         line([](auto& s) { s.dtr = s.rts = true; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LineSettingsOf(c.dcb), c.settings);
        DeviceControlBlock reported;
        TakeLineSettings(c.settings, reported);
        EXPECT_EQ(LineSettingsOf(reported), c.settings);
        EXPECT_EQ(reported.fParity, c.dcb.fParity);
        EXPECT_EQ(reported.fDtrControl, c.dcb.fDtrControl);
        EXPECT_EQ(reported.fRtsControl, c.dcb.fRtsControl);
    }
}

TEST(ComPortSettings, FieldsWithoutATermKeepWhatTheBlockHad) {
    DeviceControlBlock dcb;
    dcb.fBinary = true;
    dcb.fNull = true;
    dcb.fAbortOnError = true;
    TakeLineSettings(SerialLineSettings{.baudRate = 115200}, dcb);
    EXPECT_EQ(dcb.BaudRate, 115200u);
    EXPECT_TRUE(dcb.fBinary && dcb.fNull && dcb.fAbortOnError);
}

TEST(ComPortSettings, TimeoutsKeepTheirMilliseconds) {
    const CommTimeouts timeouts{.ReadIntervalTimeout = 200,
                                .ReadTotalTimeoutMultiplier = 3,
                                .ReadTotalTimeoutConstant = 250,
                                .WriteTotalTimeoutMultiplier = 4,
                                .WriteTotalTimeoutConstant = 10};
    const SerialTimeouts expected{.readInterByte = 200ms,
                                  .readPerByte = 3ms,
                                  .readConstant = 250ms,
                                  .writePerByte = 4ms,
                                  .writeConstant = 10ms};
    EXPECT_EQ(TimeoutsOf(timeouts), expected);
}

} // namespace
