// Readable descriptions of the frames on the line, for --trace.
#pragma once

#include "link/frame.h"

#include <string>

// What a frame the program wrote asks for: "open-session request", "transfer data, block 12", ...
std::string DescribeRequest(FrameBytes frame);
// What an answer read from the unit says: its answer code and meaning, or that it is missing or
// too short to carry one.
std::string DescribeAnswer(FrameBytes answer);
