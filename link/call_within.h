// A call that cannot be cancelled, such as the C library's name lookup, bounded by a deadline
// all the same: it runs on a thread of its own, and the caller stops waiting at the deadline.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

// call's result, or none when the deadline passed first. A call still running then finishes
// on its own and its result is discarded, so call must own everything it uses.
template <typename Call>
auto CallWithin(std::chrono::steady_clock::time_point deadline, Call call)
    -> std::optional<decltype(call())> {
    using Result = decltype(call());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(call));
    std::future<Result> result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_until(deadline) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}
