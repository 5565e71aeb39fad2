// Certificates for the tests of TLS ports, made with the openssl program in a scratch folder:
// a certificate authority that exists for one test, server certificates it signs (good,
// expired, for another name), another authority that signed none of them, and self-signed
// client certificates as a serial server's allowed_certs holds them.
#pragma once

#include "link/serial_api.h"
#include "support/scratch_dir.h"

#include <filesystem>
#include <string>
#include <system_error>

struct KeyPair {
    std::filesystem::path cert;
    std::filesystem::path key; // readable by its owner alone
};

class ThrowawayCa {
  public:
    static bool Installed();

    // Throws std::runtime_error when openssl fails.
    ThrowawayCa();

    const std::filesystem::path& Folder() const { return m_dir.Path(); }
    const std::filesystem::path& CaFile() const { return m_caFile; }
    // An authority of its own that signed nothing the servers show.
    const std::filesystem::path& OtherCaFile() const { return m_otherCaFile; }
    // For 127.0.0.1 and localhost, valid today.
    const KeyPair& Server() const { return m_server; }
    // The same names, valid for one day in 2020.
    const KeyPair& ExpiredServer() const { return m_expiredServer; }
    // Valid, for unit-server.example only.
    const KeyPair& OtherNameServer() const { return m_otherNameServer; }
    // Self-signed, common name "bench": the client a server's allowed_certs names.
    const KeyPair& Client() const { return m_client; }
    // Self-signed as well, common name "bench", but known to no server.
    const KeyPair& StrangerClient() const { return m_strangerClient; }

    // A serial server's authdir that allows Client() for the user "bench".
    std::filesystem::path MakeAuthDir() const;

    // Opens the TLS port portName through serial trusting this authority alone and no client
    // certificate; the process's TLS settings are as before afterwards.
    PortHandle OpenTrusting(SerialApi& serial, const std::string& portName,
                            std::error_code& error) const;

  private:
    KeyPair SignedServer(const std::string& name, const std::string& altNames,
                         const std::string& validity) const;
    KeyPair SelfSigned(const std::string& name) const;

    ScratchDir m_dir;
    std::filesystem::path m_caFile;
    std::filesystem::path m_caKey;
    std::filesystem::path m_otherCaFile;
    KeyPair m_server;
    KeyPair m_expiredServer;
    KeyPair m_otherNameServer;
    KeyPair m_client;
    KeyPair m_strangerClient;
};
