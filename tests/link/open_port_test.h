// A test fixture around a port opened through the platform's backend: its time-outs can be set
// and its reads timed. Each derived fixture says what sits at the other end and opens the port.
#pragma once

#include "link/comport.h"
#include "support/bytes.h"
#include "support/elapsed.h"

#include <gtest/gtest.h>

#include <system_error>

class OpenPortTest : public ::testing::Test {
  protected:
    explicit OpenPortTest(SerialApi& backend = PlatformSerial()) : serial(backend), port(backend) {}

    void TearDown() override { port.ClosePort(); }

    void UseTimeouts(const SerialTimeouts& timeouts) {
        ASSERT_FALSE(serial.SetTimeouts(port.m_hPort, timeouts));
    }

    struct TimedRead {
        Bytes received;
        long long ms = 0;
        std::error_code error;
    };

    // Reads count bytes and reports how long the read took and how it ended.
    TimedRead Read(std::size_t count) {
        TimedRead read;
        read.received.resize(count);
        read.ms = ElapsedMs([&] {
            read.received.resize(
                serial.ReadPort(port.m_hPort, read.received.data(), count, read.error));
        });
        return read;
    }

    // Writes bytes and reports how many went and how the write ended.
    std::size_t Write(const Bytes& bytes, std::error_code& error) {
        return serial.WritePort(port.m_hPort, bytes.data(), bytes.size(), error);
    }

    SerialApi& serial;
    CComPort port;
};
