/*
 * Supplies the empty-list text for Windows, naming driver and port-in-use causes.
 */
#include "ui/logic/port_hints.h"

std::string NoSerialPortText() {
    return "No serial port found\n"
           "Is the unit's adapter plugged in and its driver installed?\n"
           "Ports in use by another program are not listed.";
}
