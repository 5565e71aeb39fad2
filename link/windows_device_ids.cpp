/*
 * Reads a USB adapter's vendor id, product id and serial number out of its id texts.
 * UsbIdentityFromDeviceIds lets only the buses usb and ftdibus through, then looks for the two
 * ids, and last has SerialNumberOf read the instance id in the way its bus lays it out. Without
 * both ids the result is nullopt; without a serial number it is still an identity, with that field
 * empty.
 */
#include "link/windows_device_ids.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace {

constexpr std::size_t kIdDigits = 4;

std::string Lower(std::string_view text) {
    std::string lower(text);
    // tolower is undefined for negative values other than EOF, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool IsHex(std::string_view text) {
    // True for an empty text as well; IdAfter only asks about exactly four characters.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The four hex digits after "VID_" or "PID_" (any case), or empty.
std::string IdAfter(std::string_view id, std::string_view key) {
    const std::string lower = Lower(id);
    const std::size_t at = lower.find(Lower(key));
    // Four characters must follow the key, or substr would return fewer. For "VID_0403", 0 + 4 + 4
    // equals the length 8 and passes.
    if (at == std::string::npos || at + key.size() + kIdDigits > lower.size()) {
        return {};
    }
    const std::string digits = lower.substr(at + key.size(), kIdDigits);
    return IsHex(digits) ? digits : std::string();
}

// The part of a backslash-separated id at index, or empty.
std::string_view PartOf(std::string_view id, std::size_t index) {
    for (std::size_t skipped = 0; skipped < index; ++skipped) {
        const std::size_t separator = id.find('\\');
        if (separator == std::string_view::npos) {
            return {};
        }
        id.remove_prefix(separator + 1);
    }
    return id.substr(0, id.find('\\'));
}

std::string SerialNumberOf(std::string_view instanceId) {
    const std::string bus = Lower(PartOf(instanceId, 0));
    if (bus == "usb") {
        const std::string_view last = PartOf(instanceId, 2);
        return last.find('&') == std::string_view::npos ? std::string(last) : std::string();
    }
    if (bus == "ftdibus") {
        std::string_view device = PartOf(instanceId, 1);
        // Cuts through the second plus: VID_0403+PID_6001+A50285BIA leaves A50285BIA, and without
        // its last letter that is A50285BI.
        for (int skipped = 0; skipped < 2; ++skipped) {
            const std::size_t plus = device.find('+');
            if (plus == std::string_view::npos) {
                return {};
            }
            device.remove_prefix(plus + 1);
        }
        return device.size() > 1 ? std::string(device.substr(0, device.size() - 1)) : std::string();
    }
    return {};
}

} // namespace

std::optional<UsbIdentity> UsbIdentityFromDeviceIds(std::string_view hardwareId,
                                                    std::string_view instanceId) {
    const std::string bus = Lower(PartOf(instanceId, 0));
    if (bus != "usb" && bus != "ftdibus") {
        return std::nullopt;
    }
    UsbIdentity identity;
    identity.vendorId = IdAfter(hardwareId, "VID_");
    identity.productId = IdAfter(hardwareId, "PID_");
    // If either id is missing both are read again, so that the pair comes from one text.
    if (identity.vendorId.empty() || identity.productId.empty()) {
        identity.vendorId = IdAfter(instanceId, "VID_");
        identity.productId = IdAfter(instanceId, "PID_");
    }
    if (identity.vendorId.empty() || identity.productId.empty()) {
        return std::nullopt;
    }
    identity.serialNumber = SerialNumberOf(instanceId);
    return identity;
}
