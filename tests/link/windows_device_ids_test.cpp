// A USB adapter's ids and serial number as Windows' device ids give them, for every bus and id
// form the Windows port listing meets.
#include "link/windows_device_ids.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The two ids and the serial number are compared only when usb is true; rows that expect no
// identity leave them empty.
struct IdCase {
    const char* name;
    const char* hardwareId;
    const char* instanceId;
    bool usb;
    const char* vendorId;
    const char* productId;
    const char* serialNumber;
};

void PrintTo(const IdCase& c, std::ostream* out) {
    *out << c.name;
}

class WindowsDeviceIds : public testing::TestWithParam<IdCase> {};

TEST_P(WindowsDeviceIds, GiveTheAdaptersIdentity) {
    const IdCase& c = GetParam();
    const std::optional<UsbIdentity> identity =
        UsbIdentityFromDeviceIds(c.hardwareId, c.instanceId);
    // The assertion ends the test on a mismatch, so the dereferences below are reached only when
    // an identity is present.
    ASSERT_EQ(identity.has_value(), c.usb);
    if (!c.usb) {
        return;
    }
    EXPECT_EQ(identity->vendorId, c.vendorId);
    EXPECT_EQ(identity->productId, c.productId);
    EXPECT_EQ(identity->serialNumber, c.serialNumber);
}

// Expected ids are in lower case whatever the input: VID_10C4 gives 10c4, while the serial number
// keeps its case. It is the last part of a USB instance id, unless that part holds ampersands, as
// in 5&2C3B1D2A&0&3; then an empty serial number is expected. FTDIBUS ids carry it after the
// second plus sign with one more letter behind it, so A50285BIA must give A50285BI. Missing or
// cut-off ids give no identity at all, not one with empty fields.
const IdCase kIdCases[] = {
    {"UsbWithSerialNumber", R"(USB\VID_0403&PID_6001&REV_0600)",
     R"(USB\VID_0403&PID_6001\A50285BI)", true, "0403", "6001", "A50285BI"},
    {"UsbHexDigitsLowered", R"(USB\VID_10C4&PID_EA60&REV_0100)", R"(USB\VID_10C4&PID_EA60\0001)",
     true, "10c4", "ea60", "0001"},
    {"UsbWithoutSerialNumber", R"(USB\VID_1A86&PID_7523&REV_0264)",
     R"(USB\VID_1A86&PID_7523\5&2C3B1D2A&0&3)", true, "1a86", "7523", ""},
    {"UsbCompositeInterface", R"(USB\VID_2341&PID_0043&REV_0001&MI_00)",
     R"(USB\VID_2341&PID_0043&MI_00\6&1D2C3B4A&0&0000)", true, "2341", "0043", ""},
    {"FtdiDriverBus", R"(FTDIBUS\COMPORT&VID_0403&PID_6001)",
     R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)", true, "0403", "6001", "A50285BI"},
    {"FtdiSecondChannel", R"(FTDIBUS\COMPORT&VID_0403&PID_6010)",
     R"(FTDIBUS\VID_0403+PID_6010+FT4ZQ3B1B\0000)", true, "0403", "6010", "FT4ZQ3B1"},
    {"LowerCaseIds", R"(usb\vid_0403&pid_6015)", R"(usb\vid_0403&pid_6015\DK0AB1CD)", true, "0403",
     "6015", "DK0AB1CD"},
    {"IdsOnlyInTheInstanceId", "", R"(USB\VID_067B&PID_2303\6&12AB34CD&0&1)", true, "067b", "2303",
     ""},
    {"BuiltInPort", R"(ACPI\PNP0501)", R"(ACPI\PNP0501\1)", false, "", "", ""},
    {"VirtualPort", R"(ROOT\PORTS)", R"(ROOT\PORTS\0000)", false, "", "", ""},
    {"UsbWithoutIds", R"(USB\Class_02)", R"(USB\ROOT_HUB30\4&1A2B3C4D&0&0)", false, "", "", ""},
    {"TruncatedVendorId", R"(USB\VID_04)", R"(USB\VID_04)", false, "", "", ""},
};

// The name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ids, WindowsDeviceIds, testing::ValuesIn(kIdCases),
                         [](const testing::TestParamInfo<IdCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
