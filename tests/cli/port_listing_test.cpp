/*
 * Checks the three ways a survey of serial ports is put into words: a tab-separated line for
 * people and scripts, a JSON event, and a note about ports that are missing. The first two render
 * the same SerialPortEntry but treat absent data differently: the text line leaves it out, while
 * the event keeps the key with an empty string.
 */
#include "cli/output/port_listing.h"

#include <gtest/gtest.h>

namespace {

// Every field is filled, so a field dropped by either rendering shows up as a difference.
const SerialPortEntry kFullAdapter{.name = "/dev/ttyUSB0",
                                   .description = "FTDI FT232R USB UART",
                                   .stableName =
                                       "/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0",
                                   .usb = UsbIdentity{.vendorId = "0403",
                                                      .productId = "6001",
                                                      .serialNumber = "A10K",
                                                      .manufacturer = "FTDI",
                                                      .product = "FT232R USB UART"}};

struct LineCase {
    SerialPortEntry port;
    std::string line;
};

TEST(PortListingTest, TextLineStartsWithTheNameAndEndsWithTheStableName) {
    // The columns are name, description with USB details, and stable name. Without a stable name
    // its tab goes too, but the tab after the name stays even when nothing follows, as in
    // "/dev/ttyS0\t". An empty serial number drops the ", serial" part.
    const LineCase cases[] = {
        {kFullAdapter, "/dev/ttyUSB0\tFTDI FT232R USB UART, USB 0403:6001, serial A10K\t"
                       "/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0"},
        {{"/dev/ttyUSB1", "", "", UsbIdentity{"1a86", "7523", "", "", ""}},
         "/dev/ttyUSB1\tUSB 1a86:7523"},
        {{"/dev/ttyS0", "", "", std::nullopt}, "/dev/ttyS0\t"},
        {{"COM3", "", "", std::nullopt}, "COM3\t"},
    };
    for (const LineCase& testCase : cases) {
        EXPECT_EQ(PortLine(testCase.port), testCase.line);
    }
}

TEST(PortListingTest, JsonEventHasEveryFieldForEveryPort) {
    // The time stamp differs from run to run, so only the text before and after it is compared.
    // RunId() must return the same value here as it did when the event was made.
    const std::string full = PortEvent(kFullAdapter).Line();
    EXPECT_TRUE(full.starts_with(R"({"event":"port","time":")")) << full;
    EXPECT_TRUE(full.ends_with(
        R"("port":"/dev/ttyUSB0","run":")" + RunId() +
        R"(","stableName":"/dev/serial/by-id/usb-FTDI_FT232R_A10K-if00-port0",)"
        R"("description":"FTDI FT232R USB UART","usbVendorId":"0403","usbProductId":"6001",)"
        R"("serialNumber":"A10K","manufacturer":"FTDI","product":"FT232R USB UART"})"))
        << full;

    // A port without a USB identity still has all the USB keys, so a reader can look them up
    // without testing for them.
    const std::string bare = PortEvent({"/dev/ttyS0", "", "", std::nullopt}).Line();
    EXPECT_TRUE(
        bare.ends_with(R"("port":"/dev/ttyS0","run":")" + RunId() +
                       R"(","stableName":"","description":"","usbVendorId":"",)"
                       R"("usbProductId":"","serialNumber":"","manufacturer":"","product":""})"))
        << bare;
}

// Besides the list, stderr tells why a port is missing from it, or what to check when none is.
TEST(PortListingTest, SurveyNoteTellsWhyPortsAreMissing) {
    // With a port listed and none refused there is nothing to explain, so the note is empty.
    EXPECT_EQ(PortSurveyNote({.openable = {kFullAdapter}, .refused = {}}), "");
    const std::string none = PortSurveyNote({});
    EXPECT_TRUE(none.starts_with("veltor-update: no serial port found: ")) << none;
    EXPECT_TRUE(none.ends_with("run veltor-update ports again.\n")) << none;

    // A refused port is reported even though another one could be opened.
    const std::string refused = PortSurveyNote(
        {.openable = {kFullAdapter},
         .refused = {{"/dev/ttyNOPE0", std::make_error_code(std::errc::permission_denied)}}});
    EXPECT_EQ(refused, "veltor-update: not listed: permission denied for /dev/ttyNOPE0.\n");
}

} // namespace
