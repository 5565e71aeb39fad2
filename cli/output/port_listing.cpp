/*
 * Builds the text for found serial ports, as a tab-separated line or a JSON event for each, and a
 * note on those left out. The functions share no state and write nothing themselves.
 */
#include "cli/output/port_listing.h"

#include "link/port_diagnostics.h"

std::string PortLine(const SerialPortEntry& port) {
    std::string description = port.description;
    const auto append = [&description](const std::string& part) {
        // The comma goes in only after earlier text: with no description, the ids alone give "USB
        // 0403:6001".
        description += (description.empty() ? "" : ", ") + part;
    };
    if (port.usb && !port.usb->vendorId.empty()) {
        append("USB " + port.usb->vendorId + ":" + port.usb->productId);
    }
    if (port.usb && !port.usb->serialNumber.empty()) {
        append("serial " + port.usb->serialNumber);
    }
    std::string line = port.name + "\t" + description;
    // The second tab goes with the stable name, while the first is there even when the description
    // is empty.
    if (!port.stableName.empty()) {
        line += "\t" + port.stableName;
    }
    return line;
}

JsonEvent PortEvent(const SerialPortEntry& port) {
    const UsbIdentity usb = port.usb.value_or(UsbIdentity{});
    JsonEvent event("port", port.name);
    event.Text("stableName", port.stableName)
        .Text("description", port.description)
        .Text("usbVendorId", usb.vendorId)
        .Text("usbProductId", usb.productId)
        .Text("serialNumber", usb.serialNumber)
        .Text("manufacturer", usb.manufacturer)
        .Text("product", usb.product);
    return event;
}

std::string PortSurveyNote(const PortSurvey& survey) {
    std::string note;
    for (const RefusedPort& port : survey.refused) {
        note += "veltor-update: not listed: " + DescribeOpenFailure(port.name, port.reason, "");
    }
    // The note is still empty here, so assigning loses nothing; a refused port alone already
    // explains itself above.
    if (survey.openable.empty() && survey.refused.empty()) {
        note = "veltor-update: no serial port found: no adapter is plugged in, the system has no "
               "driver for it, or another program holds it open.\n"
               "  Plug in the unit's USB serial adapter, close other serial programs and run "
               "veltor-update ports again.\n";
    }
    return note;
}
