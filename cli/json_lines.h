// The --json output: one JSON object per line and event.
#pragma once

#include "link/frame.h"

#include <string>
#include <string_view>

// text as a JSON string literal, quotes included. UTF-8 passes through unchanged.
std::string JsonString(std::string_view text);

std::string JsonStatusEvent(std::string_view text);
std::string JsonProgressEvent(int percent);
std::string JsonDetailEvent(std::string_view text);
std::string JsonVersionEvent(const VersionInfo& version);
std::string JsonErrorEvent(std::string_view text);
