#include "cli/help_text.h"

const std::string_view kHelpText =
    R"(veltor-update - loads a firmware image into a VELTOR unit over a serial line
(115200 baud, 8N1, no flow control).

Usage:
  veltor-update ports
  veltor-update flash (--port PORT | --simulate) [--trace] [--json] FILE
  veltor-update version (--port PORT | --simulate) [--trace] [--json]
  veltor-update --help

Commands:
  ports     Lists the serial ports that can be opened now, one a line: the name to
            pass to --port, a tab, and a description (which may be empty).
  flash     Runs one update session: opens the port and FILE (raw image bytes, no
            header), opens a programming session with the unit, sends the image in
            32-byte blocks and ends the transfer. Bytes after the last whole 32-byte
            block are not sent. Every status text of the session goes to stdout, one
            a line, exactly as worded by the session and in order; nothing else goes
            to stdout. A session takes at least 5 s of fixed pauses.
  version   Asks the unit for its version identification and prints it to stdout.
            When no complete answer arrives, prints "Cannot read version info!" to
            stderr instead.

Options:
  --port PORT  The serial port: COM3 on Windows; a device path on Linux and macOS
               (/dev/ttyUSB0; a bare ttyUSB0 means /dev/ttyUSB0). A port on a
               serial server across the network: rfc2217://HOST:PORT (Telnet
               COM-PORT-OPTION: 115200 8N1 is set on the server's line) or
               socket://HOST:PORT (raw TCP: the line settings are the server's
               business). HOST is a name, an IPv4 address or [IPv6].
  --simulate   Talks to a built-in virtual unit on a pseudo-terminal instead of a
               port (Linux only). After a flash that the unit accepted, reports
               on stderr whether the virtual unit received every whole block of FILE
               intact.
  --trace      Logs every frame sent and every answer received on stderr: time since
               the start in ms, the bytes in hex, and what they mean (service, block
               number, answer code). For a remote port, "note:" lines tell how the
               connection and the server's line were set up.
  --json       Writes one JSON object a line to stdout instead of plain text:
                 {"event":"status","text":"..."}       a status text
                 {"event":"progress","percent":33}      an acknowledged block
                 {"event":"version","sw":[4,5,6],"msgcat":[1,2,3],"os":[7,8,9]}
                 {"event":"error","text":"Cannot read version info!"}
  -h, --help   Shows this text.

On stderr, besides --trace: a live progress bar when stderr is a terminal; why the
port could not be opened (for "permission denied" the group that owns the device
and how to join it, for "busy" the program that holds the port where the system
tells, for a missing port a pointer to "veltor-update ports"); and a one-time hint
when the unit's acknowledgements come back far slower than the line allows, which
points at the USB adapter's latency timer.

Ctrl-C during a flash stops the session after its current step (never in the
middle of a frame); the port is closed and the exit status is 6.

Exit status:
  0  flash: the session ended with "Firware Update complete! Please unplug unit
     now."; version: the version was read; ports and --help: always
  2  usage error: unknown command or option, missing PORT or FILE; also
     --simulate where there is no virtual unit (Windows, macOS)
  3  the port could not be opened or configured ("ERROR opening COM port!"),
     or the virtual unit of --simulate could not be started
  4  the firmware file could not be opened, is 2097152 bytes or larger, or could
     not be read
  5  no connection, or the unit refused or failed the update (any other end of a
     session); version: no version answer; with --simulate also when the virtual
     unit did not receive the image intact or saw a protocol error
  6  interrupted by Ctrl-C or a termination request before the update completed
)";
