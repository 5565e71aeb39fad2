// What the unit makes of each frame: checks it, records it in the report and decides the answer
// under the unit's options. No I/O and no clock, so the caller decides when bytes move.
#pragma once

#include "link/frame.h"
#include "sim/unit_answer.h"
#include "sim/unit_options.h"

#include <bitset>
#include <cstdint>
#include <utility>

class UnitProtocol {
  public:
    explicit UnitProtocol(VirtualUnitOptions options) : m_options(std::move(options)) {}

    // A complete frame from the tester, checksum included. The answer's length is 0 when the
    // unit stays quiet.
    UnitAnswer Receive(FrameBytes frame, VirtualUnitReport& report);
    // Bytes that were dropped because they start no request frame.
    void ReceiveGarbage(FrameBytes skipped, VirtualUnitReport& report) const;

  private:
    UnitAnswer OpenSession(VirtualUnitReport& report);
    UnitAnswer TransferData(FrameBytes frame, VirtualUnitReport& report);
    UnitAnswer TransferExit(VirtualUnitReport& report) const;
    UnitAnswer Identification(FrameBytes frame, VirtualUnitReport& report) const;
    void CheckBlockNumber(std::uint16_t block, VirtualUnitReport& report);
    bool Refuses(RefusedRequest request) const { return m_options.refuse == request; }
    UnitAnswer NegativeAnswerTo(std::uint8_t service) const;
    // The answer, preceded by a response-pending answer to service and sent pendingFor later.
    UnitAnswer AfterPending(std::uint8_t service, const UnitAnswer& answer) const;
    // How the answer to block goes out: split, and with extra bytes behind it, as the options say.
    void Shape(UnitAnswer& answer, std::uint16_t block) const;

    const VirtualUnitOptions m_options;
    std::uint16_t m_expectedBlock = 0;
    std::bitset<65536> m_blocksSeen;
};
