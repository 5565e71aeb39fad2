// What a TLS client of a remote port trusts and shows: the programs set it from their options.
#pragma once

#include <filesystem>

struct TlsClientSettings {
    std::filesystem::path caFile;   // PEM certificates to trust; empty: the system's trust store
    std::filesystem::path certFile; // PEM client certificate (chain); empty: none
    std::filesystem::path keyFile;  // its unencrypted PEM key, readable by its owner alone
};

// What the programs set from their options before opening ports; every TLS port opened after
// uses it. Without a call: the system's trust store, no client certificate.
void SetTlsClientSettings(TlsClientSettings settings);
TlsClientSettings CurrentTlsClientSettings();
