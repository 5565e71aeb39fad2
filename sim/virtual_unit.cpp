#include "sim/virtual_unit.h"

#include "sim/frame_splitter.h"
#include "sim/line_schedule.h"
#include "sim/pseudo_terminal.h"
#include "sim/unit_protocol.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

UniqueFd MakeWakeUpSignal() {
    UniqueFd signal(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!signal.IsOpen()) {
        throw std::system_error(errno, std::generic_category(), "creating an eventfd");
    }
    return signal;
}

timespec ToTimespec(Clock::duration duration) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(duration - seconds);
    return {static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
}
} // namespace

struct VirtualUnit::Impl {
    explicit Impl(VirtualUnitOptions unitOptions)
        : options(std::move(unitOptions)), protocol(options) {}

    void Serve();
    bool ServeArrivedBytes();
    bool Send(const UnitAnswer& answer, Clock::time_point receivedAt);
    bool SendAt(FrameBytes bytes, Clock::time_point from);
    void Write(FrameBytes bytes, const char* lostWhat);
    bool WaitUntil(Clock::time_point deadline) const;
    void RaiseWakeUp() const;
    void CloseLine();

    const VirtualUnitOptions options;
    PseudoTerminal line;
    // Readable once the worker is asked to stop serving; every wait of the worker includes it.
    const UniqueFd wakeUp = MakeWakeUpSignal();

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    VirtualUnitReport report;
    bool lineClosed = false;

    // The worker's own.
    UnitProtocol protocol;
    FrameSplitter splitter;
    LineSchedule schedule;

    std::thread worker;
};

void VirtualUnit::Impl::Serve() {
    // Pacing waits are a few hundred microseconds; the default timer slack of 50 us would
    // stretch every one of them.
    ::prctl(PR_SET_TIMERSLACK, 1UL);
    for (;;) {
        std::array<pollfd, 2> watched{{{line.Master(), POLLIN, 0}, {wakeUp.Get(), POLLIN, 0}}};
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[1].revents != 0) {
            break;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const auto space = splitter.FreeSpace();
        const ssize_t count = ::read(line.Master(), space.data(), space.size());
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        if (options.echoRequests) {
            Write(space.first(static_cast<std::size_t>(count)), "an echo");
        }
        splitter.Commit(static_cast<std::size_t>(count), Clock::now());
        if (!ServeArrivedBytes()) {
            break;
        }
    }
    CloseLine();
}

// Handles every complete frame that has arrived; false when the unit stops serving.
bool VirtualUnit::Impl::ServeArrivedBytes() {
    while (const auto piece = splitter.Next()) {
        const auto receivedAt = schedule.Received(piece->firstByteSeen, piece->bytes.size());
        if (!piece->isFrame) {
            const std::scoped_lock lock(mutex);
            protocol.ReceiveGarbage(piece->bytes, report);
            continue;
        }
        if (options.paceAtLineRate && !WaitUntil(receivedAt)) {
            return false;
        }
        UnitAnswer answer;
        {
            const std::scoped_lock lock(mutex);
            answer = protocol.Receive(piece->bytes, report);
        }
        changed.notify_all();
        if (answer.closeLineInstead || !Send(answer, receivedAt)) {
            return false;
        }
    }
    return true;
}

// Sends one answer, with the bytes behind it, in a single write or, split, in two (its first part
// repeated as often as the answer says); false when a stop request cut a wait short.
bool VirtualUnit::Impl::Send(const UnitAnswer& answer, Clock::time_point receivedAt) {
    FrameBytes wire = FrameBytes(answer.bytes).first(answer.length);
    const bool trailingApart = answer.trailingDelay > std::chrono::milliseconds(0);
    std::vector<std::uint8_t> joined;
    if (!answer.trailing.empty() && !trailingApart) {
        joined.assign(wire.begin(), wire.end());
        joined.insert(joined.end(), answer.trailing.begin(), answer.trailing.end());
        wire = joined;
    }
    if (wire.empty()) {
        return true;
    }
    // Paced, the answer leaves the moment the request is in, by the schedule rather than by when
    // this thread woke up, so wake-up latency does not add up from one frame to the next.
    const Clock::time_point answerFrom =
        (options.paceAtLineRate ? receivedAt : Clock::now()) + answer.delay;
    const std::size_t firstPart =
        answer.splitAfter > 0 ? std::min(answer.splitAfter, wire.size()) : wire.size();
    if (!SendAt(wire.first(firstPart), answerFrom)) {
        return false;
    }
    for (int again = 0; again < answer.repeatFirst; ++again) {
        if (!SendAt(wire.first(firstPart), Clock::now() + answer.splitGap)) {
            return false;
        }
    }
    const FrameBytes rest = wire.subspan(firstPart);
    if (!rest.empty() && !SendAt(rest, Clock::now() + answer.splitGap)) {
        return false;
    }
    return !trailingApart || answer.trailing.empty() ||
           SendAt(answer.trailing, Clock::now() + answer.trailingDelay);
}

// Writes bytes at from or, paced, once they have crossed the wire from then on.
bool VirtualUnit::Impl::SendAt(FrameBytes bytes, Clock::time_point from) {
    const Clock::time_point sendAt =
        options.paceAtLineRate ? schedule.Sent(from, bytes.size()) : from;
    if (!WaitUntil(sendAt)) {
        return false;
    }
    Write(bytes, "an answer");
    return true;
}

void VirtualUnit::Impl::Write(FrameBytes bytes, const char* lostWhat) {
    const ssize_t written = ::write(line.Master(), bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size())) {
        // Like a receiver overrun: the tester has left its input queue full.
        const std::scoped_lock lock(mutex);
        report.RecordError(std::string(lostWhat) + " was lost: the tester does not read the line");
    }
}

bool VirtualUnit::Impl::WaitUntil(Clock::time_point deadline) const {
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return true;
        }
        const timespec timeout = ToTimespec(left);
        pollfd watched{wakeUp.Get(), POLLIN, 0};
        if (::ppoll(&watched, 1, &timeout, nullptr) > 0) {
            return false;
        }
    }
}

void VirtualUnit::Impl::RaiseWakeUp() const {
    const std::uint64_t one = 1;
    // The counter only fails to take 1 when it is about to overflow, by which time it is
    // readable anyway.
    [[maybe_unused]] const ssize_t written = ::write(wakeUp.Get(), &one, sizeof one);
}

void VirtualUnit::Impl::CloseLine() {
    line.Close();
    {
        const std::scoped_lock lock(mutex);
        lineClosed = true;
    }
    changed.notify_all();
}

VirtualUnit::VirtualUnit(VirtualUnitOptions options)
    : m_impl(std::make_unique<Impl>(std::move(options))) {
    const auto& stray = m_impl->options.strayBytes;
    if (!stray.empty() && ::write(m_impl->line.Master(), stray.data(), stray.size()) !=
                              static_cast<ssize_t>(stray.size())) {
        throw std::system_error(errno, std::generic_category(), "sending the stray bytes");
    }
    m_impl->worker = std::thread([impl = m_impl.get()] { impl->Serve(); });
}

VirtualUnit::~VirtualUnit() {
    m_impl->RaiseWakeUp();
    m_impl->worker.join();
}

const std::string& VirtualUnit::DevicePath() const {
    return m_impl->line.DevicePath();
}

VirtualUnitReport VirtualUnit::Report() const {
    const std::scoped_lock lock(m_impl->mutex);
    return m_impl->report;
}

bool VirtualUnit::WaitForFrames(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->changed.wait_for(lock, timeout,
                                    [&] { return m_impl->report.frameCount >= count; });
}

void VirtualUnit::Vanish() {
    m_impl->RaiseWakeUp();
    std::unique_lock lock(m_impl->mutex);
    m_impl->changed.wait(lock, [&] { return m_impl->lineClosed; });
}
