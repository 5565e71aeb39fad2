// Sets up the process's standard streams before anything else opens a file.
#pragma once

// Opens the null device on any of the standard descriptors 0 to 2 that is closed, so that no
// port or file can take its place and receive what is meant for stdout or stderr; and makes a
// reader that goes away end the output instead of the process (no SIGPIPE).
void PrepareStandardStreams();
