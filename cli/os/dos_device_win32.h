// DOS device names on Windows: COM3, NUL, CON and the like, which name a device instead of a file
// wherever they stand, and \\.\NAME.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// What the device map says the device is ("COM3" -> "\Device\Serial2"), or its name in capitals
// when the map has no entry; nothing when path names a file. Reserved names count in any folder
// and with any extension (C:\logs\nul.txt is NUL), as older Windows versions treat them so.
std::optional<std::wstring> DosDeviceTarget(const std::filesystem::path& path);
