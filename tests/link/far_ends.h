// The far ends a serial port can have, each with the same few moves, so that one typed test suite
// holds every kind of port to the same time-out contract: a pseudo-terminal (a local port), a
// raw TCP server and an RFC 2217 server.
#pragma once

#include "com_port_server.h"
#include "link/comport.h"
#include "link/serial_backends.h"
#include "support/loopback_server.h"
#include "support/terminal_io.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

class PtyFarEnd {
  public:
    static SerialApi& Serial() { return PlatformSerial(); }
    std::string PortName() const { return m_unit.DevicePath(); }
    void Open(CComPort& port) {
        std::error_code reason;
        EXPECT_EQ(port.Open(PortName(), reason), 0) << reason.message();
    }
    void Send(const Bytes& bytes) { SendToPort(m_unit, bytes); }
    void Unplug() { m_unit.Close(); }

  private:
    PseudoTerminal m_unit{PseudoTerminal::DeviceSide::Untouched};
};

class RawSocketFarEnd {
  public:
    static SerialApi& Serial() {
        static const std::unique_ptr<SerialApi> kBackend =
            MakeRawSocketSerial({.connect = std::chrono::milliseconds(500)});
        return *kBackend;
    }
    std::string PortName() const { return m_server.PortName("socket://"); }
    void Open(CComPort& port) {
        std::error_code reason;
        auto opened = std::async(std::launch::async, [&] { return port.Open(PortName(), reason); });
        EXPECT_TRUE(m_server.Accept());
        EXPECT_EQ(opened.get(), 0) << reason.message();
    }
    void Send(const Bytes& bytes) { m_server.Send(bytes); }
    void Unplug() { m_server.CloseClient(); }

  private:
    LoopbackServer m_server;
};

class Rfc2217FarEnd {
  public:
    static SerialApi& Serial() {
        static const std::unique_ptr<SerialApi> kBackend =
            MakeRfc2217Serial({.connect = std::chrono::milliseconds(500),
                               .negotiation = std::chrono::milliseconds(500)});
        return *kBackend;
    }
    std::string PortName() const { return m_fake.server.PortName("rfc2217://"); }
    void Open(CComPort& port) {
        std::error_code reason;
        auto opened = std::async(std::launch::async, [&] { return port.Open(PortName(), reason); });
        EXPECT_TRUE(m_fake.server.Accept());
        m_fake.server.Send(kAgreeToOffer);
        m_fake.ServeUntilReady(opened);
        EXPECT_EQ(opened.get(), 0) << reason.message();
    }
    void Send(const Bytes& bytes) { m_fake.server.Send(TelnetData(bytes)); }
    void Unplug() { m_fake.server.CloseClient(); }

  private:
    ScriptedComPortServer m_fake;
};
