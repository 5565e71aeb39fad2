// How `veltor-update ports` shows a port: as a text line or as a JSON event.
#pragma once

#include "cli/output/json_lines.h"
#include "link/port_list.h"

#include <string>

// "NAME<tab>DESCRIPTION[<tab>STABLE NAME]" without line break. The description is the adapter's
// maker and product, then its USB vendor:product ids and serial number when known, e.g.
// "/dev/ttyUSB0	FTDI FT232R USB UART, USB 0403:6001, serial A10K
// /dev/serial/by-id/usb-FTDI...".
std::string PortLine(const SerialPortEntry& port);

// {"event":"port","time":...,"port":NAME,"stableName":...,"description":...,"usbVendorId":...,
// "usbProductId":...,"serialNumber":...,"manufacturer":...,"product":...}; what the OS does not
// tell is an empty string, so that every port has the same fields.
JsonEvent PortEvent(const SerialPortEntry& port);

// What stderr says besides the list: each port that exists but cannot be opened, with the reason
// and the remedy; or, when there is no port at all, what to check. Empty when every port opened.
std::string PortSurveyNote(const PortSurvey& survey);
