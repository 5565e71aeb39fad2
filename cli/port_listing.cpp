/*
 * Formats one serial port entry as a tab-separated line or as a JSON event. The line leaves out
 * what is unknown, while the event keeps its fields.
 */
#include "cli/port_listing.h"

std::string PortLine(const SerialPortEntry& port) {
    std::string description = port.description;
    // Puts the comma only between parts: with an empty description and no USB ids, the result is
    // just "serial A10K".
    const auto append = [&description](const std::string& part) {
        description += (description.empty() ? "" : ", ") + part;
    };
    if (port.usb && !port.usb->vendorId.empty()) {
        append("USB " + port.usb->vendorId + ":" + port.usb->productId);
    }
    if (port.usb && !port.usb->serialNumber.empty()) {
        append("serial " + port.usb->serialNumber);
    }
    std::string line = port.name + "\t" + description;
    if (!port.stableName.empty()) {
        line += "\t" + port.stableName;
    }
    return line;
}

JsonEvent PortEvent(const SerialPortEntry& port) {
    // A port without USB data gets a default identity, so the calls below need no separate case.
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
