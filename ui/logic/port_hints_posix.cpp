/*
 * Supplies the empty-list text for POSIX systems, where missing permission can hide a port.
 */
#include "ui/logic/port_hints.h"

std::string NoSerialPortText() {
    return "No serial port found\n"
           "Is the unit's adapter plugged in?\n"
           "Ports you may not open are not listed:\n"
           "join the port's group (often dialout).";
}
