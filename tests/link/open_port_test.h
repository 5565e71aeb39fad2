// A test fixture around a port opened through the platform's backend: its time-outs can be set
// and its reads timed. Each derived fixture says what sits at the other end and opens the port.
#pragma once

#include "link/comport.h"
#include "pseudo_terminal.h"

#include <gtest/gtest.h>

class OpenPortTest : public ::testing::Test {
  protected:
    void TearDown() override { port.ClosePort(); }

    void UseTimeouts(const SerialTimeouts& timeouts) {
        ASSERT_TRUE(serial.SetTimeouts(port.m_hPort, timeouts));
    }

    // Reads count bytes and reports how long the read took.
    Bytes Read(std::size_t count, long long& ms) {
        Bytes received(count);
        ms = ElapsedMs(
            [&] { received.resize(serial.ReadPort(port.m_hPort, received.data(), count)); });
        return received;
    }

    SerialApi& serial = PlatformSerial();
    CComPort port;
};
