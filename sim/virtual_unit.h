// The virtual unit: a device simulator on a pseudo-terminal that answers as a real unit would
// and checks everything it is sent. Used by tests, benchmarks and the demo.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct VirtualUnitOptions {
    bool silent = false;                   // never answers anything
    int openAnswerLength = 5;              // fewer than 5: a short open-session answer
    bool wrongOpenAnswer = false;          // answers the open-session request with 5 wrong bytes
    int ignoreOpenRequests = 0;            // leaves this many open-session requests unanswered
    std::chrono::milliseconds ackDelay{0}; // delay before each block acknowledgement
    std::optional<std::uint16_t> rejectBlock{}; // answers this block number with rejectCode
    std::uint8_t rejectCode = 0x7F;
    std::uint8_t exitAnswerCode = 0x77; // answer code of the transfer-exit answer
    int exitAnswerLength = 5;           // bytes of the transfer-exit answer (0: none)
    std::array<std::uint8_t, 9> versionBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // answer bytes 5..13
    int identificationAnswerLength = 15;             // bytes of the identification answer
    std::optional<std::uint16_t> vanishAfterBlock{}; // closes the line after this block arrives
    bool paceAtLineRate = false;                     // every byte takes its wire time, both ways
    std::vector<std::uint8_t> strayBytes{};          // sent before the session opens
};

// What the unit has seen. Its size stays bounded however long the unit runs: the image is bounded
// by the largest block number, and of the frames and errors only the latest few are kept.
struct VirtualUnitReport {
    static constexpr std::size_t KEPT_FRAMES = 32;
    static constexpr std::size_t KEPT_ERRORS = 16;

    // Adds to the counts and keeps the frame or error text, dropping the oldest beyond the limit.
    void RecordFrame(std::span<const std::uint8_t> frame);
    void RecordError(std::string text);

    std::vector<std::uint8_t> image; // bytes of every block of the latest session, in order
    std::vector<std::vector<std::uint8_t>> lastFrames; // the latest frames, oldest first,
                                                       // checksum included
    std::vector<std::string> errors; // the latest protocol violations, oldest first
    std::size_t frameCount = 0;      // every frame received
    std::size_t errorCount = 0;      // every protocol violation seen
    int openRequests = 0;
    int blocks = 0;
    bool exitReceived = false;
    int identificationRequests = 0;
};

class VirtualUnit {
  public:
    explicit VirtualUnit(VirtualUnitOptions options = {});
    ~VirtualUnit(); // stops answering and closes the pseudo-terminal
    VirtualUnit(const VirtualUnit&) = delete;
    VirtualUnit& operator=(const VirtualUnit&) = delete;

    // Path of the pseudo-terminal's device side, to be opened like a serial port.
    const std::string& DevicePath() const;
    // A snapshot of what arrived so far.
    VirtualUnitReport Report() const;
    // Waits until at least count frames have arrived; false if the time ran out first.
    bool WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const;
    // Closes the line now, as a pulled cable would.
    void Vanish();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
