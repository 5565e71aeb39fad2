#include "cli/standard_streams.h"

// Ports are handles, not C descriptors, so they can never stand in for a standard stream, and a
// pipe whose reader is gone fails the write instead of raising a signal: nothing to do here.
void PrepareStandardStreams() {}
