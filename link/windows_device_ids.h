// What the ids Windows gives a serial port's device say about its USB adapter. Plain text work,
// kept apart from the SetupAPI calls so that it can be tested on any OS.
#pragma once

#include "link/port_list.h"

#include <optional>
#include <string_view>

// The vendor and product ids (lower-case hex, as Linux shows them) and the serial number, from
// a device's hardware id and instance id:
// - USB\VID_0403&PID_6001&REV_0600 and USB\VID_0403&PID_6001\A50285BI: the serial number is the
//   instance id's last part, unless that holds '&', as the id Windows makes up for an adapter
//   without one does (5&2C3B1D2A&0&3);
// - FTDIBUS\COMPORT&VID_0403&PID_6001 and FTDIBUS\VID_0403+PID_6001+A50285BIA\0000, the ids
//   of FTDI's own driver: the serial number is the third '+' part without the last letter,
//   which names the chip's channel.
// None for a device that is no USB adapter (ACPI\PNP0501, a virtual port's ROOT\PORTS\0000).
std::optional<UsbIdentity> UsbIdentityFromDeviceIds(std::string_view hardwareId,
                                                    std::string_view instanceId);
